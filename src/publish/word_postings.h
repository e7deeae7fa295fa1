#pragma once

#include "data/index_files.h"
#include "data/word_frequencies.h"
#include "data/word_positions.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lexarium::publish {

class WriteBehind;

// The words met while building and the items that hold them. Postings are appended in
// the order met and grouped by word once at the end, so that memory grows with the
// number of words and postings and each word costs one probe of a compact table.
//
// A large corpus does not fit: past a budget the postings held are written to a run file,
// sorted by word, and nothing is held any more; the index is then merged from the runs.
// Items come in ascending order, so each run's items follow the previous run's, and a word's
// line is its lists from the runs in turn: the same bytes as without runs.
class WordPostings final
{
public:
    WordPostings();
    ~WordPostings();
    WordPostings(WordPostings &&) noexcept;
    WordPostings &operator=(WordPostings &&) noexcept;
    // Records that `item` holds `word` once more, at `place` (kNoPlace: where a reader does not
    // see it); items come in ascending order, and an item's places too. `hash` is Hash(word),
    // which callers may work out ahead, on other threads.
    void add(std::string_view word, std::uint64_t hash, int item, std::uint32_t place);
    void add(std::string_view word, int item, std::uint32_t place = kNoPlace) { add(word, Hash(word), item, place); }
    static constexpr std::uint32_t kNoPlace = 0xFFFFFFFF;
    static std::uint64_t Hash(std::string_view word) { return std::hash<std::string_view>()(word); }

    // Asks the processor to fetch the table slot of a word about to be added.
    void prefetch(std::uint64_t hash) const { __builtin_prefetch(&m_slots[hash & (m_slots.size() - 1)]); }

    std::size_t postingCount() const { return m_spilledPostings + m_postingCount; }
    // About what the words and postings held take, in bytes, with what writing them needs.
    std::size_t memoryUse() const;

    // Writes what is held to a new run file in `folder` (made when needed) and holds nothing
    // after; call between items, never inside one. Throws BuildError.
    void spill(const std::filesystem::path &folder);
    // Lets go of the memory kept from one run for the next, once the last run is written.
    void releaseSpareMemory();
    std::size_t runCount() const { return m_runs.size(); }
    // How many runs are read together, from the memory the build may take: each open run
    // reads through a buffer of its own, and all of them take at most a sixteenth of it, but
    // never fewer than kMergeWidth runs are read together. Every level of merging writes each
    // posting once more, so the wider the merge, the fewer the levels: a million pages in a
    // gigabyte are merged in one.
    void setMemoryBudget(std::size_t bytes);
    // Takes the runs of another build of the pages that follow this one's (a partial build
    // of the next range of items, spilled whole): the index is then merged from both.
    void adopt(WordPostings &&part);

    // The word index file: lines WORD=n|n|… sorted by their bytes, CR LF line ends,
    // handed over in pieces of about a megabyte; the runs are merged and removed. With
    // `frequencies`, how often each item holds each word goes there, line by line; with
    // `facts`, each line's name and start; with `positions`, the places of each item of each
    // line. Returns the number of lines (distinct words).
    std::size_t writeIndexFile(const std::function<void(std::string_view)> &write,
                               data::WordFrequencies::Writer *frequencies = nullptr,
                               data::WordIndexFactsWriter *facts = nullptr,
                               data::WordPositions::Writer *positions = nullptr);

private:
    // Eight bytes a slot keep the table small enough to stay in the processor's cache.
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t id = 0; // word number + 1; 0 for an empty slot
    };
    struct Posting {
        std::uint32_t word;
        std::int32_t item;
    };

    class LineWriter;
    class RunReader;
    class RunWriter;
    struct Run {
        std::filesystem::path path;
        int level; // 0: spilled; n + 1: merged from runs of level n
    };
    static constexpr std::size_t kMergeWidth = 16;
    static constexpr std::size_t kWidestMerge = 64;
    std::size_t m_mergeWidth = kMergeWidth;
    static constexpr std::size_t kPostingBlock = 1 << 16;

    std::uint32_t intern(std::string_view word, std::uint64_t hash);
    std::size_t wordCount() const { return m_lengths.size(); }
    // Each word held, in the order of the index's lines, with its items, their counts and
    // places.
    void forEachWordInOrder(
        const std::function<void(std::string_view word, const std::int32_t *items, const std::uint16_t *counts,
                                 const std::string_view *places, std::size_t n)> &take);
    // Gives the places met in the current item to its postings.
    void finishItemPlaces();
    // Reads the runs together, word by word, and removes them: `take` gets each word with
    // the runs that hold it, earliest first.
    void
    mergeRuns(const std::function<void(const std::string &word, const std::vector<const RunReader *> &runs)> &take);
    void mergeLastRuns(std::size_t count);
    void clear();
    void newBlock();
    WriteBehind &runWriting();
    std::string_view wordAt(std::uint32_t id) const
    {
        return std::string_view(m_text).substr(m_offsets[id], m_lengths[id]);
    }
    void grow();

    std::vector<Slot> m_slots = std::vector<Slot>(1024);
    std::string m_text;
    std::vector<std::uint32_t> m_offsets;
    std::vector<std::uint32_t> m_lengths;
    std::vector<std::int32_t> m_lastItem;
    std::vector<std::uint64_t> m_lastPosting; // by word: the number of its last posting
    // In blocks, so that growing never copies what is there.
    std::vector<std::vector<Posting>> m_postings;
    // How often each posting's item holds its word (at most 65,535), in the same blocks.
    std::vector<std::vector<std::uint16_t>> m_counts;
    // The places of each posting, as the positions file holds them, one posting after another;
    // the places of the item being read wait in m_itemPlaces (posting number, place).
    std::string m_places;
    std::vector<std::uint64_t> m_placesEnd; // by posting
    std::vector<std::pair<std::uint64_t, std::uint32_t>> m_itemPlaces;
    std::vector<std::uint32_t> m_placeList;
    std::int32_t m_placesItem = -1;
    std::size_t m_postingCount = 0;
    std::size_t m_spilledPostings = 0;
    std::vector<Run> m_runs; // earliest items first
    std::size_t m_runNames = 0;
    // Memory a run took, kept for the next one: fresh memory is faulted in and cleared by the
    // kernel, which on a million pages took seconds when every run got its own.
    std::vector<std::vector<Posting>> m_spareBlocks;
    std::vector<std::vector<std::uint16_t>> m_spareCounts;
    struct Grouped {
        std::vector<std::size_t> start; // by word, into the others
        std::vector<std::int32_t> items;
        std::vector<std::uint16_t> counts;
        std::vector<std::uint32_t> postings;
    } m_grouped;
    // Runs are written on a thread of its own while the next postings are grouped.
    std::unique_ptr<WriteBehind> m_behind;
};

} // namespace lexarium::publish
