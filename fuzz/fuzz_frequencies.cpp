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
    // The index the file names: its size and time from the input's first line, so that the
    // fuzzer can reach the rest.
    std::uint64_t dictSize = 0;
    std::int64_t dictModified = 0;
    const std::size_t sizeAt = bytes.find("size=");
    const std::size_t timeAt = bytes.find("modified=");
    if (sizeAt != std::string_view::npos)
        dictSize = std::strtoull(std::string(bytes.substr(sizeAt + 5, 20)).c_str(), nullptr, 10);
    if (timeAt != std::string_view::npos)
        dictModified = std::strtoll(std::string(bytes.substr(timeAt + 9, 20)).c_str(), nullptr, 10);
    // As a search opens it (its parts read as they are looked up) and as the checker does.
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
