/*
 * Passes the arguments to StartLexarium and returns its exit code.
 */
#include "startup.h"

int main(int argc, char **argv) { return lexarium::ui::StartLexarium(argc, argv); }
