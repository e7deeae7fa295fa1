#include "module.h"

#include "error.h"

#include <climits>
#include <dlfcn.h>
#include <mutex>
#include <string>
#include <unistd.h>

namespace lexarium::data {

namespace {

// The modules lie beside the program, as the build tree and the installation both lay them
// out: BIN/../lib/lexarium. The folder of the running program, not the current folder or the
// environment, so that nobody else's code is ever loaded.
std::string moduleFolder()
{
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        throw Error("Cannot find the program's own folder");
    std::string path(self, static_cast<std::size_t>(n));
    path.erase(path.rfind('/') + 1);
    return path + LEXARIUM_MODULE_DIR_FROM_BIN;
}

} // namespace

void *ModuleEntry(const char *name, const char *entry)
{
    // dlopen and dlsym are safe between threads; the lock only keeps dlerror's text with its call.
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    const std::string path = moduleFolder() + "/lexarium-" + name + ".so";
    void *module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        throw Error(std::string("Cannot load module ") + path + ": " + ::dlerror());
    void *function = ::dlsym(module, entry);
    if (!function)
        throw Error(std::string("Module ") + path + " has no " + entry);
    return function;
}

} // namespace lexarium::data
