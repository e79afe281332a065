"""Austenite formation on heating a hypoeutectoid ferrite-pearlite steel.

The model of the morvane program as a Python library: a steel and a
driving-force network as values, and runs over time-temperature schedules
given as sequences or numpy arrays.

>>> import morvane
>>> steel = morvane.Steel.from_file("examples/c045-medium/heat-1Ks/inputfile3")
>>> time = [0.0, 700.0, 1000.0]            # s
>>> temperature = [20.0, 720.0, 1020.0]    # degrees Celsius
>>> result = morvane.run(steel, time, temperature)
>>> result.austenite[-1]                   # volume fraction at the last point

Units: lengths in metres, times in seconds, temperatures in degrees Celsius,
composition in wt.%, fractions as volume fractions.

Errors are Python exceptions carrying the messages of the programs: OSError
(FileNotFoundError) for a file that cannot be opened, read or written,
ValueError for a value the model cannot use, TypeError for an argument of the
wrong kind.
"""

from __future__ import annotations

import json
import os
import warnings
from collections.abc import Mapping
from typing import List, Optional, Sequence, Union

import numpy as np

from ._morvane import (
    STAGES,
    EquilibriumTable,
    Network,
    Resolution,
    Steel,
    __version__,
    dilatometry,
    grades,
)
from . import _morvane

# The classes belong to the package as the user imports it (help(), pickle).
for _cls in (EquilibriumTable, Network, Resolution, Steel):
    _cls.__module__ = __name__
del _cls

__all__ = [
    "STAGES",
    "BatchError",
    "EquilibriumTable",
    "FitReport",
    "FittedParameter",
    "InputWarning",
    "Model",
    "ModelRun",
    "Network",
    "Diagram",
    "Quench",
    "TtaDiagram",
    "Resolution",
    "Result",
    "Steel",
    "CctDiagram",
    "TttDiagram",
    "batch",
    "cct",
    "cht",
    "default_rates",
    "dilatometry",
    "fit",
    "grades",
    "run",
    "schedule",
    "sensitivity",
    "tta",
    "ttt",
    "__version__",
]

ArrayLike = Union[Sequence[float], np.ndarray]


def _file_columns(group: str, files: str) -> tuple:
    """The names of the columns of a group of the table of output columns
    (_morvane.COLUMN_TABLE) that stand in `files`, in the files' order."""
    return tuple(name for name, _unit, _python, sets in _morvane.COLUMN_TABLE[group] if files in sets)


def _array_names(group: str, but: tuple = ()) -> tuple:
    """The Python names of every column of a group (the arrays of its results),
    but those of `but`."""
    return tuple(python for _name, _unit, python, _sets in _morvane.COLUMN_TABLE[group] if python not in but)


# The columns of a result table, as the morvane program's full-precision CSV
# names them.
RESULT_COLUMNS = _file_columns("state", "results")


class InputWarning(UserWarning):
    """Input the model runs with but that is almost certainly a mistake: a
    length typed in micrometres, a schedule in kelvin, an Ac1 far from the
    steel's, a cooling after austenite formed (the model has no reverse
    transformation), an unresolved schedule written too coarsely. The same
    checks as the programs' warnings; silence them with the warnings module
    (warnings.simplefilter("ignore", morvane.InputWarning))."""


class Result:
    """The states of one run, one per schedule point.

    Attributes (numpy arrays of one entry per point):
        time         s, the point's time as given
        temperature  degrees Celsius, the point's temperature as given
        austenite    volume fraction of austenite reached at the point
        pearlite     volume fraction of untransformed pearlite
        ferrite      volume fraction of untransformed ferrite
        stage        the stage the walk was in on its way to the point, one of
                     STAGES ("heating", "pearlite-lamellae",
                     "pearlite-colonies", "ferrite", "complete")
        austenite_carbon  wt.%, the mean carbon of the austenite by the mass
                     balance (carbon-free ferrite, pearlite at 0.77 wt.%);
                     0.77 where there is no austenite yet; on cooling, of
                     the austenite left
        ferrite_massive  True once the ferrite left has turned without
                     diffusion above the Ae3 of its own composition (the
                     steel's diagram or a table only), False while it goes
                     by carbon diffusion
    what formed on cooling (docs/cooling.md; all 0 with cooling=False):
        cooling_ferrite, cooling_pearlite  volume fractions of ferrite and
                     pearlite formed on cooling (beside `ferrite` and
                     `pearlite`, what the heating left)
        bainite, martensite  volume fractions
        retained_austenite  the austenite left once martensite began
        hardness_HV  HV by phase; NaN before the cooling began
    The fractions of a point sum to 1.
    and
        messages     the model's console lines, in order, the final fraction
                     (".......Final Vaus=  ...") last
        resolution   the Resolution the run used, None for an unresolved run
        cooling      the cooling's inputs the run used (grain_size_astm, ms,
                     prior_hardness, quench_temperature, quench_rate), None
                     for a run with cooling=False

    Point k carries the state the run reached at point k; the last point
    carries the final state, the fractions recomputed at its temperature: the
    same rows as `morvane --csv` writes.
    """

    # The arrays of the state's further columns (those of the table of output
    # columns beyond the ones named here) are attributes of their Python names too.
    _FURTHER = _array_names("state", ("time", "temperature", "austenite", "pearlite", "ferrite", "stage",
                                      "austenite_carbon"))
    __slots__ = ("time", "temperature", "austenite", "pearlite", "ferrite", "stage", "messages", "resolution",
                 "austenite_carbon", "steel", "cooling") + _FURTHER
    time: np.ndarray
    temperature: np.ndarray
    austenite: np.ndarray
    pearlite: np.ndarray
    ferrite: np.ndarray
    stage: np.ndarray
    messages: Optional[List[str]]
    resolution: Optional[Resolution]
    austenite_carbon: np.ndarray
    steel: Optional[Steel]

    def __init__(self, time, temperature, austenite, pearlite, ferrite, stage, messages, resolution,
                 austenite_carbon=None, steel=None, cooling=None):
        self.time = time
        self.temperature = temperature
        self.austenite = austenite
        self.pearlite = pearlite
        self.ferrite = ferrite
        self.stage = stage
        self.messages = messages
        self.resolution = resolution
        self.austenite_carbon = austenite_carbon
        self.steel = steel
        self.cooling = cooling
        for name in self._FURTHER:
            setattr(self, name, None)

    def __len__(self) -> int:
        return len(self.time)

    def __repr__(self) -> str:
        n = len(self.time)
        return (f"<morvane.Result: {n} point{'s' if n != 1 else ''}, "
                f"final austenite {self.austenite[-1]!r}, "
                f"{'resolved' if self.resolution is not None else 'unresolved'}>")

    def quench(self, temperature: float = 20.0, rate: float = 300.0, retained_hardness: float = 250.0) -> "Quench":
        """The final state quenched to `temperature` (degrees Celsius): the
        austenite turns into martensite by Koistinen-Marburger below van
        Bohemen's Ms at the austenite's own carbon, the rest is retained,
        ferrite and pearlite stay at the prior hardness; the hardness (HV) by
        the rule of mixtures of Maynier, Jungmann and Dollet's formulas at the
        cooling rate `rate` (K/s at 700 degrees Celsius; default 300, a water
        quench), the martensite's carbon capped at 0.6 wt.%, the retained
        austenite counted at `retained_hardness` HV. Assumes the cooling forms
        no ferrite, pearlite or bainite (see docs/quench.md). Returns a Quench.

        For a run made with cooling=False: a run that followed its cooling
        has what formed in its own arrays (martensite, retained_austenite,
        hardness_HV), and its quench raises ValueError.
        """
        if self.cooling is not None:
            raise ValueError("this run followed its cooling: what formed is in its arrays (martensite, "
                             "retained_austenite, hardness_HV); Result.quench() quenches a run made with cooling=False")
        if self.steel is None:
            raise ValueError("a quench needs the result's steel: use the Result of morvane.run")
        d = _morvane._quench(self.steel, float(self.austenite[-1]), float(self.pearlite[-1]),
                             float(self.ferrite[-1]), float(self.austenite_carbon[-1]), float(temperature),
                             float(rate), float(retained_hardness))
        return Quench(**d)

    def to_pandas(self):
        """The result as a pandas DataFrame with the columns of `morvane --csv`
        (time_s, temperature_C, austenite, pearlite, ferrite, stage).

        Raises ImportError when pandas is not installed.
        """
        pd = _pandas("Result.to_pandas()")
        return pd.DataFrame({name: getattr(self, python) for name, _unit, python, sets in _morvane.COLUMN_TABLE["state"]
                             if "results" in sets})

    def _set_further(self, arrays) -> "Result":
        for name in self._FURTHER:
            setattr(self, name, arrays[name])
        self.ferrite_massive = np.asarray(self.ferrite_massive, dtype=bool)
        return self


