#pragma once

#include "file_bytes.h"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace lexarium::data {

// One catalog item. Title and Path are views: into the line given to ParseRubLine, or,
// for an item of a RubTable, into bytes the table keeps.
struct TRubItem {
    std::int32_t Id = 0;
    std::int32_t Parent = 0;
    std::uint8_t IsDocument = 1;
    std::string_view Title;
    std::string_view Path;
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

    // Appends a copy of the item, its texts included.
    void AppendRubItem(const TRubItem &item);
    std::int32_t RubCount() const { return static_cast<std::int32_t>(m_items.size()); }
    TRubItem GetRubItem(std::int32_t n) const
    {
        const auto i = static_cast<std::size_t>(n);
        const Stored &item = m_items[i];
        return {m_ids[i], item.parent, static_cast<std::uint8_t>(item.pathLength >> 31),
                {item.title, item.titleLength},
                {item.title + item.pathDelta, item.pathLength & 0x7FFFFFFFu}};
    }
    bool IsDocumentItem(std::int32_t n) const
    {
        return n >= 0 && n < RubCount() && (m_items[static_cast<std::size_t>(n)].pathLength >> 31) == 1;
    }

private:
    void parse(std::string_view data);
    void append(const TRubItem &item);

    // An item in 24 bytes: a catalog of a hundred thousand items is read in the time its
    // memory takes to be handed out, so the less of it the better. The path lies
    // `pathDelta` bytes from the title; the top bit of `pathLength` is IsDocument.
    struct Stored {
        const char *title;
        std::uint32_t titleLength;
        std::uint32_t pathLength;
        std::int32_t pathDelta;
        std::int32_t parent;
    };
    std::vector<Stored> m_items;
    std::vector<std::int32_t> m_ids;
    // The catalog file (its items point into it), and copies of the lines that had to be
    // changed (CRs taken out) and of appended items' texts. Neither moves its bytes.
    FileBytes m_file;
    std::deque<std::string> m_copies;
};

} // namespace lexarium::data
