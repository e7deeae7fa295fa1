#include "library_builder.h"

#include "html_page.h"
#include "word_postings.h"
#include "words.h"

#include "data/codepage.h"
#include "data/dict_list.h"
#include "data/rub_table.h"
#include "model/title_order.h"

#include "data/file_bytes.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <libxml/parser.h>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>
#include <filesystem>
#include <map>
#include <limits>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unordered_map>
#include <unordered_set>

namespace lexarium::publish {

namespace fs = std::filesystem;

namespace {

// One entry of the source tree: a section (a folder) or a document (an HTML file).
struct SourceNode {
    bool section = false;
    fs::path relative; // from the source folder
    std::vector<SourceNode> children;
};

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool isHtml(const fs::path &path)
{
    const std::string extension = lower(path.extension().string());
    return extension == ".html" || extension == ".htm";
}

bool isIndexPage(const fs::path &path)
{
    const std::string name = lower(path.filename().string());
    return name == "index.html" || name == "index.htm";
}

bool isInside(const fs::path &inner, const fs::path &outer)
{
    const auto [end, _] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    return end == outer.end();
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

} // namespace

// Names in the order people count: runs of digits compared by value, the rest by bytes.
bool NaturalLess(std::string_view a, std::string_view b)
{
    std::size_t i = 0, j = 0;
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            std::size_t ei = i, ej = j;
            while (ei < a.size() && digit(a[ei]))
                ++ei;
            while (ej < b.size() && digit(b[ej]))
                ++ej;
            std::size_t zi = i, zj = j; // leading zeros do not count
            while (zi + 1 < ei && a[zi] == '0')
                ++zi;
            while (zj + 1 < ej && b[zj] == '0')
                ++zj;
            const std::string_view na = a.substr(zi, ei - zi), nb = b.substr(zj, ej - zj);
            if (na.size() != nb.size())
                return na.size() < nb.size();
            if (na != nb)
                return na < nb;
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    if ((a.size() - i) != (b.size() - j))
        return a.size() - i < b.size() - j;
    return a < b; // equal by value: the same order every time
}

namespace {

bool readFile(const fs::path &path, std::size_t limit, std::string &bytes, std::string &reason)
{
    data::FileBytes file;
    int error = 0;
    if (!file.read(path.string(), error, limit)) {
        reason = data::FileBytes::describe(error, limit);
        return false;
    }
    bytes.assign(file.view());
    return true;
}

// A file name for a report line: a control character would break the line.
std::string printable(std::string name)
{
    for (char &c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    }
    return name;
}

// The source folder as the builder may read it: nothing outside it, whatever links say.
class SourceFolder final
{
public:
    explicit SourceFolder(fs::path real) : m_real(std::move(real)) {}
    const fs::path &path() const { return m_real; }

    // Where `relative` really is, when that is inside the folder.
    std::optional<fs::path> realPath(const fs::path &relative, std::error_code &error) const
    {
        fs::path real = fs::canonical(m_real / relative, error);
        if (error || !isInside(real, m_real))
            return std::nullopt;
        return real;
    }
    std::optional<fs::path> realPath(const fs::path &relative) const
    {
        std::error_code error;
        return realPath(relative, error);
    }

    // The regular file inside the folder that `relative` names.
    std::optional<fs::path> regularFile(const fs::path &relative) const
    {
        auto real = realPath(relative);
        std::error_code error;
        if (!real || !fs::is_regular_file(*real, error))
            return std::nullopt;
        return real;
    }

private:
    fs::path m_real;
};

// Walks the source folder: folders and files by name, a folder's index page first; folders
// without documents are left out. Links are followed only where they stay inside the
// folder, and each folder is visited once.
class SourceScanner final
{
public:
    SourceScanner(const SourceFolder &source, std::size_t limit, std::vector<std::string> &skipped)
        : m_source(source), m_limit(limit), m_skipped(skipped)
    {
        struct stat st {};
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
        for (const auto &entry : entries)
            any = take(relative / entry.path().filename(), entry, folder) || any;
        return any;
    }

private:
    // The order of a book: the folder's index page first, then the pages it links to in the
    // order of their first links, then the rest, folders too, in natural order (numbers by
    // value: «Глава 6» before «Глава 12»).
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
        std::stable_sort(entries.begin(), entries.end(), [&](const fs::directory_entry &a, const fs::directory_entry &b) {
            const std::size_t ra = rank(a), rb = rank(b);
            if (ra != rb)
                return ra < rb;
            return NaturalLess(a.path().filename().string(), b.path().filename().string());
        });
    }

