#pragma once

#include "collation.h"
#include "title_order.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lexarium::data {
class RubTable;
}

namespace lexarium::model {

// The catalog window's result list: document rows kept in the collated order of their
// titles. Rows are ordered once, when they are read, not on every addition.
class ResultList final
{
public:
    explicit ResultList(const data::RubTable &items);
    // The titles' order found beforehand, used when it was found under this collation.
    void setTitleOrder(const TitleOrder *order) { m_order = order; }

    void clear();
    void add(std::int32_t item);
    std::int32_t count() const { return static_cast<std::int32_t>(m_rows.size()); }
    // Item numbers in display order.
    const std::vector<std::int32_t> &rows() const;
    // Puts the rows in descending order of `scores` (by row, in title order); rows of equal
    // score keep their title order.
    void rankBy(const std::vector<double> &scores);
    // Back to title order after rankBy.
    void unrank();
    std::uint64_t revision() const { return m_revision; }

private:
    struct KeyPlace {
        std::size_t offset = 0;
        std::size_t length = 0;
    };
    // The keys of the titles of rows [from, to), appended to `bytes`, their places to `places`.
    void keyRows(const Collation &collation, std::size_t from, std::size_t to, std::string &bytes,
                 std::vector<KeyPlace> &places) const;
    void keyNewRows() const;
    void sortByKeys() const;
    void sortByRanks(const char *ranks) const;

    const data::RubTable &m_items;
    const TitleOrder *m_order = nullptr;
    // Opened when the first rows are ordered: commands that list nothing never pay for it.
    mutable std::optional<Collation> m_collation;
    mutable std::optional<std::string> m_identity; // of the user's collation, for the title order
    mutable std::vector<std::int32_t> m_rows;
    mutable std::size_t m_sortedPrefix = 0;
    // The rows' collation keys, one after another, and where each row's key stands.
    mutable std::string m_keyBytes;
    mutable std::vector<KeyPlace> m_keys;
    std::uint64_t m_revision = 0;
    std::vector<std::int32_t> m_titled; // the rows in title order while they are ranked
};

} // namespace lexarium::model
