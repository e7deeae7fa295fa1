#pragma once

#include <QIcon>

// The program's images, looked up by their standard names in the freedesktop icon theme.
namespace lexarium::ui::icons {

void UseIconTheme();
QIcon Named(const char *name);

} // namespace lexarium::ui::icons
