// Runs the real solver executable in a directory, as the controlling program
// beside it would, for the end-to-end tests.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace plate_test {

class solver_process {
public:
    // Starts `executable` with `dir` as its working directory (through the
    // emulator that PLATE_TEST_EMULATOR names, in a cross build's tests).
    solver_process(const std::string& executable, const std::filesystem::path& dir);
    // Kills the process if it still runs.
    ~solver_process();
    solver_process(const solver_process&) = delete;
    solver_process& operator=(const solver_process&) = delete;

    // Waits for the process to end; its exit status, or nothing if it did not
    // end within `timeout` or was ended by a signal.
    std::optional<int> wait_exit(std::chrono::milliseconds timeout);

    // Ends the process at once with SIGKILL and reaps it.
    void kill();

    bool running();

private:
    int pid_;
    bool reaped_ = false;
};

// Polls the first byte of `dir`/flag.txt until it equals `code`; false on timeout.
bool wait_for_flag(const std::filesystem::path& dir, char code, std::chrono::milliseconds timeout);

}  // namespace plate_test
