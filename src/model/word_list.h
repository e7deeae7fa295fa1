#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lexarium::data {
class DictList;
}

namespace lexarium::model {

// The index window's word list. It stands either for the names of a run of lines of the
// word table, without copying them, or for texts appended one by one.
class WordList final
{
public:
    void ClearWordList();
    void AddWordToList(std::string_view text);
    // Shows the names of lines first .. first + count - 1 of the table.
    void ShowNames(const data::DictList &dict, std::int32_t first, std::int32_t count);

    std::int32_t count() const;
    std::string_view at(std::int32_t row) const;
    // The first row whose text is `text`, or -1.
    std::int32_t find(std::string_view text) const;
    // Grows on every change, so that views know when to refresh.
    std::uint64_t revision() const { return m_revision; }

private:
    void materialize();

    const data::DictList *m_dict = nullptr;
    std::int32_t m_first = 0;
    std::int32_t m_count = 0;
    std::string m_texts;
    std::vector<std::size_t> m_ends;
    std::uint64_t m_revision = 0;
};

} // namespace lexarium::model
