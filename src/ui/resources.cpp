#include "resources.h"

#include <QtCore/qglobal.h>

// The pictures of a static library are made known by hand: the linker keeps no object
// file of it that nothing refers to.
static void initUiResources() { Q_INIT_RESOURCE(ui); }

namespace lexarium::ui {

void UseResources()
{
    static const bool done = (initUiResources(), true);
    (void)done;
}

} // namespace lexarium::ui
