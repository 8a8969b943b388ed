// What the POSIX and the Windows implementations of platform.h have in common.
// Only the files of this folder include it; everything else sees platform.h.
#pragma once

#include <cstddef>

namespace platform_shared {

// The system's own sleep: platform_sleep calls it unless a test put another
// function in its place. Each system's file defines it.
void system_sleep(int milliseconds);

// The process id that a lock file's bytes begin with; 0 when they begin with
// no digit (a file just made, or one emptied by a write that failed).
long long id_in(const char* bytes, std::size_t size);

// This process's id as the lock file holds it: decimal digits and a line feed.
struct id_line {
    char bytes[24];
    std::size_t size;
};

id_line own_id_line();

}  // namespace platform_shared
