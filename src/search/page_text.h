#pragma once

#include "search_context.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace lexarium::search {

// Whether the page of catalog item `item` holds `words` (words of the index) one right after
// another; false for a page that cannot be read. Reads the page: for the few documents that
// hold every word of a phrase.
bool PageHoldsPhrase(SearchContext &ctx, std::int32_t item, const std::vector<std::string> &words);

// Which of `candidates` hold a phrase, by the places `build` wrote beside the index: `lines`
// are the lines of the phrase's words in the word index and `lists` their entries. Nothing
// when the library has no places for one of them (its pages are then read).
std::optional<std::unordered_set<std::int32_t>>
ItemsHoldingPhrase(SearchContext &ctx, const std::vector<std::string_view> &lines,
                   const std::vector<std::vector<std::string_view>> &lists,
                   const std::unordered_set<std::int32_t> &candidates);

} // namespace lexarium::search
