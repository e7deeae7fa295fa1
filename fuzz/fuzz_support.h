#pragma once

// Helpers shared by the fuzz targets: a library folder of their own, written per input.

#include "model/message_boxes.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

namespace lexarium::fuzz {

// Stops the run when a property does not hold: libFuzzer and the replay both see a crash.
inline void require(bool holds)
{
    if (!holds)
        std::abort();
}

// The bytes of a file, or nothing when it cannot be read.
inline std::string contents(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The reader keeps what it finds out about a library without its own facts files in the
// user's cache; a fuzz target reads each library as it is, so the cache is pointed nowhere.
inline void UseNoCache() { ::setenv("XDG_CACHE_HOME", "/dev/null/no-cache", 1); }

// The word index a line-blob file names (its size and time), taken from the input's first
// line, so that the fuzzer reaches past the check of the stamp.
inline std::pair<std::uint64_t, std::int64_t> StampNamedIn(std::string_view bytes)
{
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    const std::size_t sizeAt = bytes.find("size=");
    const std::size_t timeAt = bytes.find("modified=");
    if (sizeAt != std::string_view::npos)
        size = std::strtoull(std::string(bytes.substr(sizeAt + 5, 20)).c_str(), nullptr, 10);
    if (timeAt != std::string_view::npos)
        modified = std::strtoll(std::string(bytes.substr(timeAt + 9, 20)).c_str(), nullptr, 10);
    return {size, modified};
}

class ScratchLibrary final
{
public:
    ScratchLibrary()
    {
        UseNoCache();
        std::string pattern = (std::filesystem::temp_directory_path() / "lexarium-fuzz-XXXXXX").string();
        m_path = ::mkdtemp(pattern.data());
    }
    ~ScratchLibrary() { std::filesystem::remove_all(m_path); }
    ScratchLibrary(const ScratchLibrary &) = delete;
    ScratchLibrary &operator=(const ScratchLibrary &) = delete;

    const std::string &path() const { return m_path; }
    void write(const std::string &relative, std::string_view bytes) const
    {
        const std::filesystem::path file = std::filesystem::path(m_path) / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

private:
    std::string m_path;
};

// A library folder of its own with a small catalog: items 1, 3 and 4 are documents, 0 and 2
// sections. `dict` is its word index, or none.
inline const ScratchLibrary &catalogLibrary(std::string_view dict = {})
{
    static const ScratchLibrary lib;
    static const bool written = [&] {
        lib.write("index/Rub.txt", "0|0|ai_Folder|Root|\r\n1|0|htm|A|a.htm\r\n2|0|ai_Folder|S|\r\n"
                                   "3|2|htm|B|b.htm\r\n4|2|htm|C|c.htm\r\n");
        if (!dict.empty())
            lib.write("index/Dict.txt", dict);
        return true;
    }();
    require(written);
    return lib;
}

class QuietBoxes final : public model::MessageBoxes
{
public:
    void ShowMessageBox(std::string_view) override {}
};

// The input cut in two at its first NUL byte: a text and the bytes of a file.
inline std::pair<std::string_view, std::string_view> cutAtNul(const std::uint8_t *data, std::size_t size)
{
    const std::string_view all(reinterpret_cast<const char *>(data), size);
    const std::size_t nul = all.find('\0');
    if (nul == std::string_view::npos)
        return {all, {}};
    return {all.substr(0, nul), all.substr(nul + 1)};
}

} // namespace lexarium::fuzz
