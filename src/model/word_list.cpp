#include "word_list.h"

#include "data/dict_list.h"

namespace lexarium::model {

void WordList::ClearWordList()
{
    m_dict = nullptr;
    m_first = m_count = 0;
    m_texts.clear();
    m_ends.clear();
    ++m_revision;
}

void WordList::AddWordToList(std::string_view text)
{
    if (m_dict)
        materialize();
    m_texts.append(text);
    m_ends.push_back(m_texts.size());
    ++m_revision;
}

void WordList::ShowNames(const data::DictList &dict, std::int32_t first, std::int32_t count)
{
    ClearWordList();
    m_dict = &dict;
    m_first = first;
    m_count = count;
}

void WordList::materialize()
{
    const data::DictList *dict = m_dict;
    const std::int32_t first = m_first;
    const std::int32_t count = m_count;
    m_dict = nullptr;
    m_count = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        m_texts.append(dict->name(first + i));
        m_ends.push_back(m_texts.size());
    }
}

std::int32_t WordList::count() const
{
    return m_dict ? m_count : static_cast<std::int32_t>(m_ends.size());
}

std::string_view WordList::at(std::int32_t row) const
{
    if (m_dict)
        return m_dict->name(m_first + row);
    const auto i = static_cast<std::size_t>(row);
    const std::size_t begin = i == 0 ? 0 : m_ends[i - 1];
    return std::string_view(m_texts).substr(begin, m_ends[i] - begin);
}

std::int32_t WordList::find(std::string_view text) const
{
    for (std::int32_t i = 0; i < count(); ++i) {
        if (at(i) == text)
            return i;
    }
    return -1;
}

} // namespace lexarium::model
