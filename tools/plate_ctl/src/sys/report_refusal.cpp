#include "sys/report_refusal.h"

#include "sys/ctl_error.h"
#include "sys/warning.h"

namespace plate_ctl {

void refuse_or_warn(const parameter_report& report, bool force, const std::string& refusal,
                    const std::string& forced, const std::string& unsolvable) {
    if (!report.problems.empty() && (!force || !report.forcible)) {
        std::string message = report.forcible ? refusal : unsolvable;
        for (const std::string& problem : report.problems) message += "\n  " + problem;
        throw plate_error(exit_usage, message);
    }
    for (const std::string& problem : report.problems) {
        warn(forced + problem);
    }
    for (const std::string& warning : report.warnings) {
        warn(warning);
    }
}

}  // namespace plate_ctl
