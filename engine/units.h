// The units that headers, sheets and plot axes name. They are labels only:
// the solver takes one consistent set of units and converts nothing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/choices.h"

namespace plate {

enum class unit_system { n_mm, n_m, lbf_in, none };

// Every word that --units takes and the system it names, in the order that
// help lists them: the one list that the option's parser, help and messages read.
const choice_list<unit_system>& unit_system_choices();

// The system a --units word names ("N-mm", "N-m", "lbf-in", "none"), or nothing.
std::optional<unit_system> unit_system_named(const std::string& name);

// The words that --units takes, joined by `separator`: "N-mm, N-m, lbf-in, none".
std::string unit_system_names(const std::string& separator = ", ");

// The unit of each kind of quantity, in plain ASCII ("N/mm^2", "N*mm/mm") for
// CSV headers and sheets; empty in the system "none".
struct unit_labels {
    std::string length;     // r, w, Pe, h
    std::string force;      // P
    std::string stress;     // sigma-r, E, q
    std::string moment;     // Mr, per unit length
    std::string curvature;  // w''
    std::string slope;      // w'
    std::string rigidity;   // D
};

unit_labels ascii_units(unit_system system);

// The same units for a plot: a middle dot and superscripts, in gnuplot's
// enhanced text ("N/mm^2" draws the 2 raised).
unit_labels plot_units(unit_system system);

// " [unit]" after a name, or nothing when the unit is empty.
std::string bracketed(const std::string& unit);

}  // namespace plate
