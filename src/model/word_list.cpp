#include "word_list.h"

#include <limits>
#include <utility>

namespace lexarium::model {

void WordList::ClearWordList()
{
    m_dict = nullptr;
    m_span = {};
    m_everything = false;
    m_byNumber = false;
    m_byNames = false;
    m_rows.clear();
    m_cutTo = 0;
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
    m_cutTo = span.begin;
    if (dict.linesCut()) {
        if (!m_everything) {
            m_byNumber = true;
            m_firstLine = dict.LineNumberAt(span.begin);
            m_lineCount = dict.LineNumberAt(span.end) - m_firstLine;
        }
        return;
    }
    const std::optional<std::int32_t> first = dict.NamedLineAt(span.begin);
    const std::optional<std::int32_t> end = first ? dict.NamedLineAt(span.end) : std::nullopt;
    if (end && *end >= *first) {
        m_byNames = true;
        m_firstLine = *first;
        m_lineCount = *end - *first;
    }
}

std::optional<std::uint32_t> WordList::rowStart(std::int32_t row) const
{
    const auto wanted = static_cast<std::size_t>(row);
    while (m_rows.size() <= wanted && m_cutTo < m_span.end)
        m_rows.push_back(std::exchange(m_cutTo, m_dict->NextLine(m_cutTo, m_dict->LineFrom(m_cutTo))));
    if (wanted < m_rows.size())
        return m_rows[wanted];
    return std::nullopt;
}

std::int32_t WordList::spanRowCount() const
{
    rowStart(std::numeric_limits<std::int32_t>::max() - 1);
    return static_cast<std::int32_t>(m_rows.size());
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
    m_cutTo = 0;
    m_texts = std::move(texts);
    m_ends = std::move(ends);
}

std::int32_t WordList::count() const
{
    if (!m_dict)
        return static_cast<std::int32_t>(m_ends.size());
    // The whole table's count is known without cutting it (a table with facts says it).
    if (m_byNumber || m_byNames)
        return m_lineCount;
    return m_everything ? m_dict->LineCount() : spanRowCount();
}

std::string_view WordList::at(std::int32_t row) const
{
    if (m_dict) {
        if (m_byNumber)
            return m_dict->name(m_firstLine + row);
        if (m_byNames)
            return m_dict->NameFrom(m_dict->NamedStart(m_firstLine + row));
        if (m_everything && m_dict->linesCut())
            return m_dict->name(row);
        const std::optional<std::uint32_t> start = rowStart(row);
        return start ? data::DictList::NameOf(m_dict->LineFrom(*start)) : std::string_view();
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
