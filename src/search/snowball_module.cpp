// lexarium-stemmer.so: Snowball stems, with Debian's libstemmer.

#include "snowball.h"

#include <libstemmer.h>

namespace lexarium::search {

namespace {

void *create(const char *language) { return sb_stemmer_new(language, "UTF_8"); }

// Deleting a null stemmer does nothing in libstemmer, so a caller may destroy both of a pair when
// only one was made.
void destroy(void *stemmer) { sb_stemmer_delete(static_cast<sb_stemmer *>(stemmer)); }

const char *stem(void *stemmer, const char *word, int length, int *stemLength)
{
    auto *snowball = static_cast<sb_stemmer *>(stemmer);
    const sb_symbol *stemmed = sb_stemmer_stem(snowball, reinterpret_cast<const sb_symbol *>(word), length);
    // On failure the length is left untouched; read it only after a non-null result.
    if (!stemmed)
        return nullptr;
    *stemLength = sb_stemmer_length(snowball);
    return reinterpret_cast<const char *>(stemmed);
}

const SnowballModule kModule{create, destroy, stem};

} // namespace

} // namespace lexarium::search

// C linkage keeps the symbol's name plain, so the loader can find it by that string, and default
// visibility keeps it exported.
extern "C" __attribute__((visibility("default"))) const lexarium::search::SnowballModule &lexarium_stemmer_module()
{
    return lexarium::search::kModule;
}
