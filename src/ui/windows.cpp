#include "windows.h"

#include "dict.h"
#include "main_win.h"
#include "rub.h"

namespace lexarium::ui {

void Windows::refreshViews() const
{
    if (DictForm)
        DictForm->syncView();
    if (RubForm)
        RubForm->syncView();
    if (MainForm)
        MainForm->syncProgress();
}

int ToolWindowFlags()
{
    return static_cast<int>(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
}

} // namespace lexarium::ui
