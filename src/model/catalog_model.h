#pragma once

#include "catalog_tree.h"
#include "result_list.h"
#include "title_order.h"

#include "data/rub_table.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace lexarium::data {
class LibraryFolder;
}

namespace lexarium::model {

// The catalog window's state: the program-wide item table, the tree, the result list,
// the active page and the status text.
class CatalogModel final
{
public:
    enum class Page { Tree, Results };

    CatalogModel();

    // The creation of the catalog window: loads index\Rub.txt and builds the tree.
    // Throws Error; the items read before a failing line stay in the table.
    void LoadCatalog(const data::LibraryFolder &folder);

    const data::RubTable &items() const { return m_items; }
    std::int32_t RubCount() const { return m_items.RubCount(); }
    data::TRubItem GetRubItem(std::int32_t n) const { return m_items.GetRubItem(n); }

    void ClearResults() { m_results.clear(); }
    void AddToResults(std::int32_t item);
    // Puts the results in descending order of `scores` (one per row, in title order).
    void RankResults(const std::vector<double> &scores) { m_results.rankBy(scores); }
    void UnrankResults() { m_results.unrank(); }
    std::int32_t ResultCount() const { return m_results.count(); }
    void ShowResultsPage() { setPage(Page::Results); }
    void ShowTreePage() { setPage(Page::Tree); }
    void CollapseTree() { tree().CollapseTree(); }
    void ExpandItemNode(std::int32_t position) { tree().ExpandItemNode(position); }
    void SelectItemNode(std::int32_t position);
    void SetStatusText(std::string text);
    // Selects the node of the document at `path` (relative to the library, either
    // separator, any letter case) without opening it; false when no document is there.
    bool FollowPage(std::string_view path);

    // The user's own actions in the window.
    void RubSPChange(Page page);
    void TreeView1Change(std::int32_t node);
    void ListView1SelectItem(std::int32_t row);

    // The tree of a catalog that Rub.info describes is built when first asked for.
    const CatalogTree &tree() const { return builtTree(); }
    CatalogTree &tree() { return builtTree(); }
    // The tree's expanded nodes and its selected node (-1 for none), without building it.
    std::vector<std::int32_t> expandedNodes() const;
    std::int32_t selectedNode() const { return m_treeBuilt ? m_tree.selected() : -1; }
    const ResultList &results() const { return m_results; }
    Page page() const { return m_page; }
    const std::string &statusText() const { return m_status; }
    std::uint64_t revision() const { return m_revision; }

    // Opening a document: told the item number of every document to show in the viewer.
    void setDocumentOpener(std::function<void(std::int32_t)> opener) { m_opener = std::move(opener); }

private:
    CatalogTree &builtTree() const;
    void setPage(Page page);
    void openIfDocument(std::int32_t item);

    data::RubTable m_items;
    TitleOrder m_order;
    mutable CatalogTree m_tree;
    mutable bool m_treeBuilt = true;
    ResultList m_results;
    Page m_page = Page::Tree;
    std::string m_status;
    std::function<void(std::int32_t)> m_opener;
    std::uint64_t m_revision = 0;
    // (hash of a document's path as paths compare, its item), sorted; made by FollowPage.
    std::vector<std::pair<std::uint64_t, std::int32_t>> m_pathIndex;
};

} // namespace lexarium::model
