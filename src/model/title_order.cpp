/*
 * Ranks a catalog's titles under several collations, writes the ranks as one file, and later looks
 * them up by collation identity. ForCatalogFile loads the catalog and calls Format, which gives
 * each distinct collation a thread where it can. On the reading side setSource notes what to read,
 * present maps the file at the first question, and ranksFor finds a table through Tables and
 * remembers the answer. The pointers it returns lead into the mapped file, so they must not be
 * used after another setSource.
 */
#include "title_order.h"

#include "data/threads.h"

#include "data/index_files.h"
#include "data/rub_table.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

namespace lexarium::model {

namespace {

// Format writes it and Tables checks and skips it, so a change here makes existing files
// unreadable.
constexpr std::string_view kHead = "collation ";

// Each item's rank among the titles under one collation; equal titles share a rank.
std::string ranksUnder(const data::RubTable &items, const Collation &collation)
{
    const auto count = static_cast<std::size_t>(items.RubCount());
    std::vector<std::string> keys(count);
    for (std::size_t n = 0; n < count; ++n)
        keys[n] = collation.SortKey(items.GetRubItem(static_cast<std::int32_t>(n)).Title);
    std::vector<std::uint32_t> byKey(count);
    std::iota(byKey.begin(), byKey.end(), 0u);
    std::stable_sort(byKey.begin(), byKey.end(), [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
    std::vector<std::uint32_t> rank(count);
    // Equal neighbours take the rank of the first, and the next title takes its own index: keys b,
    // a, b, c sort as items 1, 0, 2, 3, and items 0 to 3 get ranks 1, 0, 1, 3.
    for (std::size_t i = 0; i < count; ++i)
        rank[byKey[i]] =
            i > 0 && keys[byKey[i]] == keys[byKey[i - 1]] ? rank[byKey[i - 1]] : static_cast<std::uint32_t>(i);
    std::string out;
    out.reserve(4 * count);
    for (const std::uint32_t r : rank)
        data::AppendOffset(out, r);
    return out;
}

} // namespace

std::string TitleOrder::Format(const data::RubTable &items, std::string_view factsLine,
                               const std::vector<const Collation *> &collations)
{
    std::vector<const Collation *> distinct;
    std::vector<std::string> identities;
    for (const Collation *collation : collations) {
        const std::string identity = collation->Identity();
        // The builder's own collation may have the identity of another in the list; one table then
        // serves both.
        if (std::find(identities.begin(), identities.end(), identity) == identities.end()) {
            identities.push_back(identity);
            distinct.push_back(collation);
        }
    }
    // One collation a thread: a key takes a microsecond or two, and a library has many titles.
    // A table with facts finds its lines at the first item asked for, before the threads read.
    if (items.RubCount() > 0)
        items.GetRubItem(0);
    std::vector<std::string> tables(distinct.size());
    std::vector<std::thread> threads;
    std::exception_ptr failure;
    std::mutex failureLock;
    for (std::size_t i = 0; i < distinct.size(); ++i) {
        std::optional<std::thread> thread = data::StartOrRun([&, i] {
            try {
                // Each thread writes its own slot, so only the shared failure needs the lock.
                tables[i] = ranksUnder(items, *distinct[i]);
            } catch (...) {
                const std::lock_guard<std::mutex> lock(failureLock);
                failure = std::current_exception();
            }
        });
        if (thread)
            threads.push_back(std::move(*thread));
    }
    // The threads use locals of this function, so all are joined before a failure is rethrown; of
    // several failures the last stored is thrown.
    for (std::thread &thread : threads)
        thread.join();
    if (failure)
        std::rethrow_exception(failure);
    std::string out(factsLine);
    for (std::size_t i = 0; i < distinct.size(); ++i) {
        out += kHead;
        out += identities[i];
        out += '\n';
        out += tables[i];
    }
    return out;
}

std::optional<std::string> TitleOrder::ForCatalogFile(const std::string &path)
{
    data::RubTable items;
    try {
        items.LoadRubFile(path);
    } catch (const std::exception &) {
        return std::nullopt;
    }
    const std::optional<data::RubFacts> facts = items.Facts();
    if (!facts || !facts->plain)
        return std::nullopt;
    // Readers sort under their own locale: the likely ones are ranked in advance.
    const Collation own;
    const Collation russian("ru");
    const Collation root("");
    return Format(items, facts->Format(), {&own, &russian, &root});
}

void TitleOrder::setSource(std::optional<std::string> path, std::string factsLine, std::int32_t items)
{
    m_path = std::move(path);
    m_facts = std::move(factsLine);
    m_items = items;
    m_read = false;
    m_file = data::FileBytes();
    m_askedFor.clear();
    m_ranks = nullptr;
}

bool TitleOrder::present() const
{
    if (!m_read) {
        // Set first, so a missing or mismatched file is not tried again until setSource.
        m_read = true;
        int error = 0;
        data::FileBytes file;
        if (m_path && file.map(*m_path, error, data::FileBytes::kDefaultLimit, false) &&
            file.view().starts_with(m_facts))
            m_file = std::move(file);
    }
    return m_file.size() > 0;
}

const char *TitleOrder::ranksFor(const std::string &identity) const
{
    if (!present() || identity.empty())
        return nullptr;
    if (identity == m_askedFor)
        return m_ranks;
    // A miss is remembered too, as null, so the next sort does not parse the file again.
    m_askedFor = identity;
    m_ranks = nullptr;
    if (const auto tables = Tables(m_file.view(), m_facts, m_items)) {
        for (const auto &[name, ranks] : *tables) {
            if (name != identity)
                continue;
            m_ranks = ranks.data();
            m_file.willRead(static_cast<std::size_t>(ranks.data() - m_file.view().data()), ranks.size());
        }
    }
    return m_ranks;
}

// The views point into file, whose bytes must outlive them. One malformed table rejects the whole
// file, while a facts line alone gives an empty list.
std::optional<std::vector<std::pair<std::string_view, std::string_view>>>
TitleOrder::Tables(std::string_view file, std::string_view factsLine, std::int32_t items)
{
    if (factsLine.empty() || !file.starts_with(factsLine) || items < 0)
        return std::nullopt;
    std::vector<std::pair<std::string_view, std::string_view>> tables;
    const std::size_t size = 4 * static_cast<std::size_t>(items);
    for (std::size_t at = factsLine.size(); at < file.size();) {
        const std::size_t end = file.find('\n', at);
        // npos is tested first: end + 1 then lies within the file and the subtraction cannot wrap.
        if (end == std::string_view::npos || !file.substr(at, end - at).starts_with(kHead) ||
            file.size() - (end + 1) < size)
            return std::nullopt;
        tables.emplace_back(file.substr(at + kHead.size(), end - at - kHead.size()), file.substr(end + 1, size));
        // Rank bytes may themselves hold a newline, so the table is passed by size. With 3 items
        // and a 2-character identity the next one starts 10 + 2 + 1 + 12 = 25 bytes on.
        at = end + 1 + size;
    }
    return tables;
}

} // namespace lexarium::model
