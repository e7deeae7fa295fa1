#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zim {
class Archive;
}

namespace lexarium::publish {

// A ZIM archive (Kiwix's format of offline web sites and encyclopaedias) as libzim reads it.
// Its articles are read on the builder's worker threads: libzim's reading is thread-safe.
// libzim reports a damaged archive by throwing; nothing here lets that out.
class ZimFile final
{
public:
    // The archive on the open descriptor `fd`, which it closes; nothing, with why, for
    // a file that is no ZIM or whose directory does not hold together.
    static std::shared_ptr<ZimFile> Open(int fd, std::string &why);
    ~ZimFile();
    ZimFile(const ZimFile &) = delete;
    ZimFile &operator=(const ZimFile &) = delete;

    // The "Title" the archive names itself by, UTF-8; empty for none.
    std::string title() const;

    // The HTML articles in the order of their titles, redirects left out: the entry's number,
    // the file it is kept in (its path inside the archive, with ".html" added where it has no
    // such ending) and its title (UTF-8). False when the archive fails half-way.
    bool forEachArticle(
        const std::function<void(std::uint32_t entry, const std::string &file, const std::string &title)> &take,
        std::string &why) const;
    // The entry the archive opens on (its front page), through its redirects.
    std::optional<std::uint32_t> mainEntry() const;
    // Every entry that is no redirect, in the order the archive stores them (each compressed
    // cluster is unpacked once): the file it is kept in and its bytes, at most `limit` bytes
    // each (those over are passed over). Where articles are kept under names with ".html"
    // added, the links to them are mended to match.
    bool unpack(std::size_t limit, const std::function<void(const std::string &file, std::string_view bytes)> &take,
                std::string &why) const;
    // Entries whose path a folder cannot hold: "..", an absolute path, or a name that a file
    // before it (in the order of paths) makes a folder of.
    std::size_t leftOut() const { return m_leftOut; }

private:
    enum class Role : std::uint8_t { none, file, article };

    explicit ZimFile(std::unique_ptr<zim::Archive> archive);
    // Finds which entries become which files.
    void layOut();
    // The file of an entry at `path`, of `role`.
    static std::string fileOf(const std::string &path, Role role);
    // `html`'s links (href="…") to articles kept under another name, mended; `path`: the page's own.
    void mendLinks(const std::string &path, std::string &html) const;
    // Whether the address `href` on the page at `path` leads to an article kept under another name.
    bool leadsToRenamed(const std::string &path, std::string_view href) const;

    std::unique_ptr<zim::Archive> m_archive;
    std::vector<Role> m_roles; // by entry, in the order of paths
    std::size_t m_leftOut = 0;
    bool m_renamed = false; // some article is kept under its path with ".html" added
};

// Whether `head` (a file's first bytes) is the start of a ZIM archive.
bool LooksLikeZim(std::string_view head);

} // namespace lexarium::publish
