# Type stubs of the compiled core of the morvane package.
from os import PathLike
from typing import Any, Literal, Optional, Union

import numpy as np
import numpy.typing as npt

__version__: str
STAGES: tuple[str, ...]

_Path = Union[str, PathLike[str]]
# A steel's equilibrium: its own table, 'steel' or None (its own diagram on
# its Ac1 and Ac3, the default), or 'builtin' (the fits of carbon alone).
_Equilibrium = Union[EquilibriumTable, Literal["steel", "builtin"], None]

class EquilibriumTable:
    def __init__(
        self,
        temperature_C: npt.ArrayLike,
        austenite_fraction: npt.ArrayLike,
        c_gamma_alpha: Optional[npt.ArrayLike] = None,
        c_gamma_theta: Optional[npt.ArrayLike] = None,
        c_alpha_gamma: Optional[npt.ArrayLike] = None,
    ) -> None: ...
    @staticmethod
    def from_file(path: _Path) -> EquilibriumTable: ...
    def to_file(self, path: _Path) -> None: ...
    @staticmethod
    def lever_rule(*, C: float, ac1: float, ac3: float, step: float = 1.0, top: float = 1500.0,
                   pearlite_fraction: Optional[float] = None) -> EquilibriumTable: ...
    @property
    def temperature_C(self) -> npt.NDArray[np.float64]: ...
    @property
    def austenite_fraction(self) -> npt.NDArray[np.float64]: ...
    @property
    def c_gamma_alpha(self) -> Optional[npt.NDArray[np.float64]]: ...
    @property
    def c_gamma_theta(self) -> Optional[npt.NDArray[np.float64]]: ...
    @property
    def c_alpha_gamma(self) -> Optional[npt.NDArray[np.float64]]: ...
    def austenite_fraction_at(self, temperature_C: float) -> float: ...
    def __len__(self) -> int: ...
    def __eq__(self, other: object) -> bool: ...

class Steel:
    def __init__(
        self,
        *,
        C: float,
        Si: float = 0.0,
        Mn: float = 0.0,
        Cr: float = 0.0,
        Ni: float = 0.0,
        Mo: float = 0.0,
        V: float = 0.0,
        ferrite_half_thickness: float,
        repeat_half_thickness: float,
        spacing: float,
        pearlite_half_thickness: float,
        colony_diameter: float,
        ac1: float,
        ac3: Optional[float] = None,
        izero: float = 0.013,
        q: float = 5.334,
        equilibrium: _Equilibrium = None,
    ) -> None: ...
    @staticmethod
    def from_lever_rule(
        *,
        C: float,
        Si: float = 0.0,
        Mn: float = 0.0,
        Cr: float = 0.0,
        Ni: float = 0.0,
        Mo: float = 0.0,
        V: float = 0.0,
        ferrite_half_thickness: float,
        spacing: float,
        colony_diameter: float,
        ac1: float,
        ac3: Optional[float] = None,
        izero: float = 0.013,
        q: float = 5.334,
        equilibrium: _Equilibrium = None,
    ) -> Steel: ...
    # Each number may also be given by its column name in a steels CSV
    # (ferrite_half_thickness_m, repeat_half_thickness_m, pearlite_spacing_m,
    # pearlite_half_thickness_m, colony_diameter_m, ac1_C, ac3_C), not by both.
    @staticmethod
    def from_grade(
        grade: str,
        *,
        ferrite_half_thickness: Optional[float] = None,
        ferrite_half_thickness_um: Optional[float] = None,
        spacing: Optional[float] = None,
        spacing_um: Optional[float] = None,
        colony_diameter: Optional[float] = None,
        colony_diameter_um: Optional[float] = None,
        ac1: Optional[float] = None,
        ac3: Optional[float] = None,
        izero: float = 0.013,
        q: float = 5.334,
        equilibrium: _Equilibrium = None,
    ) -> Steel: ...
    @staticmethod
    def from_file(path: _Path, *, equilibrium: _Equilibrium = None) -> Steel: ...
    def to_file(self, path: _Path, *, full_precision: bool = False) -> None: ...
    def replace(self, **changes: Union[float, _Equilibrium]) -> Steel: ...
    def to_dict(self) -> dict[str, float]: ...
    @property
    def C(self) -> float: ...
    @property
    def Si(self) -> float: ...
    @property
    def Mn(self) -> float: ...
    @property
    def Cr(self) -> float: ...
    @property
    def Ni(self) -> float: ...
    @property
    def Mo(self) -> float: ...
    @property
    def V(self) -> float: ...
    @property
    def ferrite_half_thickness(self) -> float: ...
    @property
    def repeat_half_thickness(self) -> float: ...
    @property
    def spacing(self) -> float: ...
    @property
    def pearlite_half_thickness(self) -> float: ...
    @property
    def colony_diameter(self) -> float: ...
    @property
    def ac1(self) -> float: ...
    @property
    def ac3(self) -> float: ...
    @property
    def ac3_source(self) -> str: ...
    @property
    def izero(self) -> float: ...
    @property
    def q(self) -> float: ...
    @property
    def equilibrium(self) -> Union[EquilibriumTable, Literal["builtin"], None]: ...
    @property
    def diagram(self) -> Literal["steel", "builtin", "table"]: ...
    def __eq__(self, other: object) -> bool: ...
    def __hash__(self) -> int: ...

