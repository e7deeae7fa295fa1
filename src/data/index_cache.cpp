/*
 * Keeps side files computed from an index file in a folder of the user's cache, so that they can
 * be found again without another pass over the index. For() turns the stat of the index into a
 * key, and the object it returns holds just the cache root and that key. Find() looks a file up in
 * the folder named by the key, and Store() creates that folder, then has dropOldest() bring the
 * cache back within its bounds. Failures are not reported: the caller gets nullopt or simply no
 * entry.
 */
#include "index_cache.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lexarium::data {

namespace fs = std::filesystem;

namespace {

// A folder of the cache as it must be: a folder itself, not a link to one elsewhere.
bool realFolder(const fs::path &path)
{
    struct stat st {
    };
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The name is joined to the entry's path and must stay one component of it: a slash or ".." would
// lead elsewhere, and a NUL would cut the path short in the system call.
bool plainName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// Writes a new file, never through a link nor over a file that is there.
bool writeNew(const fs::path &path, std::string_view bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = true;
    // write() may take just a part, so the rest is offered again; a result of 0 counts as a
    // failure, or the loop could go on for ever.
    while (ok && !bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    // close() comes first in the test so that the descriptor is released after a failed write too;
    // its own error also makes the file bad.
    return ::close(fd) == 0 && ok;
}

} // namespace

std::optional<IndexCache> IndexCache::For(const std::string &path)
{
    const char *cache = std::getenv("XDG_CACHE_HOME");
    const char *home = std::getenv("HOME");
    fs::path base;
    if (cache && cache[0] == '/')
        base = cache;
    else if (home && home[0] == '/')
        base = fs::path(home) / ".cache";
    else
        return std::nullopt;
    struct stat st {
    };
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    const long long modified = static_cast<long long>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    // A change of size or time gives another key, so the older entry is no longer found and stays
    // until dropOldest() takes it. Device 5, inode 77, 1000 bytes, modified at 2 s and 3 ns give
    // "5-77-1000-2000000003".
    return IndexCache(base / "lexarium" / "indexes", std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino) + "-" +
                                                         std::to_string(st.st_size) + "-" + std::to_string(modified));
}

std::optional<std::string> IndexCache::Find(std::string_view name) const
{
    const fs::path entry = m_root / m_key;
    if (!plainName(name) || !realFolder(m_root.parent_path()) || !realFolder(m_root) || !realFolder(entry))
        return std::nullopt;
    const fs::path file = entry / std::string(name);
    struct stat st {
    };
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return file.string();
}

void IndexCache::Store(const std::vector<std::pair<std::string, std::string>> &files) const
{
    if (files.empty())
        return;
    std::error_code error;
    fs::create_directories(m_root, error);
    const fs::path entry = m_root / m_key;
    // symlink_status() does not follow a link, so even a dangling one under the entry's name
    // counts as there.
    if (error || !realFolder(m_root.parent_path()) || !realFolder(m_root) || fs::exists(fs::symlink_status(entry)))
        return;
    // Written in a folder of its own and renamed into place: a reader sees the entry whole
    // or not at all, and of two programs storing it at once, the first rename wins.
    static std::atomic<unsigned> counter{0};
    const fs::path aside =
        m_root / (m_key + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)));
    if (::mkdir(aside.c_str(), 0700) != 0)
        return;
    bool written = true;
    for (const auto &[name, bytes] : files)
        written = written && plainName(name) && writeNew(aside / name, bytes);
    // rename() refuses a target folder that has files in it, which is how a later writer loses;
    // its own folder is then removed.
    if (!written || ::rename(aside.c_str(), entry.c_str()) != 0) {
        fs::remove_all(aside, error);
        return;
    }
    dropOldest();
}

void IndexCache::dropOldest() const
{
    struct Entry {
        fs::path path;
        // The folder's own time, set as its files were created: Find() does not renew it, so
        // entries go by age and not by last use.
        fs::file_time_type time;
        std::uintmax_t size;
    };
    std::vector<Entry> entries;
    std::uintmax_t total = 0;
    std::error_code error;
    for (fs::directory_iterator it(m_root, error), end; !error && it != end; it.increment(error)) {
        if (!realFolder(it->path()))
            continue;
        Entry entry{it->path(), fs::last_write_time(it->path(), error), 0};
        for (fs::directory_iterator file(it->path(), error); !error && file != end; file.increment(error)) {
            if (file->is_regular_file(error))
                entry.size += file->file_size(error);
        }
        // The outer loop tests the same variable, so an unreadable entry would otherwise end the
        // whole pass.
        error.clear();
        total += entry.size;
        entries.push_back(std::move(entry));
    }
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.time < b.time; });
    // The entry just stored stays whatever its size.
    std::size_t left = entries.size();
    for (const Entry &entry : entries) {
        if (total <= kLargest && left <= kMostEntries)
            break;
        if (entry.path.filename() == m_key)
            continue;
        fs::remove_all(entry.path, error);
        total -= entry.size;
        --left;
    }
}

} // namespace lexarium::data
