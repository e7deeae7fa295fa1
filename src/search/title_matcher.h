#pragma once

#include "data/rub_table.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace lexarium::search {

// Whether a title holds the query, in any letter case, Ё and Е counted as one letter:
// titles are written with and without the dots.
class TitleMatcher final
{
public:
    explicit TitleMatcher(std::string_view query);

    bool matches(std::string_view title) const;

    // Whether nextCandidate can pass over text: a query with a letter or two whose every
    // written form differs only in the case bit (0x20) can; Ё alone, or a query of letters
    // such as Ґ or Ї whose two cases stand apart in code page 1251, cannot.
    bool canSkip() const { return m_skip.has; }
    // The first position from `from` on where the query's chosen bytes stand in `text`, or
    // text.size(): every occurrence of the query that begins at or after `from` covers a
    // position this finds (some positions it finds hold none). Only when canSkip().
    std::size_t nextCandidate(std::string_view text, std::size_t from) const;

private:
    char fold(char c) const { return m_fold[static_cast<unsigned char>(c)]; }
    void chooseSkip();

    std::string m_query;
    std::array<char, 256> m_fold{};
    std::array<std::size_t, 256> m_shift{};
    // Two neighbouring bytes of the query (one for a one-byte query), each as every byte
    // that folds to it reads with the case bit set.
    struct Skip {
        bool has = false;
        bool pair = false;
        unsigned char first = 0;
        unsigned char second = 0;
    } m_skip;
};

// Calls `take` (number, IsDocument, Title) for every item whose title may hold the query,
// and for some that do not: the catalog's lines between are passed over, not split into
// fields, when the matcher can skip.
template <typename Take> void ForEachTitleHolding(const data::RubTable &items, const TitleMatcher &matcher, Take &&take)
{
    if (matcher.canSkip())
        items.ForEachTitleAt([&](std::string_view text, std::size_t from) { return matcher.nextCandidate(text, from); },
                             std::forward<Take>(take));
    else
        items.ForEachTitle(std::forward<Take>(take));
}

} // namespace lexarium::search
