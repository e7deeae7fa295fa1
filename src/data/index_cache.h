#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lexarium::data {

// What a pass over an index file of a library found out (the files `build` writes beside
// the index), kept in the user's cache for libraries that came without them: made by other
// tools, or on media that cannot be written. Never in the library's folder.
//
// An entry is a folder $XDG_CACHE_HOME/lexarium/indexes/DEV-INODE-SIZE-MTIME named by the
// identity of the index file it describes; its files are read as the library's own would
// be, each checked against the index as it is (a wrong entry is not used). Entries are
// written whole or not at all, and the oldest go when the cache grows past its bound.
class IndexCache final
{
public:
    // The entry for the file at `path`; nothing when there is no cache folder to use or
    // the file cannot be named.
    static std::optional<IndexCache> For(const std::string &path);

    // The path of one of the entry's files, when it is there as a plain file in a real
    // folder (no link, no FIFO).
    std::optional<std::string> Find(std::string_view name) const;
    // Writes the entry's files (name, bytes); quietly nothing when the cache cannot be
    // written, or when another program wrote the entry first.
    void Store(const std::vector<std::pair<std::string, std::string>> &files) const;

    // The bound on the cache's size, in bytes, and on its entries.
    static constexpr std::uintmax_t kLargest = std::uintmax_t{512} << 20;
    static constexpr std::size_t kMostEntries = 64;

private:
    IndexCache(std::filesystem::path root, std::string key) : m_root(std::move(root)), m_key(std::move(key)) {}
    void dropOldest() const;

    std::filesystem::path m_root; // …/lexarium/indexes
    std::string m_key;
};

} // namespace lexarium::data
