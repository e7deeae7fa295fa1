#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>

namespace lexarium::ui {

// What the program remembers between runs: the libraries opened last and the viewer's zoom.
// The windows' places are fixed and not remembered.
class ReaderSettings final
{
public:
    static constexpr int kRecentCount = 5;

    ReaderSettings();

    QString lastLibrary() const;
    QStringList recentLibraries() const;
    // Puts a library first in the recent list (the last one opened).
    void rememberLibrary(const QString &folder);

    double zoom() const;
    void setZoom(double factor);

private:
    QSettings m_settings;
};

} // namespace lexarium::ui
