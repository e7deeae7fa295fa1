/*
 * Scores the rows of the result list against the index words the search found, then hands the
 * scores to the catalog to reorder them. Each word's index line is split into item numbers, which
 * are mapped back to rows, and the row's score grows by a BM25 share or, without usable counts, by
 * one. Titles are weighed last, over the finished sums. The returned value tells which kind of
 * ranking was made.
 */
#include "relevance.h"

#include "data/text.h"
#include "data/word_frequencies.h"

#include <cmath>
#include <deque>
#include <unordered_map>

namespace lexarium::search {

using Ranking = model::MainState::Ranking;

namespace {

constexpr double kK1 = 1.2;
constexpr double kB = 0.75;
// A document whose title holds a word of the query: its score times this.
constexpr double kTitleBoost = 1.2;
// The words a ranking weighs: a fragment may stand in thousands.
constexpr std::int32_t kMostTerms = 1024;
// The words looked for in the titles.
constexpr std::size_t kMostTitleTerms = 64;

// The line is a view, so a term must not outlive the word table it was found in.
struct Term {
    std::string word;
    std::string_view line;
};

// The words of the index the search found: those it marks, or, for a fragment, the words the
// index window lists (every word that holds it).
std::vector<Term> termsOf(SearchContext &ctx)
{
    std::vector<Term> terms;
    // Words with no line in the index are dropped and do not count towards the limit.
    const auto take = [&](std::string word) {
        if (terms.size() >= static_cast<std::size_t>(kMostTerms))
            return;
        if (const auto line = ctx.dict.FindLine(data::UpperText(word)))
            terms.push_back({std::move(word), *line});
    };
    // A fragment is not itself a word of the index, so its words come from the index window's rows
    // instead; so they do when no found words were remembered.
    if (!ctx.found.words.empty() && !ctx.found.fragments) {
        for (const std::string &word : ctx.found.words)
            take(word);
        return terms;
    }
    const std::int32_t count = std::min(ctx.words.count(), kMostTerms);
    for (std::int32_t row = 0; row < count; ++row)
        take(std::string(ctx.words.at(row)));
    return terms;
}

} // namespace

model::MainState::Ranking OrderByRelevance(SearchContext &ctx, const data::WordFrequencies *frequencies)
{
    const std::vector<std::int32_t> &rows = ctx.catalog.results().rows();
    if (rows.empty())
        return Ranking::None;
    const std::vector<Term> terms = termsOf(ctx);
    if (terms.empty())
        return Ranking::None;
    std::unordered_map<std::int32_t, std::size_t> rowOf;
    rowOf.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        rowOf.emplace(rows[i], i);

    std::vector<double> scores(rows.size(), 0.0);
    std::vector<std::uint8_t> inTitle(rows.size(), 0);
    std::vector<std::string> titles; // upper-cased, made once when first needed
    const double documents = frequencies && frequencies->Documents() > 0 ? frequencies->Documents()
                                                                         : std::max<double>(1, ctx.catalog.RubCount());
    // An average of 1 stands in when none is known, so the division below never meets zero.
    const double average = frequencies && frequencies->AverageLength() > 0 ? frequencies->AverageLength() : 1;
    std::deque<std::string> arena;
    std::vector<std::int32_t> items;
    std::vector<std::uint32_t> counts;
    bool everyTermCounted = frequencies != nullptr;
    for (const Term &term : terms) {
        items.clear();
        arena.clear();
        data::ForEachItem(data::DictList::ValueOfLine(term.line), arena, [&](std::string_view entry) {
            std::int32_t item = 0;
            // An unreadable entry still takes a slot, as -1, because counts are matched to items
            // by position.
            items.push_back(data::TryParseInteger(entry, item) ? item : -1);
        });
        const std::optional<std::uint32_t> offset = ctx.dict.OffsetOf(term.line);
        // Counts are used only when there is one for each entry of the line; otherwise the word
        // merely scores as held.
        const bool counted = frequencies && offset && frequencies->Frequencies(*offset, items.size(), counts) &&
                             counts.size() == items.size();
        everyTermCounted = everyTermCounted && counted;
        const double df = static_cast<double>(items.size());
        // Rare words weigh more: of 1000 documents, a word in 10 gives log(1 + 990.5 / 10.5),
        // about 4.56, and a word in all 1000 about 0.0005. The added 1 keeps the weight of such
        // common words above zero.
        const double idf = std::log(1 + (documents - df + 0.5) / (df + 0.5));
        for (std::size_t i = 0; i < items.size(); ++i) {
            const auto row = rowOf.find(items[i]);
            if (row == rowOf.end())
                continue;
            if (!counted) {
                scores[row->second] += 1; // a word held
                continue;
            }
            const double tf = counts[i];
            const double length = frequencies->Length(items[i]);
            // Repeats count for less and less: at average length one occurrence gives 2.2 / 2.2 =
            // 1 times idf, three give 6.6 / 4.2, about 1.57. A longer document raises the divisor
            // and scores lower.
            scores[row->second] += idf * tf * (kK1 + 1) / (tf + kK1 * (1 - kB + kB * length / average));
        }
        // The term's index is its distance from the start of the vector. Later terms still score
        // by text, but are not sought in titles.
        if (static_cast<std::size_t>(&term - terms.data()) >= kMostTitleTerms)
            continue;
        if (titles.empty()) {
            titles.reserve(rows.size());
            for (const std::int32_t item : rows)
                titles.push_back(data::UpperText(ctx.catalog.GetRubItem(item).Title));
        }
        const std::string upper = data::UpperText(term.word);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // A plain substring test, so a word inside a longer title word counts too. The flag is
            // set once, however many terms match.
            if (!inTitle[i] && titles[i].find(upper) != std::string::npos)
                inTitle[i] = 1;
        }
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Where words score 1 each, the title adds only half a word: two words and a title hit
        // make 2.5, still below three words held.
        if (inTitle[i])
            scores[i] = everyTermCounted ? scores[i] * kTitleBoost : scores[i] + 0.5;
    }
    ctx.catalog.RankResults(scores);
    return everyTermCounted ? Ranking::Bm25 : Ranking::WordsHeld;
}

void ReorderResults(SearchContext &ctx)
{
    // The earlier ranking is undone first, so the list is back in its own order when relevance is
    // not asked for or no words were found.
    ctx.catalog.UnrankResults();
    ctx.main.setLastRanking(Ranking::None);
    if (ctx.main.ResultOrder() == model::MainState::Order::Relevance && !ctx.found.words.empty())
        ctx.main.setLastRanking(OrderByRelevance(ctx, ctx.session.frequencies()));
}

} // namespace lexarium::search
