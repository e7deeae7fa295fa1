#pragma once

#include <QObject>
#include <QString>
#include <array>
#include <vector>

class QMainWindow;
class QSplitter;
class QWidget;

namespace lexarium::ui {

// Where the index window, the catalog and the viewer stand: each a window of its own (the
// tiled layout the program starts with, then as the reader moved and sized them), or panes of
// the main window side by side. Remembers both between runs; a minimised main window takes the
// other windows with it.
class Arrangement final : public QObject
{
    Q_OBJECT

public:
    enum class Pane { Index, Catalog, Viewer };

    // `panes`: the main window's area for the panes, hidden while the windows stand apart.
    Arrangement(QMainWindow *main, QSplitter *panes, QWidget *index, QWidget *catalog, QWidget *viewer);

    // Shows the windows as they were left last time, or at their first places. `offScreen`:
    // the windows are shown to Qt alone, laid out and painted but not put on the screen
    // (Qt::WA_DontShowOnScreen), until whoever asked takes that away.
    void showAll(bool offScreen = false);
    // The windows shown, in the order they were shown: the panes standing apart, then the
    // main window.
    std::vector<QWidget *> shownWindows() const;
    // Hides a shown pane, shows a hidden one in front.
    void toggle(Pane pane);
    // Shows a pane (in front) if it is hidden.
    void reveal(Pane pane);
    bool isShown(Pane pane) const { return m_shown[index(pane)]; }

    bool oneWindow() const { return m_oneWindow; }
    void setOneWindow(bool on);
    // Writes the places, sizes and the arrangement to the settings.
    void save() const;

signals:
    // A pane was shown or hidden: by a command, a key or the window's frame.
    void paneShownChanged(Pane pane, bool shown);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static std::size_t index(Pane pane) { return static_cast<std::size_t>(pane); }
    QWidget *widget(Pane pane) const { return m_widgets[index(pane)]; }
    static QString nameOf(Pane pane);
    void setShown(Pane pane, bool shown);
    void place(bool oneWindow);
    void showWindow(QWidget *window, bool shown);
    void restoreWindow(QWidget *window, const QString &name);
    void followMainWindow();

    QMainWindow *m_main;
    QSplitter *m_panes;
    QSplitter *m_column; // the index above the catalog, left of the viewer
    std::array<QWidget *, 3> m_widgets;
    std::array<bool, 3> m_shown{true, true, true};
    bool m_oneWindow = false;
    bool m_minimised = false;
    bool m_offScreen = false; // while showAll shows them off the screen
};

} // namespace lexarium::ui
