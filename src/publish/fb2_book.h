#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lexarium::publish {

// An FB2 book (FictionBook 2) made into pages a browser shows: the reader's library holds
// HTML, so a book becomes one page, or, when it is longer than a few screens and its body
// has chapters, a page about the book and a page for each chapter and each body of notes.
struct Fb2Book {
    struct Page {
        std::string title; // UTF-8
        std::string html;  // UTF-8, a whole page
    };
    struct Picture {
        std::string name; // a file name of safe characters, unique in the book
        std::string bytes;
    };
    std::string title;                // <book-title>, UTF-8
    std::vector<std::string> authors; // "first middle last" each
    std::string series;               // "name, number"
    std::string seriesName, seriesNumber;
    std::vector<std::string> genres;
    std::vector<Page> pages;       // at least one
    std::vector<Picture> pictures; // the <binary> pictures the pages show from "images/"
};

// A book larger than this in text alone is split by its chapters.
inline constexpr std::size_t kFb2WholeBookText = 48 * 1024;

// The file name of page `page` (from 0) of a book: "001.html", "002.html"…
std::string Fb2PageFileName(std::size_t page);

// True when `bytes` begin as an FB2 book does: an XML document whose root is FictionBook.
bool LooksLikeFb2(std::string_view bytes);

// Reads an FB2 book in any encoding its XML declaration names (UTF-8, windows-1251, KOI8-R…);
// a book whose XML is damaged is read as far as it can be. Nothing is fetched from outside.
// Returns false, with why, for bytes that hold no FictionBook at all.
bool ReadFb2Book(std::string_view bytes, Fb2Book &book, std::string &why);

} // namespace lexarium::publish
