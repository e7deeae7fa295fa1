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
};

} // namespace lexarium::ui
