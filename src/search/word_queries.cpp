#include "number_list.h"
#include "page_text.h"
#include "search_command.h"
#include "texts.h"
#include "word_forms.h"

#include "data/text.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace lexarium::search {

namespace {

void AddNumberList(SearchContext &ctx, const NumberList &numbers)
{
    numbers.forEach([&](std::string_view entry) { ctx.catalog.AddToResults(data::ParseInteger(entry)); });
}

void reportCount(SearchContext &ctx, std::size_t count)
{
    ctx.catalog.SetStatusText(FoundDocumentsText() + data::CountText(static_cast<long long>(count)));
}

bool isWordChar(unsigned char c) { return c == '-' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 192; }

// The item numbers of several lines of the table, each number once, in the order first met.
void gatherNumbers(const std::vector<std::string_view> &lines, EntryKeys &keys, NumberList &numbers,
                   std::vector<std::string_view> &entries, std::deque<std::string> &arena)
{
    for (const std::string_view line : lines) {
        entries.clear();
        data::SplitItemList(data::DictList::ValueOfLine(line), entries, arena);
        for (const std::string_view entry : entries) {
            const std::uint32_t key = keys.keyOf(entry);
            if (!numbers.holds(key))
                numbers.append(key, entry);
        }
    }
}

// Which plain decimal numbers a fragment search has listed, a bit each: the list only grows
// there, and a plain number shares its key with no other text, so the bit answers what the
// list's own test would, from a few kilobytes instead of two tables of the list's size.
class SeenNumbers final
{
public:
    // True the first time `number` is asked about.
    bool firstTime(std::uint32_t number)
    {
        const std::size_t word = number / 64;
        if (word >= m_bits.size())
            m_bits.resize(std::max(word + 1, m_bits.size() * 2), 0);
        const std::uint64_t bit = std::uint64_t{1} << (number % 64);
        const bool first = (m_bits[word] & bit) == 0;
        m_bits[word] |= bit;
        return first;
    }

private:
    std::vector<std::uint64_t> m_bits;
};

// The pieces of one value into the list, each key once: plain cuts at "|" (blanks and
// quotes are ordinary bytes here), a final empty piece dropped. A mask query may read
// tens of millions of pieces, so a plain decimal one is read as it is cut.
void gatherPieces(std::string_view value, EntryKeys &keys, NumberList &numbers, SeenNumbers &seen)
{
    const char *text = value.data();
    const std::size_t size = value.size();
    std::size_t start = 0;
    while (start <= size) {
        std::size_t p = start;
        std::uint32_t number = 0;
        while (p < size && p - start < 8 && text[p] >= '0' && text[p] <= '9')
            number = number * 10 + static_cast<std::uint32_t>(text[p++] - '0');
        std::size_t end = p;
        if (p < size && text[p] != '|') {
            const void *bar = std::memchr(text + p, '|', size - p);
            end = bar ? static_cast<std::size_t>(static_cast<const char *>(bar) - text) : size;
        }
        const bool bar = end < size;
        if (bar || end > start) {
            const std::size_t length = end - start;
            const bool plain = end == p && length >= 1 && length <= 7 && (length == 1 || text[start] != '0') &&
                               number < EntryKeys::kDirectLimit;
            const std::string_view piece(text + start, length);
            if (plain) {
                if (seen.firstTime(number))
                    numbers.append(keys.keyOfDecimal(number), piece);
            } else if (const std::uint32_t key = keys.keyOf(piece); !numbers.holds(key)) {
                numbers.append(key, piece);
            }
        }
        if (!bar)
            break;
        start = end + 1;
    }
}

// One term of a logical query.
struct TRecSearch {
    std::string Word;
    std::uint8_t Op = 0; // 0 AND, 1 OR, 2 NOT
    bool HasItems = false;
    // The item numbers: those of Value, a line's list, cut as they are read (a common word
    // lists most documents), after the gathered Items of several word forms.
    std::string_view Value;
    std::vector<std::string_view> Items;
    std::vector<std::string_view> Forms; // with word forms: the words of the index it stands for
};

// A term with word forms stands for every word of the index with its stem.
void lookUpForms(const data::DictList &dict, TRecSearch &term, Stemmer &stemmer, std::deque<std::string> &arena)
{
    const std::vector<std::string_view> lines = WordFormLines(dict, data::UpperText(term.Word), stemmer);
    if (lines.empty())
        return;
    term.HasItems = true;
    if (lines.size() == 1) {
        term.Value = data::DictList::ValueOfLine(lines.front());
        return;
    }
    EntryKeys keys;
    NumberList numbers(keys);
    std::vector<std::string_view> entries;
    gatherNumbers(lines, keys, numbers, entries, arena);
    numbers.forEach([&](std::string_view entry) { term.Items.push_back(entry); });
    for (const std::string_view line : lines)
        term.Forms.push_back(data::DictList::NameOf(line));
}

// The value of the first line whose name equals the name of a line of the scan. In a table
// that can be bisected, lines with equal names stand together (and all of them match or
// none), so the answer follows from the line the scan matched before.
class FirstLineOfName final
{
public:
    explicit FirstLineOfName(const data::DictList &dict) : m_dict(dict) {}

