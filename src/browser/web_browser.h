#pragma once

#include <QObject>
#include <string>

class QWidget;

namespace lexarium::browser {

// The embedded HTML browser as the windows use it. Texts are code page 1251 both ways.
class WebBrowser : public QObject
{
    Q_OBJECT

public:
    enum Command { CommandStateMayHaveChanged = -1, CommandForward = 1, CommandBack = 2 };
    static constexpr int PrintCommand = 6;

    using QObject::QObject;
    ~WebBrowser() override = default;

    virtual QWidget *widget() = 0;

    // `target` is a full local path or a URL.
    virtual void Navigate(const std::string &target) = 0;
    virtual void GoBack() = 0;
    virtual void GoForward() = 0;
    virtual void Refresh() = 0;
    virtual void Stop() = 0;
    virtual void ExecWB(int command, int options) = 0;
    virtual bool Busy() const = 0;

signals:
    void StatusTextChange(const std::string &text);
    void TitleChange(const std::string &text);
    void CommandStateChange(int command, bool enable);
    // A navigation of the page or of one of its frames is about to begin.
    void BeforeNavigate2(const std::string &url);
};

} // namespace lexarium::browser
