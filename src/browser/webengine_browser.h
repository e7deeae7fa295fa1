#pragma once

#include "web_browser.h"

#include <QPrinter>
#include <memory>

class QWebEngineView;

namespace lexarium::browser {

// The embedded browser on Qt WebEngine.
class WebEngineBrowser final : public WebBrowser
{
    Q_OBJECT

public:
    explicit WebEngineBrowser(QWidget *parent);
    ~WebEngineBrowser() override;

    QWidget *widget() override;
    void Navigate(const std::string &target) override;
    void GoBack() override;
    void GoForward() override;
    void Refresh() override;
    void Stop() override;
    void ExecWB(int command, int options) override;
    bool Busy() const override { return m_busy; }

private:
    void reportCommandStates();
    void setBusy(bool busy);

    QWebEngineView *m_view;
    QPrinter m_printer;
    bool m_busy = false;
    bool m_printing = false;
};

} // namespace lexarium::browser
