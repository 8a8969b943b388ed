#include "engine/plate_description.h"

#include <cstdio>

namespace plate {

std::string load_words(std::int32_t load_type) {
    return load_type == 1 ? "uniform load q" : "total force P";
}

std::string boundary_words(std::int32_t boundary_type) {
    switch (boundary_type) {
        case 0:
            return "clamped at r0, guided at r1";
        case 1:
            return "simply supported at r0, guided at r1";
        case 2:
            return "clamped at r0, free of moment at r1";
        default:
            return "no edge conditions (type " + std::to_string(boundary_type) + ")";
    }
}

std::string short_number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string load_unit(std::int32_t load_type, const unit_labels& units) {
    return load_type == 1 ? units.stress : units.force;
}

}  // namespace plate
