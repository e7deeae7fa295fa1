#include "page_analyzer.h"

#include "chm_book.h"
#include "epub_book.h"
#include "fb2_book.h"
#include "zim_book.h"
#include "zipped_book.h"

#include "staged_library.h"
#include "word_postings.h"
#include "words.h"

#include "data/codepage.h"
#include "data/file_bytes.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

namespace lexarium::publish {

namespace fs = std::filesystem;

namespace {

// The words with their hashes: the taker only has to file them.
void takeWords(const std::string &text, PageWords &words, std::unordered_set<std::string> &leftOut)
{
    ForEachWord(text, leftOut, [&](std::string_view word, std::uint32_t place) {
        words.words.append(word);
        words.words += '\0';
        words.hashes.push_back(WordPostings::Hash(word));
        words.places.push_back(place == kUnseenPlace ? WordPostings::kNoPlace : place);
    });
}

// A book's pages and pictures go to a folder beside where the file would stand, `copy`.pages.
void analyzeBook(const fs::path &relative, bool zipped, const fs::path &copy, std::string_view bytes, std::size_t limit,
                 PageAnalysis &analysis)
{
    std::string unzipped;
    if (zipped) {
        if (!UnzipBook(bytes, limit, unzipped, analysis.reason)) {
            analysis.read = false;
            return;
        }
        bytes = unzipped;
    }
    Fb2Book book;
    if (!ReadFb2Book(bytes, book, analysis.reason)) {
        analysis.read = false;
        return;
    }
    analysis.book = true;
    analysis.bookTitle = book.title.empty() ? BookName(relative) : book.title;
    fs::path folder = copy;
    folder += ".pages";
    fs::path pages = relative;
    pages += ".pages";
    for (const Fb2Book::Picture &picture : book.pictures)
        WriteWholeFile(folder / "images" / picture.name, picture.bytes);
    for (std::size_t i = 0; i < book.pages.size(); ++i) {
        const std::string name = Fb2PageFileName(i);
        WriteWholeFile(folder / name, book.pages[i].html);
        MadePage page{*CatalogPath(pages / name), book.pages[i].title, {}};
        takeWords(ParseHtmlPage(book.pages[i].html).text, page.words, analysis.leftOut);
        std::string().swap(book.pages[i].html);
        analysis.bookPages.push_back(std::move(page));
    }
}

// A book whose files come whole out of a container (EPUB, CHM) keeps them in `copy`.pages as
// the container holds them, so that its pages' links and pictures keep working; its contents
// become sections and documents, its pages that the contents do not reach follow them.
class BookPages final
{
public:
    BookPages(const fs::path &relative, const fs::path &copy, PageAnalysis &analysis)
        : m_pages(fs::path(relative) += ".pages"), m_folder(fs::path(copy) += ".pages"), m_analysis(analysis)
    {
    }

