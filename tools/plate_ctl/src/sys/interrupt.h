// SIGINT and SIGTERM while plate_ctl waits: the waiting loops stop, say what
// is left running, release what they hold, and plate_ctl then ends by the same
// signal, as a shell expects of an interrupted command.
#pragma once

#include <stdexcept>

namespace plate_ctl {

// Thrown out of a waiting loop once SIGINT or SIGTERM has arrived.
class interrupted : public std::runtime_error {
public:
    interrupted(int signal_number, const std::string& what_remains)
        : std::runtime_error(what_remains), signal_(signal_number) {}
    int signal_number() const { return signal_; }

private:
    int signal_;
};

// From now on SIGINT and SIGTERM are noted rather than ending the process.
void catch_interrupts();

// SIGINT and SIGTERM end the process again, as by default; one noted
// meanwhile ends it now.
void let_interrupts_end_the_process();

// The signal noted so far, or 0.
int interrupt_signal();

// Throws `interrupted` with `what_remains` as its message when a signal has
// been noted.
void throw_if_interrupted(const std::string& what_remains);

// Ends the process by `signal_number`, with its default action.
[[noreturn]] void end_by_signal(int signal_number);

}  // namespace plate_ctl
