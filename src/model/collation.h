#pragma once

#include <memory>
#include <string>
#include <string_view>

struct UCollator;

namespace lexarium::model {

// Locale-aware, case-sensitive order of code page 1251 texts under the user's default
// locale. Where no locale is set (C or POSIX) the root collation stands in: POSIX
// collation puts every capital before every small letter, which no reader expects.
class Collation final
{
public:
    Collation();
    // The order of a named locale ("" for the root collation).
    explicit Collation(std::string locale);
    ~Collation();
    // Another collator of the same order, for another thread: one collator must not be
    // used by two threads at once.
    std::unique_ptr<Collation> Clone() const;
    Collation(const Collation &) = delete;
    Collation &operator=(const Collation &) = delete;

    // A key whose byte order is the collation order of the text.
    std::string SortKey(std::string_view text) const;
    // The same key appended to `out`.
    void AppendSortKey(std::string_view text, std::string &out) const;
    // <0, 0, >0 as a compares to b.
    int Compare(std::string_view a, std::string_view b) const;
    const std::string &localeName() const { return m_locale; }
    // Names this order exactly: ICU's version and the locale whose rules it follows, so
    // that an order found by another program is used only when it is this one.
    std::string Identity() const { return IdentityOf(m_locale); }
    // The same for the collation of a locale, without opening it (which loads the rules);
    // empty when ICU knows no rules for it.
    static std::string IdentityOf(const std::string &locale);
    // The locale a default-constructed collation follows.
    static std::string DefaultLocale();

private:
    explicit Collation(UCollator *collator, std::string locale);

    UCollator *m_collator = nullptr;
    std::string m_locale;
    mutable std::u16string m_wide; // room for the text being keyed
};

} // namespace lexarium::model
