#include "arrangement.h"

#include "layout.h"
#include "settings.h"
#include "windows.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QSplitter>
#include <QWidget>

namespace lexarium::ui {

namespace {

const QString kMainWindow = QStringLiteral("MainForm");
const QString kMainWindowOneWindow = QStringLiteral("MainFormOneWindow");

} // namespace

Arrangement::Arrangement(QMainWindow *main, QSplitter *panes, QWidget *index, QWidget *catalog, QWidget *viewer)
    : QObject(main), m_main(main), m_panes(panes),
      m_column(new QSplitter(Qt::Vertical)), m_widgets{index, catalog, viewer}
{
    m_column->setObjectName(QStringLiteral("PaneColumn"));
    m_column->setChildrenCollapsible(false);
    m_panes->setChildrenCollapsible(false);
    m_panes->addWidget(m_column);
    m_panes->hide();
    main->installEventFilter(this);
    for (QWidget *window : m_widgets)
        window->installEventFilter(this);
}

QString Arrangement::nameOf(Pane pane)
{
    switch (pane) {
    case Pane::Index: return QStringLiteral("DictForm");
    case Pane::Catalog: return QStringLiteral("RubForm");
    case Pane::Viewer: break;
    }
    return QStringLiteral("NavigatorForm");
}

void Arrangement::showAll(bool offScreen)
{
    const ReaderSettings settings;
    m_oneWindow = settings.oneWindow();
    m_offScreen = offScreen;
    place(m_oneWindow);
    m_offScreen = false;
    m_panes->restoreState(settings.splitterState(QStringLiteral("panes")));
    m_column->restoreState(settings.splitterState(QStringLiteral("column")));
}

std::vector<QWidget *> Arrangement::shownWindows() const
{
    std::vector<QWidget *> shown;
    for (QWidget *window : m_widgets) {
        if (window->isWindow() && window->isVisible())
            shown.push_back(window);
    }
    if (m_main->isVisible())
        shown.push_back(m_main);
    return shown;
}

void Arrangement::showWindow(QWidget *window, bool shown)
{
    // Only a window of its own that is shown now: a pane inside another has no screen of its
    // own, and one hidden now is shown later by the reader, on the screen.
    window->setAttribute(Qt::WA_DontShowOnScreen, m_offScreen && shown && window->isWindow());
    window->setVisible(shown);
}

void Arrangement::restoreWindow(QWidget *window, const QString &name)
{
    const QByteArray geometry = ReaderSettings().windowGeometry(name);
    if (geometry.isEmpty())
        return;
    // The place the reader left it in, not the first place applied once the frame is known.
    CancelOuterGeometry(window);
    window->restoreGeometry(geometry);
}

// Puts the three into the main window or out into windows of their own, and shows them.
void Arrangement::place(bool oneWindow)
{
    for (const Pane pane : {Pane::Index, Pane::Catalog, Pane::Viewer}) {
        QWidget *window = widget(pane);
        if (oneWindow) {
            CancelOuterGeometry(window);
            if (pane == Pane::Viewer)
                m_panes->addWidget(window);
            else
                m_column->addWidget(window);
        } else if (window->parentWidget()) {
            window->setParent(nullptr, static_cast<Qt::WindowFlags>(ToolWindowFlags()));
        }
        if (!oneWindow)
            restoreWindow(window, nameOf(pane));
        showWindow(window, isShown(pane));
    }
    m_panes->setVisible(oneWindow);
    if (oneWindow) {
        CancelOuterGeometry(m_main);
        const QByteArray geometry = ReaderSettings().windowGeometry(kMainWindowOneWindow);
        if (geometry.isEmpty() || !m_main->restoreGeometry(geometry))
            m_main->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    } else {
        restoreWindow(m_main, kMainWindow);
    }
    showWindow(m_main, true);
}

void Arrangement::setOneWindow(bool on)
{
    if (on == m_oneWindow)
        return;
    save();
    m_oneWindow = on;
    if (!on) {
        // Back to its first place unless the reader moved it before.
        m_main->setGeometry(m_main->geometry().x(), m_main->geometry().y(), m_main->width(), ScreenLayout::MainHeight);
    }
    place(on);
    ReaderSettings().setOneWindow(on);
}

void Arrangement::save() const
{
    ReaderSettings settings;
    settings.setOneWindow(m_oneWindow);
    if (m_oneWindow) {
        settings.setWindowGeometry(kMainWindowOneWindow, m_main->saveGeometry());
        settings.setSplitterState(QStringLiteral("panes"), m_panes->saveState());
        settings.setSplitterState(QStringLiteral("column"), m_column->saveState());
        return;
    }
    settings.setWindowGeometry(kMainWindow, m_main->saveGeometry());
    for (const Pane pane : {Pane::Index, Pane::Catalog, Pane::Viewer})
        settings.setWindowGeometry(nameOf(pane), widget(pane)->saveGeometry());
}

void Arrangement::toggle(Pane pane)
{
    if (isShown(pane) && widget(pane)->isVisible()) {
        widget(pane)->hide();
        setShown(pane, false);
        return;
    }
    reveal(pane);
}

void Arrangement::reveal(Pane pane)
{
    QWidget *window = widget(pane);
    window->show();
    setShown(pane, true);
    if (!m_oneWindow) {
        window->raise();
        window->activateWindow();
    }
}

void Arrangement::setShown(Pane pane, bool shown)
{
    if (m_shown[index(pane)] == shown)
        return;
    m_shown[index(pane)] = shown;
    emit paneShownChanged(pane, shown);
}

bool Arrangement::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_main) {
        if (event->type() == QEvent::WindowStateChange)
            followMainWindow();
        else if (event->type() == QEvent::Close)
            save(); // the program ends with its main window
        return false;
    }
    // A window closed by its frame's button is hidden (its own handler says so).
    if (event->type() == QEvent::Close && !m_oneWindow) {
        for (const Pane pane : {Pane::Index, Pane::Catalog, Pane::Viewer}) {
            if (widget(pane) == watched)
                setShown(pane, false);
        }
    }
    return false;
}

// The windows apart go with the main window when it is minimised and come back with it.
void Arrangement::followMainWindow()
{
    if (m_oneWindow)
        return;
    const bool minimised = m_main->isMinimized();
    if (minimised == m_minimised)
        return;
    m_minimised = minimised;
    for (const Pane pane : {Pane::Index, Pane::Catalog, Pane::Viewer}) {
        if (isShown(pane))
            widget(pane)->setVisible(!minimised);
    }
}

} // namespace lexarium::ui
