// plate_solver: the resident plate-bending solver. It takes no arguments and
// answers jobs through "flag.txt" until asked to stop. It prints nothing but,
// where another solver already works in the directory, one line on standard
// error saying so, and then ends with status 1, having touched none of the files.
#include "job/job_loop.h"

int main() {
    if (!claim_working_directory()) return 1;
    job_loop();
    return 0;
}
