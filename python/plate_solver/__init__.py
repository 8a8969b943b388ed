"""The axisymmetric bending of thin circular and annular plates, solved in this
process by the plate_solver engine: the very doubles that ``plate_ctl solve``
and ``plate_ctl sweep`` compute, as read-only numpy arrays.

    import plate_solver
    result = plate_solver.solve("IN_FM.txt", thickness=2.5)
    result.w, result.sigma_r          # numpy float64 arrays, one value a row
    result.table()                    # the bytes of the solver's OUT_M.xls
    plate_solver.sweep("IN_FM.txt", vary={"thickness": "1:6:11"})

See docs/python.md for every function, its errors and its warnings.
"""

import math
import numbers
import os
import warnings

import numpy as np

from . import _plate

__all__ = [
    "solve", "sweep", "design", "Result", "Design",
    "InputError", "SolveError", "PlateWarning", "parameter_names",
]


class InputError(ValueError):
    """What was asked cannot be computed as given: a parameter that is unknown,
    malformed or not finite, or a job that plate_ctl would refuse (its exit
    status 2). The message is plate_ctl's."""


class SolveError(RuntimeError):
    """The job ran but its results cannot be trusted (plate_ctl's exit status
    1): a table with a NaN or an infinity, a tolerance that cannot be met, no
    value of a design range that meets its limits. ``result`` holds what was
    computed, when there is something (a Result, or a sweep's columns)."""

    def __init__(self, message, result=None):
        super().__init__(message)
        self.result = result


class PlateWarning(UserWarning):
    """What plate_ctl says on standard error as a warning: a check's word on
    the parameters, a deep deflection, stresses beyond the radial one."""


_plate._set_errors(InputError, SolveError)

# name -> (integer, word): how a Python value becomes the file's text.
_FIELDS = {name: kinds for name, *kinds in _plate.parameter_fields()}


def parameter_names():
    """Every parameter name that a dict, an override or a vary may give."""
    return list(_FIELDS)


def _warn(messages, stacklevel=3):
    for message in messages:
        warnings.warn(message, PlateWarning, stacklevel=stacklevel)


def _text(name, value):
    """A parameter's value as the parameter file's text; what no parameter
    takes is a TypeError naming it (a malformed or non-finite number is the
    engine's InputError)."""
    if not isinstance(name, str):
        raise TypeError(f"parameter names are str, not {type(name).__name__} ({name!r})")
    integer, word = _FIELDS.get(name, (False, False))
    if isinstance(value, str):
        return value
    if word:
        raise TypeError(f"{name} takes a word (str), not {type(value).__name__}")
    if isinstance(value, (bool, np.bool_)):
        raise TypeError(f"{name} takes a number, not a bool")
    if isinstance(value, numbers.Integral):
        return str(int(value))
    if isinstance(value, numbers.Real):
        if integer:
            raise TypeError(f"{name} takes a whole number (int), not {type(value).__name__} {value!r}")
        return repr(float(value))
    raise TypeError(f"{name} takes a number or its text, not {type(value).__name__}")


def _assignments(values):
    if not isinstance(values, dict):
        raise TypeError(f"parameters by name are a dict, not {type(values).__name__}")
    return [f"{name}={_text(name, value)}" for name, value in values.items()]


def _file_bytes(params):
    """The bytes of a parameter file given as a path or as its bytes."""
    if isinstance(params, (bytes, bytearray, memoryview)):
        return bytes(params)
    if isinstance(params, (str, os.PathLike)):
        try:
            with open(params, "rb") as file:
                return file.read()
        except OSError as error:
            raise InputError(f"cannot read the parameter file {os.fsdecode(params)}: "
                             f"{error.strerror}") from None
    raise TypeError("params is a parameter file's path (str or os.PathLike), its bytes, "
                    f"or a dict of the parameters by name, not {type(params).__name__}")


def _parameter_file(params, overrides):
    """The parameter file of a job: the file's bytes as they are, or laid out
    from the dict; the overrides replace values as plate_ctl's --set does."""
    if isinstance(params, dict):
        return _plate.file_of_assignments(_assignments({**params, **overrides}))
    if not overrides:
        return _file_bytes(params)  # as file_with gives it back: byte for byte
    return _plate.file_with(_file_bytes(params), _assignments(overrides))


def _fixed_values(params, standing_in=None):
    """Every parameter's text, for a study or a design: a file's value cells,
    or the dict's values (`standing_in` fills the ones varied or searched)."""
    if isinstance(params, dict):
        values = dict(standing_in or {})
        values.update(params)
        return _plate.values_with(_plate.file_of_assignments(_assignments(values)), [])
    return _plate.values_with(_file_bytes(params), [])


