// A parameter check's report turned into a refusal or into warnings.
#pragma once

#include <string>

#include "engine/parameter_check.h"
#include "engine_names.h"
#include "sys/ctl_error.h"

namespace plate_ctl {

// What a command does with the report before its job: without `force`, a
// report with problems is refused with status 2, the message `refusal`
// followed by every problem; otherwise each problem is warned about on
// standard error after `forced` ("sent with --force: "), then each warning.
// A report that is not forcible (a case job that cannot be solved) is
// refused with or without `force`, the message `unsolvable` followed by
// every problem.
void refuse_or_warn(const parameter_report& report, bool force, const std::string& refusal,
                    const std::string& forced, const std::string& unsolvable);

}  // namespace plate_ctl
