// The library path resolver: whatever a library file names, the path stays inside the
// library folder. The folder holds letter-case twins, a link out and a link inside.

#include "fuzz_support.h"

#include "data/library_folder.h"

#include <climits>
#include <cstdlib>
#include <filesystem>

using namespace lexarium;

namespace {

// Built once and shared by all inputs, which only resolve paths against it.
struct Place {
    fuzz::ScratchLibrary outside;
    fuzz::ScratchLibrary lib;
    std::string real;
    Place()
    {
        outside.write("secret.txt", "secret");
        lib.write("index/Rub.txt", "x");
        lib.write("Docs/A.htm", "a");
        lib.write("docs/b.htm", "b");
        lib.write("\xd0\x94\xd0\xbe\xd0\xba/\xd0\xa4.htm", "c"); // Док/Ф.htm
        std::filesystem::create_symlink(outside.path(), lib.path() + "/out");
        std::filesystem::create_symlink(outside.path() + "/secret.txt", lib.path() + "/docs/secret.htm");
        // A relative target is taken from the link's own folder, so docs/inner leads to Docs
        // within the library.
        std::filesystem::create_symlink("../Docs", lib.path() + "/docs/inner");
        // Taken with links resolved, since it is compared with what realpath gives.
        real = std::filesystem::canonical(lib.path()).string();
    }
};

// The character after the prefix must be a slash: for folder /a/lib, /a/lib/x passes but /a/lib2
// does not, though it starts with the same text.
bool below(const std::string &path, const std::string &folder)
{
    return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const Place place;
    static const data::LibraryFolder folder(place.lib.path());
    const std::string_view relative(reinterpret_cast<const char *>(data), size);
    const auto resolved = folder.Resolve(relative);
    if (!resolved)
        return 0;
    // Checks the path as spelled; a link can still lead out of it, which the next check covers.
    fuzz::require(below(*resolved, place.lib.path()));
    char real[PATH_MAX];
    // Follows every link; realpath fails where nothing exists, and then only the spelling has been
    // checked.
    if (::realpath(resolved->c_str(), real))
        fuzz::require(below(real, place.real));
    return 0;
}
