#include "number_list.h"
#include "search_command.h"
#include "texts.h"
#include "word_forms.h"

#include "data/text.h"

#include <cstring>
#include <deque>
#include <optional>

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

bool isWordChar(unsigned char c)
{
    return c == '-' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 192;
}

// The item numbers of several lines of the table, each number once, in the order first met.
void gatherNumbers(const data::DictList &dict, const std::vector<std::int32_t> &lines, EntryKeys &keys,
                   NumberList &numbers, std::vector<std::string_view> &entries, std::deque<std::string> &arena)
{
    for (const std::int32_t line : lines) {
        entries.clear();
        data::SplitItemList(dict.ValueOf(dict.name(line)), entries, arena);
        for (const std::string_view entry : entries) {
            const std::uint32_t key = keys.keyOf(entry);
            if (!numbers.holds(key))
                numbers.append(key, entry);
        }
    }
}

// One term of a logical query.
struct TRecSearch {
    std::string Word;
    std::uint8_t Op = 0; // 0 AND, 1 OR, 2 NOT
    bool HasItems = false;
    std::vector<std::string_view> Items;
    std::vector<std::string_view> Forms; // with word forms: the words of the index it stands for
};

// A term with word forms stands for every word of the index with its stem.
void lookUpForms(const data::DictList &dict, TRecSearch &term, Stemmer &stemmer, std::deque<std::string> &arena)
{
    const std::vector<std::int32_t> lines = WordFormLines(dict, data::UpperText(term.Word), stemmer);
    if (lines.empty())
        return;
    term.HasItems = true;
    if (lines.size() == 1) {
        data::SplitItemList(dict.ValueOf(dict.name(lines.front())), term.Items, arena);
        return;
    }
    EntryKeys keys;
    NumberList numbers(keys);
    std::vector<std::string_view> entries;
    gatherNumbers(dict, lines, keys, numbers, entries, arena);
    numbers.forEach([&](std::string_view entry) { term.Items.push_back(entry); });
    for (const std::int32_t line : lines)
        term.Forms.push_back(dict.name(line));
}

// The first line whose name equals the name of line i. In a table that can be bisected,
// lines with equal names stand together, so the answer for i follows from i - 1.
class FirstLineOfName final
{
public:
    explicit FirstLineOfName(const data::DictList &dict) : m_dict(dict) {}

    std::string_view valueFor(std::int32_t i)
    {
        const std::string_view name = m_dict.name(i);
        if (!m_dict.canBisectNames())
            return m_dict.ValueOf(name);
        if (!(m_previous >= 0 && i == m_previous + 1 && m_dict.name(m_previous) == name))
            m_first = i;
        m_previous = i;
        return m_dict.line(m_first).substr(name.size() + 1);
    }

private:
    const data::DictList &m_dict;
    std::int32_t m_previous = -1;
    std::int32_t m_first = -1;
};

