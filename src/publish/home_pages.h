#pragma once

#include "source_tree.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The pages a library shows besides its documents: the home page with the tree of
// sections and documents, and the two notices of the advert list.
namespace lexarium::publish {

struct LibrarySummary {
    std::string title; // UTF-8
    std::size_t documents = 0;
    std::size_t sections = 0; // below the top one
    std::size_t words = 0;
};

// How an entry of the source tree stands in the library: its catalog title (UTF-8) and, for a
// document, the page it opens ("docs/…", "/" between folders: a book's first page).
struct ShownEntry {
    std::string title;
    std::filesystem::path page;
    // A section that stands as one link to `page`, its entries not listed (an archive's articles).
    bool whole = false;
};
// Nothing for an entry left out.
using EntryOf = std::function<std::optional<ShownEntry>(const SourceNode &)>;

// The most entries (sections and documents) the home page lists: a page of a million links
// takes a browser seconds and much memory to lay out, and no reader goes through it. A page
// much longer than its first screen is drawn a piece at a time, which holds the start back:
// at 5,000 entries (442 KB) the viewer's first screen came up to 180 ms later in four starts
// of nine on a million pages; at 1,000 (88 KB) in none.
constexpr std::size_t kMostHomeEntries = 1000;

// index.html: the sections and documents of `root` that stand in the library, as nested lists,
// the first kMostHomeEntries of them, and a line that says where the rest are when there are
// more.
std::string HomePage(const LibrarySummary &summary, const SourceNode &root, const EntryOf &entryOf);

// index.html of a library that is one site (a ZIM archive): it sends the reader to the site's
// front page, `page` ("docs/…"), and links to it for a browser that does not follow.
std::string FrontPageRedirect(const LibrarySummary &summary, const std::filesystem::path &page);

// A count with its noun in the Russian form the number takes: «1 раздел», «2 раздела»,
// «5 разделов», «21 раздел», «11 разделов».
std::string RussianCount(std::size_t count, const char *one, const char *few, const char *many);

// The files of the Reclama folder, by name and text: the notices and their list.
std::vector<std::pair<std::string, std::string>> AdvertFiles(const LibrarySummary &summary);

} // namespace lexarium::publish
