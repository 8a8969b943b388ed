#include "job/job_loop.h"

#include <cstdio>

#include "job/job_sequence.h"
#include "platform/platform.h"

const char solver_lock_name[] = ".plate_solver.lock";

bool claim_working_directory() {
    long long holder = 0;
    lock_outcome outcome = platform_lock_file(solver_lock_name, holder);
    // A controlling program that looks whether a solver runs holds the lock
    // for an instant, and a solver that has only just taken it may not have
    // written its id yet: try again for a moment before giving up.
    for (int look = 1; outcome == lock_outcome::held && look < retry_attempts; ++look) {
        platform_sleep(10);
        outcome = platform_lock_file(solver_lock_name, holder);
    }
    // A holder whose flag reads "Z" has been asked to stop and ends within
    // about two polling periods: a controlling program that stops a solver
    // and starts the next one at once gets the new one, not a refusal.
    for (int waited = 0; outcome == lock_outcome::held && read_flag() == 'Z' &&
                         waited < stopping_holder_wait_ms;
         waited += retry_pause_ms) {
        platform_sleep(retry_pause_ms);
        outcome = platform_lock_file(solver_lock_name, holder);
    }
    if (outcome != lock_outcome::held) return true;
    // Two solvers polling one flag would run one job twice at once and write
    // one table over the other: this one leaves the directory to the first.
    if (holder > 0) {
        std::fprintf(stderr,
                     "plate_solver: another solver (pid %lld) already runs in this directory "
                     "and holds %s; this one ends without touching its files\n",
                     holder, solver_lock_name);
    } else {
        std::fprintf(stderr,
                     "plate_solver: another process holds %s in this directory (it names no "
                     "pid); this solver ends without touching its files\n",
                     solver_lock_name);
    }
    return false;
}

bool write_flag(char code) {
    for (int attempt = 1;; ++attempt) {
        // A flag of one byte or none (as the solver and the controlling
        // program write it) is written over in place: a write that fails (a
        // full disk) then leaves the byte that the file held, so a request
        // stays for the next pass, where emptying the file first would lose
        // it; and rewriting a byte in place needs no new space on the disk.
        // A longer flag ("1" and a line end) is emptied and written anew.
        std::FILE* flag = platform_open("flag.txt", file_mode::rewrite);
        if (flag != nullptr) {
            const long long size = platform_file_size(flag);
            if (size < 0 || size > 1) {
                std::fclose(flag);
                flag = platform_open("flag.txt", file_mode::write);
            }
        }
        if (flag != nullptr) {
            const bool written = std::fputc(static_cast<unsigned char>(code), flag) != EOF;
            const bool closed = std::fclose(flag) == 0;
            if (written && closed) return true;
        }
        // The controlling program may hold the file at this instant; a write
        // that still fails is left for the next pass, which reads the flag anew.
        if (attempt == retry_attempts) return false;
        platform_sleep(retry_pause_ms);
    }
}

int read_flag() {
    std::FILE* flag = platform_open("flag.txt", file_mode::read);
    // A flag that cannot be opened, like an empty one, asks for nothing.
    if (flag == nullptr) return -1;
    const int first = std::fgetc(flag);
    std::fclose(flag);
    return first;
}

void job_loop() {
    write_flag('0');
    for (;;) {
        const int code = read_flag();
        if (code == '1') {
            // A "2" over a table that is not this job's would pass it off as
            // this job's result: then the "1" stays, and the job runs again in
            // the next pass, until the table can be written or removed.
            if (run_job()) write_flag('2');
        } else if (code == '3') {
            write_flag('0');
        }
        platform_sleep(poll_period_ms);
        if (code == 'Z') return;
    }
}
