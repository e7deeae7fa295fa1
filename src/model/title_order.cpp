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
    const std::string_view text = m_file.view();
    if (text.empty())
        return nullptr;
    const std::string identity = collation.Identity();
    const std::size_t table = 4 * static_cast<std::size_t>(m_items);
    for (std::size_t at = m_stamp.size(); at < text.size();) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos || !text.substr(at, end - at).starts_with(kHead) ||
            text.size() - (end + 1) < table)
            return nullptr;
        if (text.substr(at + kHead.size(), end - at - kHead.size()) == identity)
            return text.data() + end + 1;
        at = end + 1 + table;
    }
    return nullptr;
}

} // namespace lexarium::model
