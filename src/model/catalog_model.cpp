#include "catalog_model.h"

#include "data/library_folder.h"

namespace lexarium::model {

CatalogModel::CatalogModel() : m_results(m_items) {}

void CatalogModel::LoadCatalog(const data::LibraryFolder &folder)
{
    m_items.LoadRubFile(folder.ResolveFile("index\\Rub.txt"));
    m_tree.Build(m_items);
}

void CatalogModel::AddToResults(std::int32_t item)
{
    if (m_items.IsDocumentItem(item))
        m_results.add(item);
}

void CatalogModel::SelectItemNode(std::int32_t position)
{
    if (m_tree.SelectItemNode(position))
        TreeView1Change(m_tree.selected());
}

void CatalogModel::SetStatusText(std::string text)
{
    m_status = std::move(text);
    ++m_revision;
}

void CatalogModel::setPage(Page page)
{
    m_page = page;
    ++m_revision;
}

void CatalogModel::RubSPChange(Page page)
{
    setPage(page);
    SetStatusText({});
}

void CatalogModel::TreeView1Change(std::int32_t node)
{
    openIfDocument(node);
}

void CatalogModel::ListView1SelectItem(std::int32_t row)
{
    const auto &rows = m_results.rows();
    if (row >= 0 && row < static_cast<std::int32_t>(rows.size()))
        openIfDocument(rows[static_cast<std::size_t>(row)]);
}

void CatalogModel::openIfDocument(std::int32_t item)
{
    if (m_opener && m_items.IsDocumentItem(item))
        m_opener(item);
}

} // namespace lexarium::model
