#pragma once

#include "source_tree.h"

#include <cstddef>
#include <string>
#include <vector>

namespace lexarium::publish {

// What a shelf is catalogued by, as a book's description gives it (UTF-8).
struct BookFacts {
    std::string title;
    std::vector<std::string> authors;
    std::string series;
    std::string seriesNumber;
    std::vector<std::string> genres; // as the book names them: FB2's codes, EPUB's subjects
};

// The facts of the book at `node` (FB2, zipped or not, or EPUB), read from its description
// alone; empty facts for a book whose description does not read.
BookFacts ReadBookFacts(const SourceFolder &source, const SourceNode &node, std::size_t limit);

// An author as a catalog lists them: the surname first ("Чехов Антон Павлович" of "Антон
// Павлович Чехов"); a name already written so ("Толстой, Лев") stays as it is.
std::string AuthorHeading(const std::string &author);

// The Russian name of an FB2 genre code ("sf_history" → «Альтернативная история»), or the code.
std::string GenreName(const std::string &genre);

// A folder of books (two or more FB2 or EPUB files) as a shelf is catalogued: a section per
// author (by surname), in it a section per series (books by their number) and the books
// without a series by title; books without an author under «Автор не указан»; then a section
// «По жанрам» whose sections list each book again. Its other entries follow as they were.
void ArrangeShelf(const SourceFolder &source, std::size_t limit, SourceNode &folder);

} // namespace lexarium::publish
