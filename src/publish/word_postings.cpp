#include "word_postings.h"

#include <algorithm>
#include <charconv>
#include <functional>

namespace lexarium::publish {

std::uint32_t WordPostings::intern(std::string_view word, std::uint64_t full)
{
    const auto hash = static_cast<std::uint32_t>(full >> 32);
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = full & mask;; i = (i + 1) & mask) {
        Slot &slot = m_slots[i];
        if (slot.id == 0) {
            const auto id = static_cast<std::uint32_t>(m_lengths.size());
            slot = {hash, id + 1};
            m_offsets.push_back(static_cast<std::uint32_t>(m_text.size()));
            m_lengths.push_back(static_cast<std::uint32_t>(word.size()));
            m_text.append(word);
            m_lastItem.push_back(-1);
            m_lastPosting.push_back(0);
            if (m_lengths.size() * 2 > m_slots.size())
                grow();
            return id;
        }
        if (slot.hash == hash && wordAt(slot.id - 1) == word)
            return slot.id - 1;
    }
}

void WordPostings::grow()
{
    std::vector<Slot> old(m_slots.size() * 2);
    old.swap(m_slots);
    const std::size_t mask = m_slots.size() - 1;
    for (const Slot &slot : old) {
        if (slot.id == 0)
            continue;
        std::size_t i = Hash(wordAt(slot.id - 1)) & mask;
        while (m_slots[i].id != 0)
            i = (i + 1) & mask;
        m_slots[i] = slot;
    }
}

void WordPostings::add(std::string_view word, std::uint64_t hash, int item)
{
    const std::uint32_t id = intern(word, hash);
    constexpr std::size_t kBlock = 1 << 20;
    if (m_lastItem[id] == item) {
        // A page lists each of its words once, with how often it holds it.
        const std::uint64_t last = m_lastPosting[id];
        std::uint16_t &count = m_counts[last / kBlock][last % kBlock];
        if (count < 0xFFFF)
            ++count;
        return;
    }
    m_lastItem[id] = item;
    m_lastPosting[id] = m_postingCount;
    if (m_postings.empty() || m_postings.back().size() == kBlock) {
        m_postings.emplace_back();
        m_postings.back().reserve(kBlock);
        m_counts.emplace_back();
        m_counts.back().reserve(kBlock);
    }
    m_postings.back().push_back({id, item});
    m_counts.back().push_back(1);
    ++m_postingCount;
}

void WordPostings::writeIndexFile(const std::function<void(std::string_view)> &write,
                                  data::WordFrequencies::Writer *frequencies) const
{
    // Group the postings by word, keeping their order: a counting sort.
    std::vector<std::size_t> start(wordCount() + 1, 0);
    for (const auto &block : m_postings) {
        for (const Posting &p : block)
            ++start[p.word + 1];
    }
    for (std::size_t i = 1; i < start.size(); ++i)
        start[i] += start[i - 1];
    std::vector<std::int32_t> items(m_postingCount);
    std::vector<std::uint16_t> counts(frequencies ? m_postingCount : 0);
    std::vector<std::size_t> next(start.begin(), start.end() - 1);
    for (std::size_t b = 0; b < m_postings.size(); ++b) {
        for (std::size_t i = 0; i < m_postings[b].size(); ++i) {
            const Posting &p = m_postings[b][i];
            if (frequencies)
                counts[next[p.word]] = m_counts[b][i];
            items[next[p.word]++] = p.item;
        }
    }

    // Words are distinct and hold no "=", so whole lines sort as their "WORD=" beginnings do.
    std::vector<std::uint32_t> order(wordCount());
    for (std::uint32_t id = 0; id < order.size(); ++id)
        order[id] = id;
    std::sort(order.begin(), order.end(), [this](std::uint32_t a, std::uint32_t b) {
        const std::string_view x = wordAt(a), y = wordAt(b);
        const std::size_t common = std::min(x.size(), y.size());
        const int c = std::string_view(x.data(), common).compare(std::string_view(y.data(), common));
        if (c != 0)
            return c < 0;
        const unsigned char nx = x.size() > common ? static_cast<unsigned char>(x[common]) : '=';
        const unsigned char ny = y.size() > common ? static_cast<unsigned char>(y[common]) : '=';
        return nx < ny;
    });

    constexpr std::size_t kPiece = 1 << 20;
    std::string piece;
    piece.reserve(kPiece + 4096);
    char digits[16];
    std::uint64_t written = 0; // bytes handed over before `piece`
    for (const std::uint32_t id : order) {
        if (frequencies) {
            frequencies->line(static_cast<std::uint32_t>(written + piece.size()));
            for (std::size_t i = start[id]; i < start[id + 1]; ++i)
                frequencies->frequency(counts[i]);
        }
        piece.append(wordAt(id));
        piece += '=';
        for (std::size_t i = start[id]; i < start[id + 1]; ++i) {
            if (i > start[id])
                piece += '|';
            piece.append(digits, std::to_chars(digits, digits + sizeof digits, items[i]).ptr);
            if (piece.size() >= kPiece) {
                write(piece);
                written += piece.size();
                piece.clear();
            }
        }
        piece += "\r\n";
    }
    write(piece);
}

} // namespace lexarium::publish
