#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lexarium::data {

struct TRubItem {
    std::int32_t Id = 0;
    std::int32_t Parent = 0;
    std::uint8_t IsDocument = 1;
    std::string Title;
    std::string Path;
};

TRubItem ParseRubLine(std::string_view line);

// The catalog's item table: item N is line N of the catalog file.
class RubTable final
{
public:
    // Appends one item per line of the file. On an error the items of the lines before
    // the failing one stay, and Error is thrown.
    void LoadRubFile(const std::string &path);
    // The same, for catalog bytes already in memory.
    void LoadRubBytes(std::string_view bytes);

    void AppendRubItem(TRubItem item) { m_items.push_back(std::move(item)); }
    std::int32_t RubCount() const { return static_cast<std::int32_t>(m_items.size()); }
    const TRubItem &GetRubItem(std::int32_t n) const { return m_items[static_cast<std::size_t>(n)]; }
    bool IsDocumentItem(std::int32_t n) const
    {
        return n >= 0 && n < RubCount() && GetRubItem(n).IsDocument == 1;
    }

private:
    std::vector<TRubItem> m_items;
};

} // namespace lexarium::data
