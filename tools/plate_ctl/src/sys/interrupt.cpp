#include "sys/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

namespace plate_ctl {

namespace {

volatile std::sig_atomic_t noted_signal = 0;

extern "C" void note_signal(int signal_number) { noted_signal = signal_number; }

}  // namespace

void catch_interrupts() {
    struct sigaction action = {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void let_interrupts_end_the_process() {
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    if (noted_signal != 0) end_by_signal(noted_signal);
}

int interrupt_signal() { return noted_signal; }

void throw_if_interrupted(const std::string& what_remains) {
    if (noted_signal != 0) throw interrupted(noted_signal, what_remains);
}

void end_by_signal(int signal_number) {
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, signal_number);
    sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
    ::raise(signal_number);
    std::_Exit(128 + signal_number);
}

}  // namespace plate_ctl
