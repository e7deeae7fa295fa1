/*
 * Turns the item table's parent links into a pre-order tree and holds its expansion and selection.
 * Build passes each link to insertNode, which appends to m_order while nodes arrive in tree order
 * and moves to m_unordered at the first that does not; finishChildren then derives child ranges
 * and rows from the final order. Queries about children, rows and expansion need that last step.
 * Positions index m_order, nodes index the per-node arrays, and itemAt converts.
 */
#include "catalog_tree.h"

#include "data/error.h"
#include "data/rub_table.h"

#include <algorithm>

namespace lexarium::model {

namespace {

[[noreturn]] void invalidIndex() { throw data::Error("Invalid index"); }

} // namespace

void CatalogTree::clear() { *this = CatalogTree{}; }

void CatalogTree::Build(const data::RubTable &items)
{
    clear();
    const std::int32_t count = items.RubCount();
    if (count == 0)
        return;
    const auto size = static_cast<std::size_t>(count);
    m_order.reserve(size);
    m_parent.reserve(size);
    m_depth.reserve(size);
    m_image.reserve(size);

    m_order.push_back(0);
    m_parent.push_back(-1);
    m_depth.push_back(0);
    m_image.push_back(Image::Root);
    m_rightPath.push_back(0);
    try {
        items.ForEachLink([&](std::int32_t k, std::int32_t parent, bool isDocument) {
            if (k == 0)
                return;
            insertNode(k, parent);
            // The image goes to the node at position k, which is node k in a well-ordered file.
            m_image[static_cast<std::size_t>(builtNodeAt(k))] = isDocument ? Image::Document : Image::Section;
        });
    } catch (...) {
        // The nodes placed before the failure still get their child arrays, so the partial tree
        // can be queried after the throw.
        finishChildren();
        throw;
    }
    finishChildren();
    m_expanded[0] = 1;
}

// m_order is empty once m_unordered takes over, so code running during a build asks here, not
// nodeCount.
std::int32_t CatalogTree::builtCount() const
{
    return m_outOfOrder ? m_unordered.size() : static_cast<std::int32_t>(m_order.size());
}

std::int32_t CatalogTree::builtNodeAt(std::int32_t position) const
{
    return m_outOfOrder ? m_unordered.nodeAt(position) : m_order[static_cast<std::size_t>(position)];
}

// The parent is a position in the tree built so far, not an item number: with order 0, 1, 3, 2,
// parent position 2 means node 3. Items must come in ascending order, because push_back makes the
// index in m_parent the node number.
void CatalogTree::insertNode(std::int32_t item, std::int32_t parentPosition)
{
    if (parentPosition < 0 || parentPosition >= builtCount())
        invalidIndex();
    const std::int32_t parent = builtNodeAt(parentPosition);
    if (m_outOfOrder) {
        m_parent.push_back(parent);
        m_image.push_back(Image::Document);
        m_unordered.appendChild(parent, item);
        return;
    }
    const std::int32_t depth = m_depth[static_cast<std::size_t>(parent)] + 1;
    m_parent.push_back(parent);
    m_depth.push_back(depth);
    m_image.push_back(Image::Document);

    // With right path 0, 1, 2, item 3 under node 1 has depth 2: entry 1 matches and the path
    // becomes 0, 1, 3. With path 0, 2 the same parent fails the test, as node 2 already follows
    // its subtree.
    const auto parentDepth = static_cast<std::size_t>(depth - 1);
    if (parentDepth < m_rightPath.size() && m_rightPath[parentDepth] == parent) {
        // The parent's subtree ends the pre-order, as in every well-ordered file.
        m_order.push_back(item);
        m_rightPath.resize(parentDepth + 1);
        m_rightPath.push_back(item);
        return;
    }
    // A file out of tree order: the new node goes after the last descendant of its parent,
    // from here on in a list that finds places without moving the nodes after them.
    m_outOfOrder = true;
    // The list takes the order and depths before both are cleared; later inserts track no depth
    // here.
    m_unordered.assign(m_order, m_depth);
    m_unordered.appendChild(parent, item);
    m_order.clear();
    m_depth.clear();
}

void CatalogTree::finishChildren()
{
    if (m_outOfOrder) {
        m_order = m_unordered.order();
        m_unordered = PreorderList();
        m_outOfOrder = false;
    }
    const std::size_t n = m_order.size();
    m_openPath.assign(n, 0);
    m_expanded.assign(n, 0);
    m_row.assign(n, 0);
    m_childStart.assign(n + 1, 0);
    // Counts go one slot up so that the running sum turns them into start offsets. Parents -1, 0,
    // 0, 1 give 0, 2, 1, 0, 0 and then 0, 2, 3, 3, 3: node 0 owns slots 0 and 1, node 1 owns slot
    // 2.
    for (std::size_t node = 1; node < n; ++node)
        ++m_childStart[static_cast<std::size_t>(m_parent[node]) + 1];
    for (std::size_t i = 1; i <= n; ++i)
        m_childStart[i] += m_childStart[i - 1];
    m_children.assign(n > 0 ? n - 1 : 0, 0);
    std::vector<std::int32_t> filled(m_childStart.begin(), m_childStart.end() - (n > 0 ? 1 : 0));
    // Walking the pre-order lists every node's children in display order.
    for (const std::int32_t node : m_order) {
        const std::int32_t parent = m_parent[static_cast<std::size_t>(node)];
        if (parent < 0)
            continue;
        auto &slot = filled[static_cast<std::size_t>(parent)];
        m_row[static_cast<std::size_t>(node)] = slot - m_childStart[static_cast<std::size_t>(parent)];
        m_children[static_cast<std::size_t>(slot++)] = node;
    }
    m_rightPath.clear();
    m_rightPath.shrink_to_fit();
    ++m_revision;
}

std::int32_t CatalogTree::itemAt(std::int32_t position) const
{
    if (position < 0 || position >= nodeCount())
        invalidIndex();
    return m_order[static_cast<std::size_t>(position)];
}

std::int32_t CatalogTree::childCount(std::int32_t node) const
{
    const auto n = static_cast<std::size_t>(node);
    return m_childStart[n + 1] - m_childStart[n];
}

std::int32_t CatalogTree::childAt(std::int32_t node, std::int32_t row) const
{
    return m_children[static_cast<std::size_t>(m_childStart[static_cast<std::size_t>(node)] + row)];
}

void CatalogTree::CollapseTree()
{
    std::fill(m_expanded.begin(), m_expanded.end(), 0);
    // Voids every stamp in m_openPath at once; with stale stamps selectNode would stop early and
    // leave ancestors closed.
    ++m_epoch;
    ++m_revision;
}

void CatalogTree::ExpandItemNode(std::int32_t position) { setExpanded(itemAt(position), true); }

void CatalogTree::setExpanded(std::int32_t node, bool expanded)
{
    m_expanded[static_cast<std::size_t>(node)] = expanded ? 1 : 0;
    if (!expanded)
        ++m_epoch;
    ++m_revision;
}

bool CatalogTree::SelectItemNode(std::int32_t position) { return selectNode(itemAt(position)); }

bool CatalogTree::selectNode(std::int32_t node)
{
    if (node == m_selected)
        return false;
    m_selected = node;
    // A selected node is always visible.
    for (std::int32_t p = parentOf(node); p >= 0 && m_openPath[static_cast<std::size_t>(p)] != m_epoch;
         p = parentOf(p)) {
        m_expanded[static_cast<std::size_t>(p)] = 1;
        m_openPath[static_cast<std::size_t>(p)] = m_epoch;
    }
    ++m_revision;
    return true;
}

std::vector<std::int32_t> CatalogTree::expandedNodes() const
{
    std::vector<std::int32_t> nodes;
    for (std::int32_t node = 0; node < nodeCount(); ++node) {
        // A leaf can carry the flag too, since setExpanded does not look at children.
        if (isExpanded(node) && childCount(node) > 0)
            nodes.push_back(node);
    }
    return nodes;
}

} // namespace lexarium::model
