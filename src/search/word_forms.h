#pragma once

#include "data/dict_list.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lexarium::search {

struct SnowballModule;

// Snowball stems of index words: the Russian stemmer for words with Cyrillic letters, the
// English one for the others (Debian's libstemmer, in a module loaded with the first stemmer).
class Stemmer final
{
public:
    Stemmer();
    ~Stemmer();
    Stemmer(const Stemmer &) = delete;
    Stemmer &operator=(const Stemmer &) = delete;

    // The stem of a word (code page 1251, any letter case), upper-cased in code page 1251.
    std::string stem(std::string_view word);

private:
    const SnowballModule &m_module; // loaded with the first stemmer
    void *m_russian;
    void *m_english;
};

// The lines of the word table whose names are forms of `word` (code page 1251, upper-cased):
// the names with the same stem. The word's own line comes first when the table holds it,
// then the others in table order. In a sorted table the forms are found in the one run of
// lines that begins with the stem; a stem of fewer than two letters stands for the word alone.
std::vector<std::string_view> WordFormLines(const data::DictList &dict, std::string_view word, Stemmer &stemmer);

} // namespace lexarium::search