    // The files of the index page's folder that it links to, by their first link.
    std::unordered_map<std::string, std::size_t> linkedPages(const fs::path &indexPage) const
    {
        std::unordered_map<std::string, std::size_t> order;
        const auto real = m_source.regularFile(indexPage);
        std::string bytes, reason;
        if (!real || !readFile(*real, m_limit, bytes, reason))
            return order;
        for (const std::string &link : ParseHtmlPage(bytes).links) {
            std::string address = percentDecode(link.substr(0, link.find_first_of("?#")));
            if (address.empty() || address[0] == '/' || address.find(':') != std::string::npos)
                continue;
            const fs::path target = fs::path(address).lexically_normal();
            if (std::distance(target.begin(), target.end()) == 1 && isHtml(target))
                order.try_emplace(target.string(), order.size());
        }
        return order;
    }

    bool take(const fs::path &child, const fs::directory_entry &entry, SourceNode &folder)
    {
        std::error_code error;
        const bool link = entry.is_symlink(error);
        const bool directory = entry.is_directory(error);
        if (!directory && !isHtml(child))
            return false; // not taken in: only what pages reference is copied
        if (const char *why = badName(child.filename().string()))
            return skip(child, why);
        // Only a link can lead out: everything else below a folder inside stays inside.
        fs::path real = m_source.path() / child;
        if (link) {
            const auto target = m_source.realPath(child, error);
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
        struct stat st {};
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
        m_skipped.push_back(printable((m_source.path() / relative).string()) + ": " + why);
        return false;
    }

    const SourceFolder &m_source;
    std::size_t m_limit;
    std::vector<std::string> &m_skipped;
    std::set<std::pair<dev_t, ino_t>> m_visited;
};

// A file of the library being written; its folder is made when needed.
class FileWriter final
{
public:
    explicit FileWriter(const fs::path &path) : m_path(path)
    {
        m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (m_fd < 0 && errno == ENOENT) {
            fs::create_directories(path.parent_path());
            m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        }
        if (m_fd < 0)
            fail(errno);
    }
    ~FileWriter()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileWriter(const FileWriter &) = delete;
    FileWriter &operator=(const FileWriter &) = delete;

    void write(std::string_view bytes)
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
    void close()
    {
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0)
            fail(errno);
    }

private:
    [[noreturn]] void fail(int error) const
    {
        throw BuildError("cannot write " + m_path.string() + ": " + std::strerror(error));
    }