    std::string_view valueFor(std::string_view line, std::string_view name)
    {
        if (!m_dict.canBisectNames())
            return m_dict.ValueOf(name);
        if (!(m_first.data() && m_previousName == name))
            m_first = line;
        m_previousName = name;
        return m_first.substr(name.size() + 1);
    }

private:
    const data::DictList &m_dict;
    std::string_view m_previousName;
    std::string_view m_first;
};

// The exact query over every form of the word: the documents of all of them.
void exactForms(SearchContext &ctx, const std::vector<std::string_view> &lines)
{
    ctx.words.ClearWordList();
    for (const std::string_view line : lines)
        ctx.words.AddWordToList(data::DictList::NameOf(line));
    EntryKeys keys;
    NumberList numbers(keys);
    std::vector<std::string_view> entries;
    std::deque<std::string> arena;
    gatherNumbers(lines, keys, numbers, entries, arena);
    ctx.main.SetProgressRange(0, static_cast<std::int32_t>(numbers.size()) - 1);
    std::int32_t j = 0;
    numbers.forEach([&](std::string_view entry) {
        ctx.catalog.AddToResults(data::ParseInteger(entry));
        ctx.main.SetProgress(j++);
    });
    reportCount(ctx, numbers.size());
}

} // namespace

void ExactQuery(SearchContext &ctx, std::string_view query)
{
    const std::string word = data::UpperText(ctx.dict.SearchText(query));
    std::optional<std::string_view> found;
    if (ctx.main.WordForms()) {
        Stemmer stemmer;
        const std::vector<std::string_view> lines = WordFormLines(ctx.dict, word, stemmer);
        if (lines.size() > 1) {
            exactForms(ctx, lines);
            return;
        }
        if (!lines.empty())
            found = lines.front();
    } else {
        found = ctx.dict.FindLine(word);
    }
    if (!found) {
        ctx.messages.ShowMessageBox(NoSuchWordText());
        return;
    }
    ctx.words.ClearWordList();
    ctx.words.AddWordToList(data::DictList::NameOf(*found));
    std::vector<std::string_view> entries;
    std::deque<std::string> arena;
    data::SplitItemList(data::DictList::ValueOfLine(*found), entries, arena);
    const auto count = static_cast<std::int32_t>(entries.size());
    ctx.main.SetProgressRange(0, count - 1);
    for (std::int32_t j = 0; j < count; ++j) {
        ctx.catalog.AddToResults(data::ParseInteger(entries[static_cast<std::size_t>(j)]));
        ctx.main.SetProgress(j);
    }
    reportCount(ctx, entries.size());
}

void MaskQuery(SearchContext &ctx, std::string_view query)
{
    ctx.words.ClearWordList();
    EntryKeys keys;
    NumberList numbers(keys);
    SeenNumbers seen;
    ctx.main.SetProgressRange(0, ctx.dict.LineCount() - 1);
    const std::string fragment = data::UpperText(ctx.dict.SearchText(query));
    std::optional<FirstLineOfName> firstLine(ctx.dict);
    const auto take = [&](std::int32_t i, std::string_view line) {
        const std::string_view name = data::DictList::NameOf(line);
        ctx.words.AddWordToList(name);
        gatherPieces(firstLine->valueFor(line, name), keys, numbers, seen);
        ctx.main.SetProgress(i);
        return true;
    };
    // The names alone, when the library lists them beside its index; a list found not to
    // match the index is dropped and the index read after all.
    if (!ctx.dict.ForEachNameContaining(fragment, take)) {
        ctx.words.ClearWordList();
        numbers = NumberList(keys);
        seen = SeenNumbers();
        firstLine.emplace(ctx.dict);
        const data::LineSpan lines = ctx.dict.Everything();
        ctx.dict.PrepareToReadAll();
        std::int32_t i = -1;
        for (std::uint32_t next = lines.begin; next < lines.end;) {
            const std::string_view line = ctx.dict.LineFrom(next);
            next = ctx.dict.NextLine(next, line);
            ++i;
            if (data::Contains(data::DictList::NameOf(line), fragment))
                take(i, line);
        }
    }
    AddNumberList(ctx, numbers);
    if (numbers.empty())
        ctx.messages.ShowMessageBox(NoSuchWordText());
    reportCount(ctx, numbers.size());
}