class Quench:
    """The final state of a run after a quench (Result.quench): the
    austenite's carbon before it (wt.%), van Bohemen's Ms (degrees Celsius), the
    volume fractions of martensite, retained austenite, ferrite and pearlite,
    and the hardness in HV; the same numbers as `morvane --quench-csv`."""

    # One attribute per column of the quench in the table of output columns:
    # austenite_carbon, ms, martensite, retained_austenite, ferrite, pearlite, hardness_HV.
    __slots__ = _array_names("quench")

    def __init__(self, *values, **named):
        if len(values) > len(self.__slots__):
            raise TypeError(f"Quench takes at most {len(self.__slots__)} values, not {len(values)}")
        given = dict(zip(self.__slots__, values))
        for name, value in named.items():
            if name not in self.__slots__ or name in given:
                raise TypeError(f"Quench: {name!r} is no column of the quench or is given twice")
            given[name] = value
        missing = [name for name in self.__slots__ if name not in given]
        if missing:
            raise TypeError(f"Quench: missing {', '.join(missing)}")
        for name in self.__slots__:
            setattr(self, name, given[name])

    def __repr__(self) -> str:
        return (f"<morvane.Quench: martensite {self.martensite!r}, retained austenite {self.retained_austenite!r}, "
                f"{self.hardness_HV!r} HV, Ms {self.ms!r} degC>")


def _check_steel(steel) -> None:
    if not isinstance(steel, Steel):
        raise TypeError(f"steel must be a morvane.Steel, not {type(steel).__name__}")


class _Diagram:
    """What the two diagrams share: the arrays by name (_ARRAYS, the first of them one entry
    per run), their length, and the DataFrame of the first len(_COLUMNS) arrays under the
    columns of the program's CSV."""

    __slots__ = ()
    _ARRAYS = ()
    _COLUMNS = ()

    def _set_arrays(self, arrays) -> None:
        for name in self._ARRAYS:
            setattr(self, name, arrays[name])

    def __len__(self) -> int:
        return len(getattr(self, self._ARRAYS[0]))

    def _frame(self):
        pd = _pandas(f"{type(self).__name__}.to_pandas()")
        return pd.DataFrame(dict(zip(self._COLUMNS, (getattr(self, name) for name in self._ARRAYS))))


def _pandas(what):
    try:
        import pandas
    except ImportError as e:  # depends on the machine
        raise ImportError(f"{what} needs pandas (Debian: python3-pandas)") from e
    return pandas


def _schedule_array(values: ArrayLike, name: str) -> np.ndarray:
    try:
        array = np.array(values, dtype=np.float64)
    except (TypeError, ValueError) as e:
        raise ValueError(f"{name} must be a sequence of numbers: {e}") from None
    if array.ndim != 1:
        raise ValueError(f"{name} must be one-dimensional, not of shape {array.shape}")
    return array


def _resolution_of(resolve) -> Optional[Resolution]:
    if resolve is True:
        return Resolution.default()
    if resolve is False or resolve is None:
        return None
    if isinstance(resolve, Resolution):
        return resolve
    raise TypeError(f"resolve must be True, False or a morvane.Resolution, not {type(resolve).__name__}")


def _network_of(network) -> Network:
    if network is None:
        return Network.default()
    if isinstance(network, Network):
        return network
    raise TypeError(f"network must be a morvane.Network or None (the built-in network), not {type(network).__name__}")


def schedule(text: str, step_K: float = 1.0, step_s: float = 1.0, quench_rate: float = 300.0,
             quench_temperature: float = 20.0):
    """The points of a schedule in segments, as (time, temperature) arrays.

    text                "heat 10 K/s to 850; hold 10 min; cool 20 K/s to 300; quench":
                        segments separated by semicolons, each one of start at T,
                        heat R to T, heat to T in D, cool R to T, cool to T in D,
                        hold D and quench; temperatures in degrees Celsius, rates in
                        K/s or K/min, times in s, min or h (a rate and a time carry
                        their unit); from 0 s at 20 degrees unless it starts with
                        "start at T"
    step_K, step_s      the points lie at most step_K apart on ramps and step_s
                        apart on holds (1 K and 1 s, as morvane-schedule writes them)
    quench_rate         K/s, the rate of a quench segment
    quench_temperature  degrees Celsius, where a quench segment ends

    The same points, to the bit, as morvane-schedule writes and morvane
    --schedule runs, so that run(steel, *schedule(text)) is their run. Raises
    ValueError naming the segment and why for words that make no schedule.
    """
    return _morvane._schedule(str(text), float(step_K), float(step_s), float(quench_rate),
                              float(quench_temperature))


def _cooling_of(cooling, grain_size_astm, ms, prior_hardness, quench_temperature, quench_rate):
    """The checked cooling inputs of run() and batch(), None with cooling=False."""
    if not isinstance(cooling, (bool, np.bool_)):
        raise TypeError(f"cooling must be True or False, not {type(cooling).__name__}")
    if not cooling:
        return None
    if not isinstance(ms, str):
        raise TypeError(f"ms must be 'van_bohemen' or 'andrews', not {type(ms).__name__}")
    grain = float(grain_size_astm)
    if not -5.0 <= grain <= 20.0:
        raise ValueError(f"grain_size_astm = {grain_size_astm!r}: an ASTM grain size number from -5 to 20")
    prior = None if prior_hardness is None else float(prior_hardness)
    return _morvane._Cooling(grain, ms, prior, float(quench_temperature), float(quench_rate))


