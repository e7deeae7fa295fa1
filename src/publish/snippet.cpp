#include "snippet.h"

#include "html_page.h"
#include "words.h"

#include <algorithm>
#include <optional>
#include <unicode/utf8.h>

namespace lexarium::publish {

using data::Snippet;
using data::SnippetQuery;

namespace {

// How much text a snippet shows, in code points: about two lines of the result list, the
// first hit after a little of what comes before it.
constexpr std::size_t kSnippetLength = 220;
constexpr std::size_t kBefore = 24;
// Marks a snippet keeps; the count of hits goes on over the whole text.
constexpr std::size_t kMarksKept = 64;
// A word this long is no word a reader looks for: it is cut up for the scan.
constexpr std::size_t kLongestToken = 256;

std::u32string decode(std::string_view utf8)
{
    // At most one character a byte, written through a pointer into room made at once.
    std::u32string text(utf8.size(), U'\0');
    char32_t *out = text.data();
    const auto length = static_cast<std::int32_t>(utf8.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(utf8.data(), i, length, c);
        *out++ = c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
    }
    text.resize(static_cast<std::size_t>(out - text.data()));
    return text;
}

std::string encode(std::u32string_view text)
{
    std::string utf8;
    utf8.reserve(text.size());
    for (const char32_t c : text) {
        char bytes[U8_MAX_LENGTH];
        std::int32_t n = 0;
        UBool error = false;
        U8_APPEND(bytes, n, U8_MAX_LENGTH, static_cast<UChar32>(c), error);
        if (!error)
            utf8.append(bytes, static_cast<std::size_t>(n));
    }
    return utf8;
}

struct Hit {
    std::size_t start;
    std::size_t length;
};

// Where the query meets a filed word: the word itself, or for fragments the first fragment
// that stands in it (offset and length within the word).
std::optional<std::pair<std::size_t, std::size_t>> meets(std::string_view word, const SnippetQuery &query)
{
    for (const std::string &wanted : query.words) {
        if (wanted.empty())
            continue;
        if (!query.fragments) {
            if (word == wanted)
                return std::pair{std::size_t{0}, word.size()};
        } else if (const std::size_t at = word.find(wanted); at != std::string_view::npos) {
            return std::pair{at, wanted.size()};
        }
    }
    return std::nullopt;
}

// The hit of a run whose text begins at `start`: one hit per run, in the longest of its filed
// words that the query meets (ВЕБ-БРАУЗЕР over ВЕБ); each byte of the run is one character
// of the text.
std::optional<Hit> bestHit(std::string_view token, std::size_t start, const SnippetQuery &query)
{
    std::size_t bestLength = 0;
    Hit best{0, 0};
    FileToken(token, [&](std::string_view word) {
        if (word.size() <= bestLength)
            return;
        if (const auto met = meets(word, query)) {
            bestLength = word.size();
            best = Hit{start + static_cast<std::size_t>(word.data() - token.data()) + met->first, met->second};
        }
    });
    return bestLength > 0 ? std::optional(best) : std::nullopt;
}

// Scans the text's words as the word index files them; each word filed under one of the
// query's words is a hit.
std::vector<Hit> findHits(std::u32string_view text, const SnippetQuery &query, std::uint64_t &count)
{
    std::vector<Hit> kept;
    std::string token;
    std::size_t tokenStart = 0;
    const auto finish = [&] {
        if (token.empty())
            return;
        // The words a run files are pieces of it: a run that holds none of the query's words
        // files none that the query meets, and most runs of a page are passed over so.
        if (std::none_of(query.words.begin(), query.words.end(), [&](const std::string &wanted) {
                return !wanted.empty() && token.find(wanted) != std::string::npos;
            })) {
            token.clear();
            return;
        }
        if (const std::optional<Hit> hit = bestHit(token, tokenStart, query)) {
            ++count;
            if (kept.size() < kMarksKept)
                kept.push_back(Hit{hit->start, hit->length});
        }
        token.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::int16_t c = WordCharacter(text[i]);
        if (c < 0 || token.size() == kLongestToken) {
            finish();
            if (c < 0)
                continue;
        }
        if (token.empty())
            tokenStart = i;
        token += static_cast<char>(static_cast<unsigned char>(c));
    }
    finish();
    return kept;
}

// The window of the text shown: from a word boundary a little before the first hit.
std::pair<std::size_t, std::size_t> window(std::u32string_view text, const std::vector<Hit> &hits)
{
    std::size_t start = hits.empty() || hits.front().start <= kBefore ? 0 : hits.front().start - kBefore;
    if (start > 0) {
        const std::size_t space = text.find(U' ', start);
        if (space != std::u32string_view::npos && (hits.empty() || space < hits.front().start))
            start = space + 1;
    }
    std::size_t end = std::min(text.size(), start + kSnippetLength);
    if (end < text.size()) {
        const std::size_t space = text.rfind(U' ', end);
        if (space != std::u32string_view::npos && space > start + kSnippetLength / 2)
            end = space;
    }
    return {start, end};
}

} // namespace

Snippet MakeSnippet(std::string_view pageBytes, const SnippetQuery &query)
{
    const std::u32string text = decode(ReadableText(pageBytes));
    Snippet snippet;
    const std::vector<Hit> hits = findHits(text, query, snippet.hits);
    const auto [start, end] = window(text, hits);
    std::u32string shown;
    if (start > 0)
        shown += U'…';
    const std::size_t offset = shown.size();
    shown.append(text, start, end - start);
    if (end < text.size())
        shown += U'…';
    for (const Hit &hit : hits) {
        if (hit.start >= start && hit.start + hit.length <= end)
            snippet.marks.emplace_back(static_cast<std::uint32_t>(hit.start - start + offset),
                                       static_cast<std::uint32_t>(hit.length));
    }
    snippet.text = encode(shown);
    return snippet;
}

bool HoldsPhrase(std::string_view pageBytes, const std::vector<std::string> &words)
{
    if (words.empty())
        return false;
    const std::u32string text = decode(ReadableText(pageBytes, true));
    // How many words of the phrase stand right before the scan, counting the run being cut.
    std::size_t matched = 0;
    std::string token;
    const auto finish = [&] {
        if (token.empty())
            return false;
        // A run is a word of the phrase when one of the words it is filed under is that word.
        const auto holds = [&token](const std::string &word) {
            bool found = false;
            FileToken(token, [&](std::string_view filed) { found = found || filed == word; });
            return found;
        };
        matched = holds(words[matched]) ? matched + 1 : holds(words[0]) ? 1 : 0;
        token.clear();
        return matched == words.size();
    };
    for (const char32_t c : text) {
        if (c == static_cast<char32_t>(kBlockBreak)) {
            if (finish())
                return true;
            matched = 0;
            continue;
        }
        const std::int16_t byte = WordCharacter(c);
        if (byte < 0 || token.size() == kLongestToken) {
            if (finish())
                return true;
            if (byte < 0)
                continue;
        }
        token += static_cast<char>(static_cast<unsigned char>(byte));
    }
    return finish();
}

} // namespace lexarium::publish
