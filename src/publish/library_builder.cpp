#include "library_builder.h"

#include "home_pages.h"
#include "page_analyzer.h"
#include "source_tree.h"
#include "staged_library.h"
#include "word_postings.h"
#include "write_behind.h"
#include "zim_book.h"

#include <sys/stat.h>

#include "data/codepage.h"
#include "data/dict_list.h"
#include "data/file_bytes.h"
#include "data/index_files.h"
#include "data/rub_table.h"
#include "model/title_order.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace lexarium::publish {

namespace fs = std::filesystem;

namespace {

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

// A page's title as the catalog keeps it: a title of a few thousand characters says all a
// title can, and the catalog's lines stay short (a hostile page's title may be megabytes).
std::string shortTitle(std::string title)
{
    constexpr std::size_t kLongest = 4096; // bytes of UTF-8
    if (title.size() <= kLongest)
        return title;
    std::size_t cut = kLongest;
    while (cut > 0 && (static_cast<unsigned char>(title[cut]) & 0xC0) == 0x80)
        --cut; // not inside a character
    title.resize(cut);
    return title + "…";
}

// Makes the catalog and the word index of the pages the source tree holds, and writes
// them with the pages and what they reference into a work folder.
class Builder final
{
    // The postings' share of the memory budget: writing a run or the index takes as much
    // again, and the catalog, the pages being read and the frequencies take the rest.
    static constexpr std::size_t kPostingsShare = 5;
    // The share of the pages read ahead of the one being filed.
    static constexpr std::size_t kPagesShare = 5;

public:
    // `only`: the one file of `source` that is the whole source (a single book or page).
    Builder(const BuildOptions &options, const fs::path &source, std::optional<fs::path> only,
            const std::function<void(std::size_t, std::size_t)> &progress)
        : m_options(options), m_source(source), m_only(std::move(only)), m_progress(progress)
    {
        m_words.setMemoryBudget(options.memory);
    }

    // Walks the source folder; refuses one without a page before anything is written.
    void scanSource()
    {
        m_start = std::chrono::steady_clock::now();
        if (m_only) {
            m_source.scanOne(*m_only, m_root);
            return;
        }
        m_source.scan(m_options.fileLimit, m_report.skipped, m_root, m_options.cancel);
        if (m_root.children.empty())
            throw BuildError(m_source.path().string() +
                             " holds no HTML page (.html or .htm) or book (FB2, EPUB, CHM or ZIM) that can be read");
    }

    // A single file as the source names the library: by the title a ZIM archive gives itself,
    // else by its name.
    std::string singleSourceTitle() const
    {
        if (m_root.children.size() == 1 && m_root.children.front().kind == SourceKind::zim)
            return m_root.children.front().title;
        return BookName(*m_only);
    }

    void step(std::string_view name) const
    {
        if (m_options.step)
            m_options.step(name);
    }

    BuildReport run(const fs::path &output)
    {
        step("scanned");
        m_output = output;
        unpackArchives(m_root);
        std::vector<const SourceNode *> pages;
        CollectDocuments(m_root, pages);
        m_total = pages.size();
        PageAnalyzer analyzer(m_source, output, std::move(pages), m_options.fileLimit, m_options.memory / kPagesShare);
        m_analyzer = &analyzer;
        const std::string title = !m_options.title.empty() ? m_options.title
                                  : m_only                 ? singleSourceTitle()
                                                           : m_source.path().filename().string();
        addItem(-1, true, title, "", nullptr);
        walk(m_root, 0);
        m_analyzer = nullptr;
        checkCancel();
        step("pages read");
        copyResources();
        checkCancel();
        // Once the postings have gone to runs, the last of them go too: the catalog's writing
        // then has the memory they held.
        if (m_words.runCount() > 0) {
            m_words.spill(runsFolder());
            m_words.releaseSpareMemory();
        }
        writeCatalog();
        step("catalog written");
        writeWordIndex();
        step("word index written");
        writePages(title);
        m_report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        return m_report;
    }

private:
    struct Item {
        int parent;
        bool section;
        std::string title; // code page 1251
        std::string path;  // code page 1251, "\" separators
    };

