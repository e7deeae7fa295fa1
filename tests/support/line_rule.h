#pragma once

// The line rule of the library's text files, byte by byte: CR LF, a lone CR and a lone LF
// end a line, a NUL ends the text. The oracle that the fast cut is checked against.

#include <string_view>
#include <vector>

namespace lexarium::test {

inline std::vector<std::string_view> PlainLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t p = 0;
    while (p < text.size() && text[p] != '\0') {
        std::size_t end = p;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n' && text[end] != '\0')
            ++end;
        lines.push_back(text.substr(p, end - p));
        p = end;
        if (p < text.size() && text[p] == '\r')
            ++p;
        if (p < text.size() && text[p] == '\n')
            ++p;
    }
    return lines;
}

} // namespace lexarium::test
