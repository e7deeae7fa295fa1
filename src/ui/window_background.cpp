#include "window_background.h"

#include <QGuiApplication>
#include <QPalette>
#include <QWidget>
#include <cstdint>
#include <xcb/xcb.h>

namespace lexarium::ui {

void FillBeforeFirstPaint(QWidget &window)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !window.internalWinId())
        return;
    // The colour with its alpha opaque: the pixel of a 24-bit visual and of a 32-bit one alike.
    const std::uint32_t pixel = window.palette().color(QPalette::Window).rgb();
    xcb_change_window_attributes(x11->connection(), static_cast<xcb_window_t>(window.internalWinId()),
                                 XCB_CW_BACK_PIXEL, &pixel);
}

} // namespace lexarium::ui
