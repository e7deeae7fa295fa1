/*
 * Turns a source folder, or one file of it, into a tree of SourceNode: sections with pages, books
 * and ZIM articles below them. SourceFolder holds the folder's path and a descriptor, opens files
 * beneath that descriptor and turns away links that lead out. A SourceScanner walks the folders
 * depth first, puts each one in reading order and then rearranges it by the contents list of its
 * index page; what it cannot take in becomes a line in the list of skipped files instead of ending
 * the scan. Books are told by their first bytes before their names, and a ZIM archive opens out
 * into a section of articles, under letters when there are many. CollectDocuments flattens the
 * finished tree into reading order.
 */
#include "source_tree.h"

#include "build_error.h"
#include "html_page.h"
#include "natural_order.h"
#include "shelf.h"
#include "zim_book.h"

#include "data/file_bytes.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <limits>
#include <set>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unistd.h>
#include <unordered_map>

namespace lexarium::publish {

namespace fs = std::filesystem;

namespace {

bool isIndexPage(const fs::path &path)
{
    const std::string name = LowerAscii(path.filename().string());
    return name == "index.html" || name == "index.htm";
}

// Why a file name cannot go into a library, or nullptr: the catalog is a text of lines
// with "\\" separators, so neither line ends nor "\\" may stand in a name.
const char *badName(const std::string &name)
{
    // The bytes are compared as unsigned, so the bytes of a UTF-8 name, 0x80 and above, do not
    // pass for control characters.
    for (const unsigned char c : name) {
        if (c < 0x20 || c == 0x7F)
            return "its name holds a control character";
        if (c == '\\')
            return "its name holds \"\\\"";
    }
    return nullptr;
}

// Replaces %XX by the byte it stands for and keeps a "%" without two hex digits after it as
// written: "a%20b" becomes "a b", while "100%" and "%zz" stay. A "+" is not turned into a space.
std::string percentDecode(const std::string &text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            // Both digits are checked above, so std::stoi cannot throw here.
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The address without its query and fragment, decoded; empty for one that is not relative.
std::string relativeAddress(const std::string &link)
{
    // The cut comes before the decoding, so an encoded "#" or "?" stays part of the name:
    // "a%23b.html#top" gives "a#b.html". The tests below see the decoded text, so an encoded "/"
    // at the front or ":" anywhere turns the address away too.
    std::string address = percentDecode(link.substr(0, link.find_first_of("?#")));
    if (address.empty() || address[0] == '/' || address.find(':') != std::string::npos)
        return {};
    return address;
}

// Lives for one scan and keeps references to the folder and to the caller's list of skipped files,
// so both must outlive it. scan() and take() call each other, one level of folders at a time, and
// share m_visited.
class SourceScanner final
{
public:
    SourceScanner(const SourceFolder &source, std::size_t limit, std::vector<std::string> &skipped,
                  const std::atomic<bool> *cancel)
        : m_source(source), m_limit(limit), m_skipped(skipped), m_cancel(cancel)
    {
        // The source folder itself counts as visited from the start, so a link inside it that
        // points back to it is not taken in again.
        struct stat st = {};
        if (::stat(source.path().c_str(), &st) == 0)
            m_visited.insert({st.st_dev, st.st_ino});
    }

    // Fills `folder` with what lies in `relative` and returns whether anything was taken in; the
    // caller drops a folder that gives false. The entries are gathered first, since their order
    // depends on the index page among them.
    bool scan(const fs::path &relative, SourceNode &folder)
    {
        std::vector<fs::directory_entry> entries;
        std::error_code error;
        fs::directory_iterator it(m_source.path() / relative, error);
        for (; !error && it != fs::directory_iterator(); it.increment(error))
            entries.push_back(*it);
        // What was listed before the error is still taken in.
        if (error)
            skip(relative, "cannot read the folder: " + error.message());
        sortForReading(relative, entries);
        bool any = false;
        for (const auto &entry : entries) {
            // Asked before each entry, at each depth; the exception leaves the whole scan and not
            // just this folder.
            if (m_cancel && m_cancel->load())
                throw BuildError("interrupted");
            // take() stands left of the "||" so that it runs for each entry; the other way round,
            // the first success would stop the rest from being taken in.
            any = take(relative / entry.path().filename(), entry, folder) || any;
        }
        // Runs after the loop above because it moves the children that loop has made. Only the
        // first index page in reading order is followed.
        for (const auto &entry : entries) {
            if (isIndexPage(entry.path())) {
                arrangeByContents(relative / entry.path().filename(), folder);
                break;
            }
        }
        ArrangeShelf(m_source, m_limit, folder);
        return any;
    }

private:
    // The order of a book: the folder's index page first, then the pages it links to in the
    // order of their first links, then the rest, folders too, in natural order.
    void sortForReading(const fs::path &relative, std::vector<fs::directory_entry> &entries) const
    {
        std::unordered_map<std::string, std::size_t> linkOrder;
        for (const auto &entry : entries) {
            if (isIndexPage(entry.path())) {
                linkOrder = linkedPages(relative / entry.path().filename());
                break;
            }
        }
        // The index page ranks 0, the first page it links to 1, the next 2; whatever it does not
        // link to shares the highest rank and is left to NaturalLess. With links to b.html and
        // then a.html, the files a, b, c and index come out as index, b, a, c.
        const auto rank = [&](const fs::directory_entry &entry) {
            if (isIndexPage(entry.path()))
                return std::size_t{0};
            const auto found = linkOrder.find(entry.path().filename().string());
            return found == linkOrder.end() ? std::numeric_limits<std::size_t>::max() : found->second + 1;
        };
        std::stable_sort(entries.begin(), entries.end(),
                         [&](const fs::directory_entry &a, const fs::directory_entry &b) {
                             const std::size_t ra = rank(a), rb = rank(b);
                             if (ra != rb)
                                 return ra < rb;
                             return NaturalLess(a.path().filename().string(), b.path().filename().string());
                         });
    }

    // A folder whose index page holds a nested contents list (chapters and their sections)
    // follows it: an entry with entries below it becomes a section titled by its link, its
    // own page first; each page stands where the list first names it; the pages the list
    // does not reach, and the subfolders, follow as they were.
    void arrangeByContents(const fs::path &indexPage, SourceNode &folder) const
    {
        std::string bytes, reason;
        // An index page that cannot be read leaves the order as it is and is not reported from
        // here.
        if (!m_source.read(indexPage, m_limit, bytes, reason))
            return;
        const std::vector<ContentsEntry> contents = ContentsOf(bytes);
        if (contents.empty())
            return;
        // Subfolders and ZIM archives are sections and stay out of this map, so the contents list
        // cannot move them.
        std::unordered_map<std::string, std::size_t> pages; // file name -> place among the children
        for (std::size_t i = 0; i < folder.children.size(); ++i) {
            if (!folder.children[i].section)
                pages.try_emplace(folder.children[i].relative.filename().string(), i);
        }
        // Set once a child is spoken for. Children are moved out of folder.children one by one,
        // and this keeps any from being moved twice or left behind.
        std::vector<bool> placed(folder.children.size(), false);
        // Finds the child a link names and claims it. Only an address of one component can match,
        // a file of this folder: "./1.html" normalises to "1.html", "part/1.html" is turned away.
        // A second link to the same page, with another "#" part say, gives nothing, so the page
        // stands where it was first named.
        const auto pageOf = [&](const std::string &link) -> std::optional<std::size_t> {
            const std::string address = relativeAddress(link);
            const fs::path target = fs::path(address).lexically_normal();
            if (address.empty() || std::distance(target.begin(), target.end()) != 1)
                return std::nullopt;
            const auto found = pages.find(target.string());
            if (found == pages.end() || placed[found->second])
                return std::nullopt;
            placed[found->second] = true;
            return found->second;
        };
        // Takes itself as `self` because a lambda cannot call itself by name.
        const auto arrange = [&](auto &self, const std::vector<ContentsEntry> &entries,
                                 std::vector<SourceNode> &into) -> void {
            for (const ContentsEntry &entry : entries) {
                // The entry claims its page before the entries below it are walked, so a chapter
                // keeps its own page even when its first section links to the same file.
                const std::optional<std::size_t> page = pageOf(entry.address);
                std::vector<SourceNode> below;
                self(self, entry.children, below);
                // Judged by what was placed, not by what the list holds: an entry whose
                // sub-entries all lead nowhere becomes a plain page, and without a page of its own
                // it vanishes.
                if (below.empty()) {
                    if (page)
                        into.push_back(std::move(folder.children[*page]));
                    continue;
                }
                // A chapter without a page of its own borrows the path of the index page.
                SourceNode chapter{true, page ? folder.children[*page].relative : indexPage, {}, entry.text};
                if (chapter.title.empty())
                    chapter.title = page ? folder.children[*page].relative.stem().string() : "…";
                if (page)
                    chapter.children.push_back(std::move(folder.children[*page]));
                std::move(below.begin(), below.end(), std::back_inserter(chapter.children));
                into.push_back(std::move(chapter));
            }
        };
        std::vector<SourceNode> arranged;
        // The index page keeps its place at the head.
        if (const auto index = pages.find(indexPage.filename().string()); index != pages.end()) {
            // Claimed before the list is walked, so a contents entry that links back to the index
            // page cannot move it into a chapter.
            placed[index->second] = true;
            arranged.push_back(std::move(folder.children[index->second]));
        }
        arrange(arrange, contents, arranged);
        // Goes through the children in their old order, so those left over keep the order
        // sortForReading gave them.
        for (std::size_t i = 0; i < folder.children.size(); ++i) {
            if (!placed[i])
                arranged.push_back(std::move(folder.children[i]));
        }
        // Replaced only at the end: until here the indexes in `pages` and `placed` refer to the
        // old vector.
        folder.children = std::move(arranged);
    }

    // The files of the index page's folder that it links to, by their first link.
    std::unordered_map<std::string, std::size_t> linkedPages(const fs::path &indexPage) const
    {
        std::unordered_map<std::string, std::size_t> order;
        std::string bytes, reason;
        if (!m_source.read(indexPage, m_limit, bytes, reason))
            return order;
        for (const std::string &link : ParseHtmlPage(bytes).links) {
            const std::string address = relativeAddress(link);
            if (address.empty())
                continue;
            const fs::path target = fs::path(address).lexically_normal();
            // order.size() is the number of files found so far, and try_emplace leaves a known
            // name alone: links to b.html, a.html and b.html#x give b.html 0 and a.html 1.
            if (std::distance(target.begin(), target.end()) == 1 && IsHtml(target))
                order.try_emplace(target.string(), order.size());
        }
        return order;
    }

    // Takes one entry into `folder` and returns whether it did. Files of no known kind are passed
    // over in silence; other refusals go through skip(), except a folder in which nothing was
    // found, which is dropped without a line of its own.
    bool take(const fs::path &child, const fs::directory_entry &entry, SourceNode &folder)
    {
        std::error_code error;
        const bool link = entry.is_symlink(error);
        const bool directory = entry.is_directory(error);
        // Folders and HTML pages keep this value, so kindOf(), which may open the file, runs only
        // for the other files.
        std::optional<SourceKind> kind = SourceKind::html;
        if (!directory && !IsHtml(child)) {
            kind = m_source.kindOf(child);
            if (!kind)
                return false; // not taken in: only what pages reference is copied
        }
        // Comes after the test of the kind, so that a picture with such a name is not reported: it
        // would not be taken in anyway.
        if (const char *why = badName(child.filename().string()))
            return skip(child, why);
        // Only a link can lead out: everything else below a folder inside stays inside.
        fs::path real = m_source.path() / child;
        if (link) {
            const auto target = m_source.realPath(child);
            if (!target)
                return skip(child, "a symbolic link that leads out of the source folder or nowhere");
            real = *target;
        }
        if (!directory) {
            if (!(link ? fs::is_regular_file(real, error) : entry.is_regular_file(error)))
                return skip(child, "not a regular file");
            if (*kind == SourceKind::zim)
                return takeZim(child, folder);
            folder.children.push_back({false, child, {}, {}, *kind});
            return true;
        }
        struct stat st = {};
        if (::stat(real.c_str(), &st) != 0)
            return skip(child, std::strerror(errno));
        // Device and inode name the folder whatever path led to it. This ends loops of links and
        // keeps a folder reached by two ways from appearing twice; the first way in reading order
        // wins.
        if (!m_visited.insert({st.st_dev, st.st_ino}).second)
            return skip(child, "a folder taken in already");
        // The folder is scanned into a node of its own and joined to the tree only when something
        // was found in it.
        SourceNode section{true, child, {}};
        if (!scan(child, section))
            return false;
        folder.children.push_back(std::move(section));
        return true;
    }

    bool takeZim(const fs::path &relative, SourceNode &folder)
    {
        std::string why;
        SourceNode section;
        if (!m_source.scanZim(relative, section, why))
            return skip(relative, why);
        folder.children.push_back(std::move(section));
        return true;
    }

    // Returns false so that a caller can report and refuse in one statement.
    bool skip(const fs::path &relative, const std::string &why)
    {
        m_skipped.push_back(Printable((m_source.path() / relative).string()) + ": " + why);
        return false;
    }

    const SourceFolder &m_source;
    std::size_t m_limit;
    std::vector<std::string> &m_skipped;
    const std::atomic<bool> *m_cancel;
    std::set<std::pair<dev_t, ino_t>> m_visited;
};

} // namespace

std::string LowerAscii(std::string text)
{
    // std::tolower takes only values of an unsigned char or EOF; a plain char may be negative for
    // bytes above 0x7F.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool IsHtml(const fs::path &path)
{
    const std::string extension = LowerAscii(path.extension().string());
    return extension == ".html" || extension == ".htm";
}

bool IsBook(const fs::path &path)
{
    return IsZippedBook(path) || IsEpub(path) || IsChm(path) || LowerAscii(path.extension().string()) == ".fb2" ||
           LowerAscii(path.extension().string()) == ".zim";
}

namespace {

// Files that are never books: their heads are not read.
bool isMedia(const fs::path &path)
{
    static const std::set<std::string, std::less<>> kinds = {
        ".png", ".jpg", ".jpeg", ".gif", ".svg", ".webp", ".bmp",  ".ico", ".tif",  ".tiff",  ".css", ".js",  ".json",
        ".txt", ".xml", ".pdf",  ".mp3", ".mp4", ".ogg",  ".webm", ".wav", ".woff", ".woff2", ".ttf", ".otf", ".eot",
        ".map", ".md",  ".rst",  ".py",  ".c",   ".h",    ".cpp",  ".sh",  ".doc",  ".docx",  ".odt", ".djvu"};
    // The extension is lowered before the lookup, so a new kind must be listed in lower case and
    // with its dot.
    return kinds.contains(LowerAscii(path.extension().string()));
}

// The name of the first member of a zip archive, from its first local header.
std::string_view firstZipName(std::string_view head)
{
    // A local header has 30 fixed bytes before the name, with the name's length at bytes 26 and
    // 27, low byte first. A name longer than the rest of `head` comes back cut short.
    if (head.size() < 30 || !head.starts_with(std::string_view("PK\x03\x04", 4)))
        return {};
    const std::size_t length = static_cast<unsigned char>(head[26]) | static_cast<unsigned char>(head[27]) << 8;
    return head.substr(30, length);
}

} // namespace

// Contents go before the name: a file called book.fb2 that starts with "ITSF" is a CHM. The name
// decides only when no signature matches, which also makes an empty `head` a way to ask by name
// alone.
std::optional<SourceKind> BookKind(const fs::path &name, std::string_view head)
{
    if (head.starts_with(std::string_view("ZIM\x04", 4)))
        return SourceKind::zim;
    if (head.starts_with("ITSF"))
        return SourceKind::chm;
    // An EPUB's first member is its "mimetype", stored: its text follows the name.
    const std::string_view member = firstZipName(head);
    // 38 is the 30 bytes of the header plus the 8 of "mimetype". The match on the left proves that
    // `head` is at least that long, so substr cannot throw.
    if (member == "mimetype" && head.substr(38).starts_with("application/epub+zip"))
        return SourceKind::epub;
    if (LowerAscii(std::string(member)).ends_with(".fb2"))
        return SourceKind::zippedFb2;
    // An empty `member` means that no zip name was found, so the tag is looked for only in files
    // that are not archives.
    if (member.empty() && head.substr(0, 1024).find("<FictionBook") != std::string_view::npos)
        return SourceKind::fb2;
    // A book named for what it is, but not recognised: its reader says what is wrong with it.
    if (IsZippedBook(name))
        return SourceKind::zippedFb2;
    if (IsEpub(name))
        return SourceKind::epub;
    if (IsChm(name))
        return SourceKind::chm;
    if (LowerAscii(name.extension().string()) == ".fb2")
        return SourceKind::fb2;
    if (LowerAscii(name.extension().string()) == ".zim")
        return SourceKind::zim;
    return std::nullopt;
}

// Drops the folder and the extension, and then a ".fb2" left at the end: "a.fb2.zip" gives "a.fb2"
// and then "a", while "b.epub" gives "b".
std::string BookName(fs::path name)
{
    name = name.filename();
    name.replace_extension();
    if (LowerAscii(name.extension().string()) == ".fb2")
        name.replace_extension();
    return name.string();
}

bool IsEpub(const fs::path &path) { return LowerAscii(path.extension().string()) == ".epub"; }

bool IsChm(const fs::path &path) { return LowerAscii(path.extension().string()) == ".chm"; }

bool IsZippedBook(const fs::path &path) { return LowerAscii(path.filename().string()).ends_with(".fb2.zip"); }

// Compares component by component, so "/lib2/x" is not inside "/lib", though the text begins
// alike; a folder is inside itself. The file system is not asked: both paths must already be free
// of links and "..", and `outer` must not end in a slash, which would count as one more component.
bool IsInside(const fs::path &inner, const fs::path &outer)
{
    const auto [end, _] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    return end == outer.end();
}

std::string Printable(std::string name)
{
    for (char &c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    }
    return name;
}

// `real` must be a canonical path, because realPath() compares canonical paths with it. The
// descriptor is opened with O_PATH: it serves as the starting point for opening files beneath it
// and cannot be read itself.
SourceFolder::SourceFolder(fs::path real) : m_real(std::move(real))
{
    m_fd = ::open(m_real.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0)
        throw BuildError(Printable(m_real.string()) + ": " + std::strerror(errno));
}

SourceFolder::~SourceFolder() { ::close(m_fd); }

namespace {

std::string whyNotRead(int error, std::size_t limit)
{
    return error == EXDEV || error == ELOOP ? std::string("a symbolic link that leads out of the source folder")
                                            : data::FileBytes::describe(error, limit);
}

} // namespace

bool SourceFolder::load(const fs::path &relative, std::size_t limit, data::FileBytes &bytes, std::string &reason,
                        bool map) const
{
    int error = 0;
    if (bytes.readBeneath(m_fd, relative.string(), error, limit, map))
        return true;
    reason = whyNotRead(error, limit);
    return false;
}

// Gives a descriptor that the caller must close, or -1 with `reason` set. Kind and size are asked
// of the open descriptor, not of the path, so the answers are about the very file that will be
// read.
int SourceFolder::open(const fs::path &relative, std::size_t limit, std::string &reason) const
{
    const int fd = data::OpenBeneath(m_fd, relative.string());
    if (fd < 0) {
        reason = whyNotRead(errno, limit);
        return -1;
    }
    struct stat info {
    };
    // The first test that fails decides, and the error is kept in a variable because the close
    // below may change errno.
    const int error = ::fstat(fd, &info) != 0                          ? errno
                      : !S_ISREG(info.st_mode)                         ? data::FileBytes::kNotRegular
                      : static_cast<std::size_t>(info.st_size) > limit ? data::FileBytes::kTooLarge
                                                                       : 0;
    if (error == 0)
        return fd;
    ::close(fd);
    reason = whyNotRead(error, limit);
    return -1;
}

// Copies the file into a string; `bytes` is left as it was when the reading fails.
bool SourceFolder::read(const fs::path &relative, std::size_t limit, std::string &bytes, std::string &reason) const
{
    data::FileBytes file;
    if (!read(relative, limit, file, reason))
        return false;
    bytes.assign(file.view());
    return true;
}

// Resolves all links and gives the path only when it still lies in the source folder; a name that
// does not exist gives nothing too, since fs::canonical fails on it.
std::optional<fs::path> SourceFolder::realPath(const fs::path &relative) const
{
    std::error_code error;
    fs::path real = fs::canonical(m_real / relative, error);
    if (error || !IsInside(real, m_real))
        return std::nullopt;
    return real;
}

std::optional<fs::path> SourceFolder::regularFile(const fs::path &relative) const
{
    auto real = realPath(relative);
    std::error_code error;
    if (!real || !fs::is_regular_file(*real, error))
        return std::nullopt;
    return real;
}

// The empty path stands for the source folder itself. Whether anything was found is not passed on:
// an empty source leaves `root` without new children. A cancelled scan throws BuildError and
// leaves `root` partly filled.
void SourceFolder::scan(std::size_t limit, std::vector<std::string> &skipped, SourceNode &root,
                        const std::atomic<bool> *cancel) const
{
    SourceScanner(*this, limit, skipped, cancel).scan({}, root);
}

// Adds the one named file to `root`. Here a refusal throws, where the scan of a folder would note
// the file and go on.
void SourceFolder::scanOne(const fs::path &name, SourceNode &root) const
{
    const std::optional<SourceKind> kind = IsHtml(name) ? SourceKind::html : kindOf(name);
    if (!kind)
        throw BuildError(Printable((m_real / name).string()) +
                         " is neither an HTML page nor a book (.fb2, .fb2.zip, .epub, .chm, .zim)");
    if (const char *why = badName(name.string()))
        throw BuildError(Printable((m_real / name).string()) + ": " + why);
    if (*kind != SourceKind::zim) {
        root.children.push_back(SourceNode{false, name, {}, {}, *kind});
        return;
    }
    SourceNode section;
    std::string why;
    if (!scanZim(name, section, why))
        throw BuildError(Printable((m_real / name).string()) + ": " + why);
    root.children.push_back(std::move(section));
}

// Tells a book by its first 512 bytes; names that isMedia knows are turned away without opening
// the file.
std::optional<SourceKind> SourceFolder::kindOf(const fs::path &relative) const
{
    if (isMedia(relative))
        return std::nullopt;
    std::string head(512, '\0');
    std::string reason;
    const int fd = open(relative, std::numeric_limits<std::size_t>::max(), reason);
    // A file that cannot be opened still counts as a book when it is named like one, so it is not
    // dropped in silence.
    if (fd < 0)
        return IsBook(relative) ? BookKind(relative, {}) : std::nullopt;
    const ssize_t got = ::pread(fd, head.data(), head.size(), 0);
    ::close(fd);
    // After a failed or empty read `head` is empty, and BookKind goes by the name.
    head.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return BookKind(relative, head);
}

// Fills `section` with the archive's articles: the front page first, then the others as
// GroupByLetter arranges them. On false `why` is set and `section` may be partly filled, so the
// caller must throw it away.
bool SourceFolder::scanZim(const fs::path &relative, SourceNode &section, std::string &why) const
{
    const int fd = open(relative, std::numeric_limits<std::size_t>::max(), why);
    if (fd < 0)
        return false;
    const std::shared_ptr<const ZimFile> zim = ZimFile::Open(fd, why);
    if (!zim)
        return false;
    // The section and each article below hold the same shared ZimFile, so the archive lives as
    // long as any of these nodes.
    section = SourceNode{true, relative, {}, zim->title(), SourceKind::zim, zim};
    if (section.title.empty())
        section.title = relative.stem().string();
    // Articles get paths under the archive's own name: those of wiki.zim stand under
    // wiki.zim.pages.
    const fs::path folder = fs::path(relative) += ".pages";
    const std::optional<std::uint32_t> front = zim->mainEntry();
    std::vector<SourceNode> articles;
    const bool read = zim->forEachArticle(
        [&](std::uint32_t entry, const std::string &file, const std::string &title) {
            SourceNode article{false, folder / file, {}, title, SourceKind::zimArticle, zim, entry};
            // The front page stands first, outside the letters.
            if (front == entry)
                section.children.insert(section.children.begin(), std::move(article));
            else
                articles.push_back(std::move(article));
        },
        why);
    if (!read)
        return false;
    GroupByLetter(articles, section);
    if (section.children.empty()) {
        why = "the archive holds no HTML article";
        return false;
    }
    return true;
}

// Gives the path within the source folder and the real path of the file a page refers to. From
// ch/1.html, "../img/a%20b.png?x" leads to "img/a b.png".
std::optional<std::pair<fs::path, fs::path>> SourceFolder::resolveReference(const fs::path &page,
                                                                            std::string address) const
{
    address = relativeAddress(address);
    if (address.empty() || badName(address) || address.find('\0') != std::string::npos)
        return std::nullopt;
    const fs::path target = (page.parent_path() / address).lexically_normal();
    // After normalising, a ".." can remain only at the front, so looking at the first component is
    // enough to see that the address climbs out of the source folder. A path that ends in a slash
    // names no file.
    if (target.empty() || *target.begin() == ".." || target.is_absolute() || !target.has_filename())
        return std::nullopt;
    const auto real = regularFile(target);
    if (!real)
        return std::nullopt;
    return std::make_pair(target, *real);
}

namespace {

// The letter a title is filed under: its first, as a capital, or "#" for a title that does
// not start with a letter.
std::string letterOf(const std::string &title)
{
    std::int32_t at = 0;
    UChar32 c = 0;
    // For an empty title this reads the NUL that ends the string, which is no letter, so the
    // result is "#". Malformed UTF-8 gives a negative `c` and the same result.
    U8_NEXT(title.data(), at, static_cast<std::int32_t>(title.size()), c);
    if (c < 0 || !u_isalpha(c))
        return "#";
    c = u_toupper(c);
    char bytes[U8_MAX_LENGTH];
    std::int32_t length = 0;
    U8_APPEND_UNSAFE(bytes, length, c); // a capital of a code point is one, and fits

    return std::string(bytes, static_cast<std::size_t>(length));
}

// Letters in the order of the alphabets: "#" first, Ё beside Е.
std::int64_t letterRank(const std::string &letter)
{
    if (letter == "#")
        return -1;
    std::int32_t at = 0;
    UChar32 c = 0;
    U8_NEXT(letter.data(), at, static_cast<std::int32_t>(letter.size()), c);
    // Code points are doubled to leave an odd place after each. Е, 0x0415, ranks 2090, Ё takes
    // 2091 and Ж, 0x0416, has 2092; by its own code point Ё would stand before А.
    return c == 0x0401 ? std::int64_t{0x0415} * 2 + 1 : std::int64_t{c} * 2;
}

} // namespace

// Moves the articles out of `articles` and adds them after what `section` already holds, so a
// front page put there earlier stays first. With 99 articles they are added directly, with 100
// they go under letters.
void GroupByLetter(std::vector<SourceNode> &articles, SourceNode &section)
{
    constexpr std::size_t kFewest = 100; // fewer articles are found without letters
    if (articles.size() < kFewest) {
        std::move(articles.begin(), articles.end(), std::back_inserter(section.children));
        return;
    }
    std::vector<SourceNode> letters;
    // Holds indexes and not pointers, because `letters` may move its nodes as it grows.
    std::unordered_map<std::string, std::size_t> letterAt;
    for (SourceNode &article : articles) {
        const std::string letter = letterOf(article.title);
        const auto [found, fresh] = letterAt.try_emplace(letter, letters.size());
        if (fresh)
            letters.push_back(SourceNode{true, section.relative, {}, letter});
        // Within a letter the articles keep the order they came in; only the letters are sorted.
        letters[found->second].children.push_back(std::move(article));
    }
    std::stable_sort(letters.begin(), letters.end(), [](const SourceNode &a, const SourceNode &b) {
        return letterRank(a.title) < letterRank(b.title);
    });
    std::move(letters.begin(), letters.end(), std::back_inserter(section.children));
}

// Adds the documents depth first, in the order of the tree; sections are entered but not added,
// and aliases are left out. The pointers lead into the tree, so it must outlive them and its
// vectors of children must not change while they are in use.
void CollectDocuments(const SourceNode &node, std::vector<const SourceNode *> &pages)
{
    for (const SourceNode &child : node.children) {
        if (child.section)
            CollectDocuments(child, pages);
        else if (child.kind != SourceKind::alias)
            pages.push_back(&child);
    }
}

} // namespace lexarium::publish
