/*
 * Turns a unit system into the texts that label quantities, and its command-line word into the
 * system. The parser and the list of words read one table of choices, so they cannot disagree.
 * Both label functions go through units_of, which picks the base units and leaves labels to
 * compose the rest; no number is converted.
 */
#include "engine/units.h"

namespace plate {

const choice_list<unit_system>& unit_system_choices() {
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const choice_list<unit_system> choices = {
        {"N-mm", unit_system::n_mm},
        {"N-m", unit_system::n_m},
        {"lbf-in", unit_system::lbf_in},
        {"none", unit_system::none},
    };
    return choices;
}

std::optional<unit_system> unit_system_named(const std::string& name) {
    return choice_named(unit_system_choices(), name);
}

std::string unit_system_names(const std::string& separator) {
    return choice_names(unit_system_choices(), separator);
}

namespace {

// A system from its force, its length and the name of its stress unit; the
// moment per unit length and the rigidity follow from them.
unit_labels labels(const std::string& force, const std::string& length,
                   const std::string& stress, const std::string& times) {
    unit_labels units;
    units.length = length;
    units.force = force;
    units.stress = stress;
    // For N, mm and "*" this gives N*mm/mm, and the rigidity below N*mm.
    units.moment = force + times + length + "/" + length;
    units.curvature = "1/" + length;
    units.slope = "rad";
    units.rigidity = force + times + length;
    return units;
}

unit_labels units_of(unit_system system, const std::string& times, const std::string& square) {
    switch (system) {
        case unit_system::n_mm:
            return labels("N", "mm", "N/mm" + square, times);
        case unit_system::n_m:
            return labels("N", "m", "Pa", times);
        case unit_system::lbf_in:
            return labels("lbf", "in", "psi", times);
        case unit_system::none:
            // Falls through to labels that are all empty, which bracketed then prints as nothing.
            break;
    }
    return unit_labels{};
}

}  // namespace

unit_labels ascii_units(unit_system system) { return units_of(system, "*", "^2"); }

unit_labels plot_units(unit_system system) { return units_of(system, "·", "^2"); }

std::string bracketed(const std::string& unit) { return unit.empty() ? "" : " [" + unit + "]"; }

}  // namespace plate
