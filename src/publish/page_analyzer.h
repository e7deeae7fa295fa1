#pragma once

#include "html_page.h"
#include "source_tree.h"

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace lexarium::publish {

// The words of a page, in order, for the word index.
struct PageWords {
    std::string words; // code page 1251 words, each ended by a NUL
    std::vector<std::uint64_t> hashes;
    std::vector<std::uint32_t> places; // each word's place in the text (WordPostings::kNoPlace: unseen)
};

// A page of a book, made of it (FB2) or taken out of it (EPUB), or a section of its contents.
struct MadePage {
    std::string path;  // the catalog's path, code page 1251; none for a section
    std::string title; // UTF-8
    PageWords words;
    bool section = false;
    int parent = -1; // the section it stands in (an index into the book's pages), -1: the book
};

// What the builder takes from one page; worked out on a worker thread.
struct PageAnalysis {
    bool read = false;
    std::string reason;  // why the page was not read
    std::string failure; // a fault that stops the build: the library cannot be written
    HtmlPage page;       // its text let go of once the words are taken
    PageWords words;
    std::unordered_set<std::string> leftOut;
    // A book: its title (UTF-8) and the pages made of it, which stand in the catalog instead of
    // the source file (a section of its pages when there are several).
    bool book = false;
    std::string bookTitle;
    std::vector<MadePage> bookPages;
};

// The catalog's path of a document ("docs\\…", code page 1251); nothing for a path the
// catalog cannot hold (not in code page 1251, or with "|" or a control character).
std::optional<std::string> CatalogPath(const std::filesystem::path &relative);

// Reads, parses and copies the pages into the library on worker threads, a bounded stretch
// ahead of the one who takes the results, which takes them in order.
class PageAnalyzer final
{
public:
    // `pages` relative to `source` (they outlive the analyzer); each is copied to `output`/docs.
    // The analyses waiting to be taken hold at most about `held` bytes (and one more at least).
    PageAnalyzer(const SourceFolder &source, const std::filesystem::path &output, std::vector<const SourceNode *> pages,
                 std::size_t limit, std::size_t held = std::size_t{256} << 20);
    ~PageAnalyzer();
    PageAnalyzer(const PageAnalyzer &) = delete;
    PageAnalyzer &operator=(const PageAnalyzer &) = delete;

    // The analysis of page `index`, taken in ascending order.
    PageAnalysis take(std::size_t index);

private:
    // Far enough ahead that the workers go on reading while the one who takes the results
    // writes a run of postings (a third of a second, a few thousand pages' work); the bytes
    // held bound the window long before that for pages of any size.
    static constexpr std::size_t kAhead = 4096;
    static constexpr std::size_t kNobody = static_cast<std::size_t>(-1);

    void work();
    PageAnalysis analyze(std::size_t index) const;
    // About what an analysis holds in memory.
    static std::size_t SizeOf(const PageAnalysis &analysis);

    const SourceFolder &m_source;
    std::filesystem::path m_output;
    std::vector<const SourceNode *> m_pages;
    std::size_t m_limit;
    // Page i's analysis waits in slot i % kAhead: no more are ever outstanding, whatever
    // the number of pages.
    std::vector<std::optional<PageAnalysis>> m_results;
    std::vector<std::thread> m_workers;
    std::mutex m_mutex;
    std::condition_variable m_resultReady; // the taker waits for its page
    std::condition_variable m_windowOpen;  // workers wait while they are far enough ahead
    std::size_t m_next = 0;
    std::size_t m_taken = 0;
    // Large pages and books fill memory long before kAhead of them: the window is bounded by
    // the bytes its analyses hold too.
    std::size_t m_heldLimit;
    std::size_t m_held = 0;
    std::size_t m_waitingFor = kNobody;
    unsigned m_idleWorkers = 0;
    bool m_stopping = false;
};

} // namespace lexarium::publish
