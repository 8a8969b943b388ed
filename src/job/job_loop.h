// The solver's side of the flag-file handshake with the controlling program.
#pragma once

// Writes "0" into "flag.txt", then reads its first byte at once and after every
// 1000 ms sleep: "1" runs a job and answers "2", "3" answers "0", "Z" ends the
// loop after one more sleep; any other byte, an empty file or a file that
// cannot be opened is no request. A job that leaves a table not its own under
// "OUT_M.xls" (see run_job) is not answered, so it runs again in the next
// pass. Returns only after a pass that read "Z".
void job_loop();

// Writes one code byte as the whole of "flag.txt". When the file cannot be
// written it tries again a few times within about a second, then gives up for
// this pass, leaving what the file held. Returns true when the byte was written
// and the file closed.
bool write_flag(char code);

// The first byte of "flag.txt", or -1 when the file is empty or cannot be
// opened for reading.
int read_flag();

// The file whose lock keeps one solver to a working directory. It holds the
// id of the solver that has it and is none of the three protocol files.
extern const char solver_lock_name[];

// Takes the working directory's solver lock for the rest of the process's
// life, before any of the three files is touched. Returns false when another
// process holds it, after one line on standard error that names that
// process's id: this solver must end without touching the files. A holder
// asked to stop (the flag reads "Z") is waited for, up to
// stopping_holder_wait_ms. Returns
// true when this process holds the lock now, and also where no lock can be
// had (the file cannot be made or written, as in a read-only directory, or
// the file system keeps no locks): the solver then runs unguarded.
bool claim_working_directory();

// How long a starting solver waits for a holder whose flag reads "Z": it
// reads the stop within one period and ends after one more sleep.
constexpr int stopping_holder_wait_ms = 3000;

// The length of one polling period.
constexpr int poll_period_ms = 1000;
