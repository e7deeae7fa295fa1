#pragma once

namespace lexarium::ui {

// Makes the program's own pictures and help page (":/lexarium/...") available; once is enough.
void UseResources();

} // namespace lexarium::ui
