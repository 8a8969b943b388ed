// The fuzz targets' working directory: a fresh temporary directory, entered
// once and removed with its files when the fuzzer exits.
#pragma once

#include <cstddef>
#include <cstdint>

// Makes and enters the directory and replaces the solver's sleep with one that
// returns at once, so that no retry can slow a run down. Aborts on failure.
void enter_scratch_dir();

// Writes `size` bytes as the whole of "IN_FM.txt". Aborts on failure.
void write_input(const std::uint8_t* data, std::size_t size);
