#pragma once

#include <cstdint>
#include <vector>

namespace lexarium::model {

// The pre-order of a tree that grows by appending last children anywhere, with the node
// at a position and the position of a node found in logarithmic time: the tree's Euler
// tour (an opening and a closing mark per node) held in a treap ordered by place.
class PreorderList final
{
public:
    // Starts from a tree given by its pre-order and each node's depth.
    void assign(const std::vector<std::int32_t> &order, const std::vector<std::int32_t> &depth);
    // Adds `node` as the last child of `parent`, which is already in the tree.
    void appendChild(std::int32_t parent, std::int32_t node);
    std::int32_t nodeAt(std::int32_t position) const;
    std::vector<std::int32_t> order() const;
    std::int32_t size() const { return m_root < 0 ? 0 : m_opens[static_cast<std::size_t>(m_root)]; }

private:
    // Marks: 2n opens node n, 2n + 1 closes it.
    void ensure(std::int32_t mark);
    void update(std::int32_t t);
    std::int32_t merge(std::int32_t a, std::int32_t b);
    void split(std::int32_t t, std::int32_t count, std::int32_t &left, std::int32_t &right);
    std::int32_t rankOf(std::int32_t mark) const;
    std::int32_t pushMark(std::int32_t mark);

    std::vector<std::int32_t> m_left, m_right, m_parent, m_size, m_opens;
    std::vector<std::uint32_t> m_priority;
    std::int32_t m_root = -1;
    std::uint32_t m_seed = 2463534242u;
};

} // namespace lexarium::model
