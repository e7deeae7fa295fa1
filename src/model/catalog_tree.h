#pragma once

#include "preorder_list.h"

#include <cstdint>
#include <vector>

namespace lexarium::data {
class RubTable;
}

namespace lexarium::model {

// The catalog tree. Each node stands for one item and is known by that item's number;
// its position is its place in pre-order over the whole tree. For a catalog file in
// tree order the node at position N is the node of item N.
class CatalogTree final
{
public:
    enum class Image : std::uint8_t { Document = 0, Section = 1, Root = 3 };

    void clear();
    // Builds the tree from the item table. Throws Error("Invalid index") for an item whose
    // parent names no node built so far; the nodes before it stay.
    void Build(const data::RubTable &items);

    std::int32_t nodeCount() const { return static_cast<std::int32_t>(m_order.size()); }
    // Throws Error("Invalid index") for a position outside the tree.
    std::int32_t itemAt(std::int32_t position) const;

    void CollapseTree();
    void ExpandItemNode(std::int32_t position);
    // Returns true when the selection changed.
    bool SelectItemNode(std::int32_t position);
    // Selection by node, as the user makes it. Returns true when the selection changed.
    bool selectNode(std::int32_t node);
    void setExpanded(std::int32_t node, bool expanded);

    bool isExpanded(std::int32_t node) const { return m_expanded[static_cast<std::size_t>(node)] != 0; }
    std::int32_t selected() const { return m_selected; }
    Image image(std::int32_t node) const { return m_image[static_cast<std::size_t>(node)]; }

    // Navigation for views.
    std::int32_t root() const { return m_order.empty() ? -1 : m_order.front(); }
    std::int32_t parentOf(std::int32_t node) const { return m_parent[static_cast<std::size_t>(node)]; }
    std::int32_t childCount(std::int32_t node) const;
    std::int32_t childAt(std::int32_t node, std::int32_t row) const;
    std::int32_t rowOf(std::int32_t node) const { return m_row[static_cast<std::size_t>(node)]; }
    // Expanded nodes that have children, ascending.
    std::vector<std::int32_t> expandedNodes() const;
    std::uint64_t revision() const { return m_revision; }

private:
    void insertNode(std::int32_t item, std::int32_t parentPosition);
    std::int32_t builtCount() const;
    std::int32_t builtNodeAt(std::int32_t position) const;
    void finishChildren();

    std::vector<std::int32_t> m_order;     // position -> node
    std::vector<std::int32_t> m_parent;    // node -> parent node, -1 for the root
    std::vector<std::int32_t> m_depth;     // node -> depth
    std::vector<std::int32_t> m_rightPath; // the nodes from the root to the last node in pre-order
    std::vector<std::uint8_t> m_expanded;
    std::vector<Image> m_image;
    std::vector<std::int32_t> m_childStart; // children of node n: m_children[m_childStart[n] ..]
    std::vector<std::int32_t> m_children;
    std::vector<std::int32_t> m_row;
    // A file out of tree order is built in here: a node may go anywhere in the pre-order.
    PreorderList m_unordered;
    bool m_outOfOrder = false;
    // Nodes stamped with the current epoch are expanded, and so are all their ancestors;
    // any collapse starts a new epoch. Selecting walks up only to the first stamped node.
    std::vector<std::uint32_t> m_openPath;
    std::uint32_t m_epoch = 1;
    std::int32_t m_selected = -1;
    std::uint64_t m_revision = 0;
};

} // namespace lexarium::model
