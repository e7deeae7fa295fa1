#include "dict_list.h"

#include "error.h"
#include "library_folder.h"
#include "text.h"

#include <array>


namespace lexarium::data {

namespace {

void checkIndex(std::int32_t n, std::int32_t count)
{
    if (n < 0 || n >= count)
        throw Error("List index out of bounds (" + std::to_string(n) + ")");
}

} // namespace

void DictList::LoadDictFile(const LibraryFolder &folder)
{
    const char *relative = "index\\Dict.txt";
    m_lines = LineTable::LoadLines(folder.ResolveFile(relative), folder.DisplayPath(relative));
    analyze();
}

std::string_view DictList::LineAt(std::int32_t n) const
{
    checkIndex(n, LineCount());
    return line(n);
}

std::string_view DictList::NameAt(std::int32_t n) const
{
    checkIndex(n, LineCount());
    return name(n);
}

void DictList::analyze()
{
    m_sorted = true;
    for (std::int32_t i = 1; i < LineCount() && m_sorted; ++i)
        m_sorted = !(line(i) < line(i - 1));
    // One look at every byte of every name: small letters, and Ё or ё.
    std::array<std::uint8_t, 256> kind{};
    for (unsigned b = 0; b < 256; ++b)
        kind[b] = static_cast<std::uint8_t>((UpperByte(static_cast<unsigned char>(b)) != b ? 1 : 0) |
                                            (FoldYoByte(static_cast<unsigned char>(b)) != b ? 2 : 0));
    unsigned seen = 0;
    for (std::int32_t i = 0; i < LineCount(); ++i) {
        for (const char c : name(i))
            seen |= kind[static_cast<unsigned char>(c)];
    }
    const bool upper = (seen & 1) == 0;
    m_hasYo = (seen & 2) != 0;
    m_bisectable = m_sorted && upper;
}

std::string DictList::SearchText(std::string_view typed) const
{
    return m_hasYo ? std::string(typed) : FoldYo(std::string(typed));
}

std::int32_t DictList::findNameByScan(std::string_view word) const
{
    for (std::int32_t i = 0; i < LineCount(); ++i) {
        if (m_lines.nameLength(i) == static_cast<std::int64_t>(word.size()) && EqualNoCase(name(i), word))
            return i;
    }
    return -1;
}

std::int32_t DictList::findNameByBisection(std::string_view word) const
{
    // Every line that starts with "WORD=" stands in one run of the sorted table, and with
    // upper-case names exactly those lines have a name equal to the word.
    const std::string key = UpperText(word) + '=';
    std::int32_t lo = 0;
    std::int32_t hi = LineCount();
    while (lo < hi) {
        const std::int32_t mid = lo + (hi - lo) / 2;
        if (line(mid) < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < LineCount() && line(lo).starts_with(key))
        return lo;
    return -1;
}

std::int32_t DictList::FindName(std::string_view word) const
{
    if (word.find('=') != std::string_view::npos)
        return -1; // a name never holds "="
    return canBisectNames() ? findNameByBisection(word) : findNameByScan(word);
}

std::string_view DictList::ValueOf(std::string_view word) const
{
    const std::int32_t i = FindName(word);
    if (i < 0)
        return {};
    const std::string_view text = line(i);
    return word.size() + 1 <= text.size() ? text.substr(word.size() + 1) : std::string_view();
}

} // namespace lexarium::data
