/*
 * Keeps a tree's node order as a sequence of marks, in a treap whose links, counts and priorities
 * are arrays indexed by mark, with -1 for no link. assign builds the sequence and appendChild
 * inserts a pair into it, both through merge; nodeAt descends and rankOf climbs by the stored
 * counts. The root's parent link must be -1, since rankOf climbs until it meets that.
 */
#include "preorder_list.h"

namespace lexarium::model {

namespace {

inline std::size_t at(std::int32_t i) { return static_cast<std::size_t>(i); }

} // namespace

void PreorderList::ensure(std::int32_t mark)
{
    if (at(mark) < m_left.size())
        return;
    const std::size_t n = at(mark) + 1;
    m_left.resize(n, -1);
    m_right.resize(n, -1);
    m_parent.resize(n, -1);
    m_size.resize(n, 0);
    m_opens.resize(n, 0);
    m_priority.resize(n, 0);
}

// Makes the mark a treap of one, dropping its links, so it must not be in the sequence already;
// the caller merges it into place.
std::int32_t PreorderList::pushMark(std::int32_t mark)
{
    ensure(mark);
    m_left[at(mark)] = m_right[at(mark)] = m_parent[at(mark)] = -1;
    m_size[at(mark)] = 1;
    m_opens[at(mark)] = (mark & 1) == 0 ? 1 : 0;
    // xorshift: the shape only has to be random, not unpredictable.
    m_seed ^= m_seed << 13;
    m_seed ^= m_seed >> 17;
    m_seed ^= m_seed << 5;
    m_priority[at(mark)] = m_seed;
    return mark;
}

// Sets the children's parent links but not t's own, so merge and split clear that when t ends up a
// root.
void PreorderList::update(std::int32_t t)
{
    const std::int32_t l = m_left[at(t)], r = m_right[at(t)];
    m_size[at(t)] = 1 + (l >= 0 ? m_size[at(l)] : 0) + (r >= 0 ? m_size[at(r)] : 0);
    m_opens[at(t)] = ((t & 1) == 0 ? 1 : 0) + (l >= 0 ? m_opens[at(l)] : 0) + (r >= 0 ? m_opens[at(r)] : 0);
    if (l >= 0)
        m_parent[at(l)] = t;
    if (r >= 0)
        m_parent[at(r)] = t;
}

// Joins two sequences, a before b; the root of higher priority stays on top, which keeps the
// expected depth logarithmic.
std::int32_t PreorderList::merge(std::int32_t a, std::int32_t b)
{
    if (a < 0)
        return b;
    if (b < 0)
        return a;
    if (m_priority[at(a)] > m_priority[at(b)]) {
        m_right[at(a)] = merge(m_right[at(a)], b);
        update(a);
        m_parent[at(a)] = -1;
        return a;
    }
    m_left[at(b)] = merge(a, m_left[at(b)]);
    update(b);
    m_parent[at(b)] = -1;
    return b;
}

// Gives the first count marks to left and the rest to right.
void PreorderList::split(std::int32_t t, std::int32_t count, std::int32_t &left, std::int32_t &right)
{
    if (t < 0) {
        left = right = -1;
        return;
    }
    const std::int32_t l = m_left[at(t)];
    const std::int32_t leftSize = l >= 0 ? m_size[at(l)] : 0;
    if (count <= leftSize) {
        std::int32_t inner = -1;
        split(l, count, left, inner);
        m_left[at(t)] = inner;
        update(t);
        right = t;
    } else {
        std::int32_t inner = -1;
        // t goes left too: with count 5 and 2 marks in its left subtree, the right subtree gives
        // up 5 - 2 - 1 = 2.
        split(m_right[at(t)], count - leftSize - 1, inner, right);
        m_right[at(t)] = inner;
        update(t);
        left = t;
    }
    if (left >= 0)
        m_parent[at(left)] = -1;
    if (right >= 0)
        m_parent[at(right)] = -1;
}

std::int32_t PreorderList::rankOf(std::int32_t mark) const
{
    const std::int32_t l = m_left[at(mark)];
    std::int32_t rank = l >= 0 ? m_size[at(l)] : 0;
    for (std::int32_t t = mark, p = m_parent[at(t)]; p >= 0; t = p, p = m_parent[at(p)]) {
        // Coming up from a right child, the parent and its left subtree stand before the mark;
        // from a left child nothing is added.
        if (m_right[at(p)] == t) {
            const std::int32_t pl = m_left[at(p)];
            rank += 1 + (pl >= 0 ? m_size[at(pl)] : 0);
        }
    }
    return rank;
}

void PreorderList::assign(const std::vector<std::int32_t> &order, const std::vector<std::int32_t> &depth)
{
    m_root = -1;
    std::vector<std::int32_t> open; // the nodes whose closing mark is still to come
    for (const std::int32_t node : order) {
        // Depth is indexed by node. Order 0, 1, 2 with depths 0, 1, 1 gives marks 0 2 3 4 5 1:
        // node 1 closes before its sibling opens.
        while (!open.empty() && depth[at(open.back())] >= depth[at(node)]) {
            m_root = merge(m_root, pushMark(2 * open.back() + 1));
            open.pop_back();
        }
        m_root = merge(m_root, pushMark(2 * node));
        open.push_back(node);
    }
    while (!open.empty()) {
        m_root = merge(m_root, pushMark(2 * open.back() + 1));
        open.pop_back();
    }
}

void PreorderList::appendChild(std::int32_t parent, std::int32_t node)
{
    // In marks 0 2 3 1, appending node 2 to node 0 finds closing mark 1 at rank 3, and the pair 4
    // 5 goes in before it.
    const std::int32_t place = rankOf(2 * parent + 1);
    std::int32_t left = -1, right = -1;
    split(m_root, place, left, right);
    const std::int32_t pair = merge(pushMark(2 * node), pushMark(2 * node + 1));
    m_root = merge(merge(left, pair), right);
}

// A position below zero or past the last node runs off the treap and gives -1.
std::int32_t PreorderList::nodeAt(std::int32_t position) const
{
    std::int32_t t = m_root;
    std::int32_t k = position; // opening marks to pass over
    while (t >= 0) {
        const std::int32_t l = m_left[at(t)];
        const std::int32_t leftOpens = l >= 0 ? m_opens[at(l)] : 0;
        if (k < leftOpens) {
            t = l;
            continue;
        }
        k -= leftOpens;
        if ((t & 1) == 0) {
            if (k == 0)
                return t / 2;
            --k;
        }
        t = m_right[at(t)];
    }
    return -1;
}

std::vector<std::int32_t> PreorderList::order() const
{
    std::vector<std::int32_t> nodes;
    nodes.reserve(at(size()));
    std::vector<std::int32_t> stack;
    std::int32_t t = m_root;
    while (t >= 0 || !stack.empty()) {
        while (t >= 0) {
            stack.push_back(t);
            t = m_left[at(t)];
        }
        t = stack.back();
        stack.pop_back();
        if ((t & 1) == 0)
            nodes.push_back(t / 2);
        t = m_right[at(t)];
    }
    return nodes;
}

} // namespace lexarium::model
