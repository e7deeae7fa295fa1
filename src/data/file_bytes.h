#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace lexarium::data {

// A whole file read into one buffer.
class FileBytes final
{
public:
    FileBytes() = default;
    std::string_view view() const { return {m_data.get(), m_size}; }
    std::size_t size() const { return m_size; }

    // Reads the file at `path` (UTF-8). On failure returns false and sets `error`
    // to the errno of the failing call.
    bool read(const std::string &path, int &error);
    // Holds a copy of bytes already in memory.
    void assign(std::string_view bytes);

private:
    std::unique_ptr<char[]> m_data;
    std::size_t m_size = 0;
};

} // namespace lexarium::data
