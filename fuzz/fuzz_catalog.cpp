// The catalog loader and the tree built from it, checked against the plain rule: each item
// goes after the last node below its parent, the parent named by its position so far.

#include "fuzz_support.h"

#include "data/error.h"
#include "data/rub_table.h"
#include "model/catalog_tree.h"

#include <vector>

using namespace lexarium;

namespace {

// The tree order the slow way: a vector with an insertion per item.
std::vector<std::int32_t> plainOrder(const data::RubTable &items, std::int32_t built)
{
    std::vector<std::int32_t> order{0};
    std::vector<std::int32_t> depth{0};
    for (std::int32_t k = 1; k < built; ++k) {
        const std::int32_t parent = order[static_cast<std::size_t>(items.GetRubItem(k).Parent)];
        const std::int32_t d = depth[static_cast<std::size_t>(parent)] + 1;
        depth.push_back(d);
        auto end = static_cast<std::size_t>(items.GetRubItem(k).Parent) + 1;
        while (end < order.size() && depth[static_cast<std::size_t>(order[end])] >= d)
            ++end;
        order.insert(order.begin() + static_cast<std::ptrdiff_t>(end), k);
    }
    return order;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    data::RubTable items;
    try {
        items.LoadRubBytes(std::string_view(reinterpret_cast<const char *>(data), size));
    } catch (const data::Error &) {
    }
    model::CatalogTree tree;
    try {
        tree.Build(items);
    } catch (const data::Error &) {
    }
    const std::int32_t built = tree.nodeCount();
    fuzz::require(built <= items.RubCount());
    if (built == 0)
        return 0;
    const std::vector<std::int32_t> order = plainOrder(items, built);
    for (std::int32_t p = 0; p < built; ++p)
        fuzz::require(tree.itemAt(p) == order[static_cast<std::size_t>(p)]);
    // Selecting any node shows it: every ancestor is expanded, also after a collapse.
    for (std::int32_t p = built - 1; p >= 0; p -= 1 + p / 3) {
        if (p % 2 == 0)
            tree.CollapseTree();
        tree.SelectItemNode(p);
        for (std::int32_t a = tree.parentOf(tree.itemAt(p)); a >= 0; a = tree.parentOf(a))
            fuzz::require(tree.isExpanded(a));
    }
    return 0;
}
