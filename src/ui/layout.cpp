#include "layout.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace lexarium::ui {

ScreenMetrics ScreenMetrics::primary()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return {screen->geometry().width(), screen->availableGeometry().size()};
}

QRect ScreenLayout::mainWindow(const ScreenMetrics &screen) { return {0, 0, screen.fullWidth, MainHeight}; }

QRect ScreenLayout::dictWindow() { return {0, MainHeight, ColumnWidth, DictHeight}; }

QRect ScreenLayout::rubWindow(const ScreenMetrics &screen)
{
    const int top = MainHeight + DictHeight;
    return {0, top, ColumnWidth, screen.workArea.height() - top};
}

QRect ScreenLayout::navigatorWindow(const ScreenMetrics &screen)
{
    return {ColumnWidth, MainHeight, screen.workArea.width() - ColumnWidth, screen.workArea.height() - MainHeight};
}

void SetOuterGeometry(QWidget *window, const QRect &outer)
{
    // The frame is known only once the window manager has framed the window; until then
    // the outer and the inner size are taken as one.
    const QSize frame = window->frameGeometry().size() - window->geometry().size();
    window->move(outer.topLeft());
    window->resize(outer.size() - frame);
}

} // namespace lexarium::ui
