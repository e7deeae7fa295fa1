#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace lexarium::model {

class Collator;

// Locale-aware, case-sensitive order of code page 1251 texts under the user's default
// locale. Where no locale is set (C or POSIX) the root collation stands in: POSIX
// collation puts every capital before every small letter, which no reader expects.
// ICU stands behind it, in a module loaded when the first collation is opened.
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
    // IdentityOf(DefaultLocale()), remembered in the user's cache for the locale settings of
    // the environment: a search whose titles were ranked in advance then loads no ICU at all.
    static std::string DefaultIdentity();

private:
    Collation(std::unique_ptr<Collator> collator, std::string locale);

    std::unique_ptr<Collator> m_collator;
    std::string m_locale;
    mutable std::u16string m_wide; // room for the text being keyed
};

} // namespace lexarium::model
