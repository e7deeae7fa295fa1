/*
 * Turns the backslash-separated code page 1251 paths that a library names into file-system paths
 * inside its folder. A path is first split and normalised as text, then tried as written, then
 * matched folder by folder ignoring letter case, and the result is checked against the folder with
 * links resolved. Resolve does this, and the page, URL and message functions build on it; ReadPage
 * tries one open beneath the folder first and falls back to the same route. Folder listings and
 * the folder's descriptor are made on first use and kept, so later changes on disk do not reach a
 * listing already read.
 */
#include "library_folder.h"

#include "codepage.h"
#include "error.h"
#include "text.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace lexarium::data {

namespace {

bool exists(const std::string &path)
{
    // stat follows links, so a link whose target is gone counts as absent, as does a path too long
    // for the system.
    struct stat st = {};
    return path.size() < PATH_MAX && ::stat(path.c_str(), &st) == 0;
}

struct DirCloser {
    void operator()(DIR *d) const { ::closedir(d); }
};

struct FreeDeleter {
    void operator()(char *p) const { std::free(p); }
};

// Gives nothing when some part of the path does not exist; Contains relies on that to tell a
// present file from a missing one.
std::optional<std::string> realPath(const std::string &path)
{
    if (path.size() >= PATH_MAX)
        return std::nullopt;
    // Given a null buffer, realpath allocates the result with malloc, so it must go back through
    // free, not delete.
    const std::unique_ptr<char, FreeDeleter> real(::realpath(path.c_str(), nullptr));
    if (!real)
        return std::nullopt;
    return std::string(real.get());
}

bool isBelow(std::string_view path, std::string_view folder)
{
    if (folder == "/")
        return true;
    // The prefix must end at a separator: "/lib" holds "/lib" and "/lib/a" but not "/library". For
    // that `folder` must come without a trailing "/"; the root, which is nothing but one, is
    // handled above.
    return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

// The parts of a relative path with "." and empty parts dropped and ".." applied; nothing
// when ".." climbs above the folder.
std::optional<std::vector<std::string_view>> normalParts(std::string_view relative)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // Runs one step past the end so that the last part is closed the way a separator closes the
    // others.
    for (std::size_t i = 0; i <= relative.size(); ++i) {
        if (i != relative.size() && relative[i] != '\\' && relative[i] != '/')
            continue;
        const std::string_view part = relative.substr(start, i - start);
        start = i + 1;
        if (part.empty() || part == ".")
            continue;
        // Applied to the text before links are followed: "docs\..\a" becomes "a" whether or not
        // "docs" exists.
        if (part == "..") {
            if (parts.empty())
                return std::nullopt;
            parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    // The parts are views into `relative`, which must outlive them. An empty list is a valid
    // result and means the folder itself.
    return parts;
}

} // namespace

LibraryFolder::LibraryFolder(std::string folderUtf8) : m_path(std::move(folderUtf8))
{
    if (m_path.empty())
        m_path.assign(1, '.'); // (assigning "." trips a false -Wrestrict of GCC 12 at -O3)
    // Full paths: the browser is handed full paths, whatever the current folder.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(m_path, error);
    if (!error)
        m_path = absolute.lexically_normal().string();
    // Resolve appends parts straight to m_path and cuts exactly one character to get the bare
    // folder, so the slash must be there.
    if (m_path.back() != '/')
        m_path += '/';
    // A folder that cannot be resolved, such as a missing one, is compared by its text without the
    // slash; "/" alone stays "/".
    const auto real = realPath(m_path);
    m_real = real ? *real : m_path.substr(0, m_path.size() > 1 ? m_path.size() - 1 : 1);
}

const LibraryFolder::Listing &LibraryFolder::listing(const std::string &folder) const
{
    const auto lock = m_listingsMutex.lock();
    // The entry is made before the folder is read, so one that cannot be opened stays cached as
    // empty and is not tried again. The reference returned outlives the lock because an
    // unordered_map does not move its elements when it grows, and none are erased here.
    const auto [found, inserted] = m_listings.try_emplace(folder);
    if (!inserted)
        return found->second;
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir)
        return found->second;
    while (const dirent *entry = ::readdir(dir.get())) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        // A name with no code page 1251 form is left out.
        if (const auto cp1251 = Utf8ToCp1251(name))
            found->second.try_emplace(UpperText(*cp1251), std::string(name)); // the first one wins
    }
    return found->second;
}

// The entry of `folder` whose name equals `name` ignoring letter case, or "".
std::string LibraryFolder::findIgnoringCase(const std::string &folder, std::string_view nameCp1251) const
{
    const Listing &entries = listing(folder);
    const auto found = entries.find(UpperText(nameCp1251));
    return found == entries.end() ? std::string() : found->second;
}

// An empty string means the folder itself, while nothing means a refused path; ReadPage tells the
// two apart.
std::optional<std::string> LibraryFolder::written(std::string_view relative)
{
    const auto parts = writtenParts(relative);
    return parts ? std::optional(joined(*parts)) : std::nullopt;
}

std::optional<std::vector<std::string_view>> LibraryFolder::writtenParts(std::string_view relative)
{
    // A NUL would end the path early for the system ("docs\\..\0x" is "docs/.." to it).
    if (relative.find('\0') != std::string_view::npos)
        return std::nullopt;
    return normalParts(relative);
}

std::string LibraryFolder::joined(const std::vector<std::string_view> &parts)
{
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            text += '/';
        text += Cp1251ToUtf8(parts[i]);
    }
    return text;
}

