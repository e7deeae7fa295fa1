// The file of word frequencies beside the word index: any bytes either read as a whole,
// well-formed file or are refused; whatever is read answers every line and item asked for
// without a read outside the file.

#include "fuzz_support.h"

#include "data/word_frequencies.h"

#include <vector>

using namespace lexarium;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    const auto [dictSize, dictModified] = fuzz::StampNamedIn(bytes);
    for (const bool whole : {false, true}) {
        data::FileBytes file;
        file.assign(bytes);
        const auto frequencies =
            data::WordFrequencies::FromBytes(std::move(file), dictSize, dictModified, nullptr, whole);
        if (!frequencies)
            continue;
        std::vector<std::uint32_t> counts;
        for (std::uint32_t offset = 0; offset < 64; ++offset)
            frequencies->Frequencies(offset, 1000, counts);
        for (std::int32_t item = -1; item < 64; ++item)
            (void)frequencies->Length(item);
    }
    return 0;
}
