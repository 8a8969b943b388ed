#include "job/solver_arguments.h"

#include <cstring>

#ifndef PLATE_SOLVER_VERSION
#define PLATE_SOLVER_VERSION "unknown"
#endif

namespace {

const char help_text[] =
    "Usage: plate_solver\n"
    "\n"
    "The resident solver for the axisymmetric bending of a thin circular or annular\n"
    "plate. Started with no argument in a working directory, it writes \"0\" into\n"
    "flag.txt and then reads the flag's first byte once a second:\n"
    "\n"
    "  1  solve the job of IN_FM.txt into OUT_M.xls, then answer 2\n"
    "  3  answer 0\n"
    "  Z  stop\n"
    "\n"
    "Only one solver works in a directory; a second one says so and ends with\n"
    "status 1. plate_ctl starts, drives and stops it (plate_ctl --help).\n"
    "\n"
    "Options (the solver then prints and ends, and touches no file):\n"
    "  -h, --help     this text\n"
    "      --version  the version\n";

}  // namespace

int answer_arguments(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
    if (argc <= 1) return -1;
    const char* word = argv[1];
    if (argc == 2 && (std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0)) {
        std::fputs(help_text, out);
        return std::fflush(out) == 0 ? 0 : 1;
    }
    if (argc == 2 && std::strcmp(word, "--version") == 0) {
        std::fputs("plate_solver " PLATE_SOLVER_VERSION "\n", out);
        return std::fflush(out) == 0 ? 0 : 1;
    }
    std::fprintf(err,
                 "plate_solver: takes no argument but --help or --version (given: %s); "
                 "started with none, it answers jobs through flag.txt\n",
                 word);
    return 2;
}
