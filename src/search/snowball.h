#pragma once

// What the stemmer module (lexarium-stemmer.so, Debian's libstemmer behind it) offers.
namespace lexarium::search {

struct SnowballModule {
    // A stemmer of UTF-8 words for `language` ("russian", "english"); nullptr when none.
    void *(*create)(const char *language);
    void (*destroy)(void *stemmer);
    // The stem of a UTF-8 word, valid until the stemmer's next call; nullptr when out of memory.
    const char *(*stem)(void *stemmer, const char *word, int length, int *stemLength);
};

} // namespace lexarium::search
