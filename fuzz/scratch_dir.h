// The fuzz targets' working directory, where the solver finds its three files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Makes a fresh directory, in memory under /dev/shm where the machine has one
// (file writes dominate a run), else under $TMPDIR or /tmp, and enters it. It
// is made on the first input rather than when the fuzzer starts, so that the
// fuzzer's own start-up (a -jobs parent, a -merge) keeps its working directory,
// and removed with everything in it when the process exits. The first call
// also replaces the solver's sleep with one that returns at once. Returns the
// directory's absolute path. Aborts on failure.
const std::string& enter_scratch_dir();

// Writes `size` bytes as the whole of the file `name`. Aborts on failure.
void write_file(const char* name, const std::uint8_t* data, std::size_t size);
inline void write_file(const char* name, const std::string& bytes) {
    write_file(name, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}
inline void write_input(const std::uint8_t* data, std::size_t size) {
    write_file("IN_FM.txt", data, size);
}

// The bytes of a regular file, and whether there is one under the name.
bool read_regular_file(const char* name, std::string& bytes);
