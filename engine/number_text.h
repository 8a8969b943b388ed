// Numbers read from text as a person wrote them: the whole text is one number
// in the C library's decimal conversion (a full stop as the decimal mark),
// or it is no number at all.
#pragma once

#include <optional>
#include <string>

namespace plate {

// The number that strtod reads from the whole of `text`: nothing when `text`
// is empty or the conversion stops before its end. Leading white space is
// skipped, as strtod skips it; infinities and NaNs are numbers here.
std::optional<double> number_in(const std::string& text);

// The same, and nothing for an infinity or a NaN.
std::optional<double> finite_number_in(const std::string& text);

}  // namespace plate
