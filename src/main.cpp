// plate_solver: the resident plate-bending solver. It takes no arguments,
// prints nothing, and answers jobs through "flag.txt" until asked to stop.
#include "job/job_loop.h"

int main() {
    job_loop();
    return 0;
}
