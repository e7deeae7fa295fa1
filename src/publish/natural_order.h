#pragma once

#include <string_view>

namespace lexarium::publish {

// Names in the order people count: runs of digits compared by value («Глава 6» before
// «Глава 12»), the rest by bytes.
bool NaturalLess(std::string_view a, std::string_view b);

} // namespace lexarium::publish