// The exact query over every form of the word: the documents of all of them.
void exactForms(SearchContext &ctx, const std::vector<std::int32_t> &lines)
{
    ctx.words.ClearWordList();
    for (const std::int32_t line : lines)
        ctx.words.AddWordToList(ctx.dict.name(line));
    EntryKeys keys;
    NumberList numbers(keys);
    std::vector<std::string_view> entries;
    std::deque<std::string> arena;
    gatherNumbers(ctx.dict, lines, keys, numbers, entries, arena);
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
    std::int32_t i = -1;
    if (ctx.main.WordForms()) {
        Stemmer stemmer;
        const std::vector<std::int32_t> lines = WordFormLines(ctx.dict, word, stemmer);
        if (lines.size() > 1) {
            exactForms(ctx, lines);
            return;
        }
        i = lines.empty() ? -1 : lines.front();
    } else {
        i = ctx.dict.FindName(word);
    }
    if (i == -1) {
        ctx.messages.ShowMessageBox(NoSuchWordText());
        return;
    }
    const std::string_view name = ctx.dict.NameAt(i);
    ctx.words.ClearWordList();
    ctx.words.AddWordToList(name);
    std::vector<std::string_view> entries;
    std::deque<std::string> arena;
    data::SplitItemList(ctx.dict.ValueOf(name), entries, arena);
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
    const std::int32_t lines = ctx.dict.LineCount();
    ctx.main.SetProgressRange(0, lines - 1);
    const std::string fragment = data::UpperText(ctx.dict.SearchText(query));
    FirstLineOfName firstLine(ctx.dict);
    for (std::int32_t i = 0; i < lines; ++i) {
        const std::string_view name = ctx.dict.name(i);
        if (!data::Contains(name, fragment))
            continue;
        ctx.words.AddWordToList(name);
        const std::string_view value = firstLine.valueFor(i);
        // Plain cuts at "|": blanks and quotes are ordinary bytes here, and a final empty
        // piece is dropped.
        std::size_t start = 0;
        while (start <= value.size()) {
            const void *bar = std::memchr(value.data() + start, '|', value.size() - start);
            const std::size_t end = bar ? static_cast<std::size_t>(static_cast<const char *>(bar) - value.data())
                                        : value.size();
            if (bar || end > start) {
                const std::string_view piece = value.substr(start, end - start);
                const std::uint32_t key = keys.keyOf(piece);
                if (!numbers.holds(key))
                    numbers.append(key, piece);
            }
            if (!bar)
                break;
            start = end + 1;
        }
        ctx.main.SetProgress(i);
    }
    AddNumberList(ctx, numbers);
    if (numbers.empty())
        ctx.messages.ShowMessageBox(NoSuchWordText());
    reportCount(ctx, numbers.size());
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
    for (std::int32_t p = 1; p <= length; ++p) {
        const auto c = static_cast<unsigned char>(text[static_cast<std::size_t>(p - 1)]);
        if (isWordChar(c)) {
            terms.back().Word += static_cast<char>(c);
            continue;
        }
        if (c != '&' && c != '|' && c != '\\' && p != length)
            continue;
        TRecSearch &term = terms.back();
        if (stemmer) {
            lookUpForms(ctx.dict, term, *stemmer, arena);
        } else {
            const std::int32_t i = ctx.dict.FindName(data::UpperText(term.Word));
            if (i != -1) {
                term.HasItems = true;
                data::SplitItemList(ctx.dict.ValueOf(ctx.dict.NameAt(i)), term.Items, arena);
            }
        }
        TRecSearch next;
        next.Op = p == length ? 0 : c == '&' ? 0 : c == '|' ? 1 : 2;
        terms.push_back(std::move(next));
        ctx.main.SetProgress(p);
    }

    EntryKeys keys;
    NumberList result(keys);
    for (TRecSearch &term : terms) {
        if (term.HasItems) {
            if (term.Forms.empty())
                ctx.words.AddWordToList(term.Word);
            for (const std::string_view form : term.Forms)
                ctx.words.AddWordToList(form);
            if (term.Op == 1) {
                for (const std::string_view entry : term.Items) {
                    const std::uint32_t key = keys.keyOf(entry);
                    if (!result.holds(key))
                        result.append(key, entry);
                }
            } else if (term.Op == 0) {
                NumberList kept(keys);
                for (const std::string_view entry : term.Items) {
                    const std::uint32_t key = keys.keyOf(entry);
                    if (result.holds(key))
                        kept.append(key, entry);
                }
                result = std::move(kept);
            } else {
                for (const std::string_view entry : term.Items)
                    result.removeFirst(keys.keyOf(entry));
            }
            term.Items = {};
        }
        ctx.main.SetProgress(ctx.main.GetProgress() + static_cast<std::int32_t>(term.Word.size()));
    }
    AddNumberList(ctx, result);
    if (result.empty())
        ctx.messages.ShowMessageBox(NoSuchWordText());
    reportCount(ctx, result.size());
}

} // namespace lexarium::search
