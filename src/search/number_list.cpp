#include "number_list.h"

#include "data/text.h"

namespace lexarium::search {

namespace {

// A decimal number written the one way: digits only, no leading zero.
bool plainDecimal(std::string_view entry, std::uint32_t &value)
{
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
    if (inserted)
        ++m_next;
    return it->second;
}

std::uint32_t EntryKeys::knownKeyOf(std::string_view entry) const
{
    std::uint32_t value = 0;
    if (plainDecimal(entry, value) && value < kDirectLimit) {
        const std::uint32_t *piece = m_direct.empty() ? nullptr : m_direct[value / kPiece].get();
        return piece && piece[value % kPiece] != 0 ? piece[value % kPiece] - 1 : kUnknown;
    }
    const auto it = m_other.find(data::UpperText(entry));
    return it == m_other.end() ? kUnknown : it->second;
}

void NumberList::grow(std::uint32_t key)
{
    if (key >= m_count.size()) {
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
    m_texts.push_back(text);
    m_alive.push_back(1);
    m_nextSame.push_back(-1);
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
    m_alive[static_cast<std::size_t>(position)] = 0;
    m_first[key] = m_nextSame[static_cast<std::size_t>(position)];
    --m_count[key];
    --m_size;
}

} // namespace lexarium::search
