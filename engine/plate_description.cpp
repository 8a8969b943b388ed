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

namespace {

std::string with_unit(const std::string& number, const std::string& unit) {
    return unit.empty() ? number : number + " " + unit;
}

}  // namespace

std::vector<case_key_value> case_key_values(const plate_case& plate, const unit_labels& units) {
    std::vector<case_key_value> values;
    if (plate.inner_edge) {
        values.push_back({"inner_edge", edge_support_name(*plate.inner_edge), 0, "",
                          "support of the inner edge"});
    }
    values.push_back(
        {"outer_edge", edge_support_name(plate.outer_edge), 0, "", "support of the outer edge"});
    const case_key_value numbers[] = {
        {"pressure", "", plate.pressure, units.stress, "q, per unit area"},
        {"inner_force", "", plate.inner_force, units.force, "total force on the inner edge"},
        {"outer_force", "", plate.outer_force, units.force, "total force on the outer edge"},
        {"ring_force", "", plate.ring_force, units.force, "total force on the ring"},
        {"ring_radius", "", plate.ring_radius, units.length, "radius of the ring"},
        {"inner_moment", "", plate.inner_moment, units.moment, "Mr at the inner edge"},
        {"outer_moment", "", plate.outer_moment, units.moment, "Mr at the outer edge"},
    };
    for (const case_key_value& number : numbers) {
        if (number.value != 0) values.push_back(number);
    }
    return values;
}

std::string case_words(const plate_case& plate, const unit_labels& units) {
    std::string words = std::string("outer edge ") + edge_support_name(plate.outer_edge) + ", " +
                        (plate.inner_edge
                             ? std::string("inner edge ") + edge_support_name(*plate.inner_edge)
                             : std::string("solid plate"));
    std::string loads;
    const auto add = [&](const std::string& load) { loads += (loads.empty() ? "" : ", ") + load; };
    if (plate.pressure != 0) {
        add("pressure q = " + with_unit(short_number(plate.pressure), units.stress));
    }
    if (plate.inner_force != 0) {
        add("inner force " + with_unit(short_number(plate.inner_force), units.force));
    }
    if (plate.outer_force != 0) {
        add("outer force " + with_unit(short_number(plate.outer_force), units.force));
    }
    if (plate.ring_force != 0) {
        add("ring force " + with_unit(short_number(plate.ring_force), units.force) + " at r = " +
            with_unit(short_number(plate.ring_radius), units.length));
    }
    if (plate.inner_moment != 0) {
        add("inner moment " + with_unit(short_number(plate.inner_moment), units.moment));
    }
    if (plate.outer_moment != 0) {
        add("outer moment " + with_unit(short_number(plate.outer_moment), units.moment));
    }
    return words + "; " + (loads.empty() ? "no load" : loads);
}

}  // namespace plate
