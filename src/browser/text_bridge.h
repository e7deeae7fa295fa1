#pragma once

#include <QString>
#include <string>
#include <string_view>

// The one way between the system's code page 1251 text and Qt's Unicode strings.
namespace lexarium::browser {

QString ToQString(std::string_view cp1251);
std::string FromQString(const QString &text);

} // namespace lexarium::browser