    int addItem(int parent, bool section, const std::string &titleUtf8, const std::string &path, const SourceNode *node)
    {
        m_items.push_back({parent, section, catalogField(data::Utf8ToCp1251Lossy(titleUtf8)), path});
        const int item = static_cast<int>(m_items.size()) - 1;
        m_itemOf[node] = item;
        return item;
    }

    void walk(const SourceNode &folder, int parent)
    {
        for (const SourceNode &child : folder.children) {
            if (child.section) {
                ++m_report.sections;
                const int item = addItem(
                    parent, true, child.title.empty() ? child.relative.filename().string() : child.title, "", &child);
                walk(child, item);
                if (static_cast<std::size_t>(item) + 1 == m_items.size()) {
                    // Every page below it was skipped: no empty section in the catalog.
                    m_items.pop_back();
                    m_itemOf.erase(&child);
                    --m_report.sections;
                }
            } else if (child.kind == SourceKind::alias) {
                addAlias(child, parent);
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
        PageAnalysis analysis = m_analyzer->take(m_done);
        if (!analysis.failure.empty())
            throw BuildError(analysis.failure);
        if (!analysis.read) {
            m_report.skipped.push_back((m_source.path() / node.relative).string() + ": " + analysis.reason);
            return;
        }
        m_leftOut.merge(analysis.leftOut);
        if (analysis.book) {
            addBook(node, parent, analysis);
            return;
        }
        const HtmlPage &page = analysis.page;
        const std::string title = shortTitle(!node.title.empty()  ? node.title
                                             : page.title.empty() ? node.relative.filename().string()
                                                                  : page.title);
        fileDocument(addItem(parent, false, title, *CatalogPath(node.relative), &node), analysis.words);
        // An archive's article finds what it references in the archive, not in the folder.
        if (node.kind == SourceKind::zimArticle)
            return;
        for (const std::string &address : page.references)
            addResource(m_source.resolveReference(node.relative, address));
    }

    // A book listed once more (on a shelf, by genre): an entry of its title that opens its
    // first page. Its words stay with the book's own pages.
    void addAlias(const SourceNode &node, int parent)
    {
        const auto book = m_firstPageOf.find(node.relative);
        if (book == m_firstPageOf.end())
            return; // the book was not read
        addItem(parent, false, shortTitle(node.title), book->second, &node);
        m_bookPage[&node] = data::Cp1251ToUtf8(book->second);
    }

    // A book of one page is a document; one of several pages, a section of them, nested as
    // its contents are.
    void addBook(const SourceNode &node, int parent, const PageAnalysis &analysis)
    {
        const std::vector<MadePage> &pages = analysis.bookPages;
        const auto first = std::find_if(pages.begin(), pages.end(), [](const MadePage &page) { return !page.section; });
        if (first != pages.end()) {
            m_bookPage[&node] = data::Cp1251ToUtf8(first->path);
            m_firstPageOf[node.relative] = first->path;
        }
        if (pages.size() == 1) {
            fileDocument(addItem(parent, false, shortTitle(analysis.bookTitle), pages[0].path, &node), pages[0].words);
            return;
        }
        ++m_report.sections;
        const int book = addItem(parent, true, shortTitle(analysis.bookTitle), "", &node);
        std::vector<int> items(pages.size());
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const MadePage &page = pages[i];
            const int in = page.parent < 0 ? book : items[static_cast<std::size_t>(page.parent)];
            items[i] = addItem(in, page.section, shortTitle(page.title), page.path, nullptr);
            if (page.section)
                ++m_report.sections;
            else
                fileDocument(items[i], page.words);
        }
    }

    void fileDocument(int item, const PageWords &words)
    {
        ++m_report.documents;
        fileWords(words, item);
        // Between pages: a page's words all stand in one run.
        if (m_words.memoryUse() > m_options.memory / kPostingsShare)
            m_words.spill(runsFolder());
        if (m_lengths.size() <= static_cast<std::size_t>(item))
            m_lengths.resize(static_cast<std::size_t>(item) + 1, 0);
        m_lengths[static_cast<std::size_t>(item)] = static_cast<std::uint32_t>(words.hashes.size());
    }

    void fileWords(const PageWords &analysis, int item)
    {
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
            m_words.add(std::string_view(analysis.words).substr(start, end - start), hashes[i], item,
                        analysis.places[i]);
            start = end + 1;
        }
    }