// One step of a logical query with a list whose keys are known: OR (1) appends what the
// result lacks, AND (0) keeps what both hold, NOT (2) takes out one entry per entry.
void applyKeyed(NumberList &result, EntryKeys &keys, std::uint8_t op,
                const std::vector<std::pair<std::uint32_t, std::string_view>> &list)
{
    if (op == 1) {
        for (const auto &[key, entry] : list) {
            if (!result.holds(key))
                result.append(key, entry);
        }
    } else if (op == 0) {
        NumberList both(keys);
        for (const auto &[key, entry] : list) {
            if (result.holds(key))
                both.append(key, entry);
        }
        result = std::move(both);
    } else {
        for (const auto &[key, entry] : list)
            result.removeFirst(key);
    }
}

// A phrase stands for the documents that hold its words one right after another: those that
// hold them all, each page then read to see whether they stand so (a phrase of one word is
// that word).
void lookUpPhrase(SearchContext &ctx, TRecSearch &term, const std::vector<std::string> &words,
                  std::deque<std::string> &arena)
{
    term.Word = "\"";
    for (const std::string &word : words)
        term.Word += word + (&word == &words.back() ? "\"" : " ");
    std::vector<std::vector<std::string_view>> lists;
    std::vector<std::string_view> lines;
    for (const std::string &word : words) {
        const auto line = ctx.dict.FindLine(word);
        if (!line)
            return; // a word not in the index: the phrase finds nothing
        lines.push_back(*line);
        arena.push_back(word);
        term.Forms.push_back(arena.back());
        lists.emplace_back();
        data::ForEachItem(data::DictList::ValueOfLine(*line), arena,
                          [&](std::string_view entry) { lists.back().push_back(entry); });
    }
    term.HasItems = true;
    // The documents in every word's list, in the order of the first word's.
    std::unordered_map<std::int32_t, int> seen;
    for (std::size_t w = 1; w < lists.size(); ++w) {
        std::unordered_set<std::int32_t> inThis;
        for (const std::string_view entry : lists[w]) {
            std::int32_t item = 0;
            if (data::TryParseInteger(entry, item))
                inThis.insert(item);
        }
        for (const std::int32_t item : inThis)
            ++seen[item];
    }
    const auto inEveryList = [&](std::int32_t item) {
        const auto held = seen.find(item);
        return held != seen.end() && held->second == static_cast<int>(words.size()) - 1;
    };
    // The places `build` wrote answer at once; without them each candidate page is read.
    std::optional<std::unordered_set<std::int32_t>> byPlaces;
    if (words.size() > 1) {
        std::unordered_set<std::int32_t> candidates;
        for (const std::string_view entry : lists.front()) {
            std::int32_t item = 0;
            if (data::TryParseInteger(entry, item) && inEveryList(item))
                candidates.insert(item);
        }
        byPlaces = ItemsHoldingPhrase(ctx, lines, lists, candidates);
    }
    for (const std::string_view entry : lists.front()) {
        std::int32_t item = 0;
        if (!data::TryParseInteger(entry, item))
            continue;
        if (words.size() > 1 &&
            (!inEveryList(item) || !(byPlaces ? byPlaces->contains(item) : PageHoldsPhrase(ctx, item, words))))
            continue;
        term.Items.push_back(entry);
    }
}