    fs::path m_path;
    int m_fd = -1;
};

void writeFile(const fs::path &path, std::string_view bytes)
{
    FileWriter file(path);
    file.write(bytes);
    file.close();
}

// What the builder takes from one page; worked out on a worker thread.
struct PageAnalysis {
    bool read = false;
    std::string reason;
    std::string failure; // a fault that stops the build: the library cannot be written
    data::FileBytes bytes; // only while the page is worked on
    HtmlPage page;
    std::string words; // code page 1251 words, each ended by a NUL
    std::vector<std::uint64_t> hashes;
    std::unordered_set<std::string> leftOut;
};

std::optional<std::string> catalogPath(const fs::path &relative)
{
    std::string path = "docs/" + relative.generic_string();
    std::replace(path.begin(), path.end(), '/', '\\');
    auto converted = data::Utf8ToCp1251(path);
    if (!converted || converted->find('|') != std::string::npos)
        return std::nullopt;
    return converted;
}

// Reads, parses and copies one page; `copy` is where the library keeps it.
PageAnalysis analyzePage(const fs::path &file, const fs::path &relative, const fs::path &copy, std::size_t limit)
{
    PageAnalysis analysis;
    if (!catalogPath(relative)) {
        const bool bar = relative.generic_string().find('|') != std::string::npos;
        analysis.reason = bar ? "its path holds \"|\", which the catalog uses between fields"
                              : "its name cannot be written in code page 1251";
        return analysis;
    }
    int error = 0;
    analysis.read = analysis.bytes.read(file.string(), error, limit);
    if (!analysis.read) {
        analysis.reason = data::FileBytes::describe(error, limit);
        return analysis;
    }
    writeFile(copy, analysis.bytes.view());
    analysis.page = ParseHtmlPage(analysis.bytes.view());
    // The words with their hashes: the taker only has to file them.
    ForEachWord(analysis.page.text, analysis.leftOut, [&](std::string_view word) {
        analysis.words.append(word);
        analysis.words += '\0';
        analysis.hashes.push_back(WordPostings::Hash(word));
    });
    // The buffers are let go of here, on the worker, not by the taker.
    std::string().swap(analysis.page.text);
    analysis.bytes = data::FileBytes();
    return analysis;
}

// Analyses the pages on worker threads, a bounded stretch ahead of the one who takes the
// results, which takes them in order.
class PageAnalyzer final
{
public:
    PageAnalyzer(const fs::path &source, const fs::path &output, std::vector<fs::path> pages, std::size_t limit)
        : m_source(source), m_output(output), m_pages(std::move(pages)), m_limit(limit), m_results(m_pages.size())
    {
        xmlInitParser(); // once, before threads parse
        const unsigned workers = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
        for (unsigned i = 0; i < workers; ++i)
            m_workers.emplace_back([this] { work(); });
    }
    ~PageAnalyzer()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_windowOpen.notify_all();
        for (std::thread &worker : m_workers)
            worker.join();
    }
    PageAnalyzer(const PageAnalyzer &) = delete;
    PageAnalyzer &operator=(const PageAnalyzer &) = delete;

    // The analysis of page `index`, taken in ascending order.
    PageAnalysis take(std::size_t index)
    {
        std::unique_lock lock(m_mutex);
        m_waitingFor = index;
        m_resultReady.wait(lock, [&] { return m_results[index].has_value(); });
        m_waitingFor = kNobody;
        PageAnalysis result = std::move(*m_results[index]);
        m_results[index].reset();
        m_taken = index + 1;
        const bool wake = m_idleWorkers > 0;
        lock.unlock();
        if (wake)
            m_windowOpen.notify_all();
        return result;
    }

private:
    static constexpr std::size_t kAhead = 256;
    static constexpr std::size_t kNobody = static_cast<std::size_t>(-1);

    void work()
    {
        for (;;) {
            std::size_t index = 0;
            {
                std::unique_lock lock(m_mutex);
                ++m_idleWorkers;
                m_windowOpen.wait(lock, [&] { return m_stopping || m_next >= m_pages.size() || m_next < m_taken + kAhead; });
                --m_idleWorkers;
                if (m_stopping || m_next >= m_pages.size())
                    return;
                index = m_next++;
            }
            PageAnalysis analysis;
            try {
                analysis = analyzePage(m_source / m_pages[index], m_pages[index], m_output / "docs" / m_pages[index], m_limit);
            } catch (const std::exception &error) {
                analysis.failure = error.what();
            }
            bool wake = false;
            {
                std::lock_guard lock(m_mutex);
                m_results[index] = std::move(analysis);
                wake = m_waitingFor == index;
            }
            if (wake)
                m_resultReady.notify_one();
        }
    }

