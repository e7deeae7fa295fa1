#include "title_matcher.h"

#include "data/codepage.h"
#include "data/text.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace lexarium::search {

namespace {

constexpr unsigned char kCaseBit = 0x20;

// Sixteen bytes compared at once: the compiler's vector types give SSE2 on x86-64 and NEON
// on ARM without code for either.
using Block = unsigned char __attribute__((vector_size(16)));

Block splat(unsigned char byte) { return Block{} + byte; }

Block load(const unsigned char *p)
{
    Block block;
    std::memcpy(&block, p, sizeof block);
    return block;
}

// The first of the sixteen bytes of `hits` that is set, or 16.
template <typename Hits> std::size_t firstHit(const Hits &hits)
{
    std::uint64_t half[2];
    std::memcpy(half, &hits, sizeof half);
    for (std::size_t h = 0; h < 2; ++h) {
        if (half[h] == 0)
            continue;
        const int bit =
            std::endian::native == std::endian::little ? std::countr_zero(half[h]) : std::countl_zero(half[h]);
        return 8 * h + static_cast<std::size_t>(bit) / 8;
    }
    return 16;
}

// How common each upper-case byte is in Russian titles, roughly: the space and the letters
// by their frequency in Russian text, then digits, Latin letters and the rest.
const std::array<int, 256> &commonness()
{
    static const std::array<int, 256> table = [] {
        std::array<int, 256> rank{};
        rank.fill(5);
        for (unsigned char c = '0'; c <= '9'; ++c)
            rank[c] = 20;
        for (unsigned char c = 'A'; c <= 'Z'; ++c)
            rank[c] = 15;
        rank[' '] = 100;
        const std::string letters = data::Utf8ToCp1251("ОЕАИНТСРВЛКМДПУЯЫЬГЗБЧЙХЖШЮЦЩЭФЪ").value();
        for (std::size_t i = 0; i < letters.size(); ++i)
            rank[static_cast<unsigned char>(letters[i])] = 90 - 2 * static_cast<int>(i);
        return rank;
    }();
    return table;
}

} // namespace

TitleMatcher::TitleMatcher(std::string_view query) : m_query(data::FoldYo(data::UpperText(query)))
{
    for (unsigned b = 0; b < 256; ++b)
        m_fold[b] = static_cast<char>(data::FoldYoByte(data::UpperByte(static_cast<unsigned char>(b))));
    // Horspool's shifts: how far the window may move when its last byte is b.
    m_shift.fill(m_query.size());
    for (std::size_t k = 0; k + 1 < m_query.size(); ++k)
        m_shift[static_cast<unsigned char>(m_query[k])] = m_query.size() - 1 - k;
    chooseSkip();
}

// The title is folded byte by byte as it is compared, never copied; most windows are passed
// over after one byte.
bool TitleMatcher::matches(std::string_view title) const
{
    const std::size_t length = m_query.size();
    if (length == 0 || title.size() < length)
        return false;
    for (std::size_t i = 0; i + length <= title.size();) {
        std::size_t j = length - 1;
        while (fold(title[i + j]) == m_query[j]) {
            if (j == 0)
                return true;
            --j;
        }
        i += m_shift[static_cast<unsigned char>(fold(title[i + length - 1]))];
    }
    return false;
}

void TitleMatcher::chooseSkip()
{
    // Every byte that folds to the query's byte at k, as it reads with the case bit set:
    // usable when that is one value for all of them.
    struct Form {
        unsigned char value = 0;
        bool seen = false;
        bool mixed = false; // forms that differ in more than the case bit
    };
    std::array<Form, 256> byFolded{};
    for (unsigned b = 0; b < 256; ++b) {
        const auto value = static_cast<unsigned char>(b | kCaseBit);
        Form &form = byFolded[static_cast<unsigned char>(m_fold[b])];
        if (form.seen)
            form.mixed = form.mixed || form.value != value;
        else
            form = {value, true, false};
    }
    std::vector<Form> forms;
    forms.reserve(m_query.size());
    for (const char c : m_query)
        forms.push_back(byFolded[static_cast<unsigned char>(c)]);
    auto usable = [&](std::size_t k) { return forms[k].seen && !forms[k].mixed; };
    // The pair of the rarest bytes in titles, so that as few lines as may be are looked at.
    const std::array<int, 256> &common = commonness();
    auto pairScore = [&](std::size_t k) {
        return common[static_cast<unsigned char>(m_query[k])] + common[static_cast<unsigned char>(m_query[k + 1])];
    };
    std::optional<std::size_t> pair;
    std::optional<std::size_t> single;
    for (std::size_t k = 0; k < m_query.size(); ++k) {
        if (!usable(k))
            continue;
        if (!single ||
            common[static_cast<unsigned char>(m_query[k])] < common[static_cast<unsigned char>(m_query[*single])])
            single = k;
        if (k + 1 < m_query.size() && usable(k + 1) && (!pair || pairScore(k) < pairScore(*pair)))
            pair = k;
    }
    if (pair)
        m_skip = {true, true, forms[*pair].value, forms[*pair + 1].value};
    else if (single)
        m_skip = {true, false, forms[*single].value, 0};
}

std::size_t TitleMatcher::nextCandidate(std::string_view text, std::size_t from) const
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const std::size_t size = text.size();
    const std::size_t width = m_skip.pair ? 2 : 1;
    const Block caseBit = splat(kCaseBit), first = splat(m_skip.first), second = splat(m_skip.second);
    std::size_t i = from;
    for (; i + 15 + width <= size; i += 16) {
        auto hits = (load(p + i) | caseBit) == first;
        if (m_skip.pair)
            hits &= (load(p + i + 1) | caseBit) == second;
        const std::size_t hit = firstHit(hits);
        if (hit < 16)
            return i + hit;
    }
    for (; i + width <= size; ++i) {
        if ((p[i] | kCaseBit) == m_skip.first && (!m_skip.pair || (p[i + 1] | kCaseBit) == m_skip.second))
            return i;
    }
    return size;
}

} // namespace lexarium::search
