#include "support/solver_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "support/test_files.h"

namespace plate_test {

solver_process::solver_process(const std::string& executable, const std::filesystem::path& dir) {
    // The command is made before the fork: the child only changes directory
    // and execs.
    std::vector<const char*> command;
#ifdef PLATE_TEST_EMULATOR
    // A cross build's test programs run under an emulator, and so must the
    // target's solver: the emulator and its arguments come first.
    for (const char* word : {PLATE_TEST_EMULATOR}) command.push_back(word);
#endif
    command.push_back(executable.c_str());
    command.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        execvp(command[0], const_cast<char* const*>(command.data()));
        _exit(127);
    }
}

solver_process::~solver_process() {
    if (!reaped_) kill();
}

std::optional<int> solver_process::wait_exit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (reaped_) return std::nullopt;
        int status = 0;
        const int result = waitpid(pid_, &status, WNOHANG);
        if (result == pid_) {
            reaped_ = true;
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            return std::nullopt;
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void solver_process::kill() {
    if (reaped_ || pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    reaped_ = true;
}

bool solver_process::running() {
    if (reaped_) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        return false;
    }
    return true;
}

bool wait_for_flag(const std::filesystem::path& dir, char code, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const std::string flag = read_file(dir / "flag.txt");
        if (!flag.empty() && flag != "<missing>" && flag[0] == code) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace plate_test
