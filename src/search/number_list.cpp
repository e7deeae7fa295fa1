/*
 * Numbers texts in the order they are first met and keeps lists that are searched by those
 * numbers. Decimals below kDirectLimit go into a small hash table and, once it is full, into a
 * table indexed by value; other texts go into a map under their upper-case form. All draw on the
 * one counter m_next, so keys are dense and do not clash. NumberList relies on this, using a key
 * as an index into its vectors.
 */
#include "number_list.h"

#include "data/text.h"

#include <bit>

namespace lexarium::search {

namespace {

// A decimal number written the one way: digits only, no leading zero.
bool plainDecimal(std::string_view entry, std::uint32_t &value)
{
    // Seven digits cannot overflow 32 bits. "0" passes but "007" does not, so "7" and "007" get
    // different keys.
    if (entry.empty() || entry.size() > 7 || (entry.size() > 1 && entry[0] == '0'))
        return false;
    std::uint32_t v = 0;
    for (const char c : entry) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + static_cast<std::uint32_t>(c - '0');
    }
    value = v;
    return true;
}

} // namespace

std::uint32_t EntryKeys::keyOf(std::string_view entry)
{
    std::uint32_t value = 0;
    if (plainDecimal(entry, value) && value < kDirectLimit)
        return keyOfDecimal(value);
    // Digits have no letter case, so such texts never equal a plain decimal one.
    auto [it, inserted] = m_other.try_emplace(data::UpperText(entry), m_next);
    // An entry already in the map keeps its key, and m_next moves only for a new one.
    if (inserted)
        ++m_next;
    return it->second;
}

namespace {

// Fibonacci hashing: the high bits of the product, so that values a power of two apart
// spread as well as neighbours do.
std::size_t SparseHome(std::uint32_t value, std::size_t capacity)
{
    // The capacity is a power of two, and its exponent says how many high bits to keep: 64 slots
    // mean a shift by 58, leaving 0 to 63.
    return static_cast<std::size_t>((value * 0x9E3779B97F4A7C15ull) >> (64 - std::countr_zero(capacity)));
}

} // namespace

std::uint32_t EntryKeys::sparseKeyOf(std::uint32_t value)
{
    // The table stays at most half full, so a probe always meets an empty slot and ends. With 64
    // slots, the 33rd value doubles it to 128.
    if (m_sparseCount < kSparseMost && 2 * (m_sparseCount + 1) > m_sparse.size()) {
        std::vector<std::uint64_t> old(m_sparse.empty() ? 64 : 2 * m_sparse.size(), 0);
        old.swap(m_sparse);
        for (const std::uint64_t entry : old) {
            // Zero marks an empty slot; storing value + 1 keeps the value 0 apart from it.
            if (entry == 0)
                continue;
            // The home slot depends on the capacity, so each entry is placed anew.
            std::size_t i = SparseHome(static_cast<std::uint32_t>((entry >> 32) - 1), m_sparse.size());
            while (m_sparse[i] != 0)
                i = (i + 1) & (m_sparse.size() - 1);
            m_sparse[i] = entry;
        }
    }
    std::size_t i = SparseHome(value, m_sparse.size());
    while (m_sparse[i] != 0) {
        if ((m_sparse[i] >> 32) == std::uint64_t{value} + 1)
            return static_cast<std::uint32_t>(m_sparse[i]);
        i = (i + 1) & (m_sparse.size() - 1);
    }
    // Tested after the search, so values already held are still found in a full table; only a new
    // one makes the caller switch tables.
    if (m_sparseCount == kSparseMost)
        return kUnknown;
    m_sparse[i] = (std::uint64_t{value} + 1) << 32 | m_next;
    ++m_sparseCount;
    return m_next++;
}

void EntryKeys::spreadOut()
{
    // From here on m_direct is not empty, which is how keyOfDecimal and knownDecimal tell which
    // table to use.
    m_direct.resize(kDirectLimit / kPiece);
    for (const std::uint64_t entry : m_sparse) {
        if (entry == 0)
            continue;
        const auto value = static_cast<std::uint32_t>((entry >> 32) - 1);
        auto &piece = m_direct[value / kPiece];
        if (!piece)
            piece = std::make_unique<std::uint32_t[]>(kPiece);
        // Keys move over unchanged, stored one higher because a new piece is filled with zeros,
        // meaning no key.
        piece[value % kPiece] = static_cast<std::uint32_t>(entry) + 1;
    }
    m_sparse = {};
}

std::uint32_t EntryKeys::knownDecimal(std::uint32_t value) const
{
    if (!m_direct.empty()) {
        // A missing piece means no value in its range has a key; looking one up does not create
        // it.
        const std::uint32_t *piece = m_direct[value / kPiece].get();
        return piece && piece[value % kPiece] != 0 ? piece[value % kPiece] - 1 : kUnknown;
    }
    if (m_sparse.empty())
        return kUnknown;
    for (std::size_t i = SparseHome(value, m_sparse.size()); m_sparse[i] != 0; i = (i + 1) & (m_sparse.size() - 1)) {
        if ((m_sparse[i] >> 32) == std::uint64_t{value} + 1)
            return static_cast<std::uint32_t>(m_sparse[i]);
    }
    return kUnknown;
}

std::uint32_t EntryKeys::knownKeyOf(std::string_view entry) const
{
    std::uint32_t value = 0;
    if (plainDecimal(entry, value) && value < kDirectLimit)
        return knownDecimal(value);
    const auto it = m_other.find(data::UpperText(entry));
    return it == m_other.end() ? kUnknown : it->second;
}

void NumberList::grow(std::uint32_t key)
{
    if (key >= m_count.size()) {
        // Makes room for all keys given out so far, so that further keys seldom resize. The key
        // must be a real one: kUnknown + 1 wraps to 0.
        const std::size_t size = std::max<std::size_t>(key + 1, m_keys->size());
        m_count.resize(size, 0);
        m_first.resize(size, -1);
        m_last.resize(size, -1);
    }
}

void NumberList::append(std::uint32_t key, std::string_view text)
{
    grow(key);
    const auto position = static_cast<std::int32_t>(m_texts.size());
    // Only the view is stored, so the characters must outlive the list.
    m_texts.push_back(text);
    m_alive.push_back(1);
    m_nextSame.push_back(-1);
    // This also holds after all entries of a key were removed; m_last then names a dead position,
    // which must not be linked to.
    if (m_count[key] == 0) {
        m_first[key] = position;
    } else {
        m_nextSame[static_cast<std::size_t>(m_last[key])] = position;
    }
    m_last[key] = position;
    ++m_count[key];
    ++m_size;
}

void NumberList::removeFirst(std::uint32_t key)
{
    if (!holds(key))
        return;
    const std::int32_t position = m_first[key];
    // The entry is only marked dead, since erasing it would shift the positions the chains hold.
    m_alive[static_cast<std::size_t>(position)] = 0;
    // With equal entries at 2 and 5, the first becomes 5, and -1 after the next removal.
    m_first[key] = m_nextSame[static_cast<std::size_t>(position)];
    --m_count[key];
    --m_size;
}

} // namespace lexarium::search
