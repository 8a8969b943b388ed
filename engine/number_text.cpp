#include "engine/number_text.h"

#include <cmath>
#include <cstdlib>

namespace plate {

std::optional<double> number_in(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (*end != '\0') return std::nullopt;
    return value;
}

std::optional<double> finite_number_in(const std::string& text) {
    const std::optional<double> value = number_in(text);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

}  // namespace plate