    // A file of the book, at its path inside it; a page is read for its words. A name the
    // library cannot hold, one met before, or one that a file before it makes a folder of (or
    // the other way round) is left out: the first file of a name is the one kept.
    void take(const std::string &path, std::string_view bytes, bool page)
    {
        if (!CatalogPath(m_pages / path) || !claim(path))
            return;
        WriteWholeFile(m_folder / path, bytes);
        if (!page)
            return;
        const auto wanted = m_wanted.find(path);
        HtmlPage html = ParseHtmlPage(bytes, wanted != m_wanted.end());
        Read &read = m_read[path];
        read.title = html.title;
        // The page is cut where the places its contents lead into start, in the page's order.
        std::vector<std::pair<std::size_t, std::string>> cuts;
        if (wanted != m_wanted.end()) {
            std::set<std::string> met;
            for (const auto &[id, at] : html.anchors)
                if (wanted->second.contains(id) && met.insert(id).second)
                    cuts.emplace_back(at, id);
            std::stable_sort(cuts.begin(), cuts.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        }
        cuts.emplace_back(html.text.size(), std::string());
        std::size_t from = 0;
        std::string place;
        std::uint32_t base = 0; // the places of words run on from one piece to the next
        for (const auto &[at, next] : cuts) {
            Segment &segment = read.segments.emplace_back();
            segment.place = place;
            takeWords(html.text.substr(from, at - from), segment.words, m_analysis.leftOut);
            std::uint32_t last = base;
            for (std::uint32_t &word : segment.words.places)
                if (word != WordPostings::kNoPlace)
                    last = std::max(last, word += base);
            base = last + 2;
            from = at;
            place = next;
        }
        m_order.push_back(path);
    }

    // The places of its pages a book's contents lead into, told before its pages are taken: a
    // page's words from such a place on are filed under that place's entry, so that a word
    // found leads to the part of the page that holds it.
    void wantPlaces(const std::vector<BookEntry> &contents)
    {
        for (const BookEntry &entry : contents) {
            if (!entry.page.empty() && !entry.place.empty())
                m_wanted[entry.page].insert(entry.place);
            wantPlaces(entry.children);
        }
    }

    // Words a page is filed under beside its text (a CHM's keywords): where a reader does not see them.
    void addWords(const std::string &path, const std::string &text)
    {
        if (const auto read = m_read.find(path); read != m_read.end())
            takeWords(kUnseen + text + kUnseen, read->second.segments.front().words, m_analysis.leftOut);
    }

    // The book's sections and documents: its contents, then its pages in `order` (or in the
    // order they were taken) that the contents missed.
    void finish(const std::string &title, const std::vector<BookEntry> &contents, const std::vector<std::string> &order)
    {
        for (const BookEntry &entry : contents)
            place(entry, -1);
        for (const std::string &page : order.empty() ? m_order : order)
            document(page, "", -1);
        fileWords();
        m_analysis.bookTitle = title;
        m_analysis.book = true;
        m_analysis.read = !m_analysis.bookPages.empty();
        if (!m_analysis.read)
            m_analysis.reason = "none of its pages could be read";
    }

    // A book refused half-way leaves nothing of it in the library.
    void fail()
    {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
        m_analysis.leftOut.clear();
        m_analysis.read = false;
    }

private:
    bool claim(const std::string &path)
    {
        if (m_folders.contains(path))
            return false;
        for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
            if (m_files.contains(path.substr(0, slash)))
                return false;
        if (!m_files.insert(path).second)
            return false;
        for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
            m_folders.insert(path.substr(0, slash));
        return true;
    }

    // A page once, where the contents first name it; an entry into a place inside a page
    // already placed stands for that place (the viewer opens the page there).
    bool document(const std::string &page, const std::string &title, int parent, const std::string &place = {})
    {
        const auto read = m_read.find(page);
        if (read == m_read.end())
            return false;
        if (!m_placed.insert(page).second) {
            const auto path = CatalogPath(m_pages / page);
            if (place.empty() || title.empty() || !path || !m_places.insert(page + '#' + place).second)
                return false;
            const auto withPlace = data::Utf8ToCp1251(place);
            if (!withPlace || withPlace->find_first_of("|\r\n") != std::string::npos)
                return false;
            m_entryOf[{page, place}] = m_analysis.bookPages.size();
            m_analysis.bookPages.push_back({*path + '#' + *withPlace, title, {}, false, parent});
            return true;
        }
        const std::string shown = !title.empty()                ? title
                                  : !read->second.title.empty() ? read->second.title
                                                                : fs::path(page).filename().string();
        m_entryOf[{page, ""}] = m_analysis.bookPages.size();
        m_analysis.bookPages.push_back({*CatalogPath(m_pages / page), shown, {}, false, parent});
        return true;
    }

    // Each piece of a page's words goes to the entry of its place, else to the page's own.
    void fileWords()
    {
        for (auto &[page, read] : m_read) {
            for (Segment &segment : read.segments) {
                auto entry = m_entryOf.find({page, segment.place});
                if (entry == m_entryOf.end())
                    entry = m_entryOf.find({page, ""});
                if (entry == m_entryOf.end())
                    continue;
                PageWords &to = m_analysis.bookPages[entry->second].words;
                to.words += segment.words.words;
                to.hashes.insert(to.hashes.end(), segment.words.hashes.begin(), segment.words.hashes.end());
                to.places.insert(to.places.end(), segment.words.places.begin(), segment.words.places.end());
                segment.words = PageWords();
            }
        }
    }

    // An entry with entries below it is a section, named by it, with its own page first.
    void place(const BookEntry &entry, int parent)
    {
        if (entry.children.empty()) {
            document(entry.page, entry.title, parent, entry.place);
            return;
        }
        const auto section = static_cast<int>(m_analysis.bookPages.size());
        m_analysis.bookPages.push_back({"", entry.title, {}, true, parent});
        const bool own = document(entry.page, entry.title, section, entry.place);
        for (const BookEntry &below : entry.children)
            place(below, section);
        // A section with no page below it is not kept.
        if (!own && static_cast<std::size_t>(section) + 1 == m_analysis.bookPages.size())
            m_analysis.bookPages.pop_back();
    }

    // A page's words from one of its places on (the first piece: from its start).
    struct Segment {
        std::string place;
        PageWords words;
    };
    struct Read {
        std::string title;
        std::vector<Segment> segments;
    };
    fs::path m_pages;  // relative to docs
    fs::path m_folder; // in the library being written
    PageAnalysis &m_analysis;
    std::map<std::string, Read> m_read;
    std::vector<std::string> m_order; // the pages as they were taken
    std::set<std::string> m_placed;
    std::set<std::string> m_places;                                       // "page#place" placed
    std::map<std::string, std::set<std::string>> m_wanted;                // page -> places its contents name
    std::map<std::pair<std::string, std::string>, std::size_t> m_entryOf; // (page, place) -> its made page
    std::set<std::string> m_files, m_folders;                             // what the book's files take in its folder
};

void analyzeEpub(const fs::path &relative, const fs::path &copy, std::string_view zip, std::size_t limit,
                 PageAnalysis &analysis)
{
    analysis.read = false;
    EpubBook book;
    if (!ReadEpubBook(zip, limit, book, analysis.reason))
        return;
    const std::set<std::string> spine(book.spine.begin(), book.spine.end());
    BookPages pages(relative, copy, analysis);
    pages.wantPlaces(book.contents);
    constexpr std::size_t kMostFiles = 20000;
    const auto every = [](const std::string &) { return true; };
    const auto take = [&](const std::string &name, std::string &bytes) {
        if (const auto path = EntryPath(name))
            pages.take(*path, bytes, spine.contains(*path));
        return true;
    };
    if (!ReadZipFiles(zip, limit, kMostFiles, every, take, analysis.reason)) {
        pages.fail();
        return;
    }
    pages.finish(book.title.empty() ? relative.stem().string() : book.title, book.contents, book.spine);
}

bool isPageName(const std::string &path)
{
    const std::string lower = LowerAscii(path);
    return lower.ends_with(".htm") || lower.ends_with(".html") || lower.ends_with(".xhtml");
}

// chmlib opens files by name: it is given the file as opened beneath the source folder, so that
// what it reads is what was checked, whatever happens to the name meanwhile.
void analyzeChm(const SourceFolder &source, const fs::path &relative, const fs::path &copy, std::size_t limit,
                PageAnalysis &analysis)
{
    analysis.read = false;
    struct File {
        int fd;
        ~File()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } const file{source.open(relative, limit, analysis.reason)};
    if (file.fd < 0)
        return;
    BookPages pages(relative, copy, analysis);
    ChmBook book;
    const auto take = [&](const std::string &path, std::string &bytes) { pages.take(path, bytes, isPageName(path)); };
    if (!ReadChmBook("/proc/self/fd/" + std::to_string(file.fd), limit, take, book, analysis.reason)) {
        pages.fail();
        return;
    }
    for (const auto &[page, keywords] : book.keywords) {
        std::string text;
        for (const std::string &keyword : keywords)
            text += keyword + ' ';
        pages.addWords(page, text);
    }
    pages.finish(book.title.empty() ? relative.stem().string() : book.title, book.contents, {});
}

// A page's words and title, once it is written where the library keeps it.
void analyzeHtml(const fs::path &copy, std::string_view bytes, PageAnalysis &analysis)
{
    WriteWholeFile(copy, bytes);
    analysis.page = ParseHtmlPage(bytes);
    takeWords(analysis.page.text, analysis.words, analysis.leftOut);
    // The buffers are let go of here, on the worker, not by the taker.
    std::string().swap(analysis.page.text);
}

// What a CHM's analysis holds, as bytes through a pipe: a CHM is read in a process of its
// own (below).
class AnalysisBytes final
{
public:
    static std::string Of(const PageAnalysis &analysis)
    {
        AnalysisBytes out;
        out.put(analysis.read);
        out.put(analysis.reason);
        out.put(analysis.failure);
        out.put(analysis.book);
        out.put(analysis.bookTitle);
        out.put(static_cast<std::uint64_t>(analysis.leftOut.size()));
        for (const std::string &word : analysis.leftOut)
            out.put(word);
        out.put(static_cast<std::uint64_t>(analysis.bookPages.size()));
        for (const MadePage &page : analysis.bookPages) {
            out.put(page.path);
            out.put(page.title);
            out.put(page.words.words);
            out.putAll(page.words.hashes);
            out.putAll(page.words.places);
            out.put(page.section);
            out.put(static_cast<std::int64_t>(page.parent));
        }
        return std::move(out.m_bytes);
    }

