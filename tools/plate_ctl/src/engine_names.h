// plate_ctl is built on the engine (engine/): the engine's names are
// plate_ctl's too, so that its commands name a table_row or a unit_system as
// the engine does.
#pragma once

namespace plate {}

namespace plate_ctl {
using namespace plate;
}  // namespace plate_ctl
