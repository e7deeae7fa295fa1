#include "result_list.h"

#include "data/rub_table.h"

#include <algorithm>

namespace lexarium::model {

ResultList::ResultList(const data::RubTable &items) : m_items(items) {}

void ResultList::clear()
{
    m_rows.clear();
    m_sortedPrefix = 0;
    ++m_revision;
}

void ResultList::add(std::int32_t item)
{
    m_rows.push_back(item);
    ++m_revision;
}

void ResultList::makeKey(std::int32_t item) const
{
    const auto i = static_cast<std::size_t>(item);
    if (m_keys.size() <= i)
        m_keys.resize(std::max(i + 1, static_cast<std::size_t>(m_items.RubCount())));
    if (m_keys[i].length != kNoKey)
        return;
    if (!m_collation)
        m_collation.emplace();
    const std::size_t offset = m_keyBytes.size();
    m_collation->AppendSortKey(m_items.GetRubItem(item).Title, m_keyBytes);
    m_keys[i] = {offset, static_cast<std::uint32_t>(m_keyBytes.size() - offset)};
}

std::string_view ResultList::keyOf(std::int32_t item) const
{
    const KeyPlace place = m_keys[static_cast<std::size_t>(item)];
    return std::string_view(m_keyBytes).substr(place.offset, place.length);
}

const std::vector<std::int32_t> &ResultList::rows() const
{
    if (m_sortedPrefix == m_rows.size())
        return m_rows;
    // Every key first: the keys' bytes may move while they grow, not while they are compared.
    for (std::size_t i = m_sortedPrefix; i < m_rows.size(); ++i)
        makeKey(m_rows[i]);
    // Equal titles keep the order in which they were added.
    auto less = [this](std::int32_t a, std::int32_t b) { return keyOf(a) < keyOf(b); };
    const auto middle = m_rows.begin() + static_cast<std::ptrdiff_t>(m_sortedPrefix);
    std::stable_sort(middle, m_rows.end(), less);
    std::inplace_merge(m_rows.begin(), middle, m_rows.end(), less);
    m_sortedPrefix = m_rows.size();
    return m_rows;
}

} // namespace lexarium::model