    void checkCancel() const
    {
        if (m_options.cancel && m_options.cancel->load())
            throw BuildError("interrupted");
    }

    // A file that a page references, and what the style sheets among them import in turn:
    // the relative path each keeps in the library, and where it really is in the source
    // folder. Each sheet is read once, by the file it really is (links may name one sheet by
    // endless paths), and no deeper than a book's sheets ever import.
    void addResource(const std::optional<std::pair<fs::path, fs::path>> &reference)
    {
        constexpr int kSheetDepth = 32;
        std::deque<std::pair<std::pair<fs::path, fs::path>, int>> pending; // nearest first
        if (reference)
            pending.push_back({*reference, 0});
        while (!pending.empty()) {
            const auto [found, depth] = std::move(pending.front());
            pending.pop_front();
            const auto &[relative, real] = found;
            if (IsHtml(relative) || !m_resources.emplace(relative, real).second)
                continue;
            if (LowerAscii(relative.extension().string()) != ".css" || !m_sheetsRead.insert(real).second)
                continue;
            if (depth >= kSheetDepth) {
                m_report.skipped.push_back(Printable((m_source.path() / relative).string()) +
                                           ": what it imports is not taken in: style sheets imported more than " +
                                           std::to_string(kSheetDepth) + " deep");
                continue;
            }
            std::string css;
            std::string reason;
            if (!m_source.read(relative, m_options.fileLimit, css, reason))
                continue;
            for (const std::string &address : StyleSheetReferences(css)) {
                if (auto next = m_source.resolveReference(relative, address))
                    pending.push_back({std::move(*next), depth + 1});
            }
        }
    }

    // The files the pages reference, each opened once below the source folder: one that has
    // become a link out of it since it was found is not copied.
    void copyResources()
    {
        for (const auto &[relative, real] : m_resources) {
            checkCancel();
            const std::string name = Printable((m_source.path() / relative).string());
            data::FileBytes bytes;
            std::string reason;
            if (!m_source.map(relative, m_options.fileLimit, bytes, reason)) {
                m_report.skipped.push_back(name + ": " + reason);
                continue;
            }
            const fs::path copy = m_output / "docs" / relative;
            std::error_code error;
            fs::create_directories(copy.parent_path(), error);
            if (error) {
                m_report.skipped.push_back(name + ": " + error.message());
                continue;
            }
            bytes.willReadAll();
            WriteSparseFile(copy, bytes.view());
            ++m_report.resources;
        }
    }

    // A ZIM archive's entries, its articles and the files they use, are written where the
    // articles' addresses expect them, in the order the archive stores them: each of its
    // compressed clusters is unpacked once. Its articles are then read as pages are.
    void unpackArchives(const SourceNode &folder)
    {
        for (const SourceNode &child : folder.children) {
            if (child.kind != SourceKind::zim) {
                if (child.section)
                    unpackArchives(child);
                continue;
            }
            const std::string name = Printable((m_source.path() / child.relative).string());
            const fs::path into = m_output / "docs" / (fs::path(child.relative) += ".pages");
            std::size_t files = 0;
            const auto take = [&](const std::string &file, std::string_view bytes) {
                if ((++files & 1023) == 0)
                    checkCancel();
                WriteSparseFile(into / file, bytes);
            };
            std::string why;
            if (!child.zim->unpack(m_options.fileLimit, take, why))
                m_report.skipped.push_back(name + ": not all of its entries could be read: " + why);
            if (const std::size_t leftOut = child.zim->leftOut(); leftOut > 0)
                m_report.skipped.push_back(name + ": " + std::to_string(leftOut) +
                                           " of its entries have paths a folder cannot hold; left out");
            m_report.resources += files - std::min(files, countDocuments(child));
        }
    }

    static std::size_t countDocuments(const SourceNode &node)
    {
        std::size_t count = 0;
        for (const SourceNode &child : node.children)
            count += child.section ? countDocuments(child) : 1;
        return count;
    }

