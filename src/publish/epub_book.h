#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lexarium::publish {

// An entry of a book's contents, as EPUB and CHM books give them.
struct BookEntry {
    std::string title; // UTF-8
    std::string page;  // the path of the page it leads to (no "#place"); empty for a heading alone
    std::string place; // the place inside the page ("s31" of "ch03.xhtml#s31"), or empty
    std::vector<BookEntry> children;
};

// The structure of an EPUB book (2 or 3), as its archive describes it: the package named by
// META-INF/container.xml, its reading order and its contents (the EPUB 3 navigation
// document, else the EPUB 2 NCX). Paths are the files' paths inside the archive.
struct EpubBook {
    using Entry = BookEntry;
    std::string title;
    std::vector<std::string> authors;
    std::vector<std::string> subjects;    // dc:subject, the book's genres
    std::string seriesName, seriesNumber; // calibre's series, or EPUB 3's collection
    std::vector<std::string> spine;       // the pages in reading order
    std::vector<Entry> contents;
};

// Reads the book's structure from its archive (no file of it larger than `limit`); false,
// with why, for an archive without a package that reads.
bool ReadEpubBook(std::string_view zip, std::size_t limit, EpubBook &book, std::string &why);

// The path inside the archive that `href` (as a page or the package writes it: relative,
// percent-encoded, maybe with "#place") names from the folder `base` ("" or ending in "/"):
// "/" between parts, "." and ".." applied; nothing for an address that is absolute, has a
// scheme, or climbs out of the archive.
std::optional<std::string> ArchivePath(std::string_view base, std::string_view href);
// Whether an address starts with a scheme ("http:", "mailto:"), as a browser reads it: ASCII
// letters, digits, "+", "-" and "." before a colon; "Википедия:Правила" is a name.
bool HasScheme(std::string_view href);
// The place inside a page an address names: "s31" of "ch03.xhtml#s31"; empty for none.
std::string PlaceOf(std::string_view href);
// The same for a file's name as the archive stores it (not percent-encoded).
std::optional<std::string> EntryPath(std::string_view name);

} // namespace lexarium::publish
