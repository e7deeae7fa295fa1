// The catalog loader and the tree built from it, checked against the plain rule: each item
// goes after the last node below its parent, the parent named by its position so far. A
// catalog found plain is also read item by item through the files `build` writes beside
// it, which must give the items of the full read; and through a facts line and a line list made
// of the input's own bytes, which may give anything but a read outside the file. A title
// search that passes over lines finds the lines that looking at every title finds.

#include "fuzz_support.h"

#include "data/error.h"
#include "data/index_files.h"
#include "data/rub_table.h"
#include "model/catalog_tree.h"
#include "search/title_matcher.h"

#include <algorithm>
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

// The items whose title holds `query`, every title looked at or only the lines the matcher
// points to.
std::vector<std::int32_t> titlesHolding(const data::RubTable &items, std::string_view query, bool skip)
{
    const search::TitleMatcher matcher(query);
    std::vector<std::int32_t> found;
    std::int32_t last = -1;
    auto take = [&](std::int32_t n, bool, std::string_view title) {
        fuzz::require(n > last && n < items.RubCount()); // each line once, in order
        last = n;
        if (matcher.matches(title))
            found.push_back(n);
    };
    if (skip)
        search::ForEachTitleHolding(items, matcher, take);
    else
        items.ForEachTitle(take);
    return found;
}

void compareTitleSearch(const data::RubTable &described, std::string_view bytes)
{
    std::vector<std::string_view> queries{bytes.substr(bytes.size() / 2, 3), bytes.substr(bytes.size() / 3, 1)};
    for (std::int32_t n = 0; n < std::min(described.RubCount(), 8); ++n)
        queries.push_back(described.GetRubItem(n).Title);
    for (const std::string_view query : queries)
        fuzz::require(titlesHolding(described, query, true) == titlesHolding(described, query, false));
}

void compareDescribed(std::string_view bytes)
{
    static const fuzz::ScratchLibrary lib;
    lib.write("index/Rub.txt", bytes);
    const std::string path = lib.path() + "/index/Rub.txt";
    data::RubTable read;
    try {
        read.LoadRubFile(path);
    } catch (const data::Error &) {
        return;
    }
    const auto files = data::CatalogFactsFiles(path);
    if (!files.empty()) {
        for (const auto &[name, text] : files)
            lib.write("index/" + name, text);
        data::RubTable described;
        described.LoadRubFile(path, data::RubFacts::Parse(files[0].second), lib.path() + "/index/Rub.lines",
                              lib.path() + "/index/Rub.links");
        fuzz::require(described.fromFacts() && described.RubCount() == read.RubCount());
        for (std::int32_t n = 0; n < read.RubCount(); ++n) {
            const data::TRubItem a = read.GetRubItem(n);
            const data::TRubItem b = described.GetRubItem(n);
            fuzz::require(a.Id == b.Id && a.Parent == b.Parent && a.IsDocument == b.IsDocument && a.Title == b.Title &&
                          a.Path == b.Path);
        }
        compareTitleSearch(described, bytes);
        model::CatalogTree tree;
        tree.Build(described); // a plain catalog builds whole, from its links as from its lines
        fuzz::require(tree.nodeCount() == read.RubCount());
        model::CatalogTree fromLines;
        data::RubTable withoutLinks;
        withoutLinks.LoadRubFile(path, data::RubFacts::Parse(files[0].second), lib.path() + "/index/Rub.lines");
        fromLines.Build(withoutLinks);
        for (std::int32_t n = 0; n < tree.nodeCount(); ++n)
            fuzz::require(tree.itemAt(n) == fromLines.itemAt(n));
    }
    // A facts line that names the file but lies about its lines, and starts taken from the input.
    data::RubFacts lie = *read.Facts();
    lie.plain = true;
    lie.lines = static_cast<std::int32_t>(std::min<std::size_t>(bytes.size(), 64));
    std::string starts = lie.Format();
    for (std::int32_t n = 0; n <= lie.lines; ++n) {
        std::uint32_t offset = 0;
        for (std::size_t i = 0; i < 4 && !bytes.empty(); ++i)
            offset =
                offset << 8 | static_cast<unsigned char>(bytes[(static_cast<std::size_t>(n) * 4 + i) % bytes.size()]);
        data::AppendOffset(starts, offset);
    }
    lib.write("index/Rub.lines", starts);
    // Links from the input too, under the same lie: the tree fails or builds, never reads
    // beyond them.
    std::string links = lie.Format();
    links.append(starts, links.size(), 4 * static_cast<std::size_t>(lie.lines));
    lib.write("index/Rub.links", links);
    data::RubTable forged;
    forged.LoadRubFile(path, lie, lib.path() + "/index/Rub.lines", lib.path() + "/index/Rub.links");
    try {
        model::CatalogTree forgedTree;
        forgedTree.Build(forged);
    } catch (const data::Error &) {
    }
    for (std::int32_t n = 0; n < forged.RubCount(); ++n) {
        const data::TRubItem item = forged.GetRubItem(n);
        fuzz::require(item.Title.size() + item.Path.size() <= bytes.size());
    }
    titlesHolding(forged, bytes.substr(0, 2), true); // ends, never outside the table
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    data::RubTable items;
    try {
        items.LoadRubBytes(std::string_view(reinterpret_cast<const char *>(data), size));
    } catch (const data::Error &) {
    }
    compareDescribed(std::string_view(reinterpret_cast<const char *>(data), size));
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
