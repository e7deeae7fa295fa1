#include "first_show.h"

#include "window_background.h"

#include "browser/web_browser.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace lexarium::ui {

FirstShow::FirstShow(QObject *parent) : QObject(parent)
{
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        if (!m_windows.empty())
            putOnScreen();
        else
            finish();
    });
}

void FirstShow::start(const std::vector<QWidget *> &windows)
{
    m_windows.assign(windows.begin(), windows.end());
    for (QWidget *window : windows) {
        for (browser::WebBrowser *page : window->findChildren<browser::WebBrowser *>()) {
            // A hidden view draws nothing: it is not waited for.
            if (!page->PageDrawPending() || !page->widget()->isVisible())
                continue;
            m_pending.emplace_back(page);
            connect(page, &browser::WebBrowser::PageDrawn, this, &FirstShow::pageDrawn);
        }
    }
    if (m_pending.empty()) {
        putOnScreen();
        return;
    }
    m_deadline.start(kLongestWait);
}

void FirstShow::pageDrawn()
{
    std::erase_if(m_pending,
                  [](const QPointer<browser::WebBrowser> &page) { return !page || !page->PageDrawPending(); });
    if (m_pending.empty())
        putOnScreen();
}

void FirstShow::putOnScreen()
{
    m_deadline.stop();
    for (const QPointer<browser::WebBrowser> &page : m_pending) {
        if (page)
            disconnect(page, nullptr, this, nullptr);
    }
    m_pending.clear();
    const std::vector<QPointer<QWidget>> windows = std::move(m_windows);
    m_windows.clear();
    // The pictures first, while the windows are laid out as they will be seen: then the maps
    // follow one another closely.
    for (const QPointer<QWidget> &window : windows) {
        if (window) {
            QEvent ahead(FirstPictures::aheadEvent());
            QCoreApplication::sendEvent(window, &ahead);
        }
    }
    // Qt maps a window when it is shown without the attribute: hidden first, so that it is
    // shown again. The pages keep their frames meanwhile.
    for (const QPointer<QWidget> &window : windows) {
        if (!window)
            continue;
        const bool shown = window->isVisible();
        window->hide();
        window->setAttribute(Qt::WA_DontShowOnScreen, false);
        window->setVisible(shown);
        if (shown)
            m_last = window->windowHandle();
    }
    if (!m_last || (m_last->isExposed() && OnTheScreen(*m_last))) {
        finish();
        return;
    }
    m_last->installEventFilter(this);
    m_deadline.start(kLongestMapping);
}

bool FirstShow::eventFilter(QObject *watched, QEvent *event)
{
    // Exposed once mapped, and again as its frame is: on the screen only then.
    if (watched == m_last && event->type() == QEvent::Expose && m_last->isExposed() && OnTheScreen(*m_last))
        finish();
    return false;
}

void FirstShow::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_deadline.stop();
    if (m_last)
        m_last->removeEventFilter(this);
    emit onScreen();
}

} // namespace lexarium::ui
