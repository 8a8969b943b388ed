#include "engine/interval_choice.h"

#include <cmath>
#include <limits>

#include "engine/parameter_layout.h"
#include "engine/plate_error.h"

namespace plate {

double largest_relative_maximum_error(const summary_error& estimate) {
    double largest = 0;
    for (int q = 0; q < summary_quantity_count; ++q) {
        const double error = estimate.error[static_cast<std::size_t>(q)];
        if (error == 0) continue;  // the radii, and maxima known exactly
        const double value = summary_quantity(estimate.summary, q);
        largest = std::fmax(largest, value > 0 ? error / value
                                               : std::numeric_limits<double>::infinity());
    }
    return largest;
}

interval_choice choose_interval_count(const prepared_job& job, double tolerance,
                                      const std::string& what) {
    const std::string prefix = what.empty() ? "--tolerance " : what + ": --tolerance ";
    const std::string wanted = prefix + number_text(tolerance);
    std::int32_t n = job.parameters.interval_count;
    if (n < 1) n = 10;
    double previous = std::numeric_limits<double>::infinity();
    for (;;) {
        interval_choice choice;
        choice.job = with_interval_count(job, n);
        choice.interval_count = n;
        choice.estimate = estimate_error(choice.job);
        if (!choice.estimate.available) {
            throw plate_error(exit_failed, wanted + " cannot be met at interval_count " +
                                             std::to_string(n) + ": " + choice.estimate.unavailable);
        }
        // The rows' error, and that of the plate's maxima, which may lie
        // between the rows.
        const summary_error maxima = estimate_summary_error(choice.job);
        if (!maxima.available) {
            throw plate_error(exit_failed, wanted + " cannot be met at interval_count " +
                                               std::to_string(n) + ": " + maxima.unavailable);
        }
        choice.maxima_error = largest_relative_maximum_error(maxima);
        const double error = std::fmax(largest_relative_error(choice.estimate), choice.maxima_error);
        if (error <= tolerance) return choice;
        const double shooting = largest_relative_shooting_error(choice.estimate);
        if (shooting > tolerance) {
            const std::int32_t type = job.parameters.boundary_type;
            throw plate_error(exit_failed,
                            wanted + " cannot be met: " +
                                (type == 1 ? "the shooting's ten Newton iterations alone leave "
                                             "an estimated relative error of " +
                                                 number_text(shooting) +
                                                 ", which no interval count removes (boundary "
                                                 "type 1 converges linearly)"
                                           : "the shooting's value settles no closer than " +
                                                 number_text(shooting) +
                                                 " relative: rounding limits this plate"));
        }
        if (error > previous / 2) {
            throw plate_error(exit_failed, wanted + " cannot be met: the estimated relative error "
                                                  "stops falling near " +
                                             number_text(error) + " at interval_count " +
                                             std::to_string(n) +
                                             ", where rounding outweighs the step");
        }
        previous = error;
        if (n > largest_interval_count / 4) {
            throw plate_error(exit_failed, wanted + " cannot be met within the solver's limit of " +
                                             std::to_string(largest_interval_count) +
                                             " intervals (estimated relative error " +
                                             number_text(error) + " at interval_count " +
                                             std::to_string(n) + ")");
        }
        n *= 2;
    }
}

std::string choice_words(const interval_choice& choice, double tolerance) {
    return "interval_count " + std::to_string(choice.interval_count) + " meets --tolerance " +
           number_text(tolerance) + " (estimated largest relative error of w, Mr and sigma_r " +
           number_text(largest_relative_error(choice.estimate)) + ", of the plate's maxima " +
           number_text(choice.maxima_error) + ")";
}

}  // namespace plate
