#pragma once

#include <QTabBar>

namespace lexarium::ui {

// The tabs of the catalog window's pages. To screen readers each tab is a page tab, and
// the current one is reported as selected (Qt's own tab bar reports only focus).
class PageTabs final : public QTabBar
{
    Q_OBJECT

public:
    explicit PageTabs(QWidget *parent = nullptr);
    // The tab whose text is never shortened (the one that carries a count): when the bar is
    // short of room the others are elided, and the bar never asks its window to grow.
    void keepWhole(int index);

protected:
    QSize minimumTabSizeHint(int index) const override;

private:
    int m_whole = -1;
};

} // namespace lexarium::ui
