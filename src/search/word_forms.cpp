#include "word_forms.h"

#include "search_command.h"

#include "data/codepage.h"
#include "data/text.h"

#include "snowball.h"

#include "data/module.h"

#include <stdexcept>
#include <unordered_set>

namespace lexarium::search {

namespace {

bool hasCyrillic(std::string_view word)
{
    for (const char c : word) {
        if (static_cast<unsigned char>(c) >= 192 || c == '\xA8' || c == '\xB8')
            return true;
    }
    return false;
}

// Small letters, as the stemmers expect them: the inverse of the case pairs of UpperByte.
std::string lowerText(std::string_view word)
{
    std::string lower(word);
    for (char &c : lower) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 192 && b <= 223))
            c = static_cast<char>(b + 32);
        else if (b == 168)
            c = static_cast<char>(184);
    }
    return lower;
}

std::size_t commonPrefix(std::string_view a, std::string_view b)
{
    std::size_t n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n])
        ++n;
    return n;
}

} // namespace

Stemmer::Stemmer()
    : m_module(data::LoadModule<SnowballModule>("stemmer", "lexarium_stemmer_module")),
      m_russian(m_module.create("russian")), m_english(m_module.create("english"))
{
    if (!m_russian || !m_english) {
        m_module.destroy(m_russian);
        m_module.destroy(m_english);
        throw std::runtime_error("the Snowball stemmers cannot be made");
    }
}

Stemmer::~Stemmer()
{
    m_module.destroy(m_russian);
    m_module.destroy(m_english);
}

std::string Stemmer::stem(std::string_view word)
{
    void *stemmer = hasCyrillic(word) ? m_russian : m_english;
    const std::string utf8 = data::Cp1251ToUtf8(lowerText(word));
    int length = 0;
    const char *stemmed = m_module.stem(stemmer, utf8.data(), static_cast<int>(utf8.size()), &length);
    if (!stemmed)
        throw std::bad_alloc();
    const std::string_view result(stemmed, static_cast<std::size_t>(length));
    return data::UpperText(data::Utf8ToCp1251Lossy(result));
}

std::vector<std::string_view> WordFormLines(const data::DictList &dict, std::string_view word, Stemmer &stemmer)
{
    std::vector<std::string_view> lines;
    if (const std::optional<std::string_view> own = dict.FindLine(word))
        lines.push_back(*own);
    const std::string stem = stemmer.stem(word);
    // The English stemmer may change the last letters (happy: HAPPI), so the run begins with
    // what the stem and the word have in common.
    const std::size_t prefix = commonPrefix(stem, word);
    if (stem.size() < 2 || prefix < 2)
        return lines;
    // Only a table sorted with upper-case names keeps the forms together; any other is scanned.
    const data::LineSpan span = dict.canBisectNames() ? dict.PrefixSpan(word.substr(0, prefix)) : dict.Everything();
    std::unordered_set<std::string> seen{data::UpperText(word)};
    for (std::uint32_t start = span.begin; start < span.end;) {
        const std::string_view line = dict.LineFrom(start);
        start = dict.NextLine(start, line);
        const std::string_view name = data::DictList::NameOf(line);
        if (name.size() < prefix || stemmer.stem(name) != stem)
            continue;
        // A name that stands on an earlier line is that line's form already.
        if (seen.insert(data::UpperText(name)).second)
            lines.push_back(line);
    }
    return lines;
}

} // namespace lexarium::search
