#pragma once

#include "collation.h"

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

    void clear();
    void add(std::int32_t item);
    std::int32_t count() const { return static_cast<std::int32_t>(m_rows.size()); }
    // Item numbers in display order.
    const std::vector<std::int32_t> &rows() const;
    std::uint64_t revision() const { return m_revision; }

private:
    void makeKey(std::int32_t item) const;
    std::string_view keyOf(std::int32_t item) const;

    const data::RubTable &m_items;
    // Opened when the first rows are ordered: commands that list nothing never pay for it.
    mutable std::optional<Collation> m_collation;
    mutable std::vector<std::int32_t> m_rows;
    mutable std::size_t m_sortedPrefix = 0;
    // Every key made so far, one after another, and where each item's key stands in them.
    mutable std::string m_keyBytes;
    struct KeyPlace {
        std::size_t offset = 0;
        std::uint32_t length = kNoKey;
    };
    static constexpr std::uint32_t kNoKey = 0xFFFFFFFF;
    mutable std::vector<KeyPlace> m_keys;
    std::uint64_t m_revision = 0;
};

} // namespace lexarium::model
