#pragma once

#include "catalog_tree.h"
#include "result_list.h"

#include "data/rub_table.h"

#include <cstdint>
#include <functional>
#include <string>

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
    std::int32_t ResultCount() const { return m_results.count(); }
    void ShowResultsPage() { setPage(Page::Results); }
    void ShowTreePage() { setPage(Page::Tree); }
    void CollapseTree() { m_tree.CollapseTree(); }
    void ExpandItemNode(std::int32_t position) { m_tree.ExpandItemNode(position); }
    void SelectItemNode(std::int32_t position);
    void SetStatusText(std::string text);

    // The user's own actions in the window.
    void RubSPChange(Page page);
    void TreeView1Change(std::int32_t node);
    void ListView1SelectItem(std::int32_t row);

    const CatalogTree &tree() const { return m_tree; }
    CatalogTree &tree() { return m_tree; }
    const ResultList &results() const { return m_results; }
    Page page() const { return m_page; }
    const std::string &statusText() const { return m_status; }
    std::uint64_t revision() const { return m_revision; }

    // Opening a document: told the item number of every document to show in the viewer.
    void setDocumentOpener(std::function<void(std::int32_t)> opener) { m_opener = std::move(opener); }

private:
    void setPage(Page page);
    void openIfDocument(std::int32_t item);

    data::RubTable m_items;
    CatalogTree m_tree;
    ResultList m_results;
    Page m_page = Page::Tree;
    std::string m_status;
    std::function<void(std::int32_t)> m_opener;
    std::uint64_t m_revision = 0;
};

} // namespace lexarium::model
