// The solver's only contact with the operating system: opening its three files,
// removing a table that must not be read, and the polling sleep.
//
// Every file is opened in binary mode, so the solver reads and writes the same
// bytes on every platform: text mode on some systems ends a file at byte 0x1A
// and rewrites line ends, which would change both the parameters and the table.
#pragma once

#include <cstdio>

enum class file_mode { read, write, rewrite };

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

// Sleeps for the given number of milliseconds, through the sleep function in use.
void platform_sleep(int milliseconds);

// Replaces the sleep (tests drive the job loop without waiting); nullptr restores
// the real one. Returns the function in use before the call. The solver
// executable never calls this.
using sleep_function = void (*)(int milliseconds);
sleep_function platform_set_sleep(sleep_function replacement);