def run(steel: Steel, time: ArrayLike, temperature: ArrayLike, network: Optional[Network] = None,
        resolve: Union[bool, Resolution] = True, *, cooling: bool = True, grain_size_astm: float = 8.0,
        ms: str = "van_bohemen", prior_hardness: Optional[float] = None, quench_temperature: float = 20.0,
        quench_rate: float = 300.0) -> Result:
    """Runs the model along one time-temperature schedule.

    steel        a morvane.Steel
    time         s, the schedule's times (a sequence or numpy array); from 0 s,
                 never decreasing
    temperature  degrees Celsius, one per time
    network      the driving-force network; None is the built-in default
    resolve      True (the default): a resolved run at Resolution.default(),
                 whose answer does not depend on how finely the schedule is
                 written; a Resolution for other steps; False for the model's
                 own walk, interval by interval as the points are written (as
                 the morvane program without --resolve)
    cooling      True (the default): the cooling after the peak is followed,
                 as `morvane --cooling` follows it (docs/cooling.md): once the
                 temperature falls after austenite formed no more austenite
                 forms, and ferrite, pearlite, bainite and martensite form
                 from it; a schedule that ends at its peak is quenched to
                 quench_temperature at quench_rate through the same models.
                 False: the run stops at the peak, as the morvane program
                 without --cooling
    grain_size_astm  the ASTM grain size number of the austenite for the
                 cooling's kinetics (-5 to 20; default 8)
    ms           'van_bohemen' (the default) or 'andrews': the Ms formula and
                 its Koistinen-Marburger rate
    prior_hardness  HV of the ferrite and pearlite the heating leaves; None:
                 the ferrite-pearlite formula at a normalising 1 K/s
    quench_temperature, quench_rate  degrees Celsius and K/s at 700 degrees
                 Celsius, the quench of a schedule that ends at its peak
                 (default 20 and 300, a water quench)

    The run starts from 0 s at -273 degrees Celsius with no austenite, as the
    morvane program does; the steel's equilibrium is its own (Steel's
    `equilibrium`: its own diagram unless given 'builtin' or a table).
    Returns a Result. Raises ValueError for a schedule that cannot be walked
    (arrays of different lengths, no point, a value that is not finite, a
    negative or decreasing time), a bad resolution or cooling input.
    """
    _check_steel(steel)
    resolution = _resolution_of(resolve)
    cooled = _cooling_of(cooling, grain_size_astm, ms, prior_hardness, quench_temperature, quench_rate)
    net = _network_of(network)
    t = _schedule_array(time, "time")
    temp = _schedule_array(temperature, "temperature")
    out = _morvane._run(steel, t, temp, net, resolution, cooled)
    for message in out["warnings"]:
        warnings.warn(message, InputWarning, stacklevel=2)
    stage = np.array(STAGES)[out["stage"]]
    return Result(t, temp, out["austenite"], out["pearlite"], out["ferrite"], stage, list(out["messages"]),
                  resolution, out["austenite_carbon"], steel, cooled)._set_further(out)


class Model:
    """A model of one steel for a finite-element code's integration points:
    made once (the steel, the network, its diagram or table, the resolution
    and the cooling), shared by every point, and stepping the states of many
    points at once.

    Model(steel, network=None, resolve=True, *, cooling=True, grain_size_astm=8.0,
          ms="van_bohemen", prior_hardness=None, quench_temperature=20.0,
          quench_rate=300.0, derivative_step=0.01)

    The keywords are those of morvane.run; derivative_step (K) is the half
    width of the central difference that gives the latent heat's derivative
    against T1 (0: none). A point's state is a row of `state_size` doubles
    (docs/fe-coupling.md has the layout): keep them in one numpy array of
    shape (points, state_size), copy, save and load them as any array. The
    states of a chain of steps are, to the bit, those of a run of the model
    fed the same points (Model.run()).
    """

    __slots__ = ("_core", "resolution", "cooling")

    def __init__(self, steel: Steel, network: Optional[Network] = None, resolve: Union[bool, Resolution] = True, *,
                 cooling: bool = True, grain_size_astm: float = 8.0, ms: str = "van_bohemen",
                 prior_hardness: Optional[float] = None, quench_temperature: float = 20.0,
                 quench_rate: float = 300.0, derivative_step: float = 0.01):
        _check_steel(steel)
        self.resolution = _resolution_of(resolve)
        self.cooling = _cooling_of(cooling, grain_size_astm, ms, prior_hardness, quench_temperature, quench_rate)
        step = float(derivative_step)
        self._core = _morvane._Model(steel, _network_of(network), self.resolution, self.cooling, step)

    @property
    def state_size(self) -> int:
        """The number of doubles of this model's states."""
        return self._core.state_size

    @property
    def steel(self) -> Steel:
        return self._core.steel

    def initial_states(self, points: int) -> np.ndarray:
        """The starting state (0 s, -273 degrees Celsius, no point fed) of
        `points` points: an array of shape (points, state_size)."""
        return self._core.initial_states(int(points))

    def read(self, states) -> dict:
        """The named values of states (one state, or rows of them) as arrays
        by the names of Result: time, temperature, austenite, ..., stage (an
        index into STAGES), ferrite_massive, the products of the cooling and
        hardness_HV. ValueError names the first state of another model."""
        out = self._core.read(np.ascontiguousarray(states, dtype=np.float64))
        out["ferrite_massive"] = np.asarray(out["ferrite_massive"], dtype=bool)
        return out

    def step(self, t0, T0, t1, T1, states, out=None, threads: Optional[int] = None) -> dict:
        """One step of every point, from (t0, T0), where its state stands (the
        last point of its last step; from the starting state, (t0, T0) is fed
        first), to (t1, T1): each a number for all or an array of one value
        per point. `states` is an array of shape (points, state_size) (or one
        state); the states at t1 go to `out` (an array of the same shape,
        which may be `states` itself: the step in place; None: a new array).
        The points run on `threads` threads of the engine (None: every core)
        with the interpreter's lock released. Pure: after a cut-back, step
        again from the same states.

        Returns a dict of arrays, one entry per point: "states" (the states
        at t1), the named values of read(), "latent_heat" (J/m3 taken up over
        the step: positive while austenite forms, negative while the
        cooling's products form), "latent_heat_rate" (W/m3),
        "dlatent_heat_dT1" (J/(m3 K)), "suggested_step" (s; inf while nothing
        transforms) and "warnings" (bit 1 << k of each morvane_warning k of
        the C interface the step found).

        Raises ValueError naming the first point refused (a time before the
        state's, a t0 or T0 that is not its own, a value out of range, a
        state of another model): the other points are stepped and that
        point's row of `out` is as it was.
        """
        states = np.asarray(states)
        if states.dtype != np.float64 or not states.flags.c_contiguous:
            raise TypeError("states must be a C-ordered float64 array (as initial_states() makes them)")
        if out is None:
            out = np.array(states, copy=True)
        elif not isinstance(out, np.ndarray) or out.dtype != np.float64 or not out.flags.c_contiguous \
                or out.shape != states.shape:
            raise TypeError("out must be a C-ordered float64 array of the shape of states")
        result = self._core.step(t0, T0, t1, T1, states, out, _threads_of(threads))
        result["ferrite_massive"] = np.asarray(result["ferrite_massive"], dtype=bool)
        result["states"] = out
        return result

    def run(self, state=None) -> "ModelRun":
        """A run of the model fed point by point, from the starting state or
        from `state` (one state of this model, as ModelRun.state() or a
        step saved it)."""
        core = self._core.run() if state is None else self._core.run_from(np.asarray(state, dtype=np.float64))
        return ModelRun(core)


