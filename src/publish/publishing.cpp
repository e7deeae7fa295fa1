/*
 * A function-local static runs LoadModule once, even when threads make the first call together.
 */
#include "publishing.h"

#include "data/module.h"

namespace lexarium::publish {

const PublishingModule &Publishing()
{
    static const PublishingModule &module = data::LoadModule<PublishingModule>("publish", "lexarium_publishing_module");
    return module;
}

} // namespace lexarium::publish
