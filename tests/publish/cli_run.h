#pragma once

// Runs lexarium-cli as a user would, for the builder's tests.

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace lexarium::publish {

struct CliRun {
    int status;
    std::string out; // with what it writes to the error stream
};

inline CliRun cli(const std::string &args)
{
    CliRun run;
    FILE *pipe = ::popen((std::string(LEXARIUM_BIN_DIR) + "/lexarium-cli " + args + " 2>&1").c_str(), "r");
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        run.out.append(buffer, n);
    run.status = WEXITSTATUS(::pclose(pipe));
    return run;
}

} // namespace lexarium::publish