class _Made:
    """An attribute of a Result made by `make(result)` on its first use and
    kept in the Result's __dict__, where later uses find it as an ordinary
    attribute."""

    def __init__(self, make):
        self.make = make
        self.name = None

    def __set_name__(self, owner, name):
        self.name = name

    def __get__(self, result, owner=None):
        if result is None:
            return self
        value = result.__dict__[self.name] = self.make(result)
        return value


class Result:
    """One job's results: a read-only float64 array a column, named like the
    CSV's columns without their units (r, w, slope, curvature, Mr, sigma_r,
    Pe, Mt, sigma_t, sigma_vm, sigma_tresca; Pe is NaN on the final row,
    which has none), and ``parameters``, the values the solver read."""

    COLUMNS = ("r", "w", "slope", "curvature", "Mr", "sigma_r", "Pe",
               "Mt", "sigma_t", "sigma_vm", "sigma_tresca")

    def __init__(self, parameter_file, solved, columns):
        self._parameter_file = parameter_file
        self._solved = solved
        self._columns = columns
        self._accuracy = None

    # What the job's record holds beyond its columns, made when first asked for.
    parameters = _Made(lambda result: result._solved.parameters())
    _table = _Made(lambda result: result._solved.table())
    _summary = _Made(lambda result: result._solved.summary())

    def __getstate__(self):
        # Everything made, and the record left behind: what pickle and copy keep.
        for name in (*self.COLUMNS, "parameters", "_table", "_summary"):
            getattr(self, name)
        state = dict(self.__dict__)
        del state["_solved"]
        return state

    def __len__(self):
        return self._columns.shape[1]

    def __repr__(self):
        return f"<plate_solver.Result: {len(self)} rows, r {self.r[0]:g} to {self.r[-1]:g}>"

    def columns(self):
        """The eleven columns by name, in the CSV's order."""
        return {name: getattr(self, name) for name in self.COLUMNS}

    def table(self):
        """The bytes the resident solver writes to OUT_M.xls for this job."""
        return self._table

    def parameter_file(self):
        """The bytes of the parameter file that was solved."""
        return self._parameter_file

    def summary(self):
        """The job's row of a sweep's summary: the largest magnitudes over the
        whole plate and where they occur, and the status."""
        return dict(self._summary)

    def accuracy(self):
        """The estimate of the table's error (as solve --accuracy): against the
        job at twice the intervals and with the shooting settled."""
        if self._accuracy is None:
            self._accuracy = _plate.accuracy(self._parameter_file)
        return {key: dict(value) if isinstance(value, dict) else value
                for key, value in self._accuracy.items()}


# Each column a line of the job's array, made on its first use.
for _index, _name in enumerate(Result.COLUMNS):
    _column = _Made(lambda result, index=_index: result._columns[index])
    _column.__set_name__(Result, _name)
    setattr(Result, _name, _column)
del _index, _name, _column


def solve(params, *, force=False, units="N-mm", **overrides):
    """Solves one job as ``plate_ctl solve`` does.

    params: a parameter file's path (str or os.PathLike), its bytes, or a dict
    of the parameters by name; overrides replace values by name, as --set.
    Refused parameters raise InputError (force=True computes them all the
    same, with a PlateWarning for each problem); a table holding a NaN or an
    infinity raises SolveError, whose ``result`` holds it. ``units`` names
    the units that the checks compare the values with (N-mm, N-m, lbf-in,
    none).
    """
    parameter_file = _parameter_file(params, overrides)
    solved, columns, said, failure = _plate.solve(parameter_file, bool(force), str(units))
    result = Result(parameter_file, solved, columns)
    if said is not None:
        _warn(said)
    if failure is not None:
        raise SolveError(failure, result)
    return result


def _vary_text(name, values):
    """A vary's VALUES as plate_ctl's --vary takes them."""
    if isinstance(values, str):
        return values
    if isinstance(values, (bytes, dict)) or not hasattr(values, "__iter__"):
        raise TypeError(f"vary {name}: a list of values or a --vary string "
                        f"like '1:6:11', not {type(values).__name__}")
    texts = [_text(name, value) for value in values]
    if not texts:
        raise InputError(f"vary {name}: no value")
    for text in texts:
        if "," in text or ":" in text:
            raise InputError(f"vary {name}: the value '{text}' holds ',' or ':', which "
                             "separate values")
    return ",".join(texts)


def _study(params, vary):
    if not isinstance(vary, dict) or not vary:
        raise TypeError("vary is a dict of at least one parameter name and its values")
    varies = []
    standing_in = {}
    for name, values in vary.items():
        text = _vary_text(name, values)
        varies.append(f"{name}={text}")
        # A dict of the parameters leaves the varied ones out; the first value
        # stands in for each, as plate_ctl sweep --set has it.
        first = text.split(",")[0].split(":")[0]
        standing_in[name] = first
    fixed = _fixed_values(params, standing_in)
    _plate.case_count(fixed, varies)  # the study's own refusals, before anything else
    return fixed, varies


