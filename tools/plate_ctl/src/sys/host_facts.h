// What plate_ctl asks of the host system beyond POSIX, all of it in one
// place: the CPUs it may run on, where its own executable lies, the start
// time and working directory of a process, files of no name, and the age of a
// file. On Linux these come from the
// affinity mask and /proc; a port to another system changes this file alone.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>

namespace plate_ctl {

// The number of CPUs this process may run on (its affinity mask), at least 1.
unsigned available_cpus();

// The path of the running executable, or nothing when it cannot be told.
std::optional<std::filesystem::path> executable_path();

// A process as the kernel's process table shows it.
struct process_facts {
    char state = 0;                     // 'R', 'S', ... ; 'Z' and 'X' once it has ended
    unsigned long long start_time = 0;  // in clock ticks since boot
    double cpu_seconds = 0;             // user and system CPU time used so far
};

// The facts of process `pid`, or nothing when they cannot be read (no such
// process, or no process table to read).
std::optional<process_facts> read_process_facts(pid_t pid);

// Whether the process table can be read at all: without it, a process's
// existence is all that can be known of it.
bool process_table_readable();

// Whether process `pid` has `dir` as its working directory (the same
// directory, by device and inode, whatever path leads to it); nothing when
// that cannot be told (no such process, or one whose working directory this
// user may not see).
std::optional<bool> process_works_in(pid_t pid, const std::filesystem::path& dir);

// A file of no name in any file system (memfd_create), open for reading and
// writing, closed on exec; -1 when none can be made. A process that keeps it
// open keeps no file system busy.
int anonymous_file(const char* name);

// A reading of the clock that files' modification times are kept by.
struct wall_time {
    long long seconds = 0;
    long nanoseconds = 0;
};
wall_time wall_clock_now();

// How long before `now` `file` was last modified, in seconds (negative when
// its clock runs ahead); nothing when it cannot be told. Files aged from one
// reading of the clock compare by their modification times alone.
std::optional<double> file_age_seconds(const std::filesystem::path& file, const wall_time& now);

// The attributes of a file that forbid removing it, as lsattr shows them.
struct file_attributes {
    bool immutable = false;    // 'i'
    bool append_only = false;  // 'a'
};
// Nothing when the file cannot be opened or its file system keeps no such
// attributes.
std::optional<file_attributes> read_file_attributes(const std::filesystem::path& file);

}  // namespace plate_ctl
