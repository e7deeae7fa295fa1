#include "words.h"

#include "data/codepage.h"
#include "data/text.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>

namespace lexarium::publish::detail {

bool IsWordLetter(int codePoint)
{
    if (!u_isalpha(codePoint))
        return false;
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(codePoint, &status);
    return U_SUCCESS(status) && (script == USCRIPT_LATIN || script == USCRIPT_CYRILLIC);
}

bool WordToCp1251(const std::u16string &word, std::string &out)
{
    const auto converted = data::Utf16ToCp1251(word);
    if (!converted)
        return false;
    for (const char c : *converted) {
        const auto b = static_cast<unsigned char>(c);
        const bool wordChar = b == '-' || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b >= 192;
        if (!wordChar)
            return false;
    }
    out = data::UpperText(*converted);
    return true;
}

} // namespace lexarium::publish::detail