    void writeCatalog()
    {
        const fs::path catalog = indexFile(data::index_file::kCatalog);
        {
            FileWriter file(catalog);
            std::string piece;
            for (std::size_t n = 0; n < m_items.size(); ++n) {
                const Item &item = m_items[n];
                piece += std::to_string(n) + '|' + std::to_string(std::max(item.parent, 0)) + '|' +
                         (item.section ? "ai_Folder" : "htm") + '|' + item.title + '|' + item.path + "\r\n";
                if (piece.size() >= (std::size_t{1} << 20)) {
                    file.write(piece);
                    piece.clear();
                }
            }
            file.write(piece);
            file.close();
        }
        // The reader then takes the catalog's lines as they are asked for.
        for (const auto &[name, text] : data::CatalogFactsFiles(catalog.string()))
            WriteWholeFile(m_output / "index" / name, text);
        if (const std::optional<std::string> order = model::TitleOrder::ForCatalogFile(catalog.string()))
            WriteWholeFile(indexFile(data::index_file::kCatalogTitleOrder), *order);
    }

    void writeWordIndex()
    {
        m_report.postings = m_words.postingCount();
        const fs::path index = indexFile(data::index_file::kWordIndex);
        // The blobs of frequencies and places wait on disk when the postings did.
        std::optional<FileWriter> blob, placesBlob;
        if (m_words.runCount() > 0) {
            blob.emplace(runsFolder() / "frequencies");
            placesBlob.emplace(runsFolder() / "positions");
        }
        FileWriter file(index);
        // Made after the files it writes to, so that on a failure its thread stops before
        // they close.
        WriteBehind behind;
        data::WordFrequencies::Writer frequencies =
            blob ? data::WordFrequencies::Writer([&](std::string_view piece) { behind.write(*blob, piece); })
                 : data::WordFrequencies::Writer();
        data::WordPositions::Writer positions =
            placesBlob ? data::WordPositions::Writer([&](std::string_view piece) { behind.write(*placesBlob, piece); })
                       : data::WordPositions::Writer();
        data::WordIndexFactsWriter facts;
        m_report.words = m_words.writeIndexFile([&](std::string_view piece) { behind.write(file, piece); },
                                                &frequencies, &facts, &positions);
        behind.finish();
        file.close();
        // What ranking needs and what the reader would find out with a pass over the index
        // at every start, named by the index as written.
        std::error_code error;
        const auto size = fs::file_size(index, error);
        struct stat info {
        };
        if (error || ::stat(index.c_str(), &info) != 0)
            throw BuildError("cannot read back " + Printable(index.string()) + ": " +
                             (error ? error.message() : std::string(std::strerror(errno))));
        const std::int64_t modified =
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
        writeLineBlobFile(data::index_file::kWordFrequencies, frequencies.head(size, modified, m_lengths), blob,
                          "frequencies", frequencies.rest());
        // Past what its pairs can address, phrases read the pages instead.
        if (positions.fits())
            writeLineBlobFile(data::index_file::kWordPositions, positions.head(size, modified), placesBlob, "positions",
                              positions.rest());
        else
            m_report.notes.push_back("the words' places come to more than 4 GB: phrases are looked for in the pages");
        for (const auto &[name, text] : facts.finish(size, modified))
            WriteWholeFile(m_output / "index" / name, text);
        fs::remove_all(runsFolder(), error);
        m_report.wordsLeftOut = m_leftOut.size();
    }

    fs::path runsFolder() const { return m_output / ".runs"; }

    // A file of line blobs: its head, the blob's bytes the work file `spilled` (in the runs
    // folder) holds when there is one, and the blob's last bytes.
    void writeLineBlobFile(std::string_view name, const std::string &head, std::optional<FileWriter> &spill,
                           const char *spilled, std::string_view rest) const
    {
        FileWriter file(indexFile(name));
        file.write(head);
        if (spill) {
            spill->close();
            spill.reset();
            file.append(runsFolder() / spilled);
        }
        file.write(rest);
        file.close();
    }

