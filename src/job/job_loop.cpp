#include "job/job_loop.h"

#include <cstdio>

#include "job/plate_job.h"
#include "job/platform.h"

bool write_flag(char code) {
    for (int attempt = 1;; ++attempt) {
        // The code is written over the first byte in place, and only then is
        // the rest cut off. A write that fails (a full disk) leaves the byte
        // that the file held, so a request stays for the next pass, where
        // emptying the file first would lose it; and rewriting a byte in place
        // needs no new space on the disk.
        if (std::FILE* flag = platform_open("flag.txt", file_mode::rewrite)) {
            const bool written =
                std::fputc(static_cast<unsigned char>(code), flag) != EOF && platform_cut_off(flag);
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
