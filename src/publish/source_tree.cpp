#include "source_tree.h"

#include "build_error.h"
#include "html_page.h"
#include "natural_order.h"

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
    for (const unsigned char c : name) {
        if (c < 0x20 || c == 0x7F)
            return "its name holds a control character";
        if (c == '\\')
            return "its name holds \"\\\"";
    }
    return nullptr;
}

std::string percentDecode(const std::string &text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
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
    std::string address = percentDecode(link.substr(0, link.find_first_of("?#")));
    if (address.empty() || address[0] == '/' || address.find(':') != std::string::npos)
        return {};
    return address;
}

class SourceScanner final
{
public:
    SourceScanner(const SourceFolder &source, std::size_t limit, std::vector<std::string> &skipped,
                  const std::atomic<bool> *cancel)
        : m_source(source), m_limit(limit), m_skipped(skipped), m_cancel(cancel)
    {
        struct stat st = {};
        if (::stat(source.path().c_str(), &st) == 0)
            m_visited.insert({st.st_dev, st.st_ino});
    }

    bool scan(const fs::path &relative, SourceNode &folder)
    {
        std::vector<fs::directory_entry> entries;
        std::error_code error;
        fs::directory_iterator it(m_source.path() / relative, error);
        for (; !error && it != fs::directory_iterator(); it.increment(error))
            entries.push_back(*it);
        if (error)
            skip(relative, "cannot read the folder: " + error.message());
        sortForReading(relative, entries);
        bool any = false;
        for (const auto &entry : entries) {
            if (m_cancel && m_cancel->load())
                throw BuildError("interrupted");
            any = take(relative / entry.path().filename(), entry, folder) || any;
        }
        for (const auto &entry : entries) {
            if (isIndexPage(entry.path())) {
                arrangeByContents(relative / entry.path().filename(), folder);
                break;
            }
        }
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
        if (!m_source.read(indexPage, m_limit, bytes, reason))
            return;
        const std::vector<ContentsEntry> contents = ContentsOf(bytes);
        if (contents.empty())
            return;
        std::unordered_map<std::string, std::size_t> pages; // file name -> place among the children
        for (std::size_t i = 0; i < folder.children.size(); ++i) {
            if (!folder.children[i].section)
                pages.try_emplace(folder.children[i].relative.filename().string(), i);
        }
        std::vector<bool> placed(folder.children.size(), false);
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
        const auto arrange = [&](auto &self, const std::vector<ContentsEntry> &entries,
                                 std::vector<SourceNode> &into) -> void {
            for (const ContentsEntry &entry : entries) {
                const std::optional<std::size_t> page = pageOf(entry.address);
                std::vector<SourceNode> below;
                self(self, entry.children, below);
                if (below.empty()) {
                    if (page)
                        into.push_back(std::move(folder.children[*page]));
                    continue;
                }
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
            placed[index->second] = true;
            arranged.push_back(std::move(folder.children[index->second]));
        }
        arrange(arrange, contents, arranged);
        for (std::size_t i = 0; i < folder.children.size(); ++i) {
            if (!placed[i])
                arranged.push_back(std::move(folder.children[i]));
        }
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
            if (std::distance(target.begin(), target.end()) == 1 && IsHtml(target))
                order.try_emplace(target.string(), order.size());
        }
        return order;
    }

    bool take(const fs::path &child, const fs::directory_entry &entry, SourceNode &folder)
    {
        std::error_code error;
        const bool link = entry.is_symlink(error);
        const bool directory = entry.is_directory(error);
        if (!directory && LowerAscii(child.extension().string()) == ".zim")
            return skip(child, "a ZIM archive, which this version does not read: make its pages a folder of HTML "
                               "(zimdump dump) and build that");
        if (!directory && !IsHtml(child) && !IsBook(child))
            return false; // not taken in: only what pages reference is copied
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
            folder.children.push_back({false, child, {}});
            return true;
        }
        struct stat st = {};
        if (::stat(real.c_str(), &st) != 0)
            return skip(child, std::strerror(errno));
        if (!m_visited.insert({st.st_dev, st.st_ino}).second)
            return skip(child, "a folder taken in already");
        SourceNode section{true, child, {}};
        if (!scan(child, section))
            return false;
        folder.children.push_back(std::move(section));
        return true;
    }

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
    return IsZippedBook(path) || IsEpub(path) || IsChm(path) || LowerAscii(path.extension().string()) == ".fb2";
}

bool IsEpub(const fs::path &path) { return LowerAscii(path.extension().string()) == ".epub"; }

bool IsChm(const fs::path &path) { return LowerAscii(path.extension().string()) == ".chm"; }

bool IsZippedBook(const fs::path &path) { return LowerAscii(path.filename().string()).ends_with(".fb2.zip"); }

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

int SourceFolder::open(const fs::path &relative, std::size_t limit, std::string &reason) const
{
    const int fd = data::OpenBeneath(m_fd, relative.string());
    if (fd < 0) {
        reason = whyNotRead(errno, limit);
        return -1;
    }
    struct stat info {
    };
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

bool SourceFolder::read(const fs::path &relative, std::size_t limit, std::string &bytes, std::string &reason) const
{
    data::FileBytes file;
    if (!read(relative, limit, file, reason))
        return false;
    bytes.assign(file.view());
    return true;
}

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

void SourceFolder::scan(std::size_t limit, std::vector<std::string> &skipped, SourceNode &root,
                        const std::atomic<bool> *cancel) const
{
    SourceScanner(*this, limit, skipped, cancel).scan({}, root);
}

void SourceFolder::scanOne(const fs::path &name, SourceNode &root) const
{
    if (!IsHtml(name) && !IsBook(name))
        throw BuildError(Printable((m_real / name).string()) +
                         " is neither an HTML page nor a book (.fb2, .fb2.zip, .epub, .chm)");
    if (const char *why = badName(name.string()))
        throw BuildError(Printable((m_real / name).string()) + ": " + why);
    root.children.push_back(SourceNode{false, name, {}});
}

std::optional<std::pair<fs::path, fs::path>> SourceFolder::resolveReference(const fs::path &page,
                                                                            std::string address) const
{
    address = relativeAddress(address);
    if (address.empty() || badName(address) || address.find('\0') != std::string::npos)
        return std::nullopt;
    const fs::path target = (page.parent_path() / address).lexically_normal();
    if (target.empty() || *target.begin() == ".." || target.is_absolute() || !target.has_filename())
        return std::nullopt;
    const auto real = regularFile(target);
    if (!real)
        return std::nullopt;
    return std::make_pair(target, *real);
}

void CollectDocuments(const SourceNode &node, std::vector<const fs::path *> &pages)
{
    for (const SourceNode &child : node.children) {
        if (child.section)
            CollectDocuments(child, pages);
        else
            pages.push_back(&child.relative);
    }
}

} // namespace lexarium::publish
