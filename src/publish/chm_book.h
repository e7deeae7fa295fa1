#pragma once

#include "epub_book.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace lexarium::publish {

// A CHM help file (Microsoft's compiled HTML help), as chmlib reads it: its title, its
// contents (the .hhc sitemap) and its keyword index (the .hhk), by the paths of its files.
struct ChmBook {
    std::string title; // UTF-8; empty when the file names none
    std::vector<BookEntry> contents;
    std::map<std::string, std::vector<std::string>> keywords; // page -> its keywords, UTF-8
};

// Reads the CHM file at `path`: each of its own files (not the format's "#" and "$" ones) is
// handed to `take` with its path inside (as EntryPath gives it), at most `limit` bytes in all
// and 20,000 files; then its title, contents and keywords. False, with why, for a file that
// is no CHM or passes a bound.
bool ReadChmBook(const std::filesystem::path &path, std::size_t limit,
                 const std::function<void(const std::string &name, std::string &bytes)> &take, ChmBook &book,
                 std::string &why);

} // namespace lexarium::publish
