#include "catalog_model.h"

#include <algorithm>
#include <sys/stat.h>

#include "data/error.h"
#include "data/index_cache.h"
#include "data/index_files.h"
#include "data/library_folder.h"
#include "data/text.h"

namespace lexarium::model {

namespace {

// Whether facts name the catalog file at `path` as it is now.
bool describes(const std::optional<data::RubFacts> &facts, const std::string &path)
{
    struct stat st {
    };
    return facts && ::stat(path.c_str(), &st) == 0 && facts->size == static_cast<std::uint64_t>(st.st_size) &&
           facts->modified == static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

std::optional<data::RubFacts> readCachedFacts(const data::IndexCache &cache)
{
    const auto text = data::ReadFactsFileAt(cache.Find(data::index_file::NameOf(data::index_file::kCatalogFacts)));
    return text ? data::RubFacts::Parse(*text) : std::nullopt;
}

} // namespace

CatalogModel::CatalogModel() : m_results(m_items) { m_results.setTitleOrder(&m_order); }

void CatalogModel::LoadCatalog(const data::LibraryFolder &folder)
{
    using data::index_file::NameOf;
    const std::string path = folder.ResolveFile(data::index_file::kCatalog);
    m_pathIndex.clear();
    std::optional<data::RubFacts> facts = data::ReadCatalogFacts(folder);
    std::optional<std::string> starts = folder.Resolve(data::index_file::kCatalogLineStarts);
    std::optional<std::string> links = folder.Resolve(data::index_file::kCatalogLinks);
    // A library without the files beside its catalog has them in the user's cache from the
    // first time it was opened.
    std::optional<data::IndexCache> cache;
    if (!describes(facts, path)) {
        cache = data::IndexCache::For(path);
        facts = cache ? readCachedFacts(*cache) : std::nullopt;
        starts = cache ? cache->Find(NameOf(data::index_file::kCatalogLineStarts)) : std::nullopt;
        links = cache ? cache->Find(NameOf(data::index_file::kCatalogLinks)) : std::nullopt;
    }
    m_items.LoadRubFile(path, facts, starts, links);
    if (const auto told = m_items.fromFacts() ? m_items.Facts() : std::nullopt)
        m_order.setSource(cache ? std::nullopt : folder.Resolve(data::index_file::kCatalogTitleOrder), told->Format(),
                          m_items.RubCount());
    else
        m_order.setSource(std::nullopt, {}, 0);
    bool plain = m_items.fromFacts();
    if (cache && !m_items.fromFacts()) {
        if (const auto found = m_items.Facts(); found && found->plain) {
            cache->Store(data::CatalogFactsFiles(m_items, *found));
            plain = true;
        }
    }
    // A catalog found whole and in tree order (by `build`, or by the pass just made) builds
    // its tree without a fault: a command that never looks at the tree does not wait for it.
    m_treeBuilt = !plain;
    if (m_treeBuilt)
        m_tree.Build(m_items);
}

CatalogTree &CatalogModel::builtTree() const
{
    if (!m_treeBuilt) {
        m_treeBuilt = true;
        try {
            m_tree.Build(m_items);
        } catch (const data::Error &) {
            // Only a file changed under its facts fails here: the nodes before stay.
        }
    }
    return m_tree;
}

std::vector<std::int32_t> CatalogModel::expandedNodes() const
{
    if (m_treeBuilt)
        return m_tree.expandedNodes();
    // A tree as built: the root open, when it has children (in tree order, item 1 is one).
    return RubCount() > 1 ? std::vector<std::int32_t>{0} : std::vector<std::int32_t>{};
}

void CatalogModel::AddToResults(std::int32_t item)
{
    if (m_items.IsDocumentItem(item))
        m_results.add(item);
}

void CatalogModel::SelectItemNode(std::int32_t position)
{
    if (tree().SelectItemNode(position))
        TreeView1Change(m_tree.selected());
}

namespace {

// One byte of a catalog path as paths compare: "\\" is "/", letters in capitals.
unsigned char pathByte(char c)
{
    return c == '\\' ? static_cast<unsigned char>('/') : data::UpperByte(static_cast<unsigned char>(c));
}

bool samePath(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return pathByte(x) == pathByte(y); });
}

// FNV-1a over a path as paths compare.
std::uint64_t pathHash(std::string_view path)
{
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : path)
        hash = (hash ^ pathByte(c)) * 1099511628211ULL;
    return hash;
}

} // namespace

bool CatalogModel::FollowPage(std::string_view path)
{
    if (path.empty())
        return false;
    // The documents by their paths, found with one pass over the catalog the first time a
    // page is followed; every later page costs a bisection, however large the catalog.
    if (m_pathIndex.empty() && m_items.RubCount() > 0) {
        m_pathIndex.reserve(static_cast<std::size_t>(m_items.RubCount()));
        for (std::int32_t item = 0; item < m_items.RubCount(); ++item) {
            if (m_items.IsDocumentItem(item))
                m_pathIndex.emplace_back(pathHash(m_items.GetRubItem(item).Path), item);
        }
        std::sort(m_pathIndex.begin(), m_pathIndex.end());
    }
    const std::uint64_t hash = pathHash(path);
    for (auto at = std::lower_bound(m_pathIndex.begin(), m_pathIndex.end(), std::pair{hash, std::int32_t{-1}});
         at != m_pathIndex.end() && at->first == hash; ++at) {
        const std::int32_t item = at->second;
        if (!samePath(m_items.GetRubItem(item).Path, path))
            continue; // another path of the same hash
        if (item < tree().nodeCount() && tree().selectNode(item))
            ++m_revision;
        return true;
    }
    return false;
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

void CatalogModel::TreeView1Change(std::int32_t node) { openIfDocument(node); }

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
