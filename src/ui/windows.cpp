/*
 * Shows or hides a window by its visibility alone: one shown but covered by others is hidden, not
 * raised.
 */
#include "windows.h"

#include <QWidget>

namespace lexarium::ui {

void ToggleWindow(QWidget *window)
{
    if (window->isVisible()) {
        window->hide();
        return;
    }
    window->show();
    window->raise();
    window->activateWindow();
}

int ToolWindowFlags() { return static_cast<int>(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint); }

} // namespace lexarium::ui
