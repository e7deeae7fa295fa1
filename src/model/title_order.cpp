#include "title_order.h"

#include "data/rub_table.h"
#include "data/stamp.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace lexarium::model {

namespace {

constexpr std::string_view kHead = "collation ";

} // namespace

std::string TitleOrder::Format(const data::RubTable &items, std::string_view stamp,
                               const std::vector<const Collation *> &collations)
{
    const auto count = static_cast<std::size_t>(items.RubCount());
    std::string out(stamp);
    std::vector<std::string> done;
    for (const Collation *collation : collations) {
        const std::string identity = collation->Identity();
        if (std::find(done.begin(), done.end(), identity) != done.end())
            continue;
        done.push_back(identity);
        std::vector<std::string> keys(count);
        for (std::size_t n = 0; n < count; ++n)
            keys[n] = collation->SortKey(items.GetRubItem(static_cast<std::int32_t>(n)).Title);
        std::vector<std::uint32_t> byKey(count);
        std::iota(byKey.begin(), byKey.end(), 0u);
        std::stable_sort(byKey.begin(), byKey.end(), [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
        std::vector<std::uint32_t> rank(count);
        for (std::size_t i = 0; i < count; ++i)
            rank[byKey[i]] = i > 0 && keys[byKey[i]] == keys[byKey[i - 1]] ? rank[byKey[i - 1]]
                                                                             : static_cast<std::uint32_t>(i);
        out += kHead;
        out += identity;
        out += '\n';
        for (const std::uint32_t r : rank)
            data::AppendOffset(out, r);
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

void TitleOrder::setSource(std::optional<std::string> path, std::string stamp, std::int32_t items)
{
    m_path = std::move(path);
    m_stamp = std::move(stamp);
    m_items = items;
    m_read = false;
    m_file = data::FileBytes();
}

const char *TitleOrder::ranksFor(const Collation &collation) const
{
    if (!m_read) {
        m_read = true;
        int error = 0;
        data::FileBytes file;
        if (m_path && file.map(*m_path, error, data::FileBytes::kDefaultLimit, false) &&
            file.view().starts_with(m_stamp))
            m_file = std::move(file);
    }
    const auto tables = Tables(m_file.view(), m_stamp, m_items);
    if (!tables)
        return nullptr;
    const std::string identity = collation.Identity();
    for (const auto &[name, ranks] : *tables) {
        if (name == identity)
            return ranks.data();
    }
    return nullptr;
}

std::optional<std::vector<std::pair<std::string_view, std::string_view>>>
TitleOrder::Tables(std::string_view file, std::string_view stamp, std::int32_t items)
{
    if (stamp.empty() || !file.starts_with(stamp) || items < 0)
        return std::nullopt;
    std::vector<std::pair<std::string_view, std::string_view>> tables;
    const std::size_t size = 4 * static_cast<std::size_t>(items);
    for (std::size_t at = stamp.size(); at < file.size();) {
        const std::size_t end = file.find('\n', at);
        if (end == std::string_view::npos || !file.substr(at, end - at).starts_with(kHead) ||
            file.size() - (end + 1) < size)
            return std::nullopt;
        tables.emplace_back(file.substr(at + kHead.size(), end - at - kHead.size()), file.substr(end + 1, size));
        at = end + 1 + size;
    }
    return tables;
}

} // namespace lexarium::model
