// plate_solver._plate: the engine's jobs, studies and design search for
// Python. Every value is the engine's own, the same doubles as plate_ctl's;
// the computing runs with the GIL released, each thread on its own job
// record, and with the C locale's numbers on the calling thread whatever
// locale Python set.
#include <locale.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

#include "engine/job_cost.h"
#include "engine/plate_error.h"
#include "module_jobs.h"
#include "module_study.h"

namespace py = pybind11;
using namespace plate;
using namespace plate_python;

namespace {

// The classes that plate_solver raises, given by its __init__; held for the
// life of the interpreter, never released (nothing may touch them once it ends).
PyObject* input_error = nullptr;
PyObject* solve_error = nullptr;

// The C locale's numbers (strtod, printf) on this thread for the length of a call.
class c_numbers {
public:
    c_numbers() : previous_(uselocale(c_locale())) {}
    ~c_numbers() { uselocale(previous_); }
    c_numbers(const c_numbers&) = delete;
    c_numbers& operator=(const c_numbers&) = delete;

private:
    static locale_t c_locale() {
        static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        return c;
    }
    locale_t previous_;
};

py::bytes as_bytes(const std::string& text) { return py::bytes(text.data(), text.size()); }

parameter_values values_of(const std::vector<std::string>& texts) {
    if (texts.size() != key_count) {
        throw plate_error(exit_usage, "a study's fixed values are " + std::to_string(key_count) +
                                          " texts, not " + std::to_string(texts.size()));
    }
    parameter_values values;
    for (std::size_t i = 0; i < key_count; ++i) values[i] = texts[i];
    return values;
}

std::vector<std::string> texts_of(const parameter_values& values) {
    return std::vector<std::string>(values.begin(), values.end());
}

// The eleven result columns of the rows, one a line of a read-only array;
// the final row's Pe, which it does not have, is NaN. The array owns its
// memory, as numpy's own arrays do; its flag is cleared here, not through a
// call of setflags.
py::array_t<double> columns_of(const std::vector<table_row>& rows) {
    const py::ssize_t n = static_cast<py::ssize_t>(rows.size());
    py::array_t<double> columns({py::ssize_t{11}, n});
    double* const at = columns.mutable_data();
    for (py::ssize_t i = 0; i < n; ++i) {
        const table_row& row = rows[static_cast<std::size_t>(i)];
        const double values[11] = {
            row.radius, row.deflection, row.slope, row.curvature, row.moment, row.stress,
            row.sampled ? row.pitch_error : std::numeric_limits<double>::quiet_NaN(),
            row.tangential_moment, row.tangential_stress, row.von_mises, row.tresca};
        for (py::ssize_t c = 0; c < 11; ++c) at[c * n + i] = values[c];
    }
    py::detail::array_proxy(columns.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
    return columns;
}

// A case's summary by the names of the summary's columns, its status last.
py::dict summary_dict(const case_summary& summary, int quantities) {
    py::dict out;
    for (int q = 0; q < quantities; ++q) {
        out[summary_quantity_names[q]] = summary_quantity(summary, q);
    }
    out["status"] = summary_status(summary);
    return out;
}

py::dict parameters_dict(const job_parameters& job) {
    py::dict out;
    out["load_type"] = job.load_type;
    out["boundary_type"] = job.boundary_type;
    out["elastic_modulus"] = job.elastic_modulus;
    out["poisson_ratio"] = job.poisson_ratio;
    out["thickness"] = job.thickness;
    out["load"] = job.load;
    out["start_radius"] = job.start_radius;
    out["end_radius"] = job.end_radius;
    out["interval_count"] = job.interval_count;
    out["rigidity"] = job.rigidity;
    if (job.case_job) {
        // A case job's edges and loads; its load_type, boundary_type and load are not used.
        const plate_case& plate = *job.case_job;
        out["inner_edge"] = plate.inner_edge ? py::cast(std::string(edge_support_name(*plate.inner_edge)))
                                             : py::none();
        out["outer_edge"] = std::string(edge_support_name(plate.outer_edge));
        out["pressure"] = plate.pressure;
        out["inner_force"] = plate.inner_force;
        out["outer_force"] = plate.outer_force;
        out["ring_force"] = plate.ring_force;
        out["ring_radius"] = plate.ring_radius;
        out["inner_moment"] = plate.inner_moment;
        out["outer_moment"] = plate.outer_moment;
    }
    return out;
}

// A job solved for Python: the engine's result, which the Python Result
// reads its table's bytes, its summary and its parameters from when they
// are asked for.
struct held_job {
    solved_result result;
};

// The job solved, its columns' array, its warnings (None when there are
// none) and its failure (None when the table can be trusted): all that a
// call of solve makes.
py::tuple solve(const py::bytes& parameter_file, bool force, const std::string& units_name) {
    const std::string file = parameter_file;
    const unit_system units = units_named(units_name);
    held_job job;
    {
        py::gil_scoped_release released;
        c_numbers numbers;
        job.result = solve_checked(file, force, units);
    }
    py::array_t<double> columns = columns_of(job.result.rows);
    py::object warnings = job.result.warnings.empty() ? py::none() : py::cast(job.result.warnings);
    py::object failure = py::none();
    if (!job.result.failure.empty()) failure = py::str(job.result.failure);
    return py::make_tuple(std::move(job), std::move(columns), std::move(warnings),
                          std::move(failure));
}

void define_held_job(py::module_& m) {
    py::class_<held_job>(m, "HeldJob", "A job solved by solve (plate_solver.Result reads it)")
        .def("table", [](const held_job& job) { return as_bytes(job.result.table); })
        .def("summary", [](const held_job& job) {
            return summary_dict(job.result.summary, summary_quantity_count);
        })
        .def("parameters",
             [](const held_job& job) { return parameters_dict(job.result.parameters); });
}

py::dict column_error_dict(const column_error& error) {
    py::dict out;
    out["estimated"] = error.estimated;
    out["discretisation"] = error.discretisation;
    out["shooting"] = error.shooting;
    out["largest"] = error.largest;
    out["relative"] = error.relative();
    out["dominant"] = std::string(error.dominant());
    return out;
}

py::dict accuracy(const py::bytes& parameter_file) {
    const std::string file = parameter_file;
    error_estimate estimate;
    {
        py::gil_scoped_release released;
        c_numbers numbers;
        estimate = estimate_error(prepare_job_file(file));
    }
    py::dict out;
    out["available"] = estimate.available;
    out["unavailable"] = estimate.unavailable;
    out["interval_count"] = estimate.interval_count;
    out["w"] = column_error_dict(estimate.w);
    out["slope"] = column_error_dict(estimate.slope);
    out["Mr"] = column_error_dict(estimate.mr);
    out["sigma_r"] = column_error_dict(estimate.sigma_r);
    out["shooting_iterations"] = estimate.shooting_iterations;
    out["shooting_settled"] = estimate.shooting_settled;
    out["superposition"] = estimate.superposition;
    return out;
}

study study_of(const std::vector<std::string>& fixed, const std::vector<std::string>& varies) {
    c_numbers numbers;
    return make_study(values_of(fixed), varies);
}

std::vector<std::string> check(const std::vector<std::string>& fixed,
                               const std::vector<std::string>& varies, bool force,
                               const std::string& units_name, unsigned threads) {
    const study s = study_of(fixed, varies);
    py::gil_scoped_release released;
    c_numbers numbers;
    return check_study(s, force, units_named(units_name), threads);
}

// Cases [first, end) of the study as the bytes of their case_summary records,
// in case order, and a dict from the index of each case that could not meet
// the tolerance to why: what a task hands back to the process that gathers
// them.
py::tuple solve_range(const std::vector<std::string>& fixed, const std::vector<std::string>& varies,
                      std::size_t first, std::size_t end, unsigned threads, bool estimate,
                      double tolerance) {
    const study s = study_of(fixed, varies);
    case_accuracy options;
    options.estimate = estimate;
    options.tolerance = tolerance;
    std::vector<case_summary> summaries;
    std::map<std::size_t, std::string> reasons;
    bool stopped = false;
    {
        py::gil_scoped_release released;
        c_numbers numbers;
        const auto keep_going = [] {
            py::gil_scoped_acquire acquired;
            return PyErr_CheckSignals() == 0;
        };
        summaries = solve_cases(s, first, end, threads, options, keep_going, stopped, reasons);
    }
    if (stopped) throw py::error_already_set();
    return py::make_tuple(py::bytes(reinterpret_cast<const char*>(summaries.data()),
                                    summaries.size() * sizeof(case_summary)),
                          reasons);
}

std::vector<case_summary> summaries_of(const std::string& records) {
    if (records.size() % sizeof(case_summary) != 0) {
        throw plate_error(exit_usage, "case records of " + std::to_string(records.size()) +
                                          " bytes are no whole number of records");
    }
    std::vector<case_summary> summaries(records.size() / sizeof(case_summary));
    if (!records.empty()) std::memcpy(summaries.data(), records.data(), records.size());
    return summaries;
}

// The varied parameter's values, case by case: integers for an integer
// parameter, the words (str) of an edge.
py::object varied_column(const study& s, std::size_t axis) {
    const study_axis& a = s.axes[axis];
    if (key_field(a.field).word) {
        py::list words;
        for (std::size_t c = 0; c < s.case_count; ++c) words.append(a.texts[axis_indices(s, c)[axis]]);
        return py::module_::import("numpy").attr("array")(words, py::arg("dtype") = "O");
    }
    const bool integer = key_field(a.field).integer;
    py::array_t<double> reals(static_cast<py::ssize_t>(s.case_count));
    py::array_t<long long> whole(static_cast<py::ssize_t>(s.case_count));
    auto real_at = reals.mutable_unchecked<1>();
    auto whole_at = whole.mutable_unchecked<1>();
    for (std::size_t c = 0; c < s.case_count; ++c) {
        const double value = a.values[axis_indices(s, c)[axis]];
        if (integer) {
            whole_at(static_cast<py::ssize_t>(c)) = static_cast<long long>(value);
        } else {
            real_at(static_cast<py::ssize_t>(c)) = value;
        }
    }
    if (integer) return std::move(whole);
    return std::move(reals);
}

py::tuple summary_columns(const std::vector<std::string>& fixed,
                          const std::vector<std::string>& varies, const py::bytes& records,
                          bool estimated, const std::string& units_name, double tolerance,
                          const std::map<std::size_t, std::string>& reasons) {
    const study s = study_of(fixed, varies);
    const std::vector<case_summary> summaries = summaries_of(records);
    if (summaries.size() != s.case_count) {
        throw plate_error(exit_failed, std::to_string(summaries.size()) + " case records for " +
                                           std::to_string(s.case_count) + " cases");
    }
    const std::vector<std::string> names = column_names(s, estimated);
    py::dict columns;
    std::size_t column = 0;
    for (; column < s.axes.size(); ++column) columns[names[column].c_str()] = varied_column(s, column);
    const int quantities = estimated ? summary_quantity_with_estimates_count : summary_quantity_count;
    for (int q = 0; q < quantities; ++q, ++column) {
        py::array_t<double> values(static_cast<py::ssize_t>(s.case_count));
        auto at = values.mutable_unchecked<1>();
        for (std::size_t c = 0; c < s.case_count; ++c) {
            at(static_cast<py::ssize_t>(c)) = summary_quantity(summaries[c], q);
        }
        columns[names[column].c_str()] = values;
    }
    py::list status;
    for (const case_summary& summary : summaries) status.append(summary_status(summary));
    columns["status"] = status;
    study_outcome outcome;
    {
        // A case that could not meet the tolerance and whose reason did not
        // come with its record is searched again for why.
        py::gil_scoped_release released;
        c_numbers numbers;
        outcome = outcome_of(s, summaries, units_named(units_name), tolerance, reasons);
    }
    return py::make_tuple(columns, outcome.warnings, outcome.failure);
}

// How long a Runge-Kutta step of a whole case takes on this machine: 20000
// steps of a study's first plate, as a case computes them, the fastest of
// three runs; measured once a process.
double seconds_per_step(const std::string& first_case) {
    static const double step_seconds = [&] {
        const prepared_job sample = with_interval_count(prepare_job_file(first_case), 2000);
        double best = std::numeric_limits<double>::infinity();
        for (int run = 0; run < 3; ++run) {
            const auto start = std::chrono::steady_clock::now();
            (void)solve_and_summarize(sample, false);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            best = std::fmin(best, took.count());
        }
        return best / 20000;
    }();
    return step_seconds;
}

// What a case of the study costs: its Runge-Kutta steps on average over a
// few cases spread through the study, from the engine's cost model, and how
// long a step of a whole case takes on this machine, measured once a process.
py::tuple case_cost(const std::vector<std::string>& fixed, const std::vector<std::string>& varies) {
    const study s = study_of(fixed, varies);
    double steps = 0, seconds = 0;
    {
        py::gil_scoped_release released;
        c_numbers numbers;
        const std::size_t samples = std::min<std::size_t>(16, s.case_count);
        for (std::size_t k = 0; k < samples; ++k) {
            const std::optional<job_estimate> cost =
                estimate_job(case_parameter_file(s, k * s.case_count / samples), unit_system::n_mm);
            if (cost) steps += static_cast<double>(cost->steps);
        }
        job_estimate mean;
        mean.steps = static_cast<std::uint64_t>(steps / static_cast<double>(samples));
        steps = static_cast<double>(mean.steps);
        seconds = estimated_seconds(mean, seconds_per_step(case_parameter_file(s, 0)), 0.0);
    }
    return py::make_tuple(steps, seconds);
}

py::dict design(const std::vector<std::string>& fixed, const std::string& find, double low,
                double high, const std::vector<std::string>& limits, bool maximize,
                double precision, double tolerance, bool force) {
    design_answer answer;
    {
        py::gil_scoped_release released;
        c_numbers numbers;
        answer = search_design(values_of(fixed), find, low, high, limits, maximize, precision,
                               tolerance, force);
    }
    const design_point& point = answer.outcome.answer;
    py::dict errors, margins;
    for (const design_limit& limit : answer.request.limits) {
        errors[summary_quantity_names[limit.quantity]] =
            point.error[static_cast<std::size_t>(limit.quantity)];
        margins[limit.text.c_str()] = limit_margin(limit, point);
    }
    py::dict out;
    out["value"] = point.value;
    out["summary"] = summary_dict(point.summary, summary_quantity_count);
    out["interval_count"] = point.interval_count;
    out["errors"] = errors;
    out["margins"] = margins;
    out["at_range_end"] = answer.outcome.at_range_end;
    out["broken_side"] = answer.outcome.broken_side;
    out["evaluations"] = answer.outcome.evaluations;
    out["warnings"] = answer.warnings;
    out["report"] = answer.report;
    out["found"] = answer.summary;
    return out;
}

py::list parameter_field_list() {
    py::list out;
    for (std::size_t key = 0; key < key_count; ++key) {
        const parameter_field& field = key_field(key);
        out.append(py::make_tuple(field.name, field.integer, field.word));
    }
    return out;
}

void translate_errors() {
    py::register_exception_translator([](std::exception_ptr failure) {
        try {
            if (failure) std::rethrow_exception(failure);
        } catch (const plate_error& error) {
            PyObject* type = error.status() == exit_usage ? input_error : solve_error;
            if (type == nullptr) throw;
            PyErr_SetString(type, error.what());
        }
    });
}

}  // namespace

PYBIND11_MODULE(_plate, m) {
    m.doc() = "The plate engine's jobs, studies and design search (use the package plate_solver)";
    translate_errors();
    m.def("_set_errors", [](py::object input, py::object solved) {
        input_error = input.release().ptr();
        solve_error = solved.release().ptr();
    });
    m.def("parameter_fields", &parameter_field_list);
    m.def("file_of_assignments", [](const std::vector<std::string>& assignments) {
        c_numbers numbers;
        return as_bytes(file_of_assignments(assignments));
    });
    m.def("file_with", [](const py::bytes& file, const std::vector<std::string>& assignments) {
        c_numbers numbers;
        return as_bytes(file_with(std::string(file), assignments));
    });
    m.def("values_with", [](const py::bytes& file, const std::vector<std::string>& assignments) {
        c_numbers numbers;
        return texts_of(values_with(std::string(file), assignments));
    });
    define_held_job(m);
    m.def("solve", &solve);
    m.def("accuracy", &accuracy);
    m.def("case_count", [](const std::vector<std::string>& fixed,
                           const std::vector<std::string>& varies) {
        return study_of(fixed, varies).case_count;
    });
    m.def("check_study", &check);
    m.def("solve_range", &solve_range);
    m.def("summary_columns", &summary_columns, py::arg("fixed"), py::arg("varies"),
          py::arg("records"), py::arg("estimated"), py::arg("units"), py::arg("tolerance"),
          py::arg("reasons") = std::map<std::size_t, std::string>{});
    m.def("case_cost", &case_cost);
    m.def("case_record_size", [] { return sizeof(case_summary); });
    m.def("design", &design);
    // For bench/python_bench.py: the seconds a job takes solved `times` times
    // in C++, with no Python between the jobs.
    m.def("time_solve", [](const py::bytes& parameter_file, int times) {
        const std::string file = parameter_file;
        py::gil_scoped_release released;
        c_numbers numbers;
        const auto start = std::chrono::steady_clock::now();
        for (int k = 0; k < times; ++k) (void)solve_checked(file, false, unit_system::n_mm);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        return took.count() / std::max(times, 1);
    });
}
