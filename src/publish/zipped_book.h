#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lexarium::publish {

// The book inside a zipped FB2 (NAME.fb2.zip, as online libraries hand books out): the first
// file of the archive whose name ends in ".fb2". False, with why, for an archive that cannot
// be read, that holds no such file, or whose book unpacks to more than `limit` bytes.
bool UnzipBook(std::string_view zip, std::size_t limit, std::string &book, std::string &why);

} // namespace lexarium::publish