    fs::path m_source;
    fs::path m_output;
    std::vector<fs::path> m_pages; // relative to the source folder
    std::size_t m_limit;
    std::vector<std::optional<PageAnalysis>> m_results;
    std::vector<std::thread> m_workers;
    std::mutex m_mutex;
    std::condition_variable m_resultReady; // the taker waits for its page
    std::condition_variable m_windowOpen;  // workers wait while they are far enough ahead
    std::size_t m_next = 0;
    std::size_t m_taken = 0;
    std::size_t m_waitingFor = kNobody;
    unsigned m_idleWorkers = 0;
    bool m_stopping = false;
};

void collectDocuments(const SourceNode &node, std::vector<fs::path> &pages)
{
    for (const SourceNode &child : node.children) {
        if (child.section)
            collectDocuments(child, pages);
        else
            pages.push_back(child.relative);
    }
}

// A field of the catalog: no "|" and no line ends inside it.
std::string catalogField(std::string text)
{
    for (char &c : text) {
        if (c == '|')
            c = '/';
        else if (c == '\r' || c == '\n')
            c = ' ';
    }
    return text;
}

// The file inside the source folder that a relative address of `page` names, with where
// it really is; nothing for an address that leaves the folder, by ".." or by a link.
std::optional<std::pair<fs::path, fs::path>> resolveReference(const SourceFolder &source, const fs::path &page,
                                                              std::string address)
{
    address = percentDecode(address.substr(0, address.find_first_of("?#")));
    if (address.empty() || address[0] == '/' || address.find(':') != std::string::npos || badName(address) ||
        address.find('\0') != std::string::npos)
        return std::nullopt;
    const fs::path target = (page.parent_path() / address).lexically_normal();
    if (target.empty() || *target.begin() == ".." || target.is_absolute() || !target.has_filename())
        return std::nullopt;
    const auto real = source.regularFile(target);
    if (!real)
        return std::nullopt;
    return std::make_pair(target, *real);
}

std::string htmlEscape(const std::string &text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string urlOf(const fs::path &relative)
{
    std::string url;
    for (const unsigned char c : relative.generic_string()) {
        if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_' || c == '~') {
            url += static_cast<char>(c);
        } else {
            char buffer[4];
            std::snprintf(buffer, sizeof buffer, "%%%02X", c);
            url += buffer;
        }
    }
    return url;
}

const char *const kPageStyle =
    "body{font:15px/1.5 'DejaVu Sans',sans-serif;margin:24px 32px;color:#1d2433;}"
    "h1{color:#1d3461;font-size:24px;margin:0 0 4px;}p.lead{color:#555;margin:0 0 16px;}"
    "ul{list-style:none;padding-left:18px;margin:2px 0;}li.section>span{font-weight:bold;color:#1d3461;}"
    "a{color:#2456a4;text-decoration:none;}a:hover{text-decoration:underline;}";

class Builder final
{
public:
    Builder(const BuildOptions &options, const fs::path &source,
            const std::function<void(std::size_t, std::size_t)> &progress)
        : m_options(options), m_source(source), m_progress(progress)
    {
    }

    // Walks the source folder; refuses one without a page before anything is written.
    void scanSource()
    {
        m_start = std::chrono::steady_clock::now();
        SourceScanner(m_source, m_options.fileLimit, m_report.skipped).scan({}, m_root);
        if (m_root.children.empty())
            throw BuildError(m_source.path().string() + " holds no HTML page (.html or .htm) that can be read");
    }

    BuildReport run(const fs::path &output)
    {
        const SourceNode &root = m_root;
        m_output = output;
        std::vector<fs::path> pages;
        collectDocuments(root, pages);
        m_total = pages.size();
        PageAnalyzer analyzer(m_source.path(), output, std::move(pages), m_options.fileLimit);
        m_analyzer = &analyzer;
        const std::string title = m_options.title.empty() ? m_source.path().filename().string() : m_options.title;
        addItem(-1, true, title, "", nullptr);
        walk(root, 0);
        m_analyzer = nullptr;
        checkCancel();
        copyResources();
        checkCancel();
        writeCatalog();
        writeWordIndex();
        writeHomePage(title, root);
        writeAdverts(title);
        m_report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        return m_report;
    }

private:
    struct Item {
        int parent;
        bool section;
        std::string title; // code page 1251
        std::string path;  // code page 1251, "\" separators
        const SourceNode *node;
    };

