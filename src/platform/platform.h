// The solver's only contact with the operating system: how the process meets
// a file-size limit, opening its three files, removing a table that must not
// be read, the lock that keeps one solver to a directory, and the polling
// sleep.
//
// Every file is opened in binary mode, so the solver reads and writes the same
// bytes on every platform: text mode on some systems ends a file at byte 0x1A
// and rewrites line ends, which would change both the parameters and the table.
//
// Written once for POSIX systems (platform_posix.cpp) and once for Windows
// (platform_windows.cpp); the build compiles the one for its target, beside
// platform_shared.cpp, what the two have in common.
#pragma once

#include <cstdio>

enum class file_mode { read, write, rewrite };

// Made once at start-up, before any file is touched. POSIX: SIGXFSZ is
// ignored, whatever action the starting program left it, so that a write past
// a file-size limit (ulimit -f) fails with EFBIG like a write to a full disk,
// and the job's partial table is removed, instead of the signal ending the
// solver with the table cut and the request unanswered. Windows has no such
// signal: nothing is done.
void platform_start_process();

// Opens a file by its bare name in the working directory, in binary mode. Write
// mode creates the file or empties it; rewrite mode creates it or keeps what
// it holds, for writing over it from its start. Returns nullptr when the file
// cannot be opened; on Windows an open also fails while another program is
// writing it.
// Elsewhere only a regular file opens: a directory, a FIFO or a device under
// the name fails at once, where a FIFO would block and a device might never end.
std::FILE* platform_open(const char* name, file_mode mode);

// Like platform_open, but on failure tries again a few times, pausing
// briefly between tries (about a second in all), for a file that another
// program may hold for a moment. Returns nullptr if every try failed.
std::FILE* platform_open_retrying(const char* name, file_mode mode);

// Pause between the tries of platform_open_retrying, and their number.
constexpr int retry_pause_ms = 100;
constexpr int retry_attempts = 10;

// The size in bytes of an open file, or -1 when it cannot be told.
long long platform_file_size(std::FILE* file);

// Removes a file (never a directory) by its bare name. Returns true when no
// file is left under the name: it was removed, there was none, or what holds
// the name is no regular file (a directory, say). False when a file stays
// because the file system does not allow its removal.
bool platform_remove(const char* name);

// What became of an attempt to take a lock file.
enum class lock_outcome {
    taken,        // this process holds the lock now, until it ends
    held,         // another process holds it
    unavailable,  // no lock to be had: the file cannot be made or opened for
                  // writing, it is no regular file, or its file system has no locks
};

// Takes an exclusive advisory lock on the file `name` in the working
// directory, creating the file when absent, and writes this process's id into
// it as one decimal line. Never waits. The lock lasts until the process ends,
// however it ends (the system lets go of it), or until platform_unlock_file;
// the file itself stays. When another process holds the lock, `holder` gets
// the id written in the file, or 0 when it holds none (yet).
// POSIX: flock(2) on a descriptor kept open for reading only (the id is
// written through another, closed at once, so that no file stays open for
// writing and the directory can still be remounted read-only). Windows: the
// file kept open for writing with read sharing only, so that every other open
// for writing fails while it is held and readers can still see the id.
// The lock conflicts with any other attempt, from this process too. One lock
// at a time: taking a lock lets go of the one taken before.
lock_outcome platform_lock_file(const char* name, long long& holder);

// Lets go of the lock that platform_lock_file took, if any (tests do; the
// solver holds its lock until it ends).
void platform_unlock_file();

// This process's id, as platform_lock_file writes it.
long long platform_process_id();

// Sleeps for the given number of milliseconds, through the sleep function in use.
void platform_sleep(int milliseconds);

// Replaces the sleep (tests drive the job loop without waiting); nullptr restores
// the real one. Returns the function in use before the call. The solver
// executable never calls this.
using sleep_function = void (*)(int milliseconds);
sleep_function platform_set_sleep(sleep_function replacement);
