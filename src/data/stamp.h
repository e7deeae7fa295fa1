#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lexarium::data {

class LibraryFolder;

// A stamp: the one line `build` writes beside a library file to say what a pass over the
// file would find out, "HEAD name=number name=number ...", the file named by its size and
// modification time. The fields are read in the order they are written.
class StampFields final
{
public:
    // Nothing can be taken unless `text` begins with `head` and a blank.
    StampFields(std::string_view text, std::string_view head);

    // Reads the number after "name=" and moves past it and one blank.
    template <typename T> bool take(std::string_view name, T &value)
    {
        if (!m_ok || !m_rest.starts_with(name) || m_rest.size() <= name.size() || m_rest[name.size()] != '=')
            return m_ok = false;
        m_rest.remove_prefix(name.size() + 1);
        const auto [end, error] = std::from_chars(m_rest.data(), m_rest.data() + m_rest.size(), value);
        if (error != std::errc() || end == m_rest.data())
            return m_ok = false;
        m_rest.remove_prefix(static_cast<std::size_t>(end - m_rest.data()));
        if (!m_rest.empty() && m_rest.front() == ' ')
            m_rest.remove_prefix(1);
        return true;
    }
    // A field that is 0 or 1.
    bool takeFlag(std::string_view name, bool &value);
    // True when every field was taken and only the line's end is left.
    bool complete() const { return m_ok && (m_rest == "\n" || m_rest == "\r\n"); }

private:
    std::string_view m_rest;
    bool m_ok = true;
};

// Byte offsets as the files beside a stamp hold them: four bytes each, least significant first.
void AppendOffset(std::string &out, std::uint32_t offset);
inline std::uint32_t OffsetAt(const char *bytes)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

// The text of a stamp file of the library (index\Dict.info, index\Rub.info): nothing when it
// is missing, not a regular file inside the library, or larger than any stamp.
std::optional<std::string> ReadStampFile(const LibraryFolder &folder, std::string_view relative);

} // namespace lexarium::data