    int addItem(int parent, bool section, const std::string &titleUtf8, const std::string &path, const SourceNode *node)
    {
        m_items.push_back({parent, section, catalogField(data::Utf8ToCp1251Lossy(titleUtf8)), path, node});
        const int item = static_cast<int>(m_items.size()) - 1;
        m_itemOf[node] = item;
        return item;
    }

    void walk(const SourceNode &folder, int parent)
    {
        for (const SourceNode &child : folder.children) {
            if (child.section) {
                ++m_report.sections;
                const int item = addItem(parent, true, child.relative.filename().string(), "", &child);
                walk(child, item);
            } else {
                checkCancel();
                addDocument(child, parent);
                ++m_done;
                if (m_progress)
                    m_progress(m_done, m_total);
            }
        }
    }

    void addDocument(const SourceNode &node, int parent)
    {
        const fs::path file = m_source.path() / node.relative;
        PageAnalysis analysis = m_analyzer->take(m_done);
        if (!analysis.failure.empty())
            throw BuildError(analysis.failure);
        if (!analysis.read) {
            m_report.skipped.push_back(file.string() + ": " + analysis.reason);
            return;
        }
        const auto path = catalogPath(node.relative);
        const HtmlPage &page = analysis.page;
        const std::string title = page.title.empty() ? node.relative.filename().string() : page.title;
        const int item = addItem(parent, false, title, *path, &node);
        ++m_report.documents;
        // The table is far larger than the cache: each slot is fetched a few words ahead.
        constexpr std::size_t kAhead = 8;
        const std::vector<std::uint64_t> &hashes = analysis.hashes;
        for (std::size_t i = 0; i < std::min(kAhead, hashes.size()); ++i)
            m_words.prefetch(hashes[i]);
        std::size_t start = 0;
        for (std::size_t i = 0; i < hashes.size(); ++i) {
            if (i + kAhead < hashes.size())
                m_words.prefetch(hashes[i + kAhead]);
            const std::size_t end = analysis.words.find('\0', start);
            m_words.add(std::string_view(analysis.words).substr(start, end - start), hashes[i], item);
            start = end + 1;
        }
        m_leftOut.merge(analysis.leftOut);
        for (const std::string &address : page.references)
            addResource(resolveReference(m_source, node.relative, address));
    }

    void checkCancel() const
    {
        if (m_options.cancel && m_options.cancel->load())
            throw BuildError("interrupted");
    }

    // A file that a page or a style sheet references: the relative path it keeps in the
    // library, and where it really is in the source folder.
    void addResource(const std::optional<std::pair<fs::path, fs::path>> &reference)
    {
        if (!reference)
            return;
        const auto &[relative, real] = *reference;
        if (isHtml(relative) || !m_resources.emplace(relative, real).second)
            return;
        if (lower(relative.extension().string()) != ".css")
            return;
        std::string css;
        std::string reason;
        if (readFile(real, m_options.fileLimit, css, reason)) {
            for (const std::string &address : StyleSheetReferences(css))
                addResource(resolveReference(m_source, relative, address));
        }
    }

    void copyResources()
    {
        for (const auto &[relative, real] : m_resources) {
            std::error_code error;
            const std::uintmax_t size = fs::file_size(real, error);
            if (!error && size > m_options.fileLimit) {
                m_report.skipped.push_back((m_source.path() / relative).string() + ": " +
                                           data::FileBytes::describe(data::FileBytes::kTooLarge, m_options.fileLimit));
                continue;
            }
            fs::create_directories((m_output / "docs" / relative).parent_path());
            fs::copy_file(real, m_output / "docs" / relative, fs::copy_options::overwrite_existing, error);
            if (error)
                m_report.skipped.push_back((m_source.path() / relative).string() + ": " + error.message());
            else
                ++m_report.resources;
        }
    }

