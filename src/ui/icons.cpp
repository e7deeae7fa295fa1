/*
 * Makes Tango the icon theme where the desktop sets none or only hicolor, and the fallback in
 * every case.
 */
#include "icons.h"

namespace lexarium::ui::icons {

void UseIconTheme()
{
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QStringLiteral("hicolor"))
        QIcon::setThemeName(QStringLiteral("Tango"));
    QIcon::setFallbackThemeName(QStringLiteral("Tango"));
}

QIcon Named(const char *name) { return QIcon::fromTheme(QString::fromLatin1(name)); }

} // namespace lexarium::ui::icons
