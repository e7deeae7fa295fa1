/*
 * Walks through a library folder and gathers what is wrong as a list of Problems instead of
 * stopping at the first one. The catalog is loaded first, because the word index is then checked
 * against its items; the advert list and the home page are checked on their own. A data::Error
 * from loading the catalog, the word index or the advert list becomes a Problem itself, and the
 * checks after it still run. Text from the library is in code page 1251 and is turned into UTF-8
 * before it goes into a message.
 */
#include "library_check.h"

#include "data/word_frequencies.h"
#include "data/word_positions.h"

#include "data/codepage.h"
#include "data/dict_list.h"
#include "data/error.h"
#include "data/index_files.h"
#include "data/library_folder.h"
#include "data/rub_table.h"
#include "data/text.h"
#include "model/title_order.h"

#include <optional>
#include <sys/stat.h>
#include <unordered_map>

namespace lexarium::publish {

namespace {

// These spellings are for the reports only; the files themselves are found through the
// data::index_file constants.
const std::string kCatalog = data::index_file::ShownPath(data::index_file::kCatalog);
const std::string kWordIndex = data::index_file::ShownPath(data::index_file::kWordIndex);
const char *const kAdverts = "Reclama/Reclama.txt";

// An empty path, which stands for one leading out of the library, is not a file, nor is a folder
// or a name stat fails on. stat follows symbolic links, so a link to a regular file passes.
bool isFile(const std::optional<std::string> &path)
{
    struct stat st = {};
    return path && ::stat(path->c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Good for one run: run() moves the problems out, and m_items, filled by checkCatalog, is what
// checkWordLine looks items up in.
class Checker final
{
public:
    explicit Checker(const std::string &folder) : m_folder(folder) {}

    std::vector<Problem> run()
    {
        // Must come before checkWordIndex: with m_items still empty, every item number in the
        // index would be reported as not in the catalog.
        checkCatalog();
        checkWordIndex();
        checkAdverts();
        if (!isFile(m_folder.Resolve("index.html")))
            report("index.html", 0, "the home page is missing");
        return std::move(m_problems);
    }

private:
    void report(std::string file, long long line, std::string message)
    {
        m_problems.push_back({std::move(file), line, std::move(message)});
    }

    void checkCatalog()
    {
        try {
            m_items.LoadRubFile(m_folder.ResolveFile(data::index_file::kCatalog));
        } catch (const data::Error &error) {
            const bool opened = isFile(m_folder.Resolve(data::index_file::kCatalog));
            report(kCatalog, opened ? m_items.RubCount() + 1 : 0, data::Cp1251ToUtf8(error.message()));
        }
        // Reached after a failed load too: the items the table does hold are still checked.
        checkCatalogFacts();
        if (m_items.RubCount() == 0) {
            report(kCatalog, 0, "the catalog holds no item");
            return;
        }
        // Tree order: each item's parent is the item before it or one of that item's ancestors.
        std::vector<std::int32_t> path{0};
        // path is the chain of items from item 0 down to the latest one, and depth[k] is the index
        // of item k in it. With parents 0, 1, 0 for items 1, 2, 3 the chain goes {0, 1}, {0, 1,
        // 2}, {0, 3}; an item 4 naming parent 1 is then refused, as path[1] is 3.
        std::vector<std::int32_t> depth(static_cast<std::size_t>(m_items.RubCount()), 0);
        for (std::int32_t k = 1; k < m_items.RubCount(); ++k) {
            const std::int32_t parent = m_items.GetRubItem(k).Parent;
            // The order of the tests matters: the range of parent guards the look into depth,
            // whose entries are set only below k, and the size test guards the look into path.
            const bool onPath = parent >= 0 && parent < k &&
                                static_cast<std::size_t>(depth[static_cast<std::size_t>(parent)]) < path.size() &&
                                path[static_cast<std::size_t>(depth[static_cast<std::size_t>(parent)])] == parent;
            if (!onPath) {
                report(kCatalog, k + 1,
                       "item " + std::to_string(k) + " names parent " + std::to_string(parent) +
                           ", which is not the item before it nor one of its ancestors");
                break; // every position after it is off as well
            }
            // This does not upset the chain, so the walk goes on, unlike after a wrong parent.
            if (m_items.GetRubItem(parent).IsDocument)
                report(kCatalog, k + 1,
                       "item " + std::to_string(k) + " lies inside document " + std::to_string(parent));
            depth[static_cast<std::size_t>(k)] = depth[static_cast<std::size_t>(parent)] + 1;
            // Cuts the chain back to end at the parent, so that k lands at index depth[k].
            path.resize(static_cast<std::size_t>(depth[static_cast<std::size_t>(k)]));
            path.push_back(k);
        }
        // A loop of its own, so that documents after a break in the tree order are still looked
        // for on disk.
        for (std::int32_t k = 0; k < m_items.RubCount(); ++k) {
            const data::TRubItem &item = m_items.GetRubItem(k);
            if (!item.IsDocument)
                continue;
            const auto path = m_folder.ResolvePage(item.Path);
            if (!path)
                report(kCatalog, k + 1,
                       "the document path " + data::Cp1251ToUtf8(item.Path) + " leads out of the library");
            else if (!isFile(path))
                report(kCatalog, k + 1, "the document file " + data::Cp1251ToUtf8(item.Path) + " is missing");
        }
    }

    // What `build` wrote beside the catalog, checked where the reader would trust it: where
    // Rub.info names the catalog's size and time.
    void checkCatalogFacts()
    {
        for (std::string &problem : data::CatalogFactsProblems(m_folder, m_items))
            report(kCatalog, 0, std::move(problem));
        const std::optional<data::RubFacts> told = data::ReadCatalogFacts(m_folder);
        const std::optional<data::RubFacts> found = m_items.Facts();
        // The title order is only compared when the recorded facts are those of the catalog just
        // loaded.
        if (!told || !found || *told != *found)
            return;
        const std::string factsLine = told->Format();
        const auto order = wholeFile(data::index_file::kCatalogTitleOrder);
        // An order file that is absent or opens with other facts does not belong to this catalog;
        // it is passed over without a problem.
        if (!order || !order->starts_with(factsLine))
            return;
        // The order is worked out afresh from the catalog, and both versions are split by the same
        // Tables call. If either cannot be split, that counts as wrong.
        const auto fresh = model::TitleOrder::ForCatalogFile(m_folder.ResolveFile(data::index_file::kCatalog));
        const auto written = model::TitleOrder::Tables(*order, factsLine, told->lines);
        const auto expected = fresh ? model::TitleOrder::Tables(*fresh, factsLine, told->lines) : std::nullopt;
        bool wrong = !written || !expected;
        // Orders of collations this machine does not have cannot be checked here.
        for (std::size_t i = 0; !wrong && i < written->size(); ++i) {
            for (const auto &[known, right] : *expected)
                wrong = wrong || ((*written)[i].first == known && (*written)[i].second != right);
        }
        if (wrong)
            report(kCatalog, 0,
                   "index\\Rub.order does not give the order of the catalog's titles: remove it, or build the library "
                   "again");
    }

    std::optional<std::string> wholeFile(std::string_view relative) const
    {
        const std::optional<std::string> path = m_folder.Resolve(relative);
        data::FileBytes bytes;
        int error = 0;
        if (!path || !bytes.read(*path, error))
            return std::nullopt;
        // Copied, since the view looks into bytes, which ends with this function.
        return std::string(bytes.view());
    }

    void checkWordIndex()
    {
        data::DictList dict;
        try {
            dict.LoadDictFile(m_folder, false);
        } catch (const data::Error &error) {
            report(kWordIndex, 0, data::Cp1251ToUtf8(error.message()));
            return;
        }
        for (std::string &problem : data::WordIndexFactsProblems(m_folder))
            report(kWordIndex, 0, std::move(problem));
        for (std::string &problem : data::WordFrequencies::Problems(m_folder))
            report(kWordIndex, 0, std::move(problem));
        for (std::string &problem : data::WordPositions::Problems(m_folder))
            report(kWordIndex, 0, std::move(problem));
        if (dict.fromFacts())
            dict.LoadFileByPass(m_folder.ResolveFile(data::index_file::kWordIndex)); // every line is looked at below
        for (std::int32_t i = 1; i < dict.LineCount(); ++i) {
            // Bytes compare as unsigned, so letters above ASCII come after it. Equal lines pass
            // here; checkWordLine finds repeated words. Only the first misplaced line is reported.
            if (dict.line(i) < dict.line(i - 1)) {
                report(kWordIndex, i + 1, "not sorted: this line comes before the line above it in byte order");
                break;
            }
        }
        // Shared by all the calls below: the UpperText form of each word, with the index of the
        // line where it first stood.
        std::unordered_map<std::string, std::int32_t> seen;
        for (std::int32_t i = 0; i < dict.LineCount(); ++i)
            checkWordLine(dict, i, seen);
    }

    void checkWordLine(const data::DictList &dict, std::int32_t i, std::unordered_map<std::string, std::int32_t> &seen)
    {
        const std::string_view line = dict.line(i);
        // Without "=" there is no item list to cut out below, so nothing more of the line is
        // checked.
        if (line.find('=') == std::string_view::npos) {
            report(kWordIndex, i + 1, "the line has no \"=\"");
            return;
        }
        const std::string name(dict.name(i));
        const auto [first, inserted] = seen.try_emplace(data::UpperText(name), i);
        if (!inserted)
            report(kWordIndex, i + 1,
                   "the word " + data::Cp1251ToUtf8(name) + " stands on line " + std::to_string(first->second + 1) +
                       " already");
        // Skips the name and its "=": for "abc=7" the list starts at offset 4. Each bad entry gets
        // its own problem and the rest are still checked.
        for (const std::string &entry : data::SplitItemList(line.substr(name.size() + 1))) {
            std::int32_t item = 0;
            if (!data::TryParseInteger(entry, item))
                report(kWordIndex, i + 1,
                       std::string(1, '\'').append(data::Cp1251ToUtf8(entry)) + "' is not an item number");
            else if (item < 0 || item >= m_items.RubCount())
                report(kWordIndex, i + 1, "item " + std::to_string(item) + " is not in the catalog");
            else if (!m_items.GetRubItem(item).IsDocument)
                report(kWordIndex, i + 1, "item " + std::to_string(item) + " is a section, not a document");
        }
    }

    void checkAdverts()
    {
        try {
            const char *list = "Reclama\\Reclama.txt";
            struct stat st = {};
            const auto listPath = m_folder.Resolve(list);
            // lstat looks at the name itself, so a link whose target is gone is not called missing
            // here but goes on to the loading below.
            if (listPath && ::lstat(listPath->c_str(), &st) != 0) {
                report(kAdverts, 0, "the advert list is missing");
                return;
            }
            const auto lines = data::LineTable::LoadLines(m_folder.ResolveFile(list), m_folder.DisplayPath(list));
            if (lines.count() == 0)
                report(kAdverts, 0, "the advert list is empty");
            for (std::int32_t i = 0; i < lines.count(); ++i) {
                const auto path = m_folder.Resolve(lines.line(i));
                const std::string page = data::Cp1251ToUtf8(lines.line(i));
                if (!path)
                    report(kAdverts, i + 1, "the advert page " + page + " leads out of the library");
                else if (!isFile(path))
                    report(kAdverts, i + 1, "the advert page " + page + " is missing");
            }
        } catch (const data::Error &error) {
            report(kAdverts, 0, data::Cp1251ToUtf8(error.message()));
        }
    }

    data::LibraryFolder m_folder;
    data::RubTable m_items;
    std::vector<Problem> m_problems;
};

} // namespace

std::vector<Problem> CheckLibrary(const std::string &folder) { return Checker(folder).run(); }

} // namespace lexarium::publish
