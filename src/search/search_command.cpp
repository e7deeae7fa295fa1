/*
 * Runs a search from the main window's state and keeps the result list, the found words and the
 * last ranking in step. The scope picks a scan of document titles, a scan of section titles or one
 * of three word-index queries. Old results and found words are cleared before any of them runs,
 * and the found words are recorded before ranking, which reads them. Typing and choosing a word in
 * the index window have their own entries here, and the latter fills the same state as a full
 * search.
 */
#include "search_command.h"

#include "relevance.h"

#include "texts.h"
#include "title_matcher.h"

#include "data/error.h"
#include "data/text.h"

#include <algorithm>

namespace lexarium::search {

namespace {

void titleScope(SearchContext &ctx, std::string_view query)
{
    model::CatalogModel &catalog = ctx.catalog;
    catalog.ShowResultsPage();
    const std::int32_t count = catalog.RubCount();
    ctx.main.SetProgressRange(0, count - 1);
    const TitleMatcher matcher(query);
    // The scan may also hand over titles that do not hold the query, so each is tested again
    // before it is added.
    ForEachTitleHolding(catalog.items(), matcher, [&](std::int32_t n, bool isDocument, std::string_view title) {
        ctx.main.SetProgress(n);
        if (isDocument && matcher.matches(title))
            catalog.AddToResults(n);
    });
    catalog.SetStatusText(FoundDocumentsText() + data::CountText(catalog.ResultCount()));
}

void sectionScope(SearchContext &ctx, std::string_view query)
{
    model::CatalogModel &catalog = ctx.catalog;
    std::int32_t found = 0;
    catalog.ShowTreePage();
    catalog.CollapseTree();
    const std::int32_t count = catalog.RubCount();
    ctx.main.SetProgressRange(0, count - 1);
    const TitleMatcher matcher(query);
    ForEachTitleHolding(catalog.items(), matcher, [&](std::int32_t n, bool isDocument, std::string_view title) {
        ctx.main.SetProgress(n);
        // Sections are opened in the tree and not added to the results, hence the separate
        // counter.
        if (!isDocument && matcher.matches(title)) {
            catalog.ExpandItemNode(n);
            catalog.SelectItemNode(n);
            ++found;
        }
    });
    if (found == 0)
        ctx.messages.ShowMessageBox(NoSectionsText());
    catalog.SetStatusText(FoundSectionsText() + data::CountText(found));
}

// What the viewer marks in the documents of a word-index search that found something.
void rememberFoundWords(SearchContext &ctx, std::string_view query, std::uint64_t wordsBefore)
{
    constexpr std::int32_t kMostWords = 256;
    if (ctx.catalog.ResultCount() == 0)
        return;
    // A mask search remembers its fragment, not the words it matched; the flag tells readers of
    // the found words that it may stand inside a word.
    if (ctx.main.SearchType() == model::MainState::Type::Mask) {
        ctx.found = {{data::UpperText(ctx.dict.SearchText(query))}, true};
        return;
    }
    // An unchanged revision means this query did not refill the word list, so its rows belong to
    // something earlier. A list of more than 256 words is not remembered either.
    if (ctx.words.revision() == wordsBefore || ctx.words.count() > kMostWords)
        return;
    for (std::int32_t row = 0; row < ctx.words.count(); ++row)
        ctx.found.words.emplace_back(ctx.words.at(row));
}

} // namespace

void SearchExecute(SearchContext &ctx)
{
    ctx.main.setLastRanking(model::MainState::Ranking::None);
    ctx.catalog.ClearResults();
    ctx.found = {};
    const std::string query = ctx.main.QueryText();
    switch (ctx.main.SearchScope()) {
    case model::MainState::Scope::Titles: titleScope(ctx, query); break;
    case model::MainState::Scope::Sections: sectionScope(ctx, query); break;
    default: {
        ctx.catalog.ShowResultsPage();
        // Taken before the query runs, since the query may refill the word list and only a
        // comparison shows that it did.
        const std::uint64_t wordsBefore = ctx.words.revision();
        switch (ctx.main.SearchType()) {
        case model::MainState::Type::Mask: MaskQuery(ctx, query); break;
        case model::MainState::Type::Logical: LogicalQuery(ctx, query); break;
        default: ExactQuery(ctx, query); break;
        }
        rememberFoundWords(ctx, query, wordsBefore);
        // Only text searches are ranked; for titles and sections the ranking stays None.
        if (ctx.main.ResultOrder() == model::MainState::Order::Relevance)
            ctx.main.setLastRanking(OrderByRelevance(ctx, ctx.session.frequencies()));
        break;
    }
    }
    ctx.main.SetProgress(0);
}

// The text is passed on as it is, so the caller must have upper-cased it.
LineRange PrefixLookup(const data::DictList &dict, std::string_view upperText)
{
    LineRange range;
    dict.PrefixLines(upperText, range.first, range.count);
    return range;
}

void Edit1Change(SearchContext &ctx)
{
    const std::string &text = ctx.main.QueryText();
    // An empty prefix would fit every line of the table, so the list is cleared instead.
    if (text.empty()) {
        ctx.words.ClearWordList();
        return;
    }
    ctx.words.ShowSpan(ctx.dict, ctx.dict.PrefixSpan(data::UpperText(ctx.dict.SearchText(text))));
}

void ListBox1Click(SearchContext &ctx, std::int32_t row)
{
    ctx.main.setLastRanking(model::MainState::Ranking::None);
    ctx.catalog.ShowResultsPage();
    // A bad row throws before the found words and results are replaced, though the results page is
    // already shown and the last ranking reset.
    if (row < 0 || row >= ctx.words.count())
        throw data::Error("List index out of bounds (" + std::to_string(row) + ")");
    const std::string word(ctx.words.at(row));
    // Set before ranking, so that the chosen word is the one weighed.
    ctx.found = {{word}, false};
    const std::vector<std::string> pieces = data::SplitItemList(ctx.dict.ValueOf(word));
    ctx.catalog.ClearResults();
    for (const std::string &piece : pieces)
        ctx.catalog.AddToResults(data::ParseInteger(piece));
    ctx.catalog.SetStatusText(FoundDocumentsText() + data::CountText(static_cast<long long>(pieces.size())));
    if (ctx.main.ResultOrder() == model::MainState::Order::Relevance)
        ctx.main.setLastRanking(OrderByRelevance(ctx, ctx.session.frequencies()));
}

} // namespace lexarium::search
