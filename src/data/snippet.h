#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace lexarium::data {

// The words a snippet marks: words of the word index (code page 1251, upper case, Ё read as
// Е), whole words, or fragments that may stand anywhere in a word.
struct SnippetQuery {
    std::vector<std::string> words;
    bool fragments = false;
};

// A line or two of a page's text around its first hits.
struct Snippet {
    std::string text;                                           // UTF-8
    std::vector<std::pair<std::uint32_t, std::uint32_t>> marks; // start and length, in code points of text
    std::uint64_t hits = 0;                                     // the query's words in the whole text
};

} // namespace lexarium::data
