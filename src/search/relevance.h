#pragma once

#include "search_context.h"

#include <string>

namespace lexarium::data {
class WordFrequencies;
}

namespace lexarium::search {

// Puts the result list of a word-index search best first: BM25 (k1 1.2, b 0.75) over the
// words of the index the search found (every form, with the word-forms switch), a document
// with one of them in its title a little higher; rows of equal score stay in title order.
// `frequencies` may be null: the documents are then ranked by how many of the words they hold.
model::MainState::Ranking OrderByRelevance(SearchContext &ctx, const data::WordFrequencies *frequencies);

// The order switch turned: the results of the last search put in the order now asked for.
void ReorderResults(SearchContext &ctx);

} // namespace lexarium::search
