#pragma once

#include <string_view>

namespace lexarium::model {

// The plain modal message box, with the application's title as caption.
class MessageBoxes
{
public:
    virtual ~MessageBoxes() = default;
    virtual void ShowMessageBox(std::string_view text) = 0;
};

} // namespace lexarium::model
