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
void deliver_resident_table(const std::string& table, const prepared_job& job,
                            const result_delivery& delivery,
                            const std::optional<picture_request>& picture,
                            const std::vector<result_figure>& figures = {});

}  // namespace plate_ctl
