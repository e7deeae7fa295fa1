/*
 * Converts text by way of UTF-16; characters that code page 1251 lacks do not survive FromQString.
 */
#include "text_bridge.h"

#include "data/codepage.h"

namespace lexarium::browser {

QString ToQString(std::string_view cp1251) { return QString::fromStdU16String(data::Cp1251ToUtf16(cp1251)); }

std::string FromQString(const QString &text) { return data::Utf16ToCp1251Lossy(text.toStdU16String()); }

} // namespace lexarium::browser
