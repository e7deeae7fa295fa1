// Writes ICU's windows-1251 mapping as C++ tables at build time, so that the programs convert
// code page 1251 text without loading ICU: a search that prints its answer pays for nothing
// but the tables. Every table is ICU's own answer, asked character by character.

#include <cstdio>
#include <unicode/ucnv.h>
#include <unicode/utf16.h>
#include <vector>

namespace {

struct Converters {
    UConverter *strict = nullptr;
    UConverter *lossy = nullptr;
};

// What one code point becomes: -1 nothing at all, -2 more than one byte, else the byte.
int fromUnicode(UConverter *converter, UChar32 c)
{
    UChar units[2];
    int32_t length = 0;
    U16_APPEND_UNSAFE(units, length, c);
    char out[8];
    UErrorCode status = U_ZERO_ERROR;
    ucnv_reset(converter);
    const int32_t n = ucnv_fromUChars(converter, out, sizeof out, units, length, &status);
    if (U_FAILURE(status))
        return -3;
    if (n == 0)
        return -1;
    return n == 1 ? static_cast<unsigned char>(out[0]) : -2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_codepage_table OUT.inc\n");
        return 2;
    }
    UErrorCode status = U_ZERO_ERROR;
    Converters c{ucnv_open("windows-1251", &status), ucnv_open("windows-1251", &status)};
    ucnv_setFromUCallBack(c.strict, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setSubstChars(c.lossy, "?", 1, &status);
    if (U_FAILURE(status)) {
        std::fprintf(stderr, "make_codepage_table: ICU has no windows-1251 converter\n");
        return 1;
    }
    std::FILE *out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out, "// Made by make_codepage_table from ICU %s.\n\n", U_ICU_VERSION);

    std::fprintf(out, "// Each byte as a UTF-16 unit.\nconstexpr char16_t kToUnicode[256] = {\n");
    for (unsigned b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        UChar unit[2] = {};
        status = U_ZERO_ERROR;
        ucnv_reset(c.lossy);
        const int32_t units = ucnv_toUChars(c.lossy, unit, 2, &byte, 1, &status);
        std::fprintf(out, "0x%04X,%s", U_SUCCESS(status) && units == 1 ? unit[0] : 0xFFFDu, b % 8 == 7 ? "\n" : " ");
    }
    std::fprintf(out, "};\n\n");

    // Code points that code page 1251 holds, and those that a lossy conversion leaves out
    // instead of writing "?" (ICU skips characters that are ignorable by default).
    std::fprintf(out,
                 "// Code points above 0x7F with their byte, ascending.\nconstexpr CodePointByte kFromUnicode[] = {\n");
    std::vector<std::pair<UChar32, UChar32>> ignored;
    for (UChar32 cp = 0x80; cp <= 0x10FFFF; ++cp) {
        if (U_IS_SURROGATE(cp))
            continue;
        const int strict = fromUnicode(c.strict, cp);
        if (strict >= 0) {
            std::fprintf(out, "{0x%04X, 0x%02X},\n", static_cast<unsigned>(cp), static_cast<unsigned>(strict));
            continue;
        }
        if (fromUnicode(c.lossy, cp) == -1) {
            if (!ignored.empty() && ignored.back().second == cp - 1)
                ignored.back().second = cp;
            else
                ignored.emplace_back(cp, cp);
        }
    }
    std::fprintf(out, "};\n\n// Ranges of code points that a conversion leaves out, strict or not.\n"
                      "constexpr CodePointRange kLeftOut[] = {\n");
    for (const auto &[first, last] : ignored)
        std::fprintf(out, "{0x%04X, 0x%04X},\n", static_cast<unsigned>(first), static_cast<unsigned>(last));
    std::fprintf(out, "};\n");
    ucnv_close(c.strict);
    ucnv_close(c.lossy);
    return std::fclose(out) == 0 ? 0 : 1;
}
