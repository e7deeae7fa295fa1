#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// The rules by which the whole system treats text: code page 1251 bytes throughout.
namespace lexarium::data {

unsigned char UpperByte(unsigned char c) noexcept;
std::string UpperText(std::string_view text);
// Ё (168) and ё (184) read as Е (197) and е (229), for searches that take them as one letter.
constexpr unsigned char FoldYoByte(unsigned char c) noexcept { return c == 168 ? 197 : c == 184 ? 229 : c; }
// What a word index's facts say of a byte of its names: 1 for a small letter, 2 for Ё or ё.
inline unsigned NameByteKind(unsigned char c) noexcept
{
    return (UpperByte(c) != c ? 1u : 0u) | (FoldYoByte(c) != c ? 2u : 0u);
}
std::string FoldYo(std::string text);
bool EqualNoCase(std::string_view a, std::string_view b) noexcept;
// A line without the LF that ends it and the CR before that LF.
constexpr std::string_view WithoutLineBreak(std::string_view line) noexcept
{
    if (line.ends_with('\n'))
        line.remove_suffix(1);
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    return line;
}
bool Contains(std::string_view text, std::string_view fragment) noexcept;
// Appends `text` to HTML being written (any encoding that keeps ASCII as it is), with &, <,
// > and " as entities.
void AppendEscaped(std::string &out, std::string_view text);
// `text` for an address: every byte but ASCII letters, digits, ".-_~" and those in `keep`
// as %XX.
std::string PercentEncoded(std::string_view text, std::string_view keep = {});
// The longest line a catalog or an advert list may hold: a title or an address, however
// long, is far shorter, and everything made of a line (its texts, its keys, its output) stays
// a small multiple of it.
inline constexpr std::size_t kLongestLine = std::size_t{1} << 20;
// Throws Error("Line N is longer than 1 MB") for a line beyond kLongestLine.
void CheckLineLength(std::string_view line, std::size_t number);

// Throws Error("'T' is not a valid integer value").
std::int32_t ParseInteger(std::string_view text);
// The same rule without throwing; false where ParseInteger would fail.
bool TryParseInteger(std::string_view text, std::int32_t &value) noexcept;

// Cuts an item-number list at "|". Entries are views into `text`, except quoted entries
// with doubled quotes, which are unescaped into `arena` (whose strings never move).
void SplitItemList(std::string_view text, std::vector<std::string_view> &entries, std::deque<std::string> &arena);
// The same cut, each entry handed to `take` in order instead of kept. A `take` that returns
// bool stops the cut by returning false; then so does ForEachItem, which is true otherwise.
template <typename Take> bool ForEachItem(std::string_view text, std::deque<std::string> &arena, Take &&take)
{
    const auto give = [&take](std::string_view entry) {
        if constexpr (std::is_same_v<std::invoke_result_t<Take &, std::string_view>, bool>) {
            return take(entry);
        } else {
            take(entry);
            return true;
        }
    };
    const auto blank = [](char c) { return static_cast<unsigned char>(c) >= 1 && static_cast<unsigned char>(c) <= 32; };
    const std::size_t n = text.size();
    std::size_t p = 0;
    const auto skipBlanks = [&] {
        while (p < n && blank(text[p]))
            ++p;
    };
    skipBlanks();
    while (p < n) {
        if (text[p] == '"') {
            ++p;
            const std::size_t start = p;
            bool doubled = false;
            while (p < n) {
                if (text[p] == '"') {
                    if (p + 1 < n && text[p + 1] == '"') {
                        doubled = true;
                        p += 2;
                        continue;
                    }
                    break;
                }
                ++p;
            }
            const std::string_view raw = text.substr(start, p - start);
            if (p < n)
                ++p; // the closing quote
            if (doubled) {
                std::string unescaped;
                unescaped.reserve(raw.size());
                for (std::size_t i = 0; i < raw.size(); ++i) {
                    unescaped += raw[i];
                    if (raw[i] == '"')
                        ++i;
                }
                if (!give(std::string_view(arena.emplace_back(std::move(unescaped)))))
                    return false;
            } else if (!give(raw)) {
                return false;
            }
        } else {
            const std::size_t start = p;
            while (p < n && text[p] != '|' && !blank(text[p]))
                ++p;
            if (!give(text.substr(start, p - start)))
                return false;
        }
        skipBlanks();
        if (p < n && text[p] == '|') {
            if (p + 1 == n && !give(std::string_view()))
                return false;
            ++p;
            skipBlanks();
        }
    }
    return true;
}
std::vector<std::string> SplitItemList(std::string_view text);

std::string CountText(long long count);

} // namespace lexarium::data
