// lexarium-collation.so: the locale order of titles, with ICU.

#include "collator.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/uversion.h>

namespace lexarium::model {

namespace {

class IcuCollator final : public Collator
{
public:
    explicit IcuCollator(UCollator *collator) : m_collator(collator) {}
    ~IcuCollator() override { ucol_close(m_collator); }
    IcuCollator(const IcuCollator &) = delete;
    IcuCollator &operator=(const IcuCollator &) = delete;

    std::unique_ptr<Collator> clone() const override
    {
        UErrorCode status = U_ZERO_ERROR;
        UCollator *copy = ucol_clone(m_collator, &status);
        if (U_FAILURE(status))
            throw std::runtime_error("ICU cannot copy a collator");
        return std::make_unique<IcuCollator>(copy);
    }

    void appendSortKey(std::u16string_view text, std::string &out) override
    {
        const auto length = static_cast<int32_t>(text.size());
        // Most keys fit the room at hand; a longer one is asked for again at its size.
        uint8_t room[512];
        const int32_t needed =
            ucol_getSortKey(m_collator, text.data(), length, room, static_cast<int32_t>(sizeof room));
        if (needed <= 0)
            return;
        if (needed <= static_cast<int32_t>(sizeof room)) {
            out.append(reinterpret_cast<const char *>(room), static_cast<std::size_t>(needed) - 1); // without the NUL
            return;
        }
        const std::size_t at = out.size();
        out.resize(at + static_cast<std::size_t>(needed));
        ucol_getSortKey(m_collator, text.data(), length, reinterpret_cast<uint8_t *>(out.data() + at), needed);
        out.resize(at + static_cast<std::size_t>(needed) - 1);
    }

    int compare(std::u16string_view a, std::u16string_view b) override
    {
        return ucol_strcoll(m_collator, a.data(), static_cast<int32_t>(a.size()), b.data(),
                            static_cast<int32_t>(b.size()));
    }

private:
    UCollator *m_collator;
};

std::unique_ptr<Collator> open(std::string &locale)
{
    UErrorCode status = U_ZERO_ERROR;
    UCollator *collator = ucol_open(locale.c_str(), &status);
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        locale.clear();
        collator = ucol_open("", &status);
    }
    if (U_FAILURE(status))
        throw std::runtime_error("ICU cannot open a collator");
    // Numbers in titles by value: «Глава 6» before «Глава 12», «2.4» before «10.3».
    ucol_setAttribute(collator, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
    return std::make_unique<IcuCollator>(collator);
}

std::string identityOf(const std::string &locale)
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
    for (int i = 0; i < U_MAX_VERSION_LENGTH; ++i) {
        if (i > 0)
            identity += '.';
        identity += std::to_string(version[i]);
    }
    return identity + " collation=" + equivalent + " numeric";
}

// The locale of the environment, where ICU takes its default from at start (LC_ALL, then
// LC_MESSAGES, then LANG). ICU's default itself is not asked: another library in the process
// may have changed it since (Qt WebEngine makes it the language of its own menus), and the
// windows sort as lexarium-cli sorts under the same environment. Where no locale is set
// (C or POSIX) the root collation stands in: POSIX collation puts every capital before every
// small letter, which no reader expects.
std::string defaultLocale()
{
    const char *posix = nullptr;
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        posix = std::getenv(name);
        if (posix && *posix)
            break;
    }
    char locale[ULOC_FULLNAME_CAPACITY] = {};
    char language[16] = {};
    char variant[16] = {};
    UErrorCode status = U_ZERO_ERROR;
    uloc_canonicalize(posix ? posix : "", locale, sizeof locale, &status); // ru_RU.UTF-8: ru_RU
    uloc_getLanguage(locale, language, sizeof language, &status);
    uloc_getVariant(locale, variant, sizeof variant, &status);
    if (U_FAILURE(status) || language[0] == '\0' || std::strcmp(variant, "POSIX") == 0 ||
        std::strcmp(locale, "c") == 0 || std::strcmp(locale, "posix") == 0)
        return ""; // the root collation
    return locale;
}

const CollationModule kModule{open, identityOf, defaultLocale};

} // namespace

} // namespace lexarium::model

extern "C" __attribute__((visibility("default"))) const lexarium::model::CollationModule &lexarium_collation_module()
{
    return lexarium::model::kModule;
}
