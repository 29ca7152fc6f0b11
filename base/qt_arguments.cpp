#include "qt_arguments.h"

namespace {

// Qt keeps its arguments for the application's whole life.
int g_qtArgc = 0;
char* g_qtArgv[2] = {};

} // namespace

int& ProgramNameOnly(int argc, char** argv) {
    g_qtArgc = argc > 0 ? 1 : 0;
    g_qtArgv[0] = argc > 0 ? argv[0] : nullptr;
    return g_qtArgc;
}

char** ProgramNameOnlyArgv() {
    return g_qtArgv;
}
