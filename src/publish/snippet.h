#pragma once

#include "data/snippet.h"

#include <string>
#include <string_view>
#include <vector>

namespace lexarium::publish {

// The snippet of a page (its bytes as stored). Only the text a reader sees counts: no
// attributes, no scripts. Bounded whatever the page: a window of about two lines.
data::Snippet MakeSnippet(std::string_view pageBytes, const data::SnippetQuery &query);

// Whether the text a reader sees of a page holds `words` (words of the index: code page
// 1251, upper case, Ё read as Е) one right after another, in that order. Punctuation and text
// markup between them do not part them; the end of a paragraph, a cell or a line does.
bool HoldsPhrase(std::string_view pageBytes, const std::vector<std::string> &words);

} // namespace lexarium::publish
