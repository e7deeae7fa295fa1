#pragma once

#include "collation.h"

#include "data/file_bytes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lexarium::data {
class RubTable;
}

namespace lexarium::model {

// The collation order of a catalog's titles, found by `build` (index\Rub.order) so that a
// search that lists most of a large library sorts numbers instead of making a collation
// key of every title. The file: the facts line of the catalog (the line of Rub.info), then for
// each collation it was found with a line "collation IDENTITY" and each item's rank, four
// bytes each (least significant first); items whose titles collate equal share a rank.
class TitleOrder final
{
public:
    // The file for a catalog, with its facts line, ranked under each of `collations`.
    static std::string Format(const data::RubTable &items, std::string_view factsLine,
                              const std::vector<const Collation *> &collations);

    // The file `build` writes beside the catalog file at `path`: ranked under the
    // collation of the builder's locale, of Russian and the root collation. Nothing when the
    // catalog is not plain.
    static std::optional<std::string> ForCatalogFile(const std::string &path);

    // The ranks of a file's tables by the identity of their collation: nothing for a file
    // without `factsLine` or whose tables do not each hold `items` ranks.
    static std::optional<std::vector<std::pair<std::string_view, std::string_view>>>
    Tables(std::string_view file, std::string_view factsLine, std::int32_t items);

    // The file to read when first asked, and the facts line and item count it must bear.
    void setSource(std::optional<std::string> path, std::string factsLine, std::int32_t items);
    // True when the file is there and bears the facts line (read when first asked).
    bool present() const;
    // The ranks under the collation that Collation::Identity names `identity`, four bytes
    // an item as data::OffsetAt reads them, or nothing when the file has none for it (or
    // none at all).
    const char *ranksFor(const std::string &identity) const;

private:
    std::optional<std::string> m_path;
    std::string m_facts;
    std::int32_t m_items = 0;
    mutable bool m_read = false;
    mutable data::FileBytes m_file;
    // The last collation asked about, and its ranks: a result list asks at every sort.
    mutable std::string m_askedFor;
    mutable const char *m_ranks = nullptr;
};

} // namespace lexarium::model
