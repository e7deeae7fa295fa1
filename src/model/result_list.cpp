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

const std::string &ResultList::keyOf(std::int32_t item) const
{
    const auto i = static_cast<std::size_t>(item);
    if (m_keys.size() <= i) {
        m_keys.resize(static_cast<std::size_t>(m_items.RubCount()));
        m_hasKey.resize(m_keys.size());
    }
    if (!m_hasKey[i]) {
        if (!m_collation)
            m_collation.emplace();
        m_keys[i] = m_collation->SortKey(m_items.GetRubItem(item).Title);
        m_hasKey[i] = true;
    }
    return m_keys[i];
}

const std::vector<std::int32_t> &ResultList::rows() const
{
    if (m_sortedPrefix == m_rows.size())
        return m_rows;
    // Equal titles keep the order in which they were added.
    auto less = [this](std::int32_t a, std::int32_t b) { return keyOf(a) < keyOf(b); };
    const auto middle = m_rows.begin() + static_cast<std::ptrdiff_t>(m_sortedPrefix);
    std::stable_sort(middle, m_rows.end(), less);
    std::inplace_merge(m_rows.begin(), middle, m_rows.end(), less);
    m_sortedPrefix = m_rows.size();
    return m_rows;
}

} // namespace lexarium::model
