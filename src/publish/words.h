#pragma once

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
void ForEachWord(std::string_view utf8, std::unordered_set<std::string> &leftOut,
                 const std::function<void(std::string_view)> &onWord);

} // namespace lexarium::publish