    void writeCatalog()
    {
        std::string bytes;
        for (std::size_t n = 0; n < m_items.size(); ++n) {
            const Item &item = m_items[n];
            bytes += std::to_string(n) + '|' + std::to_string(std::max(item.parent, 0)) + '|' +
                     (item.section ? "ai_Folder" : "htm") + '|' + item.title + '|' + item.path + "\r\n";
        }
        writeFile(m_output / "index" / "Rub.txt", bytes);
        // The reader then takes the catalog's lines as they are asked for.
        const std::string catalog = (m_output / "index" / "Rub.txt").string();
        for (const auto &[name, text] : data::CatalogStampFiles(catalog))
            writeFile(m_output / "index" / name, text);
        if (const std::optional<std::string> order = model::TitleOrder::ForCatalogFile(catalog))
            writeFile(m_output / "index" / "Rub.order", *order);
    }

    void writeWordIndex()
    {
        m_report.postings = m_words.postingCount();
        FileWriter file(m_output / "index" / "Dict.txt");
        m_words.writeIndexFile([&](std::string_view piece) { file.write(piece); });
        file.close();
        // What the reader would find out with a pass over the index at every start, found
        // out once here, from the file as written.
        for (const auto &[name, text] : data::WordIndexStampFiles((m_output / "index" / "Dict.txt").string()))
            writeFile(m_output / "index" / name, text);
        m_report.words = m_words.wordCount();
        m_report.wordsLeftOut = m_leftOut.size();
    }

    void writeTree(const SourceNode &folder, std::string &html) const
    {
        html += "<ul>";
        for (const SourceNode &child : folder.children) {
            const auto found = m_itemOf.find(&child);
            if (found == m_itemOf.end())
                continue; // skipped
            const Item *item = &m_items[static_cast<std::size_t>(found->second)];
            const std::string title = htmlEscape(data::Cp1251ToUtf8(item->title));
            if (child.section) {
                html += "<li class=\"section\"><span>" + title + "</span>";
                writeTree(child, html);
                html += "</li>";
            } else {
                html += "<li><a href=\"" + urlOf(fs::path("docs") / child.relative) + "\">" + title + "</a></li>";
            }
        }
        html += "</ul>";
    }

    void writeHomePage(const std::string &title, const SourceNode &root) const
    {
        std::string html = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + htmlEscape(title) +
                           "</title><style>" + kPageStyle + "</style></head><body><h1>" + htmlEscape(title) +
                           "</h1><p class=\"lead\">" + std::to_string(m_report.documents) + " документов в " +
                           std::to_string(m_report.sections + 1) + " разделах</p>";
        writeTree(root, html);
        html += "</body></html>\n";
        writeFile(m_output / "index.html", html);
    }

    void writeAdverts(const std::string &title) const
    {
        const std::string style = "body{margin:0;font:13px 'DejaVu Sans',sans-serif;background:#1d3461;color:#fff;}"
                                  "div{padding:10px 16px;}b{font-size:17px;display:block;margin-bottom:4px;}";
        const std::string notices[][2] = {
            {htmlEscape(title), "Библиотека в Лексарии: " + std::to_string(m_report.documents) +
                                    " документов, " + std::to_string(m_report.words) + " слов в указателе."},
            {"Поиск", "Ищите в названиях, в разделах и в тексте: точно, по маске и логически (&amp; | \\)."}};
        std::string list;
        for (int i = 0; i < 2; ++i) {
            const std::string name = "r" + std::to_string(i + 1) + ".htm";
            writeFile(m_output / "Reclama" / name,
                      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + notices[i][0] + "</title><style>" +
                          style + "</style></head><body><div><b>" + notices[i][0] + "</b>" + notices[i][1] +
                          "</div></body></html>\n");
            list += "Reclama\\" + name + "\r\n";
        }
        // The reader never draws the last line of the list: the first notice closes it again,
        // so that both notices are drawn alike.
        list += "Reclama\\r1.htm\r\n";
        writeFile(m_output / "Reclama" / "Reclama.txt", list);
    }

    const BuildOptions &m_options;
    SourceFolder m_source;
    fs::path m_output;
    const std::function<void(std::size_t, std::size_t)> &m_progress;
    PageAnalyzer *m_analyzer = nullptr;
    std::size_t m_total = 0;
    std::size_t m_done = 0;
    std::chrono::steady_clock::time_point m_start;
    SourceNode m_root{true, {}, {}};
    std::vector<Item> m_items;
    std::unordered_map<const SourceNode *, int> m_itemOf;
    WordPostings m_words;
    std::unordered_set<std::string> m_leftOut;
    std::map<fs::path, fs::path> m_resources;
    BuildReport m_report;
};

} // namespace

