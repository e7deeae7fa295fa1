// The prefix lookup and the word selection, each checked against a plain scan of the same
// rules, and the answers found in the bytes (lines walked by offset, bisection of a table
// that Dict.info describes) against the answers found by line number. Input: the typed
// text, a NUL, the bytes of the word index.

#include "../tests/support/line_rule.h"
#include "fuzz_support.h"

#include "data/dict_list.h"
#include "data/text.h"
#include "search/search_command.h"

#include <optional>
#include <vector>

using namespace lexarium;

namespace {

// The first line whose name equals the word without regard to letter case, or -1.
std::int32_t scanForName(const data::DictList &dict, std::string_view word)
{
    if (word.find('=') != std::string_view::npos)
        return -1;
    for (std::int32_t i = 0; i < dict.LineCount(); ++i) {
        const std::string_view line = dict.line(i);
        const std::size_t eq = line.find('=');
        if (eq != std::string_view::npos && eq == word.size() && data::EqualNoCase(line.substr(0, eq), word))
            return i;
    }
    return -1;
}

std::optional<std::string_view> lineOfName(const data::DictList &dict, std::string_view word)
{
    const std::int32_t i = dict.FindName(word);
    return i < 0 ? std::nullopt : std::optional<std::string_view>(dict.line(i));
}

// What a bisection of the bytes answers is what the line table answers.
void requireSameAnswers(const data::DictList &lines, const data::DictList &bytes, std::string_view text,
                        std::string_view upper)
{
    fuzz::require(bytes.PrefixSpan(upper) == lines.PrefixSpan(upper));
    fuzz::require(bytes.FindLine(text) == lineOfName(lines, text));
    for (std::int32_t i = 0; i < lines.LineCount() && i < 64; ++i)
        fuzz::require(bytes.FindLine(lines.name(i)) == lineOfName(lines, lines.name(i)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto [text, bytes] = fuzz::cutAtNul(data, size);
    const data::DictList dict(data::LineTable::FromBytes(bytes));
    const std::string upper = data::UpperText(text);

    // The table holds the lines of the plain rule.
    const std::vector<std::string_view> plain = test::PlainLines(bytes);
    fuzz::require(dict.LineCount() == static_cast<std::int32_t>(plain.size()));
    for (std::int32_t i = 0; i < dict.LineCount(); ++i)
        fuzz::require(dict.line(i) == plain[static_cast<std::size_t>(i)]);
    // Walked by offset, the lines are the same.
    std::size_t walked = 0;
    const data::LineSpan all = dict.Everything();
    for (std::uint32_t start = all.begin; start < all.end; ++walked) {
        const std::string_view line = dict.LineFrom(start);
        fuzz::require(walked < plain.size() && line == plain[walked] &&
                      start == dict.StartOf(static_cast<std::int32_t>(walked)));
        start = dict.NextLine(start, line);
    }
    fuzz::require(walked == plain.size());

    // The lookup bisects a table sorted by bytes: there it lists exactly the lines that begin
    // with the text, as one run.
    const search::LineRange range = search::PrefixLookup(dict, upper);
    fuzz::require(range.first >= 0 && range.count >= 0 && range.first + range.count <= dict.LineCount());
    if (dict.isSorted()) {
        std::int32_t first = -1, count = 0;
        for (std::int32_t i = 0; i < dict.LineCount(); ++i) {
            if (dict.line(i).starts_with(upper)) {
                if (first < 0)
                    first = i;
                ++count;
            }
        }
        fuzz::require(count == range.count);
        fuzz::require(count == 0 || first == range.first);
    }
    fuzz::require(dict.PrefixSpan(upper) ==
                  data::LineSpan{dict.StartOf(range.first), dict.StartOf(range.first + range.count)});
    fuzz::require(dict.FindLine(text).has_value() == (dict.FindName(text) >= 0));

    // A table that can be bisected, described by Dict.info, answers from its bytes alone.
    if (dict.canBisectNames() && bytes.find('\0') == std::string_view::npos) {
        data::DictList described(data::LineTable::FromBytes(bytes));
        data::DictFacts facts;
        facts.lines = dict.LineCount();
        facts.bisectable = true;
        facts.hasYo = dict.hasYo();
        facts.crLfOnly = dict.crLfOnly();
        described.AssumeFacts(facts);
        const data::DictList plainTable(data::LineTable::FromBytes(bytes));
        fuzz::require(described.LineCount() == dict.LineCount());
        requireSameAnswers(plainTable, described, text, upper);
    }

    // Word selection finds what a scan from the first line finds, for the text and for each
    // name of the table.
    fuzz::require(dict.FindName(text) == scanForName(dict, text));
    for (std::int32_t i = 0; i < dict.LineCount() && i < 64; ++i) {
        const std::string_view name = dict.name(i);
        fuzz::require(dict.FindName(name) == scanForName(dict, name));
    }
    return 0;
}
