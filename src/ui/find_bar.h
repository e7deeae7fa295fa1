#pragma once

#include <QToolBar>

class QLabel;
class QLineEdit;

namespace lexarium::browser {
class WebBrowser;
}

namespace lexarium::ui {

// Find in page: the text, the next and previous match, "3 из 17"; Esc closes it.
class FindBar final : public QToolBar
{
    Q_OBJECT

public:
    FindBar(browser::WebBrowser &browser, QWidget *parent);

    // Opens the bar with the text selected for typing over.
    void open();
    void close();
    // Steps to the next or previous match; false when the bar has nothing to find.
    bool step(bool backward);

    QLineEdit *Text;
    QLabel *Count;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showResult(int active, int count);

    browser::WebBrowser &m_browser;
};

} // namespace lexarium::ui