    // False for bytes cut short or otherwise not what Of wrote.
    static bool Read(std::string_view bytes, PageAnalysis &analysis)
    {
        AnalysisBytes in;
        in.m_in = bytes;
        std::uint64_t count = 0;
        if (!in.get(analysis.read) || !in.get(analysis.reason) || !in.get(analysis.failure) || !in.get(analysis.book) ||
            !in.get(analysis.bookTitle) || !in.get(count))
            return false;
        for (std::string word; count > 0 && in.get(word); --count)
            analysis.leftOut.insert(word);
        if (count > 0 || !in.get(count))
            return false;
        for (; count > 0; --count) {
            MadePage page;
            std::int64_t parent = 0;
            if (!in.get(page.path) || !in.get(page.title) || !in.get(page.words.words) ||
                !in.getAll(page.words.hashes) || !in.getAll(page.words.places) || !in.get(page.section) ||
                !in.get(parent) || parent < -1 || parent >= static_cast<std::int64_t>(analysis.bookPages.size()))
                return false;
            page.parent = static_cast<int>(parent);
            analysis.bookPages.push_back(std::move(page));
        }
        return in.m_in.empty();
    }

private:
    template <typename T> void put(T value) { m_bytes.append(reinterpret_cast<const char *>(&value), sizeof value); }
    void put(bool value) { m_bytes += value ? '\1' : '\0'; }
    void put(const std::string &text)
    {
        put(static_cast<std::uint64_t>(text.size()));
        m_bytes += text;
    }
    template <typename T> void putAll(const std::vector<T> &values)
    {
        put(static_cast<std::uint64_t>(values.size()));
        m_bytes.append(reinterpret_cast<const char *>(values.data()), values.size() * sizeof(T));
    }