namespace {

// The work folder of a build, locked while the build runs, so that a later build can tell
// the leftovers of a killed one from the work of one still running.
class WorkFolder final
{
public:
    WorkFolder(const fs::path &library)
    {
        const fs::path parent = library.parent_path();
        std::string pattern = (parent / (library.filename().string() + ".building-XXXXXX")).string();
        if (!::mkdtemp(pattern.data()))
            throw BuildError("cannot write in " + parent.string() + ": " + std::strerror(errno));
        m_path = pattern;
        m_fd = ::open(m_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd >= 0)
            ::flock(m_fd, LOCK_EX | LOCK_NB);
        std::error_code error;
        fs::permissions(m_path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec, error);
    }
    ~WorkFolder()
    {
        if (!m_kept) {
            std::error_code error;
            fs::remove_all(m_path, error);
        }
        if (m_fd >= 0)
            ::close(m_fd);
    }
    WorkFolder(const WorkFolder &) = delete;
    WorkFolder &operator=(const WorkFolder &) = delete;

    const fs::path &path() const { return m_path; }
    void keep() { m_kept = true; }

    // Removes the work folders of earlier builds of `library` that no build holds any more.
    static void removeStale(const fs::path &library)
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

private:
    fs::path m_path;
    int m_fd = -1;
    bool m_kept = false;
};

// A path with its links resolved as far as it exists.
fs::path resolvedPath(const std::string &path)
{
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(fs::absolute(path), error);
    return error ? fs::absolute(path).lexically_normal() : resolved;
}

// Refuses every library folder whose writing could touch the source or anything that is
// not a library of ours.
void checkPlaces(const fs::path &source, const fs::path &library, const fs::path &resolvedLibrary, bool force)
{
    if (isInside(resolvedLibrary, source))
        throw BuildError("the library folder " + library.string() + " lies inside the source folder");
    if (isInside(source, resolvedLibrary))
        throw BuildError("the library folder " + library.string() + " holds the source folder");
    std::error_code error;
    const bool exists = fs::exists(library, error);
    if (exists && !fs::is_directory(library, error))
        throw BuildError(library.string() + " exists and is not a folder");
    if (!exists || fs::is_empty(library, error))
        return;
    if (!force)
        throw BuildError(library.string() + " exists and is not empty (--force replaces it)");
    if (!fs::is_directory(resolvedLibrary / "index", error) || fs::is_symlink(resolvedLibrary / "index", error))
        throw BuildError(library.string() + " is not a library (it has no index folder); --force replaces only a library");
}

} // namespace

BuildReport BuildLibrary(const BuildOptions &options, const std::function<void(std::size_t, std::size_t)> &progress)
{
    std::error_code error;
    if (!fs::is_directory(options.source, error))
        throw BuildError(options.source + " is not a folder");
    const fs::path source = fs::canonical(options.source, error);
    if (error)
        throw BuildError(options.source + ": " + error.message());
    fs::path library = fs::absolute(options.library).lexically_normal();
    if (!library.has_filename())
        library = library.parent_path(); // "lib/" names the folder lib
    const fs::path resolvedLibrary = resolvedPath(library.string());
    checkPlaces(source, library, resolvedLibrary, options.force);

    // Written aside and moved into place at the end: a failed build leaves nothing behind.
    Builder builder(options, source, progress);
    builder.scanSource();
    fs::create_directories(library.parent_path(), error);
    WorkFolder::removeStale(library);
    WorkFolder work(library);
    BuildReport report = builder.run(work.path());
    if (fs::exists(library, error)) {
        if (fs::is_symlink(library, error))
            fs::remove(library);
        else
            fs::remove_all(library);
    }
    fs::rename(work.path(), library);
    work.keep();
    return report;
}

} // namespace lexarium::publish