std::optional<std::string> LibraryFolder::Resolve(std::string_view relative) const
{
    const auto parts = writtenParts(relative);
    if (!parts)
        return std::nullopt;
    const std::string written = m_path + joined(*parts);
    std::string resolved = written;
    // A name that exists as written wins over one differing in letter case, and no listing is read
    // for it.
    if (!parts->empty() && !exists(written)) {
        // Folder by folder, each part as written or else ignoring letter case.
        std::string current = m_path.substr(0, m_path.size() - 1);
        for (const std::string_view part : *parts) {
            const std::size_t before = current.size();
            current += '/';
            current += Cp1251ToUtf8(part);
            if (exists(current))
                continue;
            current.resize(before);
            // `current` is empty here when the library folder is "/" and its first part is looked
            // up, so the root is named explicitly.
            const std::string found = findIgnoringCase(current.empty() ? std::string("/") : current, part);
            if (found.empty()) {
                // Empty marks a failed lookup: `resolved` then keeps the path as written, so a
                // missing file still gets a path to open or report.
                current.clear();
                break;
            }
            current += '/';
            current += found;
        }
        if (!current.empty())
            resolved = std::move(current);
    }
    // Normalising the text stops ".." but not a symbolic link, so the final path is checked with
    // its links resolved.
    if (!Contains(resolved))
        return std::nullopt;
    return resolved;
}

LibraryFolder::Descriptor::State::~State()
{
    if (fd >= 0)
        ::close(fd);
}

int LibraryFolder::Descriptor::get(const std::string &folder) const
{
    // `folder` counts only in the first call. A failed open is not repeated: fd stays -1 and
    // ReadPage goes through ResolvePage each time.
    std::call_once(m_state->opened, [&] { m_state->fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); });
    return m_state->fd;
}

bool LibraryFolder::ReadPage(std::string_view relative, FileBytes &bytes, std::size_t limit) const
{
    int error = 0;
    if (const auto inside = written(relative); inside && !inside->empty()) {
        if (const int root = m_descriptor.get(m_real); root >= 0) {
            const bool read = bytes.readBeneath(root, *inside, error, limit);
            if (read)
                return true;
            // ELOOP: a kernel without openat2 follows no link at all; the check below does.
            if (error != ENOENT && error != ENOTDIR && error != ELOOP)
                return false; // a link out of the folder, a special file, too large, unreadable
        }
    }
    // Not there as written: another letter case, or a place inside a page.
    const auto path = ResolvePage(relative);
    // With no file named "a.htm#p3", that path fails above with ENOENT and is read here as
    // "a.htm". ResolvePage makes its own containment check.
    return path && bytes.read(*path, error, limit);
}

bool LibraryFolder::Contains(const std::string &path) const
{
    if (path.find('\0') != std::string::npos)
        return false;
    if (const auto real = realPath(path))
        return isBelow(*real, m_real);
    // Not there (yet): what counts is the folder that would hold it.
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0)
        return false;
    const auto folder = realPath(path.substr(0, slash));
    // With the holding folder missing too there are no links to resolve, so the path is compared
    // as text with the folder's own.
    return folder ? isBelow(*folder, m_real) : isBelow(path, m_path.substr(0, m_path.size() - 1));
}

namespace {

// Where "#place" begins in a catalog path that names no file whole; npos for none.
std::size_t placeStart(std::string_view relative, const std::optional<std::string> &whole)
{
    // A "#" in first position has no page before it, so it starts no place.
    const std::size_t hash = relative.find('#');
    if (hash == std::string_view::npos || hash == 0)
        return std::string_view::npos;
    struct stat st = {};
    if (whole && ::stat(whole->c_str(), &st) == 0)
        return std::string_view::npos; // a file whose name holds "#"
    return hash;
}

} // namespace

std::optional<std::string> LibraryFolder::ResolvePage(std::string_view relative) const
{
    const auto whole = Resolve(relative);
    // `whole` may be nothing here and the place is still cut off, since only the part before "#"
    // has to name a page.
    const std::size_t place = placeStart(relative, whole);
    return place == std::string_view::npos ? whole : Resolve(relative.substr(0, place));
}

std::optional<std::string> LibraryFolder::Url(std::string_view relative) const
{
    const auto whole = Resolve(relative);
    const std::size_t place = placeStart(relative, whole);
    if (place == std::string_view::npos)
        return whole ? std::optional(FileUrl(*whole)) : std::nullopt;
    const auto page = Resolve(relative.substr(0, place));
    if (!page)
        return std::nullopt;
    // The place as the page names it: its bytes percent-encoded but for the plain ones.
    std::string url = FileUrl(*page) + '#';
    const std::string name = FileUrl(Cp1251ToUtf8(relative.substr(place + 1)));
    return url + name.substr(std::string_view("file://").size());
}

std::string LibraryFolder::FileUrl(std::string_view path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    // The bytes are taken unsigned so that c >> 4 stays within 0 to 15 for Cyrillic bytes too. A
    // space (0x20) becomes "%20", and a "#" in a file name becomes "%23", so it cannot be taken
    // for the start of a place.
    for (const unsigned char c : path) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
            c == '-' || c == '_' || c == '~') {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

// Throws only for a path leading out of the folder; a missing file still returns its path, and
// opening it is left to fail.
std::string LibraryFolder::ResolveFile(std::string_view relative) const
{
    auto resolved = Resolve(relative);
    if (!resolved)
        throw Error("Cannot open file " + DisplayPath(relative) + " (outside the library folder)");
    return std::move(*resolved);
}

std::string LibraryFolder::DisplayPath(std::string_view relative) const
{
    if (const auto resolved = Resolve(relative))
        return Utf8ToCp1251Lossy(*resolved);
    // Reached when the path leads out. `relative` is already code page 1251, so only the folder's
    // path needs converting.
    std::string mapped(relative);
    for (char &c : mapped) {
        if (c == '\\')
            c = '/';
    }
    return Utf8ToCp1251Lossy(m_path) + mapped;
}

} // namespace lexarium::data