class ModelRun:
    """A run of a Model, fed point by point (Model.run()). copy() is a run of
    its own from the same point; state() its state as doubles (save them
    with numpy, continue with Model.run(state), in this process or another).
    """

    __slots__ = ("_core",)

    def __init__(self, core):
        self._core = core

    def feed(self, time: float, temperature: float) -> dict:
        """The next point (s, degrees Celsius): the state reached there, by
        the names of Result (the stage as its name)."""
        values = self._core.feed(float(time), float(temperature))
        values["ferrite_massive"] = bool(values["ferrite_massive"])
        return values

    def copy(self) -> "ModelRun":
        return ModelRun(self._core.copy())

    def state(self) -> np.ndarray:
        """The run's state: state_size doubles, as a step's row holds it."""
        return self._core.state()

    @property
    def points(self) -> int:
        """Points fed so far."""
        return self._core.points


# The columns of morvane-batch's histories.
HISTORY_COLUMNS = ("id", "time_s", "temperature_C")

# The columns of a continuous-heating diagram, as morvane-cht writes them.
DIAGRAM_COLUMNS = _file_columns("cht", "diagram")


class Diagram(_Diagram):
    """A continuous-heating transformation diagram: per heating rate, the
    temperatures at which the austenite fraction reaches 1 %, 50 % and 99 %, the
    temperature at which the pearlite is gone, and the fraction at the end of
    the hold.

    Attributes (numpy float64 arrays, one entry per rate, in the order given):
        rate             K/s
        T_start          degrees Celsius, 1 % austenite
        T_50             degrees Celsius, 50 % austenite
        T_pearlite_gone  degrees Celsius, pearlite below 1e-4
        T_finish         degrees Celsius, 99 % austenite
        final_austenite  the fraction at the end of the hold
    and steel, peak, hold, resolution as the diagram was made.

    A level a rate never reaches is NaN (an empty field in the CSV of
    morvane-cht), never a made-up number.
    """

    _ARRAYS = _array_names("cht")
    __slots__ = _ARRAYS + ("steel", "peak", "hold", "resolution")

    _COLUMNS = DIAGRAM_COLUMNS

    def __init__(self, arrays, steel, peak, hold, resolution):
        self._set_arrays(arrays)
        self.steel = steel
        self.peak = peak
        self.hold = hold
        self.resolution = resolution

    def __repr__(self) -> str:
        return (f"<morvane.Diagram: {len(self.rate)} rates from {self.rate.min()!r} to {self.rate.max()!r} K/s, "
                f"peak {self.peak!r} degC, hold {self.hold!r} s>")

    def to_pandas(self):
        """The diagram as a pandas DataFrame with the columns of morvane-cht's CSV
        (rate_K_per_s, T_start_C, T_50_C, T_pearlite_gone_C, T_finish_C,
        final_austenite); a level not reached is NaN.

        Raises ImportError when pandas is not installed.
        """
        return self._frame()


def default_rates() -> np.ndarray:
    """K/s: the heating rates of a diagram unless given, 0.01 to 1000 K/s, three
    per decade (1, 2.15 and 4.64 times each power of ten)."""
    return np.array(_morvane._default_cht_rates())


# The programs' own limits: --threads takes at most this many.
MOST_THREADS = _morvane._most_threads
# The most evaluations of the fit's optimiser (a C int on the engine's side).
MOST_EVALUATIONS = 2**31 - 1


def _threads_of(threads) -> int:
    """0 (every core) for None, else a positive count up to MOST_THREADS."""
    if threads is None:
        return 0
    if isinstance(threads, bool) or not isinstance(threads, (int, np.integer)) or threads < 1:
        raise ValueError(f"threads = {threads!r}: a positive whole number, or None for every core")
    if threads > MOST_THREADS:
        raise ValueError(f"threads = {threads!r}: at most {MOST_THREADS}, as the programs take")
    return int(threads)


def _evaluations_of(n) -> int:
    if isinstance(n, bool) or not isinstance(n, (int, np.integer)) or not 1 <= n <= MOST_EVALUATIONS:
        raise ValueError(f"max_evaluations = {n!r}: a whole number from 1 to {MOST_EVALUATIONS}")
    return int(n)


def cht(steel: Steel, rates: Optional[ArrayLike] = None, peak: float = 1000.0, hold: float = 60.0,
        network: Optional[Network] = None, resolve: Union[bool, Resolution] = True,
        threads: Optional[int] = None) -> Diagram:
    """The continuous-heating diagram of a steel, as morvane-cht draws it.

    steel    a morvane.Steel
    rates    K/s, the heating rates (default: default_rates(), 0.01 to 1000 K/s)
    peak     degrees Celsius, heated to from 20 degrees Celsius at each rate
    hold     s, held at the peak (0 for none)
    network  the driving-force network; None is the built-in default
    resolve  True (Resolution.default()) or a Resolution: every run of a diagram
             is resolved, and its temperatures interpolated linearly between
             the resolved points
    threads  runs at once (None: every core); the result is the same for any

    Returns a Diagram. Raises ValueError for a rate, peak or hold it cannot use.
    """
    _check_steel(steel)
    resolution = _resolution_of(resolve)
    if resolution is None:
        raise ValueError("a diagram is made of resolved runs: resolve must be True or a morvane.Resolution")
    rate_list = default_rates() if rates is None else _schedule_array(rates, "rates")
    arrays = _morvane._cht(steel, [float(r) for r in rate_list], float(peak), float(hold), _network_of(network),
                           resolution, _threads_of(threads))
    for message in arrays.pop("warnings"):
        warnings.warn(message, InputWarning, stacklevel=2)
    return Diagram(arrays, steel, float(peak), float(hold), resolution)


# The columns of an isothermal diagram, as morvane-tta writes them.
TTA_COLUMNS = _file_columns("tta", "diagram")


class TtaDiagram(_Diagram):
    """An isothermal austenitisation diagram: per hold temperature, the times
    from the start of the hold to 1 % (Ac1b), 50 % and 99 % (Ac3) austenite and
    to the pearlite gone (Ac1e), and the fraction at the end of the longest
    hold.

    Attributes (numpy float64 arrays, one entry per hold, in the order given):
        hold                    degrees Celsius
        t_start, t_50, t_pearlite_gone, t_finish
                                s from the start of the hold; 0 for a level
                                already passed during the heating, NaN for one
                                not reached within the longest hold
        final_austenite         the fraction at the end of the longest hold
        final_austenite_carbon  wt.%, the austenite's mean carbon then
    and steel, rate, longest_hold, resolution as the diagram was made.
    """

    _ARRAYS = _array_names("tta")
    __slots__ = _ARRAYS + ("steel", "rate", "longest_hold", "resolution")

    _COLUMNS = TTA_COLUMNS  # all but the carbon

    def __init__(self, arrays, steel, rate, longest_hold, resolution):
        self._set_arrays(arrays)
        self.steel = steel
        self.rate = rate
        self.longest_hold = longest_hold
        self.resolution = resolution

    def __repr__(self) -> str:
        return (f"<morvane.TtaDiagram: {len(self.hold)} holds from {self.hold.min()!r} to {self.hold.max()!r} degC, "
                f"heated at {self.rate!r} K/s, held up to {self.longest_hold!r} s>")

    def to_pandas(self):
        """The diagram as a pandas DataFrame with the columns of morvane-tta's CSV;
        a level not reached is NaN."""
        return self._frame()


