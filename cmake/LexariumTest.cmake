# Helpers that turn one source file into one CTest-registered test program.
find_package(GTest REQUIRED)
include(GoogleTest)

# lexarium_add_gtest(NAME SOURCES... LIBS...)
function(lexarium_add_gtest name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
    target_compile_definitions(${name} PRIVATE
        LEXARIUM_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures"
        LEXARIUM_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    lexarium_uses_modules(${name})
    # Caches of their own (the collation's name), not the user's.
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "XDG_CACHE_HOME=${CMAKE_BINARY_DIR}/test-cache")
endfunction()

# lexarium_add_qtest(NAME [WINDOW_MANAGER] SOURCES... LIBS...): a QtTest program run under a
# virtual X server; with WINDOW_MANAGER, with openbox managing its windows (focus, frames).
function(lexarium_add_qtest name)
    cmake_parse_arguments(ARG "WINDOW_MANAGER" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} Qt6::Test)
    target_compile_definitions(${name} PRIVATE
        LEXARIUM_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures")
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    lexarium_uses_modules(${name})
    set(wm)
    if(ARG_WINDOW_MANAGER)
        set(wm ${CMAKE_SOURCE_DIR}/scripts/with-window-manager)
    endif()
    add_test(NAME ${name} COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-display ${wm} $<TARGET_FILE:${name}>)
    # One at a time: each starts a virtual X server of its own, and two starting at once can collide.
    set_tests_properties(${name} PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE
        ENVIRONMENT "QTWEBENGINE_DISABLE_SANDBOX=1;QT_QPA_PLATFORM=xcb;LC_ALL=C.UTF-8;XDG_CACHE_HOME=${CMAKE_BINARY_DIR}/test-cache")
endfunction()
