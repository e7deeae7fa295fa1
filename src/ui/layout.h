#pragma once

#include <QFont>
#include <QRect>

class QWidget;

namespace lexarium::ui {

// The screen as the windows' places are computed from it.
struct ScreenMetrics {
    int fullWidth;  // of the primary screen
    QSize workArea; // the desktop less the bars docked at its edges
    static ScreenMetrics primary();
};

// The fixed layout: a bar across the top, the index and catalog windows in a column at
// the left, the viewer filling the rest.
struct ScreenLayout {
    static constexpr int MainHeight = 147;
    static constexpr int ColumnWidth = 240;
    static constexpr int DictHeight = 150;

    static QRect mainWindow(const ScreenMetrics &screen);
    static QRect dictWindow();
    static QRect rubWindow(const ScreenMetrics &screen);
    static QRect navigatorWindow(const ScreenMetrics &screen);
};

enum class FixedSize { None, Height, Both };

// Gives a top-level window the outer geometry `outer`, its frame included. The window
// manager frames a window only once it is shown: the place is kept and applied again
// as soon as the frame is known.
void SetOuterGeometry(QWidget *window, const QRect &outer, FixedSize fixed = FixedSize::None);

// The text of the narrow controls: a tenth smaller than the window's.
QFont SmallerFont(const QFont &font);

// Forgets a place that SetOuterGeometry would apply once the frame is known: the window has
// been given another one.
void CancelOuterGeometry(QWidget *window);

} // namespace lexarium::ui
