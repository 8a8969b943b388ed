// plate_solver: the resident plate-bending solver. Started with no argument,
// it answers jobs through "flag.txt" until asked to stop. It prints nothing but,
// where another solver already works in the directory, one line on standard
// error saying so, and then ends with status 1, having touched none of the
// files. --help and --version print and end; no solver starts.
#include <cstdio>

#include "job/job_loop.h"
#include "job/solver_arguments.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    const int answered = answer_arguments(argc, argv, stdout, stderr);
    if (answered >= 0) return answered;
    platform_start_process();
    if (!claim_working_directory()) return 1;
    job_loop();
    return 0;
}