    template <typename T> bool get(T &value)
    {
        if (m_in.size() < sizeof value)
            return false;
        std::memcpy(&value, m_in.data(), sizeof value);
        m_in.remove_prefix(sizeof value);
        return true;
    }
    bool get(bool &value)
    {
        std::uint8_t byte = 0;
        if (!get(byte) || byte > 1)
            return false;
        value = byte == 1;
        return true;
    }
    bool get(std::string &text)
    {
        std::uint64_t size = 0;
        if (!get(size) || size > m_in.size())
            return false;
        text.assign(m_in.substr(0, size));
        m_in.remove_prefix(size);
        return true;
    }
    template <typename T> bool getAll(std::vector<T> &values)
    {
        std::uint64_t count = 0;
        if (!get(count) || count > m_in.size() / sizeof(T))
            return false;
        values.resize(count);
        if (count > 0)
            std::memcpy(values.data(), m_in.data(), count * sizeof(T));
        m_in.remove_prefix(count * sizeof(T));
        return true;
    }

    std::string m_bytes;
    std::string_view m_in;
};

// chmlib (the only reader of CHM files there is) divides by what a damaged file claims and
// follows its pointers: a CHM is read in a child process, so that a file that brings chmlib
// down costs that book alone. The child writes the book's pages into the library as the
// builder would, and hands its analysis back through a pipe.
void analyzeChmApart(const SourceFolder &source, const fs::path &relative, const fs::path &copy, std::size_t limit,
                     PageAnalysis &analysis)
{
    analysis.read = false;
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        analysis.reason = std::string("cannot read it apart: ") + std::strerror(errno);
        return;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        // A fault of chmlib's ends this process alone, by its signal, whatever handlers the
        // program (or a sanitizer) set.
        for (const int signal : {SIGFPE, SIGSEGV, SIGBUS, SIGILL})
            std::signal(signal, SIG_DFL);
        PageAnalysis read;
        try {
            analyzeChm(source, relative, copy, limit, read);
        } catch (const std::exception &error) {
            read = PageAnalysis();
            read.failure = error.what(); // the library cannot be written: the build stops
        }
        const std::string bytes = AnalysisBytes::Of(read);
        for (std::size_t sent = 0; sent < bytes.size();) {
            const ssize_t n = ::write(pipe[1], bytes.data() + sent, bytes.size() - sent);
            if (n <= 0)
                ::_exit(1);
            sent += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(pipe[1]);
    if (child < 0) {
        ::close(pipe[0]);
        analysis.reason = std::string("cannot read it apart: ") + std::strerror(errno);
        return;
    }
    std::string bytes;
    char piece[64 * 1024];
    for (ssize_t n; (n = ::read(pipe[0], piece, sizeof piece)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        bytes.append(piece, static_cast<std::size_t>(n));
    }
    ::close(pipe[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    PageAnalysis read;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && AnalysisBytes::Read(bytes, read)) {
        analysis = std::move(read);
        return;
    }
    // Whatever the child wrote of the book goes with it.
    std::error_code ignored;
    fs::remove_all(fs::path(copy) += ".pages", ignored);
    analysis = PageAnalysis();
    analysis.reason = "the CHM file is damaged: its reader failed on it";
    if (WIFSIGNALED(status))
        analysis.reason += std::string(" (") + ::strsignal(WTERMSIG(status)) + ")";
}

// Reads, parses and copies one page; `copy` is where the library keeps it.
PageAnalysis analyzePage(const SourceFolder &source, const SourceNode &node, const fs::path &copy, std::size_t limit)
{
    const fs::path &relative = node.relative;
    PageAnalysis analysis;
    if (!CatalogPath(relative)) {
        const std::string path = relative.generic_string();
        const bool bar = path.find('|') != std::string::npos;
        const bool control =
            std::any_of(path.begin(), path.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; });
        analysis.reason = bar       ? "its path holds \"|\", which the catalog uses between fields"
                          : control ? "its name holds a control character"
                                    : "its name cannot be written in code page 1251";
        return analysis;
    }
    if (node.kind == SourceKind::chm) {
        analyzeChmApart(source, relative, copy, limit, analysis);
        return analysis;
    }
    if (node.kind == SourceKind::zimArticle) {
        // The builder has unpacked the archive in its own order: the page is read where it was put.
        data::FileBytes bytes;
        int error = 0;
        analysis.read = bytes.read(copy.string(), error, limit);
        if (!analysis.read) {
            analysis.reason = error == ENOENT ? "it could not be taken out of its archive (larger than " +
                                                    std::to_string(limit) + " bytes, or damaged)"
                                              : data::FileBytes::describe(error, limit);
            return analysis;
        }
        analysis.page = ParseHtmlPage(bytes.view());
        takeWords(analysis.page.text, analysis.words, analysis.leftOut);
        std::string().swap(analysis.page.text);
        return analysis;
    }
    data::FileBytes bytes;
    analysis.read = source.read(relative, limit, bytes, analysis.reason);
    if (!analysis.read)
        return analysis;
    switch (node.kind) {
    case SourceKind::epub: analyzeEpub(relative, copy, bytes.view(), limit, analysis); break;
    case SourceKind::fb2:
    case SourceKind::zippedFb2:
        analyzeBook(relative, node.kind == SourceKind::zippedFb2, copy, bytes.view(), limit, analysis);
        break;
    default: analyzeHtml(copy, bytes.view(), analysis);
    }
    return analysis;
}

} // namespace

std::optional<std::string> CatalogPath(const fs::path &relative)
{
    std::string path = "docs/" + relative.generic_string();
    std::replace(path.begin(), path.end(), '/', '\\');
    auto converted = data::Utf8ToCp1251(path);
    // A line end would end the catalog's line: a book's or an archive's names may hold one.
    const auto control = [](unsigned char c) { return c < 0x20 || c == 0x7F; };
    if (!converted || converted->find('|') != std::string::npos ||
        std::any_of(converted->begin(), converted->end(), control))
        return std::nullopt;
    return converted;
}

PageAnalyzer::PageAnalyzer(const SourceFolder &source, const fs::path &output, std::vector<const SourceNode *> pages,
                           std::size_t limit, std::size_t held)
    : m_source(source), m_output(output), m_pages(std::move(pages)), m_limit(limit),
      m_results(std::min(kAhead, m_pages.size())), m_heldLimit(held)
{
    // Twice as many workers as cores: a worker waits in the kernel for much of a page (a page
    // not in the cache, its copy's file made, writeback at a million pages), and the others
    // keep the cores busy meanwhile. On two cores a million pages took 77-84 s against
    // 89-103 s with one worker a core; 100,000 took the same.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned workers = std::min(8u, 2 * cores);
    try {
        for (unsigned i = 0; i < workers; ++i)
            m_workers.emplace_back([this] { work(); });
    } catch (const std::system_error &) {
        // The system refuses threads: those that started do the work, or, without any, the
        // one who takes the results.
    }
}

PageAnalyzer::~PageAnalyzer()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_windowOpen.notify_all();
    for (std::thread &worker : m_workers)
        worker.join();
}

PageAnalysis PageAnalyzer::take(std::size_t index)
{
    if (m_workers.empty())
        return analyze(index);
    std::unique_lock lock(m_mutex);
    m_waitingFor = index;
    std::optional<PageAnalysis> &slot = m_results[index % kAhead];
    m_resultReady.wait(lock, [&] { return slot.has_value(); });
    m_waitingFor = kNobody;
    PageAnalysis result = std::move(*slot);
    slot.reset();
    m_held -= std::min(m_held, SizeOf(result));
    m_taken = index + 1;
    const bool wake = m_idleWorkers > 0;
    lock.unlock();
    if (wake)
        m_windowOpen.notify_all();
    return result;
}

std::size_t PageAnalyzer::SizeOf(const PageAnalysis &analysis)
{
    const auto words = [](const PageWords &w) {
        return w.words.capacity() + w.hashes.capacity() * sizeof(std::uint64_t) +
               w.places.capacity() * sizeof(std::uint32_t);
    };
    std::size_t size = sizeof(PageAnalysis) + words(analysis.words) + analysis.page.title.capacity();
    for (const std::string &reference : analysis.page.references)
        size += reference.capacity();
    for (const MadePage &page : analysis.bookPages)
        size += sizeof(MadePage) + page.path.capacity() + page.title.capacity() + words(page.words);
    return size;
}

PageAnalysis PageAnalyzer::analyze(std::size_t index) const
{
    PageAnalysis analysis;
    try {
        analysis = analyzePage(m_source, *m_pages[index], m_output / "docs" / m_pages[index]->relative, m_limit);
    } catch (const std::exception &error) {
        analysis.failure = error.what();
    }
    return analysis;
}

void PageAnalyzer::work()
{
    for (;;) {
        std::size_t index = 0;
        {
            std::unique_lock lock(m_mutex);
            ++m_idleWorkers;
            // The page the taker waits for is always read, whatever the others hold.
            m_windowOpen.wait(lock, [&] {
                return m_stopping || m_next >= m_pages.size() ||
                       (m_next < m_taken + kAhead && (m_held < m_heldLimit || m_next == m_taken));
            });
            --m_idleWorkers;
            if (m_stopping || m_next >= m_pages.size())
                return;
            index = m_next++;
        }
        PageAnalysis analysis = analyze(index);
        const std::size_t size = SizeOf(analysis);
        bool wake = false;
        {
            std::lock_guard lock(m_mutex);
            m_held += size;
            m_results[index % kAhead] = std::move(analysis);
            wake = m_waitingFor == index;
        }
        if (wake)
            m_resultReady.notify_one();
    }
}

} // namespace lexarium::publish
