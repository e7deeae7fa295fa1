#pragma once

#include <optional>
#include <string>
#include <string_view>

// The one converter between the system's code page 1251 text and Unicode.
namespace lexarium::data {

std::string Cp1251ToUtf8(std::string_view text);
// The same, appended to `out`: for reports of many thousand texts.
void AppendCp1251AsUtf8(std::string &out, std::string_view text);
std::u16string Cp1251ToUtf16(std::string_view text);
// The same into `out`, which keeps its room from call to call.
void Cp1251ToUtf16(std::string_view text, std::u16string &out);

// Empty optional when the text is not valid Unicode or holds a character that
// code page 1251 cannot hold.
std::optional<std::string> Utf8ToCp1251(std::string_view utf8);
std::optional<std::string> Utf16ToCp1251(std::u16string_view utf16);

// True for bytes that are UTF-8 throughout.
bool IsUtf8(std::string_view bytes);

// As above, with "?" for every character that code page 1251 cannot hold.
std::string Utf8ToCp1251Lossy(std::string_view utf8);
std::string Utf16ToCp1251Lossy(std::u16string_view utf16);

} // namespace lexarium::data
