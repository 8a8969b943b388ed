#include "cli/command_table.h"

#include "cli/commands.h"

namespace plate_ctl {

const std::vector<command_entry>& command_table() {
    static const std::vector<command_entry> table = {
        {"run", "Run one job: write IN_FM.txt and \"1\", wait for \"2\", print the table",
         declare_run, catches_interrupts},
        {"wait",
         "Collect the job that an interrupted or timed-out run left in flight: wait for its "
         "\"2\", verify its table and deliver it as run would",
         declare_wait, catches_interrupts},
        // solve catches interrupts itself, once its outputs are being written.
        {"solve",
         "Compute one job in this process with the solver's code, at full precision; no solver "
         "and none of its files",
         declare_solve, no_setup},
        // A study handles its own signals: it writes the summary of the cases done.
        {"sweep",
         "A parameter study: solve every case of the varied parameters on all CPUs, print a "
         "summary of each case's largest values, and draw a design chart",
         declare_sweep, no_setup},
        {"check",
         "Show what the solver will read from a parameter file, every problem and warning, and "
         "the job's cost (status 0 when nothing would be refused)",
         declare_check, no_setup},
        {"design",
         "Find the smallest (or largest) value of one parameter at which the plate meets limits "
         "on its largest deflection, moment, stress or pitch error",
         declare_design, no_setup},
        {"start", "Start plate_solver in the background and wait until it answers", declare_start,
         no_setup},
        {"stop", "Write \"Z\" and wait until the solver that start launched has ended",
         declare_stop, no_setup},
        {"reset", "Write \"3\", which the solver answers with \"0\"", declare_reset, no_setup},
        {"status",
         "Say whether a solver runs in DIR, what the flag holds, and the table's size and age "
         "(status 0 when a solver runs)",
         declare_status, no_setup},
        {"plot", "Plot deflection, moment Mr and stress against radius from a result table",
         declare_plot, no_setup},
    };
    return table;
}

std::string command_names() {
    std::string names;
    for (const command_entry& entry : command_table()) {
        if (!names.empty()) names += ", ";
        names += entry.name;
    }
    return names;
}

}  // namespace plate_ctl
