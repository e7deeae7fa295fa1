#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

namespace lexarium::publish {

// Cuts UTF-8 text into the words of the word index: runs of Latin and Cyrillic letters
// and "-", with Ё read as Е, no "-" at either end, upper-cased by the text rules and
// written in code page 1251. A word outside the code page's word characters goes to
// `leftOut` (UTF-8) instead.
template <typename F>
void ForEachWord(std::string_view utf8, std::unordered_set<std::string> &leftOut, F &&onWord);

namespace detail {
bool IsWordLetter(int codePoint);
// Converts a collected word; false when the code page cannot hold it as word characters.
bool WordToCp1251(const std::u16string &word, std::string &out);
} // namespace detail

} // namespace lexarium::publish

#include <unicode/utf16.h>
#include <unicode/utf8.h>

template <typename F>
void lexarium::publish::ForEachWord(std::string_view utf8, std::unordered_set<std::string> &leftOut, F &&onWord)
{
    std::u16string word;
    std::string bytes;
    auto finish = [&] {
        std::size_t begin = 0;
        std::size_t end = word.size();
        while (begin < end && word[begin] == u'-')
            ++begin;
        while (end > begin && word[end - 1] == u'-')
            --end;
        if (begin < end) {
            const std::u16string trimmed = word.substr(begin, end - begin);
            if (detail::WordToCp1251(trimmed, bytes)) {
                onWord(bytes);
            } else {
                std::string original;
                for (std::size_t i = 0; i < trimmed.size();) {
                    UChar32 c;
                    U16_NEXT(trimmed.data(), i, trimmed.size(), c);
                    char buffer[4];
                    int32_t length = 0;
                    U8_APPEND_UNSAFE(buffer, length, c);
                    original.append(buffer, static_cast<std::size_t>(length));
                }
                leftOut.insert(original);
            }
        }
        word.clear();
    };
    int32_t i = 0;
    const auto length = static_cast<int32_t>(utf8.size());
    while (i < length) {
        UChar32 c;
        U8_NEXT(utf8.data(), i, length, c);
        if (c == u'-' || (c > 0 && detail::IsWordLetter(c))) {
            if (c == 0x0401 || c == 0x0451)
                c = 0x0415; // Ё and ё are read as Е
            if (c > 0xFFFF) {
                word.push_back(U16_LEAD(c));
                word.push_back(U16_TRAIL(c));
            } else {
                word.push_back(static_cast<char16_t>(c));
            }
        } else {
            finish();
        }
    }
    finish();
}
