#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <vector>

class QWidget;
class QWindow;

namespace lexarium::browser {
class WebBrowser;
}

namespace lexarium::ui {

// Puts windows shown off the screen (Qt::WA_DontShowOnScreen) on it together, once the pages
// their web views open are drawn: a web view draws only while it is shown, and one mapped
// before its first frame shows an empty page until the renderer has started. Each window
// goes up with its picture (FirstPictures), made for all of them before the first is mapped,
// so that they are finished from their first moment and come in quick succession.
class FirstShow final : public QObject
{
    Q_OBJECT

public:
    // The longest wait for the pages; then the windows go up as they are.
    static constexpr int kLongestWait = 1500; // ms
    // The longest wait for the window manager to put the last window on the screen.
    static constexpr int kLongestMapping = 1000; // ms

    explicit FirstShow(QObject *parent = nullptr);

    // `windows`: shown off the screen, in the order they are to be mapped (the one to have the
    // focus last). At once when none of their pages is still to be drawn.
    void start(const std::vector<QWidget *> &windows);

signals:
    // The last of the windows is on the screen (or the window manager has not said so in
    // kLongestMapping): what stood in for them, a splash, may go.
    void onScreen();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void pageDrawn();
    void putOnScreen();
    void finish();

    std::vector<QPointer<QWidget>> m_windows;
    std::vector<QPointer<browser::WebBrowser>> m_pending; // pages not yet drawn
    QPointer<QWindow> m_last;                             // mapped last, awaited on the screen
    QTimer m_deadline;
    bool m_finished = false;
};

} // namespace lexarium::ui
