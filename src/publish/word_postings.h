#pragma once

#include "data/word_frequencies.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lexarium::publish {

// The words met while building and the items that hold them. Postings are appended in
// the order met and grouped by word once at the end, so that memory grows with the
// number of words and postings and each word costs one probe of a compact table.
class WordPostings final
{
public:
    // Records that `item` holds `word` once more; items come in ascending order. `hash` is Hash(word),
    // which callers may work out ahead, on other threads.
    void add(std::string_view word, std::uint64_t hash, int item);
    void add(std::string_view word, int item) { add(word, Hash(word), item); }
    static std::uint64_t Hash(std::string_view word) { return std::hash<std::string_view>()(word); }

    // Asks the processor to fetch the table slot of a word about to be added.
    void prefetch(std::uint64_t hash) const { __builtin_prefetch(&m_slots[hash & (m_slots.size() - 1)]); }

    std::size_t wordCount() const { return m_lengths.size(); }
    std::size_t postingCount() const { return m_postingCount; }

    // The word index file: lines WORD=n|n|… sorted by their bytes, CR LF line ends,
    // handed over in pieces of about a megabyte.
    // With `frequencies`, how often each item holds each word goes there, line by line.
    void writeIndexFile(const std::function<void(std::string_view)> &write,
                        data::WordFrequencies::Writer *frequencies = nullptr) const;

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

    std::uint32_t intern(std::string_view word, std::uint64_t hash);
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
    std::size_t m_postingCount = 0;
};

} // namespace lexarium::publish