def tta(steel: Steel, holds: ArrayLike, rate: float = 100.0, longest_hold: float = 1.0e5,
        network: Optional[Network] = None, resolve: Union[bool, Resolution] = True,
        threads: Optional[int] = None) -> TtaDiagram:
    """The isothermal austenitisation diagram of a steel, as morvane-tta draws it.

    steel         a morvane.Steel
    holds         degrees Celsius, the hold temperatures (above 20)
    rate          K/s, the heating from 20 degrees Celsius to each hold
    longest_hold  s, how long each hold lasts at most
    network       the driving-force network; None is the built-in default
    resolve       True (the diagram's own resolution: Resolution.default()
                  with time steps of at most 0.01 s, as morvane-tta) or a
                  Resolution
    threads       runs at once (None: every core); the result is the same for any

    Returns a TtaDiagram. Raises ValueError for a hold, rate or time it cannot use.
    """
    _check_steel(steel)
    resolution = _morvane._default_tta_resolution() if resolve is True else _resolution_of(resolve)
    if resolution is None:
        raise ValueError("a diagram is made of resolved runs: resolve must be True or a morvane.Resolution")
    hold_list = _schedule_array(holds, "holds")
    arrays = _morvane._tta(steel, [float(h) for h in hold_list], float(rate), float(longest_hold),
                           _network_of(network), resolution, _threads_of(threads))
    return TtaDiagram(arrays, steel, float(rate), float(longest_hold), resolution)


# The columns of a continuous-cooling diagram, as morvane-cct writes them.
CCT_COLUMNS = _file_columns("cct", "diagram")


class CctDiagram(_Diagram):
    """A continuous-cooling transformation diagram: the steel austenitised by
    the heating model, then cooled at each rate to 20 degrees Celsius by the
    cooling model.

    Attributes (numpy arrays, one entry per rate, in the order given):
        cooling_rate        K/s
        ferrite_start, pearlite_start, bainite_start, martensite_start
                            degrees Celsius, where each product reaches 1 % of
                            what it forms; NaN where it does not start (or forms
                            less than 0.1 % of the volume)
        ferrite, pearlite, bainite, martensite, retained_austenite
                            volume fractions at 20 degrees Celsius, summing to
                            1 (the ferrite and pearlite with what the
                            austenitising left)
        hardness_HV         the rule of mixtures of the phases
        hardness_carbon_capped
                            bool: a product's carbon was capped at 0.6 wt.%
                            for its hardness
    and steel, from_temperature, hold, grain_size_astm, ae3, ae1, bs, ms
    (degrees Celsius: the lines of the picture) and austenitised (a dict of the
    austenite, pearlite, ferrite and austenite_carbon at the end of the hold).
    """

    _ARRAYS = _array_names("cct") + ("hardness_carbon_capped",)
    __slots__ = _ARRAYS + ("steel", "from_temperature", "hold", "grain_size_astm", "ae3", "ae1", "bs", "ms",
                           "austenitised")

    _COLUMNS = CCT_COLUMNS

    def __init__(self, arrays, steel, grain_size_astm):
        self._set_arrays(arrays)
        self.steel = steel
        self.from_temperature = arrays["from_C"]
        self.hold = arrays["hold_s"]
        self.grain_size_astm = grain_size_astm
        self.ae3, self.ae1, self.bs, self.ms = arrays["ae3_C"], arrays["ae1_C"], arrays["bs_C"], arrays["ms_C"]
        self.austenitised = dict(arrays["austenitised"])

    def __repr__(self) -> str:
        return (f"<morvane.CctDiagram: {len(self.cooling_rate)} rates from {self.cooling_rate.min()!r} to "
                f"{self.cooling_rate.max()!r} K/s, austenitised at {self.from_temperature!r} degC for "
                f"{self.hold!r} s>")

    def to_pandas(self):
        """The diagram as a pandas DataFrame with the columns of morvane-cct's CSV;
        a start not reached is NaN."""
        return self._frame()


def cct(steel: Steel, rates: Optional[ArrayLike] = None, from_temperature: Optional[float] = None,
        hold: float = 300.0, grain_size_astm: float = 8.0, ms_andrews: bool = False,
        prior_hardness: Optional[float] = None, network: Optional[Network] = None,
        resolve: Union[bool, Resolution] = True, threads: Optional[int] = None) -> CctDiagram:
    """The continuous-cooling transformation diagram of a steel, as morvane-cct
    draws it (the same numbers).

    steel             a morvane.Steel
    rates             K/s, the cooling rates (default: 0.01 to 1000 K/s at 1 and 3
                      times each power of ten)
    from_temperature  degrees Celsius, the austenitising temperature, heated to
                      from 20 degrees Celsius at 10 K/s (default: the steel's
                      Ac3 + 50 K)
    hold              s, held there (0 for none)
    grain_size_astm   the ASTM grain size number of the austenite
    ms_andrews        Andrews' linear Ms in place of van Bohemen's
    prior_hardness    HV of the ferrite and pearlite the austenitising leaves
                      (default: the ferrite-pearlite formula at 1 K/s)
    network           the driving-force network of the heating; None is the
                      built-in default
    resolve           True (Resolution.default()) or a Resolution, of the
                      austenitising run
    threads           runs at once (None: every core); the result is the same for any

    Returns a CctDiagram. Raises ValueError for a rate, temperature, hold or
    grain size it cannot use.
    """
    _check_steel(steel)
    resolution = _resolution_of(resolve)
    if resolution is None:
        raise ValueError("the austenitising of a diagram is a resolved run: resolve must be True or a "
                         "morvane.Resolution")
    rate_list = _morvane._default_cct_rates() if rates is None else _schedule_array(rates, "rates")
    arrays = _morvane._cct(steel, [float(r) for r in rate_list],
                           None if from_temperature is None else float(from_temperature), float(hold),
                           float(grain_size_astm), bool(ms_andrews),
                           None if prior_hardness is None else float(prior_hardness), _network_of(network),
                           resolution, _threads_of(threads))
    for message in arrays.pop("warnings"):
        warnings.warn(message, InputWarning, stacklevel=2)
    return CctDiagram(arrays, steel, float(grain_size_astm))


# The columns of an isothermal diagram on cooling, as morvane-ttt writes them.
TTT_COLUMNS = _file_columns("ttt", "diagram")