class Network:
    @staticmethod
    def default() -> Network: ...
    @staticmethod
    def from_files(weightfile: _Path, minmaxfile: _Path) -> Network: ...

class Resolution:
    def __init__(self, *, max_step_K: float = ..., max_step_s: float = ..., substeps: int = ...,
                 tol: float = ...) -> None: ...
    @staticmethod
    def default() -> Resolution: ...
    @property
    def max_step_K(self) -> float: ...
    @property
    def max_step_s(self) -> float: ...
    @property
    def substeps(self) -> int: ...
    @property
    def tol(self) -> float: ...

class _Cooling:
    def __init__(self, grain_size_astm: float, ms: str, prior_hardness: Optional[float], quench_temperature: float,
                 quench_rate: float) -> None: ...
    @property
    def grain_size_astm(self) -> float: ...
    @property
    def ms(self) -> Literal["van_bohemen", "andrews"]: ...
    @property
    def prior_hardness(self) -> Optional[float]: ...
    @property
    def quench_temperature(self) -> float: ...
    @property
    def quench_rate(self) -> float: ...

def _run(
    steel: Steel,
    time: npt.NDArray[np.float64],
    temperature: npt.NDArray[np.float64],
    network: Network,
    resolution: Optional[Resolution],
    cooling: Optional[_Cooling] = None,
) -> dict[str, Any]: ...
class _Model:
    def __init__(self, steel: Steel, network: Network, resolution: Optional[Resolution],
                 cooling: Optional[_Cooling], derivative_step: float) -> None: ...
    @property
    def state_size(self) -> int: ...
    @property
    def steel(self) -> Steel: ...
    @property
    def network(self) -> Network: ...
    def initial_states(self, points: int) -> npt.NDArray[np.float64]: ...
    def read(self, states: npt.NDArray[np.float64]) -> dict[str, npt.NDArray[Any]]: ...
    def step(self, t0: Any, T0: Any, t1: Any, T1: Any, states: npt.NDArray[np.float64],
             out: npt.NDArray[np.float64], threads: int) -> dict[str, npt.NDArray[Any]]: ...
    def run(self) -> _ModelRun: ...
    def run_from(self, state: npt.NDArray[np.float64]) -> _ModelRun: ...

class _ModelRun:
    def feed(self, time: float, temperature: float) -> dict[str, Any]: ...
    def state(self) -> npt.NDArray[np.float64]: ...
    def copy(self) -> _ModelRun: ...
    @property
    def points(self) -> int: ...

