#pragma once

#include "data/snippet.h"
#include "model/session.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lexarium::data {
class LibraryFolder;
class RubTable;
} // namespace lexarium::data

namespace lexarium::search {

// What a row of the result list tells beside its title: where the document stands in the
// catalog, and a line or two of its text around the query's words with their count.
class RowDetails final
{
public:
    // Makes a page's snippet (the publishing module's, which reads HTML).
    using MakeSnippet = data::Snippet (*)(std::string_view pageBytes, const data::SnippetQuery &query);
    // The largest page a snippet is made of.
    static constexpr std::size_t kLargestPage = std::size_t{16} << 20;

    RowDetails(const data::LibraryFolder &folder, const data::RubTable &items, MakeSnippet makeSnippet);

    // The titles of the item's sections in the catalog, outermost first, the catalog's root
    // left out (code page 1251).
    std::vector<std::string> SectionPath(std::int32_t item) const;
    // The snippet of the item's document for the words found, or nothing for a document that
    // cannot be read. Safe to call from several threads at once.
    std::optional<data::Snippet> SnippetOf(std::int32_t item, const model::FoundWords &found) const;

private:
    const data::LibraryFolder &m_folder;
    const data::RubTable &m_items;
    MakeSnippet m_makeSnippet;
};

} // namespace lexarium::search
