// What the solver will make of a parameter file, checked before a job is
// asked for: the values that would give a table of NaNs, infinities, wrapped
// step counts or flipped signs, and the ones worth a word of warning.
#pragma once

#include <string>
#include <vector>

#include "job/plate_job.h"

namespace plate_ctl {

struct parameter_report {
    std::vector<std::string> problems;  // each one a reason to refuse the job; empty: it may run
    std::vector<std::string> warnings;  // worth saying before the job, never a refusal
};

// What the solver will read from these bytes of "IN_FM.txt", checked. The nine
// values are read by the solver's own reader (the third cell of lines 2 to 10,
// converted as the solver converts them), so the check sees exactly what a job
// would compute with. Each message names the line, the parameter, the cell's
// text and the value read.
parameter_report check_parameter_file(const std::string& bytes);

// What a command does with the report before its job: without `force`, a
// report with problems is refused with status 2, the message `refusal`
// followed by every problem; otherwise each problem is warned about on
// standard error after `forced` ("sent with --force: "), then each warning.
void refuse_or_warn(const parameter_report& report, bool force, const std::string& refusal,
                    const std::string& forced);

}  // namespace plate_ctl
