#pragma once

#include "search_context.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lexarium::search {

// Whether the page of catalog item `item` holds `words` (words of the index) one right after
// another; false for a page that cannot be read. Reads the page: for the few documents that
// hold every word of a phrase.
bool PageHoldsPhrase(SearchContext &ctx, std::int32_t item, const std::vector<std::string> &words);

} // namespace lexarium::search
