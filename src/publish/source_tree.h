#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The source folder of a build as the builder may read it: its tree of sections and
// documents, and the files its pages reference, never anything outside it.
namespace lexarium::data {
class FileBytes;
}

namespace lexarium::publish {

class ZimFile;

// What a file of the source is, found by its first bytes where its name does not say.
enum class SourceKind : std::uint8_t {
    html,
    fb2,
    zippedFb2,
    epub,
    chm,
    zim,        // the section of a ZIM archive's articles
    zimArticle, // one of them, read out of the archive
    alias,      // a book listed once more on a shelf (by genre): it leads to the book's first page
};

// One entry of the source tree: a section (a folder) or a document (an HTML file).
struct SourceNode {
    bool section = false;
    std::filesystem::path relative; // from the source folder
    std::vector<SourceNode> children;
    // A section made by a contents list (a chapter and its pages) or a ZIM archive: its title,
    // UTF-8; the section of a folder has none and is named by the folder. A ZIM's article: its
    // title in the archive.
    std::string title = {};
    SourceKind kind = SourceKind::html;
    // A ZIM archive's section and its articles: the archive, and an article's entry in it.
    std::shared_ptr<const ZimFile> zim = {};
    std::uint32_t entry = 0;
};

bool IsHtml(const std::filesystem::path &path);
// A book the builder reads into pages of its own, by its name: an FB2 file, zipped
// (NAME.fb2.zip) or not, an EPUB, a CHM help file or a ZIM archive.
bool IsBook(const std::filesystem::path &path);
// What a file that is no HTML page is, by its first bytes `head`, else by its name; nothing
// for a file that is no book.
std::optional<SourceKind> BookKind(const std::filesystem::path &name, std::string_view head);
bool IsZippedBook(const std::filesystem::path &path);
bool IsEpub(const std::filesystem::path &path);
bool IsChm(const std::filesystem::path &path);
// A book file's name without its kind: "kashtanka" of "kashtanka.fb2.zip".
std::string BookName(std::filesystem::path name);
bool IsInside(const std::filesystem::path &inner, const std::filesystem::path &outer);
std::string LowerAscii(std::string text);
// A file name for a report line: a control character would break the line.
std::string Printable(std::string name);

class SourceFolder final
{
public:
    // `real`: the folder with its links resolved. Throws BuildError when it cannot be opened.
    explicit SourceFolder(std::filesystem::path real);
    ~SourceFolder();
    SourceFolder(const SourceFolder &) = delete;
    SourceFolder &operator=(const SourceFolder &) = delete;
    const std::filesystem::path &path() const { return m_real; }

    // The whole file at `relative`, opened once and never through a link out of the folder,
    // or false with why not.
    bool read(const std::filesystem::path &relative, std::size_t limit, std::string &bytes, std::string &reason) const;
    bool read(const std::filesystem::path &relative, std::size_t limit, data::FileBytes &bytes,
              std::string &reason) const
    {
        return load(relative, limit, bytes, reason, false);
    }
    // The regular file at `relative` opened for reading, never through a link out of the
    // folder, for a library that reads files by name (through /proc/self/fd): its descriptor,
    // which the caller closes, or -1 with why not.
    int open(const std::filesystem::path &relative, std::size_t limit, std::string &reason) const;
    // The same, mapped: for a file that is only copied.
    bool map(const std::filesystem::path &relative, std::size_t limit, data::FileBytes &bytes,
             std::string &reason) const
    {
        return load(relative, limit, bytes, reason, true);
    }

    // What the file at `relative` (no HTML page) is, by its first bytes, else by its name.
    std::optional<SourceKind> kindOf(const std::filesystem::path &relative) const;
    // The section of the ZIM archive at `relative`: its front page, then its articles (by
    // their first letters when there are many); false, with why, for one that cannot be read.
    bool scanZim(const std::filesystem::path &relative, SourceNode &section, std::string &why) const;

    // Where `relative` really is, when that is inside the folder.
    std::optional<std::filesystem::path> realPath(const std::filesystem::path &relative) const;
    // The regular file inside the folder that `relative` names.
    std::optional<std::filesystem::path> regularFile(const std::filesystem::path &relative) const;

    // Walks the folder into `root`: folders and files by name, a folder's index page first,
    // then the pages it links to, then the rest in natural order; folders without documents
    // are left out. Links are followed only where they stay inside the folder, and each
    // folder is visited once. What cannot be taken in gets a line in `skipped`.
    // `cancel`, when set from elsewhere, stops the walk with BuildError("interrupted").
    void scan(std::size_t limit, std::vector<std::string> &skipped, SourceNode &root,
              const std::atomic<bool> *cancel = nullptr) const;
    // The same for one file of the folder as the whole source (a book, or a page and what it
    // references): `root` holds it alone. Throws BuildError for a file that is neither.
    void scanOne(const std::filesystem::path &name, SourceNode &root) const;

    // A file that a page (or a style sheet) at `page` references by a relative address:
    // its path in the folder and where it really is; nothing for an address that leaves
    // the folder, by ".." or by a link.
    std::optional<std::pair<std::filesystem::path, std::filesystem::path>>
    resolveReference(const std::filesystem::path &page, std::string address) const;

private:
    bool load(const std::filesystem::path &relative, std::size_t limit, data::FileBytes &bytes, std::string &reason,
              bool map) const;

    std::filesystem::path m_real;
    int m_fd = -1; // the folder, for opening what lies below it
};

// Sections of `articles` (in the order of their titles) by their titles' first letters, put
// into `section`: "А", "Б", …, and "#" for titles that start with no letter. A few articles
// stand in `section` as they are.
void GroupByLetter(std::vector<SourceNode> &articles, SourceNode &section);

// The documents below `node`, in the order of the tree.
// The pages' paths, held by the tree: a million pages are not listed twice.
void CollectDocuments(const SourceNode &node, std::vector<const SourceNode *> &pages);

} // namespace lexarium::publish