def _default_cht_rates() -> list[float]: ...

_most_threads: int

def _cht(
    steel: Steel,
    rates: list[float],
    peak: float,
    hold: float,
    network: Network,
    resolution: Resolution,
    threads: int,
) -> dict[str, Any]: ...
def _default_tta_resolution() -> Resolution: ...
def _tta(
    steel: Steel,
    holds: list[float],
    rate: float,
    longest_hold: float,
    network: Network,
    resolution: Resolution,
    threads: int,
) -> dict[str, npt.NDArray[np.float64]]: ...
def _default_cct_rates() -> list[float]: ...
def _cct(
    steel: Steel,
    rates: list[float],
    from_C: Optional[float],
    hold: float,
    grain_size_astm: float,
    ms_andrews: bool,
    prior_hardness: Optional[float],
    network: Network,
    resolution: Resolution,
    threads: int,
) -> dict[str, Any]: ...
def _ttt(
    steel: Steel,
    holds: Optional[list[float]],
    longest_hold: float,
    grain_size_astm: float,
    ms_andrews: bool,
    threads: int,
) -> dict[str, Any]: ...
def _quench(
    steel: Steel,
    austenite: float,
    pearlite: float,
    ferrite: float,
    carbon: float,
    temperature: float,
    rate: float,
    retained_HV: float,
) -> dict[str, float]: ...
def _batch(
    steels: list[Steel],
    times: list[npt.NDArray[np.float64]],
    temperatures: list[npt.NDArray[np.float64]],
    network: Network,
    resolution: Optional[Resolution],
    threads: int,
    cooling: Optional[_Cooling] = None,
    grains: list[Optional[float]] = ...,
) -> tuple[list[Union[str, dict[str, npt.NDArray[Any]]]], list[list[tuple[int, str]]]]: ...
def _read_curve(path: _Path) -> tuple[str, list[float], list[float], list[float]]: ...
def _read_temperatures(
    path: _Path,
) -> tuple[str, list[float], list[Optional[float]], list[Optional[float]], list[Optional[float]], list[Optional[float]]]: ...
def _fit(
    start: Steel,
    curves: list[tuple[str, list[float], list[float], list[float]]],
    sets: list[
        tuple[str, list[float], list[Optional[float]], list[Optional[float]], list[Optional[float]], list[Optional[float]]]
    ],
    names: list[str],
    bounds: dict[str, tuple[float, float]],
    tolerance: float,
    start_fraction: float,
    finish_fraction: float,
    peak: float,
    kelvin_per_fraction: float,
    max_evaluations: int,
    resolution: Resolution,
    threads: int,
    network: Network,
    ac3_start: Optional[float],
) -> dict[str, Any]: ...
def _sensitivity(
    start: Steel,
    curves: list[tuple[str, list[float], list[float], list[float]]],
    sets: list[
        tuple[str, list[float], list[Optional[float]], list[Optional[float]], list[Optional[float]], list[Optional[float]]]
    ],
    names: list[str],
    start_fraction: float,
    finish_fraction: float,
    peak: float,
    resolution: Resolution,
    threads: int,
    network: Network,
    ac3_start: Optional[float],
) -> list[dict[str, Any]]: ...

def grades() -> list[dict[str, Any]]: ...

def dilatometry(
    raw: Optional[_Path] = None,
    *,
    time: Optional[npt.ArrayLike] = None,
    temperature: Optional[npt.ArrayLike] = None,
    change: Optional[npt.ArrayLike] = None,
    unit: Optional[str] = None,
    length_mm: Optional[float] = None,
    low: Optional[tuple[float, float]] = None,
    high: Optional[tuple[float, float]] = None,
    offset: float = 5e-05,
    columns: Optional[str] = None,
    steel: Optional[Steel] = None,
) -> dict[str, Any]: ...
