/*
 * Goes through both names side by side, taking digit runs that meet as numbers and the rest byte
 * by byte. Numbers are compared as text, so a run of any length cannot overflow.
 */
#include "natural_order.h"

#include <cstddef>

namespace lexarium::publish {

bool NaturalLess(std::string_view a, std::string_view b)
{
    std::size_t i = 0, j = 0;
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            std::size_t ei = i, ej = j;
            while (ei < a.size() && digit(a[ei]))
                ++ei;
            while (ej < b.size() && digit(b[ej]))
                ++ej;
            std::size_t zi = i, zj = j; // leading zeros do not count
            // Stops before the last digit, so "000" becomes "0", not nothing.
            while (zi + 1 < ei && a[zi] == '0')
                ++zi;
            while (zj + 1 < ej && b[zj] == '0')
                ++zj;
            const std::string_view na = a.substr(zi, ei - zi), nb = b.substr(zj, ej - zj);
            // Without leading zeros the longer number is the larger: "6" comes before "12". At
            // equal length, byte order is value order.
            if (na.size() != nb.size())
                return na.size() < nb.size();
            if (na != nb)
                return na < nb;
            i = ei;
            j = ej;
            continue;
        }
        // Unsigned, so that UTF-8 letters come after ASCII whether or not char is signed.
        if (a[i] != b[j])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    // What is left counts, not the whole length: "07" and "7" use up different numbers of bytes.
    if ((a.size() - i) != (b.size() - j))
        return a.size() - i < b.size() - j;
    // Puts "a07" before "a7"; only identical names come out equal.
    return a < b; // equal by value: the same order every time
}

} // namespace lexarium::publish
