// lexarium-publish.so: the library builder and checker, and the snippets of result lists.

#include "publishing.h"

namespace lexarium::publish {
namespace {

BuildReport build(const BuildOptions &options, const std::function<void(std::size_t, std::size_t)> &progress)
{
    return BuildLibrary(options, progress);
}

const PublishingModule kModule{build, CheckLibrary, MakeSnippet, HoldsPhrase};

} // namespace
} // namespace lexarium::publish

extern "C" __attribute__((visibility("default"))) const lexarium::publish::PublishingModule &
lexarium_publishing_module()
{
    return lexarium::publish::kModule;
}
