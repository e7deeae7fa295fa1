#include "settings.h"

namespace lexarium::ui {

ReaderSettings::ReaderSettings() : m_settings(QStringLiteral("Lexarium"), QStringLiteral("lexarium")) {}

QString ReaderSettings::lastLibrary() const
{
    const QStringList recent = recentLibraries();
    return recent.isEmpty() ? QString() : recent.first();
}

QStringList ReaderSettings::recentLibraries() const
{
    return m_settings.value(QStringLiteral("libraries/recent")).toStringList();
}

void ReaderSettings::rememberLibrary(const QString &folder)
{
    QStringList recent = recentLibraries();
    recent.removeAll(folder);
    recent.prepend(folder);
    while (recent.size() > kRecentCount)
        recent.removeLast();
    m_settings.setValue(QStringLiteral("libraries/recent"), recent);
}

double ReaderSettings::zoom() const { return m_settings.value(QStringLiteral("viewer/zoom"), 1.0).toDouble(); }

void ReaderSettings::setZoom(double factor) { m_settings.setValue(QStringLiteral("viewer/zoom"), factor); }

} // namespace lexarium::ui
