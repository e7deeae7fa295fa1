#pragma once

#include <stdexcept>

namespace lexarium::publish {

// Why a build stopped, in one line for the user; the library folder is as it was.
class BuildError final : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace lexarium::publish