class TttDiagram(_Diagram):
    """An isothermal transformation diagram on cooling: fully austenitic steel
    quenched instantly to each hold temperature and held there.

    Attributes (numpy float64 arrays, one entry per hold, in the order given):
        hold                              degrees Celsius
        ferrite_start, ferrite_finish, pearlite_start, pearlite_finish,
        bainite_start, bainite_finish     s from the start of the hold to 1 % and
                                          99 % of what each product forms; NaN
                                          where it does not reach the level
        final_ferrite, final_pearlite, final_bainite, final_martensite,
        final_austenite                   volume fractions at the end of the hold
    and steel, longest_hold, grain_size_astm, ae3, ae1, bs, ms (degrees
    Celsius) and km_alpha (per K, the Koistinen-Marburger rate).
    """

    _ARRAYS = _array_names("ttt")
    __slots__ = _ARRAYS + ("steel", "longest_hold", "grain_size_astm", "ae3", "ae1", "bs", "ms", "km_alpha")

    _COLUMNS = TTT_COLUMNS

    def __init__(self, arrays, steel, longest_hold, grain_size_astm):
        self._set_arrays(arrays)
        self.steel = steel
        self.longest_hold = longest_hold
        self.grain_size_astm = grain_size_astm
        self.ae3, self.ae1, self.bs, self.ms = arrays["ae3_C"], arrays["ae1_C"], arrays["bs_C"], arrays["ms_C"]
        self.km_alpha = arrays["km_alpha"]

    def __repr__(self) -> str:
        return (f"<morvane.TttDiagram: {len(self.hold)} holds from {self.hold.min()!r} to {self.hold.max()!r} degC, "
                f"held up to {self.longest_hold!r} s>")

    def to_pandas(self):
        """The diagram as a pandas DataFrame with the columns of morvane-ttt's CSV;
        a time not reached is NaN."""
        return self._frame()


def ttt(steel: Steel, holds: Optional[ArrayLike] = None, longest_hold: float = 1.0e6, grain_size_astm: float = 8.0,
        ms_andrews: bool = False, threads: Optional[int] = None) -> TttDiagram:
    """The isothermal transformation diagram of a steel on cooling, as
    morvane-ttt draws it (the same numbers).

    steel            a morvane.Steel
    holds            degrees Celsius, the hold temperatures (default: every 10 K
                     from above Ms to below Ae3)
    longest_hold     s, how long each hold lasts at most
    grain_size_astm  the ASTM grain size number of the austenite
    ms_andrews       Andrews' linear Ms in place of van Bohemen's
    threads          holds at once (None: every core); the result is the same for any

    Returns a TttDiagram. Raises ValueError for a hold, time or grain size it
    cannot use.
    """
    _check_steel(steel)
    hold_list = None if holds is None else [float(h) for h in _schedule_array(holds, "holds")]
    arrays = _morvane._ttt(steel, hold_list, float(longest_hold), float(grain_size_astm), bool(ms_andrews),
                           _threads_of(threads))
    return TttDiagram(arrays, steel, float(longest_hold), float(grain_size_astm))


class BatchError(ValueError):
    """Some histories of a batch failed; the others ran.

    Attributes:
        errors   the failed histories' messages, by id (or index)
        results  the results as batch() would have returned them, None in place
                 of a failed history's
    """

    def __init__(self, message, errors, results):
        super().__init__(message)
        self.errors = errors
        self.results = results


def _is_frame(value) -> bool:
    return type(value).__name__ == "DataFrame" and hasattr(value, "groupby")


def _pair(item, key):
    try:
        time, temperature = item
    except (TypeError, ValueError):
        raise TypeError(f"history {key!r} must be a (time, temperature) pair") from None
    return time, temperature


def _histories_of(histories):
    """The keys (ids or indices), the (time, temperature) pairs, and whether the
    results go by id."""
    if _is_frame(histories):
        for column in HISTORY_COLUMNS:
            if column not in histories.columns:
                raise ValueError(f"the histories table has no column {column!r} (it needs "
                                 f"{', '.join(HISTORY_COLUMNS)})")
        ids = histories["id"].to_numpy()
        starts = [0] + [k for k in range(1, len(ids)) if ids[k] != ids[k - 1]]
        keys, pairs, seen = [], [], {}
        for n, begin in enumerate(starts):
            end = starts[n + 1] if n + 1 < len(starts) else len(ids)
            key = ids[begin]
            if key in seen:
                raise ValueError(f"the rows of history {key!r} do not stand together: rows {seen[key]} and "
                                 f"{begin} with others between them")
            seen[key] = end - 1
            keys.append(key)
            rows = histories.iloc[begin:end]
            pairs.append((rows["time_s"].to_numpy(), rows["temperature_C"].to_numpy()))
        return keys, pairs, True
    if isinstance(histories, Mapping):
        keys = list(histories)
        return keys, [_pair(histories[k], k) for k in keys], True
    items = list(histories)
    return list(range(len(items))), [_pair(item, k) for k, item in enumerate(items)], False


def _steels_of(steel_or_steels, keys):
    if isinstance(steel_or_steels, Steel):
        return [steel_or_steels] * len(keys)
    if isinstance(steel_or_steels, Mapping):
        missing = [k for k in keys if k not in steel_or_steels]
        if missing:
            raise ValueError(f"no steel for history {missing[0]!r}")
        steels = [steel_or_steels[k] for k in keys]
    else:
        steels = list(steel_or_steels)
        if len(steels) != len(keys):
            raise ValueError(f"{len(steels)} steels for {len(keys)} histories: give one steel, or one per history")
    for k, s in zip(keys, steels):
        if not isinstance(s, Steel):
            raise TypeError(f"the steel of history {k!r} must be a morvane.Steel, not {type(s).__name__}")
    return steels


def _warn_by_kind(keys, warned) -> None:
    """One InputWarning per kind of finding of a batch: how many histories had
    it, the first few, and the first one's message."""
    kinds = {}
    for key, found in zip(keys, warned):
        for kind, message in found:
            entry = kinds.setdefault(kind, [0, [], key, message])
            entry[0] += 1
            if len(entry[1]) < 3:
                entry[1].append(key)
    for count, first, key, message in kinds.values():
        shown = ", ".join(repr(k) for k in first) + (", ..." if count > len(first) else "")
        noun = "history" if count == 1 else "histories"
        warnings.warn(f"{count} {noun} ({shown}); history {key!r}: {message}", InputWarning, stacklevel=3)


def _grains_of(grain_size_astm, keys):
    """The grain size of each history: one for all (None in the list: the
    cooling's own), or one per history in a sequence or a mapping by id."""
    if grain_size_astm is None or isinstance(grain_size_astm, (int, float, np.integer, np.floating)):
        return float(8.0 if grain_size_astm is None else grain_size_astm), []
    if isinstance(grain_size_astm, Mapping):
        missing = [k for k in keys if k not in grain_size_astm]
        if missing:
            raise ValueError(f"no grain size for history {missing[0]!r}")
        grains = [grain_size_astm[k] for k in keys]
    else:
        grains = list(grain_size_astm)
        if len(grains) != len(keys):
            raise ValueError(f"{len(grains)} grain sizes for {len(keys)} histories: give one, or one per history")
    out = []
    for k, g in zip(keys, grains):
        value = float(g)
        if not -5.0 <= value <= 20.0:
            raise ValueError(f"grain_size_astm of history {k!r} = {g!r}: an ASTM grain size number from -5 to 20")
        out.append(value)
    return 8.0, out


