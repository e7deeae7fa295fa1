# The program's modules: shared objects in lib/TRIPLET/lexarium beside bin/ (Debian's place for
# a program's private libraries), in the build tree as in an installation, loaded by
# data::LoadModule the first time a program needs them.
if(CMAKE_LIBRARY_ARCHITECTURE)
    set(LEXARIUM_MODULE_SUBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/lexarium)
else()
    set(LEXARIUM_MODULE_SUBDIR lib/lexarium)
endif()
set(LEXARIUM_MODULE_DIR_FROM_BIN "../${LEXARIUM_MODULE_SUBDIR}")
set(LEXARIUM_MODULE_OUTPUT_DIR ${CMAKE_BINARY_DIR}/${LEXARIUM_MODULE_SUBDIR})
add_custom_target(lexarium_modules)

# lexarium_add_module(NAME SOURCES... LIBS...): lexarium-NAME.so, which exports only its entry.
function(lexarium_add_module name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    set(target lexarium_module_${name})
    add_library(${target} MODULE ${ARG_SOURCES})
    # The C library by name even where the module calls it only through other libraries: the
    # driver links with --as-needed, which would leave out a library named before its users.
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} -Wl,--no-as-needed)
    set_target_properties(${target} PROPERTIES
        PREFIX "" OUTPUT_NAME lexarium-${name}
        LIBRARY_OUTPUT_DIRECTORY ${LEXARIUM_MODULE_OUTPUT_DIR}
        CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    # Everything it takes from our static libraries stays inside it; what it needs from Debian's
    # libraries is linked, not left to whoever loads it.
    target_link_options(${target} PRIVATE LINKER:--exclude-libs,ALL)
    if(NOT LEXARIUM_SANITIZE AND NOT LEXARIUM_TSAN)
        # (a sanitizer's runtime comes with the program that loads the module)
        target_link_options(${target} PRIVATE LINKER:-z,defs)
    endif()
    add_dependencies(lexarium_modules ${target})
    install(TARGETS ${target} LIBRARY DESTINATION ${LEXARIUM_MODULE_SUBDIR})
endfunction()

# lexarium_uses_modules(TARGET...): each program that may load a module has them built with it.
function(lexarium_uses_modules)
    foreach(target IN LISTS ARGN)
        add_dependencies(${target} lexarium_modules)
    endforeach()
endfunction()
