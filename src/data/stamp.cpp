/*
 * Checks a stamp's head before its fields are taken in turn, appends binary offsets, and reads
 * stamp files.
 */
#include "stamp.h"

#include "file_bytes.h"
#include "library_folder.h"

namespace lexarium::data {

namespace {

constexpr std::size_t kStampLimit = 4096;

} // namespace

StampFields::StampFields(std::string_view text, std::string_view head)
{
    // The space is required: with head "ab", "ab 5" leaves "5", but "abc 5" and a bare "ab" fail.
    m_ok = text.starts_with(head) && text.size() > head.size() && text[head.size()] == ' ';
    if (m_ok)
        m_rest = text.substr(head.size() + 1);
}

bool StampFields::takeFlag(std::string_view name, bool &value)
{
    int number = 0;
    // A 2 fails just as an unreadable number does, and value keeps what it had.
    if (!take(name, number) || number < 0 || number > 1)
        return m_ok = false;
    value = number == 1;
    return true;
}

void AppendOffset(std::string &out, std::uint32_t offset)
{
    // Lowest byte first on any machine: 0x0102 gives 02 01 00 00.
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((offset >> (8 * i)) & 0xFF);
}

std::optional<std::string> ReadStampFile(const LibraryFolder &folder, std::string_view relative)
{
    const std::optional<std::string> path = folder.Resolve(relative);
    FileBytes bytes;
    int error = 0;
    // The caller gets the same nullopt for an unresolved path and a failed read.
    if (!path || !bytes.read(*path, error, kStampLimit))
        return std::nullopt;
    return std::string(bytes.view());
}

} // namespace lexarium::data