def batch(steel_or_steels, histories, network: Optional[Network] = None, resolve: Union[bool, Resolution] = True,
          threads: Optional[int] = None, *, cooling: bool = True, grain_size_astm=8.0, ms: str = "van_bohemen",
          prior_hardness: Optional[float] = None, quench_temperature: float = 20.0, quench_rate: float = 300.0):
    """Many thermal histories through the model at once, as morvane-batch runs
    them: every history a run of its own on `threads` threads of the engine
    (None: every core), over one shared network; the interpreter's lock is
    released while they run. Each result is, to the last bit, what morvane.run
    gives for that history alone, whatever the number of threads.

    steel_or_steels  one Steel for every history, or one per history: a
                     sequence in the order of the histories, or a mapping by id
    histories        a sequence of (time, temperature) pairs; a mapping of id to
                     (time, temperature); or a pandas DataFrame with the columns
                     id, time_s, temperature_C of morvane-batch's input (the rows
                     of one id together, in time order)
    network, resolve as for morvane.run
    cooling, ms, prior_hardness, quench_temperature, quench_rate
                     as for morvane.run, for every history
    grain_size_astm  as for morvane.run: one for every history, or one per
                     history (a sequence in the order of the histories, or a
                     mapping by id)

    Returns the Results in the form of `histories`: a list for a sequence, a
    dict by id (in the order of the ids) for a mapping or a DataFrame. The
    Results of a batch carry no console messages (`messages` is None). The
    checks of morvane.run find the same in each history; a batch gives one
    InputWarning per kind of finding, with the number of histories that had it
    and the first of them (run a history alone to see all of its own).

    A history that fails (a value the model cannot use, a steel it refuses)
    stops no other; when any failed, BatchError (a ValueError) names the first,
    with every message and the results of the others attached.
    """
    keys, pairs, keyed = _histories_of(histories)
    steels = _steels_of(steel_or_steels, keys)
    resolution = _resolution_of(resolve)
    common_grain, grains = _grains_of(grain_size_astm, keys)
    cooled = _cooling_of(cooling, common_grain, ms, prior_hardness, quench_temperature, quench_rate)
    net = _network_of(network)
    count = _threads_of(threads)
    times = [_schedule_array(t, f"time of history {k!r}") for k, (t, _) in zip(keys, pairs)]
    temps = [_schedule_array(T, f"temperature of history {k!r}") for k, (_, T) in zip(keys, pairs)]
    out, warned = _morvane._batch(steels, times, temps, net, resolution, count, cooled, grains if cooled else [])
    _warn_by_kind(keys, warned)
    results, errors = [], {}
    names = np.array(STAGES)
    for key, t, T, item, history_steel in zip(keys, times, temps, out, steels):
        if isinstance(item, str):
            errors[key] = item
            results.append(None)
        else:
            results.append(Result(t, T, item["austenite"], item["pearlite"], item["ferrite"], names[item["stage"]],
                                  None, resolution, item["austenite_carbon"], history_steel, cooled)._set_further(item))
    shaped = dict(zip(keys, results)) if keyed else results
    if errors:
        key, message = next(iter(errors.items()))
        raise BatchError(f"{len(errors)} of {len(results)} histories failed; history {key!r}: {message}", errors,
                         shaped)
    return shaped


class FittedParameter:
    """One fitted parameter: its value, the uncertainty range over which the RMS
    misfit stays within the tolerance of its minimum, the starting value and
    the bounds searched (izero itself, Ac1 in degrees Celsius)."""

    __slots__ = ("name", "value", "low", "high", "start", "bounds", "identifiable")

    def __init__(self, name, value, low, high, start, bounds, identifiable):
        self.name, self.value, self.low, self.high = name, value, low, high
        self.start, self.bounds, self.identifiable = start, tuple(bounds), identifiable

    def __repr__(self) -> str:
        return f"<morvane.FittedParameter {self.name} = {self.value!r} ({self.low!r} to {self.high!r})>"


class FitReport:
    """What a fit found.

    Attributes:
        parameters   dict of FittedParameter by name ("izero", "ac1", "q"), in
                     the order fitted
        rms_before   RMS misfit of the starting steel (in fraction; in kelvin
                     when only temperatures were given)
        rms_after    RMS misfit of the fitted steel
        evaluations  misfit evaluations in all
        method       the optimiser; stop_reason: why it stopped
        text         the report morvane-fit prints
    to_dict() is the JSON report of morvane-fit --report.
    """

    __slots__ = ("parameters", "rms_before", "rms_after", "evaluations", "method", "stop_reason", "text", "_json")

    def __init__(self, out):
        self.parameters = {p["name"]: FittedParameter(**p) for p in out["parameters"]}
        self.rms_before = out["rms_before"]
        self.rms_after = out["rms_after"]
        self.evaluations = out["evaluations"]
        self.method = out["method"]
        self.stop_reason = out["stop_reason"]
        self.text = out["text"]
        self._json = out["json"]

    def to_dict(self) -> dict:
        """{"izero": {"value": V, "low": L, "high": H}, ..., "rms_before": R0, "rms_after": R1}"""
        return json.loads(self._json)

    def __repr__(self) -> str:
        fitted = ", ".join(f"{n} = {p.value!r}" for n, p in self.parameters.items())
        return f"<morvane.FitReport: {fitted}; RMS {self.rms_before!r} -> {self.rms_after!r}>"


def _columns(table, names, what):
    missing = [n for n in names if n not in table.columns]
    if missing:
        raise ValueError(f"{what} has no column {missing[0]!r} (it needs {', '.join(names)})")
    return [table[n].to_numpy(dtype=np.float64, na_value=np.nan) for n in names]


def _curve_of(curve, k):
    if isinstance(curve, (str, os.PathLike)):
        return _morvane._read_curve(curve)
    name = f"curve {k}"
    if _is_frame(curve):
        t, T, f = _columns(curve, ("time_s", "temperature_C", "austenite"), name)
    else:
        try:
            t, T, f = curve
        except (TypeError, ValueError):
            raise TypeError(f"{name} must be a file, a DataFrame or a (time, temperature, austenite) triple") from None
    return (name, *(_schedule_array(v, f"{what} of {name}").tolist()
                    for v, what in ((t, "time"), (T, "temperature"), (f, "austenite"))))


def _optional_temperatures(values, what):
    array = _schedule_array([np.nan if v is None else v for v in values], what)
    return [None if np.isnan(v) else float(v) for v in array]


