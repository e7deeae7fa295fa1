// The file of the words' places beside the word index: any bytes either read as a file for
// the word index it names or are refused; whatever is read answers every line asked for,
// place by place, without a read outside the file.

#include "fuzz_support.h"

#include "data/word_positions.h"

#include <vector>

using namespace lexarium;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    const auto [dictSize, dictModified] = fuzz::StampNamedIn(bytes);
    for (const bool whole : {false, true}) {
        data::FileBytes file;
        file.assign(bytes);
        const auto positions = data::WordPositions::FromBytes(std::move(file), dictSize, dictModified, nullptr, whole);
        if (!positions)
            continue;
        std::vector<std::uint32_t> places;
        for (std::uint32_t offset = 0; offset < 64; ++offset) {
            auto line = positions->LineAt(offset);
            for (int item = 0; line && item < 1000 && line->next(places); ++item) {
            }
        }
    }
    return 0;
}
