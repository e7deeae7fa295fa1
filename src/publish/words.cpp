#include "words.h"

#include "html_page.h"

#include "data/codepage.h"
#include "data/text.h"

#include <algorithm>
#include <array>
#include <memory>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

namespace lexarium::publish {

namespace {

constexpr std::int16_t kSeparator = -1;
constexpr std::int16_t kForeignLetter = -2; // a letter the code page cannot hold as a word character

bool isWordByte(unsigned char b) { return b == '-' || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b >= 192; }
bool isLetterByte(unsigned char b) { return b != '-' && (b < '0' || b > '9'); }
bool isDigitByte(unsigned char b) { return b >= '0' && b <= '9'; }

std::int16_t classify(UChar32 c)
{
    if (c == u'-' || (c >= u'0' && c <= u'9'))
        return static_cast<std::int16_t>(c);
    if (c == 0x0401 || c == 0x0451)
        c = 0x0415; // Ё and ё are read as Е
    UErrorCode status = U_ZERO_ERROR;
    if (!u_isalpha(c))
        return kSeparator;
    const UScriptCode script = uscript_getScript(c, &status);
    if (U_FAILURE(status) || (script != USCRIPT_LATIN && script != USCRIPT_CYRILLIC))
        return kSeparator;
    if (c > 0xFFFF)
        return kForeignLetter;
    const auto bytes = data::Utf16ToCp1251(std::u16string(1, static_cast<char16_t>(c)));
    if (!bytes || bytes->size() != 1 || !isWordByte(static_cast<unsigned char>((*bytes)[0])))
        return kForeignLetter;
    return data::UpperByte(static_cast<unsigned char>((*bytes)[0]));
}

// What every character of the Basic Multilingual Plane is to a word, worked out once with ICU.
const std::array<std::int16_t, 0x10000> &characterTable()
{
    static const auto table = [] {
        auto t = std::make_unique<std::array<std::int16_t, 0x10000>>();
        for (UChar32 c = 0; c < 0x10000; ++c)
            (*t)[static_cast<std::size_t>(c)] = classify(c);
        return t;
    }();
    return *table;
}

// Files one run of letters, digits and "-" the way readers type it: each run of letters
// (today's words), each hyphen-free part that mixes letters and digits (IPV6), and the whole
// run when it holds a digit or a "-" besides letters (ВЕБ-БРАУЗЕР, WIN32). Numbers alone
// are not filed.
void fileToken(std::string_view token, const std::function<void(std::string_view)> &onWord)
{
    bool letters = false, digits = false, hyphens = false;
    for (const char c : token) {
        const auto b = static_cast<unsigned char>(c);
        letters = letters || isLetterByte(b);
        digits = digits || isDigitByte(b);
        hyphens = hyphens || b == '-';
    }
    if (!letters)
        return;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= token.size(); ++i) {
        if (i < token.size() && isLetterByte(static_cast<unsigned char>(token[i])))
            continue;
        if (i > start)
            onWord(token.substr(start, i - start));
        start = i + 1;
    }
    if (digits && hyphens) {
        start = 0;
        for (std::size_t i = 0; i <= token.size(); ++i) {
            if (i < token.size() && token[i] != '-')
                continue;
            const std::string_view part = token.substr(start, i - start);
            const bool mixed = std::any_of(part.begin(), part.end(),
                                           [](char c) { return isDigitByte(static_cast<unsigned char>(c)); }) &&
                               std::any_of(part.begin(), part.end(),
                                           [](char c) { return isLetterByte(static_cast<unsigned char>(c)); });
            if (mixed)
                onWord(part);
            start = i + 1;
        }
    }
    if (digits || hyphens)
        onWord(token);
}

} // namespace

std::int16_t WordCharacter(char32_t c)
{
    if (c > 0xFFFF)
        return kSeparator;
    return characterTable()[static_cast<std::size_t>(c)];
}

void FileToken(std::string_view token, const std::function<void(std::string_view)> &onWord)
{
    fileToken(token, onWord);
}

void ForEachWord(std::string_view utf8, std::unordered_set<std::string> &leftOut,
                 const std::function<void(std::string_view, std::uint32_t)> &onWord)
{
    const auto &table = characterTable();
    std::string word;
    bool foreign = false;
    std::int32_t wordStart = 0;
    std::int32_t wordEnd = 0;
    // Every run counts as a place, even one that files no word (a number, a lone "-"), as a
    // phrase read off the page counts it.
    std::uint32_t place = 0;
    bool seen = true;
    bool sinceBreak = false;
    auto finish = [&] {
        const std::uint32_t at = seen ? place : kUnseenPlace;
        if (seen) {
            ++place;
            sinceBreak = true;
        }
        std::size_t begin = 0;
        std::size_t end = word.size();
        while (begin < end && word[begin] == '-')
            ++begin;
        while (end > begin && word[end - 1] == '-')
            --end;
        if (begin < end) {
            if (foreign) {
                // The "-" at either end is one byte in both texts, so the same trim applies.
                const std::string_view original =
                    utf8.substr(static_cast<std::size_t>(wordStart), static_cast<std::size_t>(wordEnd - wordStart));
                leftOut.insert(std::string(original.substr(begin, original.size() - begin - (word.size() - end))));
            } else
                fileToken(std::string_view(word).substr(begin, end - begin),
                          [&](std::string_view filed) { onWord(filed, at); });
        }
        word.clear();
        foreign = false;
    };
    const auto length = static_cast<std::int32_t>(utf8.size());
    std::int32_t i = 0;
    while (i < length) {
        const std::int32_t start = i;
        UChar32 c;
        U8_NEXT(utf8.data(), i, length, c);
        const std::int16_t kind = c < 0 ? kSeparator : c < 0x10000 ? table[static_cast<std::size_t>(c)] : classify(c);
        if (kind == kSeparator) {
            if (!word.empty() || foreign)
                finish();
            if (c == kUnseen)
                seen = !seen;
            else if (c == kBlockBreak && sinceBreak) {
                ++place; // words of two blocks never stand side by side
                sinceBreak = false;
            }
            continue;
        }
        if (word.empty() && !foreign)
            wordStart = start;
        wordEnd = i;
        if (kind == kForeignLetter) {
            foreign = true;
            word += 'x'; // keeps the word's length for the trimming of "-"
        } else {
            word += static_cast<char>(kind);
        }
    }
    if (!word.empty() || foreign)
        finish();
}

} // namespace lexarium::publish
