#pragma once

#include "data/snippet.h"

#include <string_view>

namespace lexarium::publish {

// The snippet of a page (its bytes as stored). Only the text a reader sees counts: no
// attributes, no scripts. Bounded whatever the page: a window of about two lines.
data::Snippet MakeSnippet(std::string_view pageBytes, const data::SnippetQuery &query);

} // namespace lexarium::publish
