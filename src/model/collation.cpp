#include "collation.h"

#include "data/codepage.h"

#include <cstring>
#include <stdexcept>
#include <unicode/ucol.h>
#include <unicode/uloc.h>

namespace lexarium::model {

namespace {

std::string chooseLocale()
{
    const char *locale = uloc_getDefault();
    char language[16] = {};
    char variant[16] = {};
    UErrorCode status = U_ZERO_ERROR;
    uloc_getLanguage(locale, language, sizeof language, &status);
    uloc_getVariant(locale, variant, sizeof variant, &status);
    if (U_FAILURE(status) || language[0] == '\0' || std::strcmp(variant, "POSIX") == 0 ||
        std::strcmp(locale, "c") == 0)
        return ""; // the root collation
    return locale;
}

} // namespace

Collation::Collation() : m_locale(chooseLocale())
{
    UErrorCode status = U_ZERO_ERROR;
    m_collator = ucol_open(m_locale.c_str(), &status);
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        m_locale.clear();
        m_collator = ucol_open("", &status);
    }
    if (U_FAILURE(status))
        throw std::runtime_error("ICU cannot open a collator");
    // Numbers in titles by value: «Глава 6» before «Глава 12», «2.4» before «10.3».
    ucol_setAttribute(m_collator, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
}

Collation::~Collation() { ucol_close(m_collator); }

std::string Collation::SortKey(std::string_view text) const
{
    const std::u16string wide = data::Cp1251ToUtf16(text);
    const auto length = static_cast<int32_t>(wide.size());
    std::string key(wide.size() * 4 + 16, '\0');
    int32_t needed = ucol_getSortKey(m_collator, wide.data(), length,
                                     reinterpret_cast<uint8_t *>(key.data()),
                                     static_cast<int32_t>(key.size()));
    if (needed > static_cast<int32_t>(key.size())) {
        key.resize(static_cast<std::size_t>(needed));
        needed = ucol_getSortKey(m_collator, wide.data(), length,
                                 reinterpret_cast<uint8_t *>(key.data()), needed);
    }
    key.resize(needed > 0 ? static_cast<std::size_t>(needed) - 1 : 0); // without the final NUL
    return key;
}

int Collation::Compare(std::string_view a, std::string_view b) const
{
    const std::u16string wa = data::Cp1251ToUtf16(a);
    const std::u16string wb = data::Cp1251ToUtf16(b);
    return ucol_strcoll(m_collator, wa.data(), static_cast<int32_t>(wa.size()), wb.data(),
                        static_cast<int32_t>(wb.size()));
}

} // namespace lexarium::model
