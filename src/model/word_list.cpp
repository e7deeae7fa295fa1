#include "word_list.h"

#include <utility>

namespace lexarium::model {

void WordList::ClearWordList()
{
    m_dict = nullptr;
    m_span = {};
    m_everything = false;
    m_rows.clear();
    m_rowsCut = false;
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
    ShowSpan(dict, {dict.StartOf(first), dict.StartOf(first + count)});
}

void WordList::ShowSpan(const data::DictList &dict, data::LineSpan span)
{
    ClearWordList();
    m_dict = &dict;
    m_span = span;
    m_everything = span == dict.Everything();
}

const std::vector<std::uint32_t> &WordList::rows() const
{
    if (!m_rowsCut) {
        for (std::uint32_t start = m_span.begin; start < m_span.end;)
            m_rows.push_back(std::exchange(start, m_dict->NextLine(start, m_dict->LineFrom(start))));
        m_rowsCut = true;
    }
    return m_rows;
}

void WordList::materialize()
{
    const std::int32_t n = count();
    std::string texts;
    std::vector<std::size_t> ends;
    for (std::int32_t i = 0; i < n; ++i) {
        texts.append(at(i));
        ends.push_back(texts.size());
    }
    m_dict = nullptr;
    m_rows.clear();
    m_texts = std::move(texts);
    m_ends = std::move(ends);
}

std::int32_t WordList::count() const
{
    if (!m_dict)
        return static_cast<std::int32_t>(m_ends.size());
    return m_everything ? m_dict->LineCount() : static_cast<std::int32_t>(rows().size());
}

std::string_view WordList::at(std::int32_t row) const
{
    if (m_dict) {
        if (m_everything)
            return m_dict->name(row);
        return data::DictList::NameOf(m_dict->LineFrom(rows()[static_cast<std::size_t>(row)]));
    }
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