void LogicalQuery(SearchContext &ctx, std::string_view query)
{
    ctx.words.ClearWordList();
    const std::string text = ctx.dict.SearchText(query) + ' ';
    std::optional<Stemmer> stemmer;
    if (ctx.main.WordForms())
        stemmer.emplace();
    const auto length = static_cast<std::int32_t>(text.size());
    ctx.main.SetProgressRange(0, 2 * length);

    std::deque<std::string> arena;
    std::vector<TRecSearch> terms(1);
    terms.back().Op = 1;
    // Words in double quotes are a phrase: they must stand one right after another.
    bool quoted = false;
    std::vector<std::string> phrase;
    const auto endPhraseWord = [&] {
        if (!terms.back().Word.empty())
            phrase.push_back(data::UpperText(terms.back().Word));
        terms.back().Word.clear();
    };
    for (std::int32_t p = 1; p <= length; ++p) {
        const auto c = static_cast<unsigned char>(text[static_cast<std::size_t>(p - 1)]);
        if (isWordChar(c)) {
            terms.back().Word += static_cast<char>(c);
            continue;
        }
        if (c == '"' || (quoted && p != length)) {
            // Inside quotes every other sign parts the phrase's words, operators too.
            if (c == '"' || quoted)
                endPhraseWord();
            if (c == '"')
                quoted = !quoted;
            continue;
        }
        if (quoted) {
            ctx.messages.ShowMessageBox(OpenQuoteText());
            ctx.catalog.ClearResults();
            reportCount(ctx, 0);
            return;
        }
        if (c != '&' && c != '|' && c != '\\' && p != length)
            continue;
        TRecSearch &term = terms.back();
        if (!phrase.empty()) {
            endPhraseWord();
            lookUpPhrase(ctx, term, phrase, arena);
            phrase.clear();
        } else if (stemmer) {
            lookUpForms(ctx.dict, term, *stemmer, arena);
        } else {
            if (const auto found = ctx.dict.FindLine(data::UpperText(term.Word))) {
                term.HasItems = true;
                term.Value = data::DictList::ValueOfLine(*found);
            }
        }
        TRecSearch next;
        next.Op = p == length ? 0 : c == '&' ? 0 : c == '|' ? 1 : 2;
        terms.push_back(std::move(next));
        ctx.main.SetProgress(p);
    }

    EntryKeys keys;
    NumberList result(keys);
    // A word that stands in the query many times has its list read once: a long query costs
    // in proportion to its length, not to its length times the lists of its words.
    // A word that stands in the query more than once has its list cut into entries once, and
    // a long query of repeated words costs no pass over a list per word; a word met once is
    // read as it is cut, without a copy of its entries.
    std::unordered_map<std::string_view, int> uses;
    for (const TRecSearch &term : terms)
        ++uses[term.Word];
    std::unordered_map<std::string_view, std::vector<std::pair<std::uint32_t, std::string_view>>> lists;
    for (TRecSearch &term : terms) {
        if (term.HasItems) {
            if (term.Forms.empty())
                ctx.words.AddWordToList(term.Word);
            for (const std::string_view form : term.Forms)
                ctx.words.AddWordToList(form);
            if (term.Op != 1 && result.empty()) {
                // Nothing is left for "&" to keep or for "\" to take away: a common word's
                // long list is not read for it.
            } else if (uses[term.Word] > 1) {
                const auto emplaced = lists.try_emplace(term.Word);
                auto &list = emplaced.first->second;
                if (emplaced.second) {
                    const auto take = [&keys, &list](std::string_view entry) {
                        list.emplace_back(keys.keyOf(entry), entry);
                    };
                    for (const std::string_view entry : term.Items)
                        take(entry);
                    data::ForEachItem(term.Value, arena, take);
                }
                applyKeyed(result, keys, term.Op, list);
            } else {
                const auto forEachEntry = [&](auto &&take) {
                    for (const std::string_view entry : term.Items)
                        take(entry);
                    data::ForEachItem(term.Value, arena, take);
                };
                // As above, stopping when `take` returns false.
                const auto forEachEntryWhile = [&](auto &&take) {
                    for (const std::string_view entry : term.Items) {
                        if (!take(entry))
                            return;
                    }
                    data::ForEachItem(term.Value, arena, take);
                };
                if (term.Op == 1) {
                    forEachEntry([&](std::string_view entry) {
                        const std::uint32_t key = keys.keyOf(entry);
                        if (!result.holds(key))
                            result.append(key, entry);
                    });
                } else if (term.Op == 0) {
                    NumberList both(keys);
                    forEachEntry([&](std::string_view entry) {
                        const std::uint32_t key = keys.knownKeyOf(entry);
                        if (result.holds(key))
                            both.append(key, entry);
                    });
                    result = std::move(both);
                } else {
                    // Once nothing is left, the rest of a long list has nothing to take away.
                    forEachEntryWhile([&](std::string_view entry) {
                        result.removeFirst(keys.knownKeyOf(entry));
                        return !result.empty();
                    });
                }
            }
            term.Items = {};
        }
        ctx.main.SetProgress(ctx.main.GetProgress() + static_cast<std::int32_t>(term.Word.size()));
    }
    AddNumberList(ctx, result);
    if (result.empty()) {
        // A query whose words are all in the index found words, only no document that has
        // them as asked: it is told so, not that a word is missing.
        const bool everyWordKnown =
            std::any_of(terms.begin(), terms.end(), [](const TRecSearch &term) { return !term.Word.empty(); }) &&
            std::all_of(terms.begin(), terms.end(),
                        [](const TRecSearch &term) { return term.Word.empty() || term.HasItems; });
        ctx.messages.ShowMessageBox(everyWordKnown ? NoDocumentAnswersText() : NoSuchWordText());
    }
    reportCount(ctx, result.size());
}

} // namespace lexarium::search
