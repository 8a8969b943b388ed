// What run and wait do with a table that the resident solver wrote and that
// has been verified: the table's bytes or text, CSV or a workbook of its
// values, and a picture, as the result options ask.
#pragma once

#include <string>
#include <vector>

#include "cli/options.h"

namespace plate_ctl {

// Delivers `table`, the verified table of `job`, as `delivery` and `picture`
// ask. Its NaNs and infinities are for the caller to report. `figures` (an
// error estimate) go on a workbook's parameters sheet.
//
// CSV and a workbook carry the table's seven columns as the solver printed
// them, six decimals, and the surface stresses (Mt, sigma_t, sigma_vm,
// sigma_tresca) of the same job computed here at full precision, row for
// row: from `own_rows` when the verification computed the job, else computed
// now. A job that this process cannot compute (boundary type 3: it goes on
// from the solver's previous job) leaves them empty, said once on standard
// error.
void deliver_resident_table(const std::string& table, const prepared_job& job,
                            const own_solved_rows& own_rows, const result_delivery& delivery,
                            const std::optional<picture_request>& picture,
                            const std::vector<result_figure>& figures = {});

}  // namespace plate_ctl
