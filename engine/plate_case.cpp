// A stand-in for the case description until its own source lands: the
// words of the edges and the two plain facts the keys need.
#include "engine/plate_case.h"

namespace plate {

const choice_list<edge_support>& edge_support_choices() {
    static const choice_list<edge_support> choices = {
        {"free", edge_support::free},
        {"simply_supported", edge_support::simply_supported},
        {"clamped", edge_support::clamped},
        {"guided", edge_support::guided},
    };
    return choices;
}

const char* edge_support_name(edge_support support) {
    for (const auto& choice : edge_support_choices()) {
        if (choice.second == support) return choice.first.c_str();
    }
    return "?";
}

bool holds_deflection(edge_support support) {
    return support == edge_support::simply_supported || support == edge_support::clamped;
}

bool solid_plate(double start_radius, double end_radius) {
    return start_radius == 0 || end_radius == 0;
}

std::vector<std::string> case_problems(const plate_case&, double, double) { return {}; }

}  // namespace plate
