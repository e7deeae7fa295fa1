#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace lexarium::publish {

// The book inside a zipped FB2 (NAME.fb2.zip, as online libraries hand books out): the first
// file of the archive whose name ends in ".fb2". False, with why, for an archive that cannot
// be read, that holds no such file, or whose book unpacks to more than `limit` bytes.
bool UnzipBook(std::string_view zip, std::size_t limit, std::string &book, std::string &why);
// The first `bytes` bytes of that book (what its description needs), unpacking no more.
bool UnzipBookStart(std::string_view zip, std::size_t bytes, std::string &start, std::string &why);

// Reads the regular files of a zip archive in order: `wanted(name)` says whether a file's
// bytes are read, `take(name, bytes)` gets them; each file and all of them together no more
// than `limit` bytes, at most `most` files. False, with why, for an archive that cannot be
// read, is damaged or passes a bound; true when `take` returns false to stop early. With
// `start`, a file's bytes past its first `start` are not unpacked (nor counted).
bool ReadZipFiles(std::string_view zip, std::size_t limit, std::size_t most,
                  const std::function<bool(const std::string &name)> &wanted,
                  const std::function<bool(const std::string &name, std::string &bytes)> &take, std::string &why,
                  std::size_t start = static_cast<std::size_t>(-1));

} // namespace lexarium::publish
