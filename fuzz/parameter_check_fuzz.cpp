// libFuzzer target: the controller's check of arbitrary bytes as a parameter
// file, before any job runs.
//
// The check reads whatever file a user hands plate_ctl, the Python module or
// the calculator page: any lines, tabs, carriage returns, NULs and lengths,
// UTF-16 and spreadsheet exports included. Besides running clean under
// AddressSanitizer and UndefinedBehaviorSanitizer, it must say the same of
// the same bytes every time, in every unit system, and the case lines it
// checks must be those the job reads: a case job exactly where the lines
// after line 10 give an edge.
#include <cstdint>
#include <optional>
#include <string>

#include "engine/case_keys.h"
#include "engine/parameter_check.h"
#include "engine/solve_job.h"
#include "engine/units.h"
#include "table_shape.h"

namespace {

bool same(const plate::parameter_report& a, const plate::parameter_report& b) {
    return a.problems == b.problems && a.warnings == b.warnings && a.forcible == b.forcible;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const plate::prepared_job job = plate::prepare_job_file(bytes);
    const plate::parameter_report first = plate::check_parameter_file(job, std::nullopt);
    if (!same(first, plate::check_parameter_file(bytes, std::nullopt)))
        fuzz_fail("the same bytes checked twice gave two reports");
    for (const plate::unit_system units :
         {plate::unit_system::n_mm, plate::unit_system::n_m, plate::unit_system::lbf_in}) {
        const plate::parameter_report named = plate::check_parameter_file(job, units);
        // The units add warnings of their own and change nothing else.
        if (named.problems != first.problems || named.forcible != first.forcible)
            fuzz_fail("the units changed the problems");
    }
    if (job.parameters.case_job.has_value() != plate::read_case_keys(bytes).plate.has_value())
        fuzz_fail("the job and the check disagree on whether the file is a case job");
    return 0;
}