def _temperature_set_of(item, k):
    if isinstance(item, (str, os.PathLike)):
        return _morvane._read_temperatures(item)
    name = f"temperatures {k}"
    half = gone = None
    if _is_frame(item):
        rate, start, finish = _columns(item, ("rate_K_per_s", "T_start_C", "T_finish_C"), name)
        if "T_50_C" in item.columns:
            half = _columns(item, ("T_50_C",), name)[0]
        if "T_pearlite_gone_C" in item.columns:
            gone = _columns(item, ("T_pearlite_gone_C",), name)[0]
    else:
        try:
            rate, start, finish = item
        except (TypeError, ValueError):
            raise TypeError(f"{name} must be a file, a DataFrame or a (rate, T_start, T_finish) triple") from None
    rates = _schedule_array(rate, f"rate of {name}").tolist()
    missing = [None] * len(rates)
    return (name, rates, _optional_temperatures(start, f"T_start of {name}"),
            _optional_temperatures(finish, f"T_finish of {name}"),
            missing if half is None else _optional_temperatures(half, f"T_50 of {name}"),
            missing if gone is None else _optional_temperatures(gone, f"T_pearlite_gone of {name}"))


def fit(steel: Steel, curves=(), temperatures=(), parameters=("izero",), network: Optional[Network] = None,
        bounds: Optional[dict] = None, tolerance: float = 0.1, start_fraction: float = 0.01,
        finish_fraction: float = 0.99, peak: float = 1200.0, kelvin_per_fraction: float = 200.0,
        max_evaluations: int = 200, resolve: Union[bool, Resolution] = True, threads: Optional[int] = None,
        ac3_start: Optional[float] = None):
    """Fits the steel's kinetic parameters to measured dilatometry, as
    morvane-fit does; returns (fitted_steel, FitReport).

    steel         the starting steel (its values start the search)
    curves        measured fraction curves, each a CSV file (time_s,
                  temperature_C,austenite), a DataFrame with those columns or a
                  (time, temperature, austenite) triple of sequences; the model
                  runs resolved on each measured schedule
    temperatures  sets of start and finish temperatures of continuous heating
                  from 20 degrees Celsius, each a CSV file (rate_K_per_s,
                  T_start_C,T_finish_C and, where measured, T_50_C and
                  T_pearlite_gone_C: the CSV of morvane-cht reads as it is), a
                  DataFrame with those columns or a (rate, T_start, T_finish)
                  triple (None or NaN for a temperature not measured)
    parameters    what to fit: "izero" (on a log scale), "ac1", "q", "lalpha"
                  (the ferrite half-thickness, on a log scale, the pearlite and
                  repeat-unit half-thicknesses following by the lever rule),
                  "lcol" (the colony diameter, on a log scale), "ac3" (the
                  slow-heating Ac3 of a lever-rule equilibrium table made at
                  the steel's Ac1, as morvane-eqtable makes it)
    bounds        {name: (low, high)}: izero 1e-4 to 10, Ac1 and Ac3 40 K either
                  side of the starting ones, q 0.5 to 20, lalpha and lcol the
                  starting value /4 to x4 unless given
    ac3_start     the starting Ac3 in degrees Celsius (None: the first
                  temperature at which the steel's equilibrium table reaches a
                  fraction of 1)
    tolerance     relative rise of the RMS misfit that bounds the uncertainty
                  range of each parameter
    start_fraction, finish_fraction  the fractions that define the start and
                  finish temperatures
    peak          degrees Celsius, end of the modelled continuous heatings
    kelvin_per_fraction  with curves and temperatures both given, the
                  temperature misfit that counts as 1 in fraction
    max_evaluations, resolve (True or a Resolution), threads (None: one per
                  measured schedule, at most the processors; the result does
                  not depend on it), network as for run

    The fit is deterministic: the same data give the same values to the last
    bit. Raises ValueError for measurements or options that cannot be fitted
    (the messages of morvane-fit), and for a parameter that is not
    identifiable from these data (it does not change the misfit over its
    bounds) rather than return an arbitrary value.
    """
    _check_steel(steel)
    if isinstance(parameters, str):
        parameters = [p.strip() for p in parameters.split(",")]
    resolution = _resolution_of(resolve)
    if resolution is None:
        raise ValueError("a fit runs the model resolved: resolve must be True or a morvane.Resolution")
    curve_list = [_curve_of(c, k) for k, c in enumerate(curves)]
    set_list = [_temperature_set_of(s, k) for k, s in enumerate(temperatures)]
    count = len(curve_list) + sum(len(s[1]) for s in set_list)
    if threads is None:
        threads = max(1, min(count, os.cpu_count() or 1))
    else:
        threads = _threads_of(threads)
    out = _morvane._fit(steel, curve_list, set_list, list(parameters), dict(bounds or {}), float(tolerance),
                        float(start_fraction), float(finish_fraction), float(peak), float(kelvin_per_fraction),
                        _evaluations_of(max_evaluations), resolution, threads, _network_of(network),
                        None if ac3_start is None else float(ac3_start))
    for message in out["warnings"]:
        warnings.warn(f"the starting steel: {message}", InputWarning, stacklevel=2)
    if out["not_identifiable"]:
        raise ValueError(out["not_identifiable"])
    return out["steel"], FitReport(out)


SENSITIVITY_COLUMNS = ("parameter", "value", "step", "measurement", "quantity", "rate_K_per_s", "change",
                       "identifiable")


def sensitivity(steel: Steel, curves=(), temperatures=(),
                parameters=("izero", "ac1", "q", "lalpha", "lcol"), network: Optional[Network] = None,
                start_fraction: float = 0.01, finish_fraction: float = 0.99, peak: float = 1200.0,
                resolve: Union[bool, Resolution] = True, threads: Optional[int] = None,
                ac3_start: Optional[float] = None):
    """What the measurements can tell, as morvane-fit --sensitivity prints it:
    a pandas DataFrame with one row per parameter and measured value, the
    columns parameter, value (at the start), step (the change applied: 10 %,
    or 10 K of Ac1 and Ac3), measurement, quantity ("austenite" for a curve,
    the largest change over it; "T_start_C", "T_finish_C", ... for a rate),
    rate_K_per_s (0 for a curve), change (K or fraction) and identifiable
    (False for a parameter that moves no measured value by more than 0.5 K or
    0.005 in fraction). The arguments are those of fit; add "ac3" to
    parameters with ac3_start or a steel with an equilibrium table. Raises
    ImportError when pandas is not installed.
    """
    pd = _pandas("morvane.sensitivity()")
    _check_steel(steel)
    if isinstance(parameters, str):
        parameters = [p.strip() for p in parameters.split(",")]
    resolution = _resolution_of(resolve)
    if resolution is None:
        raise ValueError("the sensitivity runs the model resolved: resolve must be True or a morvane.Resolution")
    curve_list = [_curve_of(c, k) for k, c in enumerate(curves)]
    set_list = [_temperature_set_of(s, k) for k, s in enumerate(temperatures)]
    count = len(curve_list) + sum(len(s[1]) for s in set_list)
    threads = max(1, min(count, os.cpu_count() or 1)) if threads is None else _threads_of(threads)
    rows = _morvane._sensitivity(steel, curve_list, set_list, list(parameters), float(start_fraction),
                                 float(finish_fraction), float(peak), resolution, threads, _network_of(network),
                                 None if ac3_start is None else float(ac3_start))
    return pd.DataFrame({c: [r[c] for r in rows] for c in SENSITIVITY_COLUMNS}, columns=list(SENSITIVITY_COLUMNS))


def __dir__():
    """The package's own names (those of __all__), not the modules and types
    it works with (numpy, os, typing), for dir() and completion."""
    return sorted(__all__)
