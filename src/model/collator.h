#pragma once

#include <memory>
#include <string>
#include <string_view>

// What the collation module (lexarium-collation.so, ICU behind it) offers the model.
namespace lexarium::model {

// One opened collator: not to be used by two threads at once.
class Collator
{
public:
    virtual ~Collator() = default;
    virtual std::unique_ptr<Collator> clone() const = 0;
    // Appends the key whose byte order is the collation order of `text`.
    virtual void appendSortKey(std::u16string_view text, std::string &out) = 0;
    virtual int compare(std::u16string_view a, std::u16string_view b) = 0;
};

struct CollationModule {
    // The collator of `locale`, numbers by value; a locale ICU cannot open gives the root
    // collation and is cleared.
    std::unique_ptr<Collator> (*open)(std::string &locale);
    // Names a locale's collation exactly; empty when ICU knows no rules for it.
    std::string (*identityOf)(const std::string &locale);
    // The locale of the user's collation, "" for the root collation.
    std::string (*defaultLocale)();
};

// The module, loaded on first use.
const CollationModule &Collations();

} // namespace lexarium::model
