#include "staged_library.h"

#include "build_error.h"
#include "source_tree.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lexarium::publish {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string &what, const fs::path &path, const std::error_code &error)
{
    throw BuildError(what + " " + Printable(path.string()) + ": " + error.message());
}

struct ClosedAtEnd {
    int fd;
    ~ClosedAtEnd() { ::close(fd); }
};

// A path with its links resolved as far as it exists.
fs::path resolvedPath(const fs::path &path)
{
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(path, error);
    return error ? path : resolved;
}

} // namespace

FileWriter::FileWriter(const fs::path &path) : m_path(path)
{
    m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (m_fd < 0 && errno == ENOENT) {
        std::error_code error;
        fs::create_directories(path.parent_path(), error);
        if (error)
            fail(error.value());
        m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    }
    if (m_fd < 0)
        fail(errno);
}

FileWriter::~FileWriter()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void FileWriter::write(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(m_fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail(errno);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void FileWriter::writeSparse(std::string_view bytes)
{
    constexpr std::size_t kBlock = 64 * 1024;
    static const char zeros[kBlock] = {};
    off_t end = ::lseek(m_fd, 0, SEEK_CUR);
    while (!bytes.empty()) {
        const std::size_t size = std::min(kBlock, bytes.size());
        if (size == kBlock && std::memcmp(bytes.data(), zeros, kBlock) == 0) {
            if (::lseek(m_fd, static_cast<off_t>(kBlock), SEEK_CUR) < 0)
                fail(errno);
        } else {
            write(bytes.substr(0, size));
        }
        end += static_cast<off_t>(size);
        bytes.remove_prefix(size);
    }
    if (::ftruncate(m_fd, end) != 0) // a hole at the end still counts in the file's size
        fail(errno);
}

void FileWriter::append(const fs::path &from)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        throw BuildError("cannot read the build's own work file " + Printable(from.string()) + ": " +
                         std::strerror(errno));
    const ClosedAtEnd closed{in};
    // Page to page in the kernel, without the bytes coming up here and going down again.
    for (;;) {
        const ssize_t n = ::copy_file_range(in, nullptr, m_fd, nullptr, std::size_t{1} << 30, 0);
        if (n == 0)
            return;
        if (n > 0 || errno == EINTR)
            continue;
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
            fail(errno);
        break; // a file system that cannot: the rest is read and written
    }
    std::string piece(std::size_t{1} << 20, '\0');
    for (;;) {
        const ssize_t n = ::read(in, piece.data(), piece.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw BuildError("cannot read the build's own work file " + Printable(from.string()) + ": " +
                             std::strerror(errno));
        if (n == 0)
            return;
        write(std::string_view(piece.data(), static_cast<std::size_t>(n)));
    }
}

void FileWriter::close()
{
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        fail(errno);
}

void FileWriter::fail(int error) const
{
    throw BuildError("cannot write " + Printable(m_path.string()) + ": " + std::strerror(error));
}

void WriteSparseFile(const fs::path &path, std::string_view bytes)
{
    FileWriter file(path);
    file.writeSparse(bytes);
    file.close();
}

void WriteWholeFile(const fs::path &path, std::string_view bytes)
{
    FileWriter file(path);
    file.write(bytes);
    file.close();
}

namespace {

// The file by which a work folder says that a build of this program made it, and for which
// library: only such folders are ever removed as leftovers.
constexpr const char *kMarker = ".lexarium-build";
constexpr std::string_view kMarkerHead = "lexarium build of ";
constexpr std::size_t kNameMax = 255; // bytes of one name in a folder
constexpr std::string_view kWorkInfix = ".building-";

std::string markerText(const fs::path &library)
{
    return std::string(kMarkerHead) + library.filename().string() + "\n";
}

// Whether `folder` is a work folder that a build of `library` made.
bool isWorkFolderOf(const fs::path &folder, const fs::path &library)
{
    const int fd = ::open((folder / kMarker).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    const std::string expected = markerText(library);
    std::string text(expected.size() + 1, '\0');
    struct stat st = {};
    const ssize_t n = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? ::read(fd, text.data(), text.size()) : -1;
    ::close(fd);
    return n == static_cast<ssize_t>(expected.size()) && text.compare(0, expected.size(), expected) == 0;
}

// A folder's entries on the disk as they stand. A failure here is no loss: the library in
// place is whole, and the kernel writes the entry later.
void syncFolder(const fs::path &folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Two entries of one folder swapped in one step; false where the file system cannot.
bool exchange(const fs::path &a, const fs::path &b, int &error)
{
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0)
        return true;
    error = errno;
    return false;
}

} // namespace

WorkFolder::WorkFolder(const fs::path &library, StepHook step) : m_step(std::move(step))
{
    const fs::path parent = library.parent_path();
    std::error_code error;
    fs::create_directories(parent, error);
    // A name too long to take the suffix is cut: the marker inside names the library.
    std::string name = library.filename().string();
    name.resize(std::min(name.size(), kNameMax - kWorkInfix.size() - 6));
    std::string pattern = (parent / (name + std::string(kWorkInfix) + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        throw BuildError("cannot write in " + Printable(parent.string()) + ": " + std::strerror(errno));
    m_path = pattern;
    m_fd = ::open(m_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd >= 0)
        ::flock(m_fd, LOCK_EX | LOCK_NB);
    fs::permissions(m_path,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                        fs::perms::others_exec,
                    error);
    WriteWholeFile(m_path / kMarker, markerText(library));
}

WorkFolder::~WorkFolder()
{
    if (!m_kept) {
        std::error_code error;
        fs::remove_all(m_path, error);
    }
    if (m_fd >= 0)
        ::close(m_fd);
}

void WorkFolder::step(std::string_view name) const
{
    if (m_step)
        m_step(name);
}

void WorkFolder::writeToDisk()
{
    // The new library reaches the disk before it takes the old one's place: after a power
    // cut the place then holds the old library or the new one, never one of empty files.
    if (m_fd < 0 || ::syncfs(m_fd) != 0)
        throw BuildError("cannot write the new library to the disk in " + Printable(m_path.string()) + ": " +
                         std::strerror(m_fd < 0 ? EBADF : errno));
    step("on disk");
}

std::vector<std::string> WorkFolder::moveInto(const fs::path &library, const std::atomic<bool> *cancel)
{
    step("complete");
    // On slow media the write takes a while: a build interrupted meanwhile stops there.
    writeToDisk();
    if (cancel && cancel->load())
        throw BuildError("interrupted");
    std::error_code error;
    const fs::file_status old = fs::symlink_status(library, error);
    if (!fs::exists(old)) {
        fs::rename(m_path, library, error);
        if (error)
            fail("cannot move the new library into place at", library, error);
        m_kept = true;
        fs::remove(library / kMarker, error);
        syncFolder(library.parent_path());
        return {};
    }
    // The new library and the old one change places in one step; then the old one, under
    // the work folder's name, is removed. Where the file system cannot swap, the old one is
    // first renamed aside, and put back if the new one cannot take its place.
    fs::path previous = m_path;
    int swapError = 0;
    if (!exchange(m_path, library, swapError)) {
        if (swapError != EINVAL && swapError != ENOSYS && swapError != ENOTSUP)
            fail("cannot put the new library in place of", library,
                 std::error_code(swapError, std::generic_category()));
        previous = aside(library);
        fs::rename(m_path, library, error);
        if (error) {
            std::error_code back;
            fs::rename(previous, library, back);
            if (back) // nothing is removed: the user must know where the old library now is
                throw BuildError("cannot move the new library into place at " + Printable(library.string()) + ": " +
                                 error.message() + "; the previous library is in " + Printable(previous.string()));
            fail("cannot move the new library into place at", library, error);
        }
    }
    m_kept = true; // what lies at the work folder's name now is the previous library
    fs::remove(library / kMarker, error);
    // The swap itself on the disk before the previous library goes.
    syncFolder(library.parent_path());
    step("swapped");
    fs::remove_all(previous, error);
    if (error)
        return {"the previous library could not be removed (" + error.message() + "); it is left in " +
                Printable(previous.string())};
    return {};
}

fs::path WorkFolder::aside(const fs::path &library) const
{
    std::string name = library.filename().string();
    name.resize(std::min(name.size(), kNameMax - 16));
    std::string pattern = (library.parent_path() / (name + ".previous-XXXXXX")).string();
    // An empty folder of a unique name, which the rename then replaces.
    if (!::mkdtemp(pattern.data()))
        throw BuildError("cannot write in " + Printable(library.parent_path().string()) + ": " + std::strerror(errno));
    std::error_code error;
    fs::rename(library, pattern, error);
    if (error) {
        fs::remove(pattern, error);
        fail("cannot move the previous library aside from", library, error);
    }
    return pattern;
}

void WorkFolder::removeStale(const fs::path &library)
{
    std::error_code error;
    for (fs::directory_iterator it(library.parent_path(), error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code statError;
        if (name.find(kWorkInfix) == std::string::npos || it->is_symlink(statError) || !it->is_directory(statError))
            continue;
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        // Held by a build still running, or not made by a build of this library: left alone.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && isWorkFolderOf(it->path(), library))
            fs::remove_all(it->path(), statError);
        ::close(fd);
    }
}

fs::path LibraryPlace(const std::string &library)
{
    std::error_code error;
    fs::path place = fs::absolute(library, error).lexically_normal();
    if (error)
        throw BuildError(Printable(library) + ": " + error.message());
    if (!place.has_filename())
        place = place.parent_path();
    return place;
}

void CheckLibraryPlace(const fs::path &source, const fs::path &library, bool force)
{
    const fs::path resolved = resolvedPath(library);
    if (IsInside(resolved, source))
        throw BuildError("the library folder " + library.string() + " lies inside the source folder");
    if (IsInside(source, resolved))
        throw BuildError("the library folder " + library.string() + " holds the source folder");
    std::error_code error;
    const bool exists = fs::exists(library, error);
    if (exists && !fs::is_directory(library, error))
        throw BuildError(library.string() + " exists and is not a folder");
    if (!exists || fs::is_empty(library, error))
        return;
    if (!force)
        throw BuildError(library.string() + " exists and is not empty (--force replaces it)");
    if (!fs::is_directory(resolved / "index", error) || fs::is_symlink(resolved / "index", error))
        throw BuildError(library.string() +
                         " is not a library (it has no index folder); --force replaces only a library");
}

} // namespace lexarium::publish