    fs::path indexFile(std::string_view file) const { return m_output / "index" / data::index_file::NameOf(file); }

    void writePages(const std::string &title) const
    {
        const LibrarySummary summary{title, m_report.documents, m_report.sections, m_report.words};
        const EntryOf entryOf = [this](const SourceNode &node) -> std::optional<ShownEntry> {
            const auto found = m_itemOf.find(&node);
            if (found == m_itemOf.end())
                return std::nullopt;
            ShownEntry entry{data::Cp1251ToUtf8(m_items[static_cast<std::size_t>(found->second)].title),
                             fs::path("docs") / node.relative};
            // An archive may hold a million articles: it stands on the home page by its front page.
            if (node.kind == SourceKind::zim) {
                const SourceNode *front = firstDocument(node);
                if (!front)
                    return std::nullopt;
                entry.page = fs::path("docs") / front->relative;
                entry.whole = true;
                return entry;
            }
            if (const auto book = m_bookPage.find(&node); book != m_bookPage.end()) {
                std::string page = book->second;
                std::replace(page.begin(), page.end(), '\\', '/');
                entry.page = page;
            }
            return entry;
        };
        // A library of one archive opens on the archive's own front page.
        const SourceNode *front = m_root.children.size() == 1 && m_root.children.front().kind == SourceKind::zim
                                      ? firstDocument(m_root.children.front())
                                      : nullptr;
        WriteWholeFile(m_output / "index.html", front ? FrontPageRedirect(summary, fs::path("docs") / front->relative)
                                                      : HomePage(summary, m_root, entryOf));
        for (const auto &[name, text] : AdvertFiles(summary))
            WriteWholeFile(m_output / "Reclama" / name, text);
    }

    // The first document below `node` that stands in the catalog.
    const SourceNode *firstDocument(const SourceNode &node) const
    {
        for (const SourceNode &child : node.children) {
            if (!child.section && m_itemOf.contains(&child))
                return &child;
            if (child.section)
                if (const SourceNode *found = firstDocument(child))
                    return found;
        }
        return nullptr;
    }

    const BuildOptions &m_options;
    SourceFolder m_source;
    std::optional<fs::path> m_only;
    fs::path m_output;
    const std::function<void(std::size_t, std::size_t)> &m_progress;
    PageAnalyzer *m_analyzer = nullptr;
    std::size_t m_total = 0;
    std::size_t m_done = 0;
    std::chrono::steady_clock::time_point m_start;
    SourceNode m_root{true, {}, {}};
    std::vector<Item> m_items;
    std::unordered_map<const SourceNode *, int> m_itemOf;
    std::unordered_map<const SourceNode *, std::string> m_bookPage; // a book's first page, as the catalog has it
    std::map<fs::path, std::string> m_firstPageOf;                  // the same by the book's file, code page 1251
    WordPostings m_words;
    std::vector<std::uint32_t> m_lengths; // by item: the words of its page
    std::unordered_set<std::string> m_leftOut;
    std::map<fs::path, fs::path> m_resources;
    std::set<fs::path> m_sheetsRead; // by where they really are
    BuildReport m_report;
};

} // namespace

BuildReport BuildLibrary(const BuildOptions &options, const std::function<void(std::size_t, std::size_t)> &progress)
{
    std::error_code error;
    // A single book or page is built as the folder that holds it would be, of it alone.
    const bool single = fs::is_regular_file(options.source, error);
    if (!single && !fs::is_directory(options.source, error))
        throw BuildError(options.source + " is not a folder, a book or a page");
    const fs::path source = fs::canonical(options.source, error);
    if (error)
        throw BuildError(options.source + ": " + error.message());
    const fs::path library = LibraryPlace(options.library);
    CheckLibraryPlace(source, library, options.force);

    Builder builder(options, single ? source.parent_path() : source,
                    single ? std::optional(source.filename()) : std::nullopt, progress);
    builder.scanSource();
    WorkFolder::removeStale(library);
    WorkFolder work(library, options.step);
    BuildReport report = builder.run(work.path());
    report.notes = work.moveInto(library, options.cancel);
    return report;
}

} // namespace lexarium::publish
