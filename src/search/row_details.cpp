/*
 * Works out what is shown beside a result's title from its catalog number: the sections above it,
 * by following parent links, and a snippet, by reading its page and passing it to the function
 * given at construction. The folder and the item table are held by reference and must outlive the
 * object.
 */
#include "row_details.h"

#include "data/file_bytes.h"
#include "data/library_folder.h"
#include "data/rub_table.h"

namespace lexarium::search {

namespace {

// Deeper than any catalog; a parent chain that loops ends here.
constexpr int kDeepestSection = 64;

} // namespace

RowDetails::RowDetails(const data::LibraryFolder &folder, const data::RubTable &items, MakeSnippet makeSnippet)
    : m_folder(folder), m_items(items), m_makeSnippet(makeSnippet)
{
}

std::vector<std::string> RowDetails::SectionPath(std::int32_t item) const
{
    std::vector<std::string> path;
    if (item < 0 || item >= m_items.RubCount())
        return path;
    std::int32_t parent = m_items.GetRubItem(item).Parent;
    // The walk goes from the inside out and is reversed at the end. Item 7 in section 3, in
    // section 1, under a root that is its own parent, gathers 3, 1 and returns 1, 3.
    for (int depth = 0; depth < kDeepestSection && parent >= 0 && parent < m_items.RubCount() && parent != item;
         ++depth) {
        const data::TRubItem section = m_items.GetRubItem(parent);
        if (section.Parent == parent)
            break; // the root
        path.emplace_back(section.Title);
        item = parent;
        parent = section.Parent;
    }
    return {path.rbegin(), path.rend()};
}

std::optional<data::Snippet> RowDetails::SnippetOf(std::int32_t item, const model::FoundWords &found) const
{
    // A null snippet function is allowed and simply yields no snippets.
    if (!m_makeSnippet || item < 0 || item >= m_items.RubCount() || !m_items.IsDocumentItem(item))
        return std::nullopt;
    data::FileBytes page;
    if (!m_folder.ReadPage(m_items.GetRubItem(item).Path, page, kLargestPage))
        return std::nullopt;
    return m_makeSnippet(page.view(), {found.words, found.fragments});
}

} // namespace lexarium::search
