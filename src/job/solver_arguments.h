// What the solver makes of its command line. It is started with no argument
// by the program that controls it; a person who types `plate_solver --help`
// in a directory gets an answer, and no solver starts there.
#pragma once

#include <cstdio>

// The answer to arguments given: --help or -h prints what the solver is and
// how it is driven to `out`, --version prints its version to `out`, and both
// return 0; anything else prints a line of usage to `err` and returns 2.
// Returns -1 when there is no argument: the solver then runs as always.
// Nothing here touches a file.
int answer_arguments(int argc, const char* const* argv, std::FILE* out, std::FILE* err);