def _threads(threads):
    if threads is None:
        try:
            return len(os.sched_getaffinity(0))
        except AttributeError:
            return os.cpu_count() or 1
    if isinstance(threads, bool) or not isinstance(threads, numbers.Integral):
        raise TypeError(f"threads is an int, not {type(threads).__name__}")
    if not 1 <= threads <= 4096:
        raise InputError(f"threads {threads}: from 1 to 4096")
    return int(threads)


def _tolerance(tolerance):
    if tolerance is None:
        return 0.0
    if isinstance(tolerance, bool) or not isinstance(tolerance, numbers.Real):
        raise TypeError(f"tolerance is a number, not {type(tolerance).__name__}")
    if not (math.isfinite(tolerance) and 0 < tolerance < 1):
        raise InputError(f"tolerance {tolerance!r}: a relative error above 0 and below 1")
    return float(tolerance)


def _columns_of(fixed, varies, records, accuracy, units, tolerance=0.0, reasons=None):
    columns, messages, failure = _plate.summary_columns(fixed, varies, records,
                                                        accuracy, units, tolerance,
                                                        reasons or {})
    columns["status"] = np.array(columns["status"], dtype=object)
    for value in columns.values():
        value.setflags(write=False)
    _warn(messages, stacklevel=4)
    if failure:
        raise SolveError(failure, columns)
    return columns


def sweep(params, vary, threads=None, *, force=False, accuracy=False, tolerance=None,
          units="N-mm"):
    """Every combination of the varied values, as ``plate_ctl sweep`` computes
    them, on `threads` threads of this process (default: the CPUs it may use).

    vary: {name: values}, each a list of values or a --vary string
    ("1:6:11", "1:1000:4:log", "0,1,2"); the first varies slowest. Returns a
    dict from the summary's column names (its CSV header's, without units) to
    read-only arrays, one value a case in case order; ``status`` holds str.
    """
    fixed, varies = _study(params, vary)
    threads = _threads(threads)
    tolerance = _tolerance(tolerance)
    _warn(_plate.check_study(fixed, varies, bool(force), str(units), threads))
    count = _plate.case_count(fixed, varies)
    records, reasons = _plate.solve_range(fixed, varies, 0, count, threads, bool(accuracy),
                                          tolerance)
    return _columns_of(fixed, varies, records, bool(accuracy), str(units), tolerance, reasons)


class Design:
    """The answer of a design search: ``value``, the parameter's value on the
    safe side; ``summary``, its job's summary; ``errors``, the estimated error
    of each limited quantity; ``margins``, what is left of each limit once
    that error is counted; ``report``, what plate_ctl design prints."""

    def __init__(self, found):
        self.value = found["value"]
        self.summary = found["summary"]
        self.interval_count = found["interval_count"]
        self.errors = found["errors"]
        self.margins = found["margins"]
        self.at_range_end = found["at_range_end"]
        self.broken_side = found["broken_side"]
        self.evaluations = found["evaluations"]
        self.report = found["report"]
        self.found = found["found"]

    def __repr__(self):
        return f"<plate_solver.Design: {self.found}>"


def _limit_texts(limits):
    if isinstance(limits, dict):
        return [f"{name}<={_bound(name, bound)}" for name, bound in limits.items()]
    if isinstance(limits, str):
        return [limits]
    texts = list(limits)
    for text in texts:
        if not isinstance(text, str):
            raise TypeError(f"a limit is 'QUANTITY<=VALUE', not {type(text).__name__}")
    return texts


def _bound(name, bound):
    if isinstance(bound, bool) or not isinstance(bound, numbers.Real):
        raise TypeError(f"limit {name}: a number, not {type(bound).__name__}")
    return repr(float(bound))


def _real(what, value):
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{what} is a number, not {type(value).__name__}")
    value = float(value)
    if not math.isfinite(value):
        raise InputError(f"{what} {value!r} is not a finite number")
    return value


def design(params, find, range, limits, maximize=False, precision=1e-6, *, force=False,
           tolerance=None):
    """The smallest (with maximize=True the largest) value of the parameter
    `find` in range=(lo, hi) that meets every limit, as ``plate_ctl design``
    finds it. limits: ["max_abs_sigma_r<=150", ...] or {"max_abs_sigma_r": 150}.
    No value that meets them raises SolveError."""
    if not isinstance(find, str):
        raise TypeError(f"find names a parameter (str), not {type(find).__name__}")
    try:
        low, high = range
    except (TypeError, ValueError):
        raise TypeError("range is a pair (lo, hi)") from None
    low, high = _real("range's lo", low), _real("range's hi", high)
    precision = _real("precision", precision)
    fixed = _fixed_values(params, {find: repr(low)} if find in _FIELDS else None)
    found = _plate.design(fixed, find, low, high, _limit_texts(limits), bool(maximize),
                          precision, _tolerance(tolerance), bool(force))
    _warn(found["warnings"])
    return Design(found)
