#include "collation.h"

#include "data/codepage.h"

#include <cstring>
#include <stdexcept>
#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/uversion.h>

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

Collation::Collation() : Collation(chooseLocale()) {}

Collation::Collation(std::string locale) : m_locale(std::move(locale))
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

Collation::Collation(UCollator *collator, std::string locale) : m_collator(collator), m_locale(std::move(locale)) {}

Collation::~Collation() { ucol_close(m_collator); }

std::string Collation::IdentityOf(const std::string &locale)
{
    char equivalent[ULOC_FULLNAME_CAPACITY] = {};
    UBool available = false;
    UErrorCode status = U_ZERO_ERROR;
    ucol_getFunctionalEquivalent(equivalent, sizeof equivalent, "collation", locale.c_str(), &available, &status);
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING)
        return {};
    UVersionInfo version{};
    u_getVersion(version);
    std::string identity = "icu-";
    for (int i = 0; i < U_MAX_VERSION_LENGTH; ++i)
        identity += (i ? "." : "") + std::to_string(version[i]);
    return identity + " collation=" + equivalent + " numeric";
}

std::string Collation::DefaultLocale() { return chooseLocale(); }

std::unique_ptr<Collation> Collation::Clone() const
{
    UErrorCode status = U_ZERO_ERROR;
    UCollator *copy = ucol_clone(m_collator, &status);
    if (U_FAILURE(status))
        throw std::runtime_error("ICU cannot copy a collator");
    return std::unique_ptr<Collation>(new Collation(copy, m_locale));
}

std::string Collation::SortKey(std::string_view text) const
{
    std::string key;
    AppendSortKey(text, key);
    return key;
}

void Collation::AppendSortKey(std::string_view text, std::string &out) const
{
    data::Cp1251ToUtf16(text, m_wide);
    const auto length = static_cast<int32_t>(m_wide.size());
    // Most keys fit the room at hand; a longer one is asked for again at its size.
    uint8_t room[512];
    const int32_t needed = ucol_getSortKey(m_collator, m_wide.data(), length, room, static_cast<int32_t>(sizeof room));
    if (needed <= 0)
        return;
    if (needed <= static_cast<int32_t>(sizeof room)) {
        out.append(reinterpret_cast<const char *>(room), static_cast<std::size_t>(needed) - 1); // without the NUL
        return;
    }
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(needed));
    ucol_getSortKey(m_collator, m_wide.data(), length, reinterpret_cast<uint8_t *>(out.data() + at), needed);
    out.resize(at + static_cast<std::size_t>(needed) - 1);
}

int Collation::Compare(std::string_view a, std::string_view b) const
{
    const std::u16string wa = data::Cp1251ToUtf16(a);
    const std::u16string wb = data::Cp1251ToUtf16(b);
    return ucol_strcoll(m_collator, wa.data(), static_cast<int32_t>(wa.size()), wb.data(),
                        static_cast<int32_t>(wb.size()));
}

} // namespace lexarium::model
