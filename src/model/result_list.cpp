#include "result_list.h"

#include "data/rub_table.h"

#include <algorithm>

namespace lexarium::model {

ResultList::ResultList(const data::RubTable &items) : m_items(items) {}

void ResultList::clear()
{
    m_rows.clear();
    m_keys.clear();
    m_keyBytes.clear();
    m_sortedPrefix = 0;
    ++m_revision;
}

void ResultList::add(std::int32_t item)
{
    m_rows.push_back(item);
    ++m_revision;
}

const std::vector<std::int32_t> &ResultList::rows() const
{
    if (m_sortedPrefix == m_rows.size())
        return m_rows;
    if (!m_collation)
        m_collation.emplace();
    // The rows with their keys: the ordered ones as they stand, the new ones keyed now.
    std::vector<std::pair<KeyPlace, std::int32_t>> keyed;
    keyed.reserve(m_rows.size());
    for (std::size_t i = 0; i < m_sortedPrefix; ++i)
        keyed.emplace_back(m_keys[i], m_rows[i]);
    for (std::size_t i = m_sortedPrefix; i < m_rows.size(); ++i) {
        const std::size_t offset = m_keyBytes.size();
        m_collation->AppendSortKey(m_items.GetRubItem(m_rows[i]).Title, m_keyBytes);
        keyed.emplace_back(KeyPlace{offset, m_keyBytes.size() - offset}, m_rows[i]);
    }
    const std::string_view bytes = m_keyBytes;
    const auto less = [bytes](const auto &a, const auto &b) {
        return bytes.substr(a.first.offset, a.first.length) < bytes.substr(b.first.offset, b.first.length);
    };
    // Equal titles keep the order in which they were added.
    const auto middle = keyed.begin() + static_cast<std::ptrdiff_t>(m_sortedPrefix);
    std::stable_sort(middle, keyed.end(), less);
    std::inplace_merge(keyed.begin(), middle, keyed.end(), less);
    m_keys.resize(keyed.size());
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        m_keys[i] = keyed[i].first;
        m_rows[i] = keyed[i].second;
    }
    m_sortedPrefix = m_rows.size();
    return m_rows;
}

} // namespace lexarium::model
