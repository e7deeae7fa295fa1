#include "staged_library.h"

#include "build_error.h"
#include "source_tree.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace lexarium::publish {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string &what, const fs::path &path, const std::error_code &error)
{
    throw BuildError(what + " " + Printable(path.string()) + ": " + error.message());
}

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

void WriteWholeFile(const fs::path &path, std::string_view bytes)
{
    FileWriter file(path);
    file.write(bytes);
    file.close();
}

WorkFolder::WorkFolder(const fs::path &library)
{
    const fs::path parent = library.parent_path();
    std::error_code error;
    fs::create_directories(parent, error);
    std::string pattern = (parent / (library.filename().string() + ".building-XXXXXX")).string();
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

void WorkFolder::moveInto(const fs::path &library)
{
    std::error_code error;
    if (fs::exists(fs::symlink_status(library, error))) {
        if (fs::is_symlink(fs::symlink_status(library, error)))
            fs::remove(library, error);
        else
            fs::remove_all(library, error);
        if (error)
            fail("cannot remove the previous library", library, error);
    }
    fs::rename(m_path, library, error);
    if (error)
        fail("cannot move the new library into place at", library, error);
    m_kept = true;
}

void WorkFolder::removeStale(const fs::path &library)
{
    const std::string prefix = library.filename().string() + ".building-";
    std::error_code error;
    for (fs::directory_iterator it(library.parent_path(), error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code statError;
        if (name.size() != prefix.size() + 6 || !name.starts_with(prefix) || it->is_symlink(statError) ||
            !it->is_directory(statError))
            continue;
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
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
