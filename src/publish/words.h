#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace lexarium::publish {

// Cuts UTF-8 text into the words of the word index: runs of Latin and Cyrillic letters,
// with Ё read as Е, upper-cased by the text rules and written in code page 1251; a run
// joined by digits or "-" (IPV6, ВЕБ-БРАУЗЕР) is filed whole besides its parts, with no "-"
// at either end (the word given to `onWord` is only valid during the call).
// A word with a letter outside the code page's word characters goes to `leftOut` (UTF-8).
// Each word comes with its place: the number of its run among the runs a reader sees, one
// more skipped at each kBlockBreak; kUnseenPlace between two kUnseen (see HtmlPage::text).
void ForEachWord(std::string_view utf8, std::unordered_set<std::string> &leftOut,
                 const std::function<void(std::string_view word, std::uint32_t place)> &onWord);
inline constexpr std::uint32_t kUnseenPlace = 0xFFFFFFFF;

// What a character is to a word: its upper-case code page 1251 byte (a letter, a digit or
// "-"), or a negative number for a separator or a letter the code page cannot hold.
std::int16_t WordCharacter(char32_t c);

// The words of the index that one run of letters, digits and "-" (code page 1251, upper case)
// is filed under: its runs of letters, its parts that mix letters and digits, and the whole run
// when it holds digits or "-". Each is a part of `token`.
void FileToken(std::string_view token, const std::function<void(std::string_view)> &onWord);

} // namespace lexarium::publish
