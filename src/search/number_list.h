#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lexarium::search {

// Gives every item-number text a key, so that texts equal without regard to letter case
// share one key and no others do. Plain decimal numbers take a direct table.
class EntryKeys final
{
public:
    std::uint32_t keyOf(std::string_view entry);
    // The key of an entry met before, else kUnknown, which no list holds: a test against
    // a list needs no key of its own.
    std::uint32_t knownKeyOf(std::string_view entry) const;
    static constexpr std::uint32_t kUnknown = UINT32_MAX;
    // The key of a plain decimal entry (digits only, no leading zero, at most seven) whose
    // value is below kDirectLimit, without looking at its text again.
    std::uint32_t keyOfDecimal(std::uint32_t value)
    {
        if (m_direct.empty()) {
            if (const std::uint32_t key = sparseKeyOf(value); key != kUnknown)
                return key;
            spreadOut();
        }
        auto &piece = m_direct[value / kPiece];
        if (!piece)
            piece = std::make_unique<std::uint32_t[]>(kPiece);
        std::uint32_t &slot = piece[value % kPiece];
        if (slot == 0)
            slot = ++m_next;
        return slot - 1;
    }
    std::uint32_t size() const { return m_next; }

    static constexpr std::uint32_t kDirectLimit = 1u << 21;

private:
    // The key of a decimal value in the small table, made for it if need be; kUnknown once
    // the small table is full, when the values move to the direct table.
    std::uint32_t sparseKeyOf(std::uint32_t value);
    void spreadOut();
    std::uint32_t knownDecimal(std::uint32_t value) const;

    // The first few thousand values are kept in a small open-addressing table (value + 1 in
    // the high half of a slot, the key in the low): a short list of numbers scattered over a
    // large library touches a few pages. Past that, value -> key + 1 in pieces made as values
    // fall in them, which a long list fills densely.
    static constexpr std::size_t kSparseMost = 2048;
    std::vector<std::uint64_t> m_sparse;
    std::size_t m_sparseCount = 0;
    static constexpr std::uint32_t kPiece = 1024;
    std::vector<std::unique_ptr<std::uint32_t[]>> m_direct;
    std::unordered_map<std::string, std::uint32_t> m_other;
    std::uint32_t m_next = 0;
};

// An ordered list of item-number texts. Membership and removal follow case-insensitive
// equality of whole entries, the first equal entry being the one found, as a scan of
// the list would; keys make each test constant-time.
class NumberList final
{
public:
    explicit NumberList(EntryKeys &keys) : m_keys(&keys) {}

    bool holds(std::uint32_t key) const { return key < m_count.size() && m_count[key] > 0; }
    void append(std::uint32_t key, std::string_view text);
    // Removes the first entry with this key, if any.
    void removeFirst(std::uint32_t key);

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    EntryKeys &keys() const { return *m_keys; }

    template <typename F> void forEach(F &&f) const
    {
        for (std::size_t i = 0; i < m_texts.size(); ++i) {
            if (m_alive[i])
                f(m_texts[i]);
        }
    }

private:
    void grow(std::uint32_t key);

    EntryKeys *m_keys;
    std::vector<std::string_view> m_texts;
    std::vector<std::uint8_t> m_alive;
    std::vector<std::int32_t> m_nextSame; // position -> next position with the same key
    std::vector<std::int32_t> m_first;    // key -> first live position
    std::vector<std::int32_t> m_last;     // key -> last position appended
    std::vector<std::uint32_t> m_count;   // key -> live entries
    std::size_t m_size = 0;
};

} // namespace lexarium::search
