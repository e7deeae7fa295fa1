/*
 * Collects item numbers as they are added and sorts them by title at the next rows() call. Sorting
 * goes by ranks from the title order when it has them for the user's collation, else by collation
 * keys made here. m_sortedPrefix counts the leading rows already in order; those past it are new.
 * rankBy puts an order by score in their place and keeps the title order aside for unrank.
 */
#include "result_list.h"

#include "data/threads.h"

#include "data/index_files.h"
#include "data/rub_table.h"

#include <algorithm>
#include <memory>
#include <thread>

namespace lexarium::model {

ResultList::ResultList(const data::RubTable &items) : m_items(items) {}

void ResultList::clear()
{
    m_rows.clear();
    m_titled.clear();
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

void ResultList::keyRows(const Collation &collation, std::size_t from, std::size_t to, std::string &bytes,
                         std::vector<KeyPlace> &places) const
{
    for (std::size_t i = from; i < to; ++i) {
        const std::size_t offset = bytes.size();
        collation.AppendSortKey(m_items.GetRubItem(m_rows[i]).Title, bytes);
        // Places hold offsets, not pointers, since the string may move as it grows.
        places.push_back({offset, bytes.size() - offset});
    }
}

void ResultList::keyNewRows() const
{
    if (!m_collation)
        m_collation.emplace();
    // m_keys[i] belongs to m_rows[i], so rows from m_keys.size() on lack a key; after rankBy has
    // dropped the keys, that is all of them.
    const std::size_t from = m_keys.size();
    const std::size_t to = m_rows.size();
    m_keys.reserve(to);
    // A key takes a microsecond or two: a search that lists most of a large library has
    // its second half keyed on another core.
    constexpr std::size_t kSplit = 8192;
    // hardware_concurrency may return 0 for unknown, which also keeps the work on this thread.
    if (to - from < kSplit || std::thread::hardware_concurrency() < 2) {
        keyRows(*m_collation, from, to, m_keyBytes, m_keys);
        return;
    }
    const std::size_t middle = from + (to - from) / 2;
    const std::unique_ptr<Collation> other = m_collation->Clone();
    std::string laterBytes;
    std::vector<KeyPlace> laterPlaces;
    laterPlaces.reserve(to - middle);
    // Both halves read the same rows, but each has its own collation and output buffers, so
    // nothing written is shared.
    std::optional<std::thread> later = data::StartOrRun([&] { keyRows(*other, middle, to, laterBytes, laterPlaces); });
    keyRows(*m_collation, from, middle, m_keyBytes, m_keys);
    if (later)
        later->join();
    // The second half's offsets count from its own buffer: with 1000 bytes already here, offset 40
    // becomes 1040.
    const std::size_t base = m_keyBytes.size();
    m_keyBytes += laterBytes;
    for (const KeyPlace &place : laterPlaces)
        m_keys.push_back({base + place.offset, place.length});
}

const std::vector<std::int32_t> &ResultList::rows() const
{
    // Also true right after rankBy, which keeps its order from being sorted away.
    if (m_sortedPrefix == m_rows.size())
        return m_rows;
    // Ranks found beforehand need no collator: opening one loads the collation rules.
    const bool ranked = m_order && m_order->present();
    if (ranked && !m_identity)
        m_identity = Collation::DefaultIdentity();
    if (const char *ranks = ranked ? m_order->ranksFor(*m_identity) : nullptr)
        sortByRanks(ranks);
    else
        sortByKeys();
    m_sortedPrefix = m_rows.size();
    return m_rows;
}

// In both sorts equal titles keep the order in which their rows were added, and rows
// added after the last sort are merged into the rows already in order.
void ResultList::sortByRanks(const char *ranks) const
{
    std::vector<std::pair<std::uint32_t, std::int32_t>> ranked;
    ranked.reserve(m_rows.size());
    // Ranks are indexed by item number, four bytes each: item 5 reads bytes 20 to 23.
    for (const std::int32_t row : m_rows)
        ranked.emplace_back(data::OffsetAt(ranks + 4 * static_cast<std::size_t>(row)), row);
    const auto less = [](const auto &a, const auto &b) { return a.first < b.first; };
    const auto middle = ranked.begin() + static_cast<std::ptrdiff_t>(m_sortedPrefix);
    std::stable_sort(middle, ranked.end(), less);
    std::inplace_merge(ranked.begin(), middle, ranked.end(), less);
    for (std::size_t i = 0; i < ranked.size(); ++i)
        m_rows[i] = ranked[i].second;
}

void ResultList::sortByKeys() const
{
    keyNewRows();
    std::vector<std::pair<KeyPlace, std::int32_t>> keyed;
    keyed.reserve(m_rows.size());
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        keyed.emplace_back(m_keys[i], m_rows[i]);
    const std::string_view bytes = m_keyBytes;
    const auto less = [bytes](const auto &a, const auto &b) {
        return bytes.substr(a.first.offset, a.first.length) < bytes.substr(b.first.offset, b.first.length);
    };
    const auto middle = keyed.begin() + static_cast<std::ptrdiff_t>(m_sortedPrefix);
    std::stable_sort(middle, keyed.end(), less);
    std::inplace_merge(keyed.begin(), middle, keyed.end(), less);
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        // The places move with their rows while the key bytes stay put, so the next keyNewRows can
        // carry on from the end.
        m_keys[i] = keyed[i].first;
        m_rows[i] = keyed[i].second;
    }
}

// scores[i] belongs to rows()[i]; a different count changes nothing. Title order 7, 3, 9 with
// scores 1, 5, 1 becomes 3, 7, 9.
void ResultList::rankBy(const std::vector<double> &scores)
{
    const std::vector<std::int32_t> &titled = rows();
    if (scores.size() != titled.size())
        return;
    std::vector<std::size_t> order(titled.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&scores](std::size_t a, std::size_t b) { return scores[a] > scores[b]; });
    std::vector<std::int32_t> ranked(titled.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        ranked[i] = titled[order[i]];
    // titled refers to m_rows itself, so it is copied before m_rows is replaced.
    m_titled = titled;
    m_rows = std::move(ranked);
    m_sortedPrefix = m_rows.size();
    // The keys were in title order: they go with it.
    m_keyBytes.clear();
    m_keys.clear();
    ++m_revision;
}

void ResultList::unrank()
{
    // Without a ranking, or with rows added since, the saved order does not fit and the list stays
    // as it is.
    if (m_titled.empty() || m_titled.size() != m_rows.size())
        return;
    m_rows = std::move(m_titled);
    m_titled.clear();
    m_sortedPrefix = m_rows.size();
    ++m_revision;
}

} // namespace lexarium::model
