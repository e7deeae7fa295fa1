/*
 * Two ways to tell whether a phrase's words stand side by side: parse one document's page, or
 * compare stored word positions for many candidates at once. The position route returns nothing as
 * soon as any of its data is absent or out of step with the index, which differs from an empty
 * set, meaning that no candidate holds the phrase.
 */
#include "page_text.h"

#include "row_details.h"

#include "data/file_bytes.h"
#include "data/library_folder.h"
#include "data/text.h"
#include "data/word_positions.h"

#include "publish/publishing.h"
#include <algorithm>

namespace lexarium::search {

bool PageHoldsPhrase(SearchContext &ctx, std::int32_t item, const std::vector<std::string> &words)
{
    if (item < 0 || item >= ctx.catalog.RubCount() || !ctx.catalog.items().IsDocumentItem(item))
        return false;
    data::FileBytes page;
    if (!ctx.session.folder().ReadPage(ctx.catalog.GetRubItem(item).Path, page, RowDetails::kLargestPage))
        return false;
    // The page parser is loaded the first time a phrase is looked for.
    return publish::Publishing().holdsPhrase(page.view(), words);
}

std::optional<std::unordered_set<std::int32_t>>
ItemsHoldingPhrase(SearchContext &ctx, const std::vector<std::string_view> &lines,
                   const std::vector<std::vector<std::string_view>> &lists,
                   const std::unordered_set<std::int32_t> &candidates)
{
    const data::WordPositions *positions = ctx.session.positions();
    if (!positions || lines.size() != lists.size())
        return std::nullopt;
    // The places of each candidate, word by word.
    std::vector<std::unordered_map<std::int32_t, std::vector<std::uint32_t>>> placesOf(lines.size());
    std::vector<std::uint32_t> places;
    for (std::size_t w = 0; w < lines.size(); ++w) {
        const std::optional<std::uint32_t> offset = ctx.dict.OffsetOf(lines[w]);
        if (!offset)
            return std::nullopt;
        auto line = positions->LineAt(*offset);
        if (!line)
            return std::nullopt;
        // Entries and places advance in step: next() runs for each entry, even one outside the
        // candidates, or later places would be credited to the wrong item.
        for (const std::string_view entry : lists[w]) {
            // A line whose places do not match its entries is not trusted.
            if (!line->next(places))
                return std::nullopt;
            std::int32_t item = 0;
            if (data::TryParseInteger(entry, item) && candidates.contains(item))
                placesOf[w][item] = places;
        }
    }
    std::unordered_set<std::int32_t> holding;
    for (const std::int32_t item : candidates) {
        // There must be at least one word. A candidate without places for a word gets an empty
        // list here and so does not hold the phrase.
        const auto &first = placesOf[0][item];
        // Each place of the first word is tried as the phrase's start; the places must ascend for
        // the binary search. With first-word places 4 and 9, second 10 and third 11, the start 4
        // fails (no 5) and 9 holds.
        const bool holds = std::any_of(first.begin(), first.end(), [&](std::uint32_t place) {
            for (std::size_t w = 1; w < lines.size(); ++w) {
                const auto &next = placesOf[w][item];
                if (!std::binary_search(next.begin(), next.end(), place + static_cast<std::uint32_t>(w)))
                    return false;
            }
            return true;
        });
        if (holds)
            holding.insert(item);
    }
    return holding;
}

} // namespace lexarium::search
