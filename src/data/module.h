#pragma once

// The program's own modules: the parts behind a heavy library (ICU's collation, the Snowball
// stemmer, the library builder with libxml2) are shared objects in the program's
// lib/lexarium folder, loaded the first time they are asked for, so that a command that does
// not use them never maps their libraries.
namespace lexarium::data {

// The entry function `entry` of the module lexarium-NAME.so, loaded once for the process.
// Throws data::Error when the module cannot be loaded (a broken installation).
void *ModuleEntry(const char *name, const char *entry);

// The interface a module's entry function returns. Call it once and keep the reference:
// modules stay loaded until the program ends.
template <typename Api> const Api &LoadModule(const char *name, const char *entry)
{
    using Get = const Api &(*)();
    return reinterpret_cast<Get>(ModuleEntry(name, entry))();
}

} // namespace lexarium::data
