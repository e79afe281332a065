"""The step of an integration point from Python, through the C library
libmorvane (header morvane.h): a model made once from a steel file, every
node's state a row of plain doubles, and the pure step from (t0, T0, state)
to (t1, T1, state') with the latent heat of the step and its derivative
against T1.

    library = PointLibrary.load()                 # $MORVANE_LIBRARY, the build tree's, or the installed one
    model = library.model("inputfile3")           # resolved, the cooling followed, the default enthalpies
    states = model.initial_states(n)              # (n, state size) doubles
    out, step = model.step(t0, T0, t1, T1, states)  # T0, T1 arrays over the nodes; `states` untouched

Units: s, degC, volume fractions, J/m^3, J/(m^3 K), HV.
"""

import ctypes
import ctypes.util
import os
import pathlib

import numpy as np

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parents[1]


class _State(ctypes.Structure):
    _fields_ = [("time", ctypes.c_double), ("temperature", ctypes.c_double), ("austenite", ctypes.c_double),
                ("pearlite", ctypes.c_double), ("ferrite", ctypes.c_double),
                ("austenite_carbon", ctypes.c_double), ("stage", ctypes.c_int)]


class _Options(ctypes.Structure):
    _fields_ = [("resolved", ctypes.c_int), ("tolerance", ctypes.c_double), ("cooling", ctypes.c_int),
                ("grain_astm", ctypes.c_double), ("ms_andrews", ctypes.c_int), ("prior_HV", ctypes.c_double),
                ("quench_temperature_C", ctypes.c_double), ("quench_rate_K_per_s", ctypes.c_double),
                ("pearlite_enthalpy", ctypes.c_double), ("ferrite_enthalpy", ctypes.c_double),
                ("bainite_enthalpy", ctypes.c_double), ("martensite_enthalpy", ctypes.c_double),
                ("density", ctypes.c_double), ("derivative_step_K", ctypes.c_double),
                ("expansion", ctypes.c_double * 5)]


class _StepResult(ctypes.Structure):
    _fields_ = [("state", _State), ("cooling_ferrite", ctypes.c_double), ("cooling_pearlite", ctypes.c_double),
                ("bainite", ctypes.c_double), ("martensite", ctypes.c_double),
                ("retained_austenite", ctypes.c_double), ("hardness_HV", ctypes.c_double),
                ("ferrite_massive", ctypes.c_int), ("latent_heat_J_per_m3", ctypes.c_double),
                ("latent_heat_rate_W_per_m3", ctypes.c_double), ("dlatent_heat_dT1", ctypes.c_double),
                ("suggested_step_s", ctypes.c_double), ("warnings", ctypes.c_uint),
                ("dilatation", ctypes.c_double), ("transformation_strain", ctypes.c_double),
                ("ddilatation_dT1", ctypes.c_double)]


# What a step gives at every node, as arrays.
STEP_FIELDS = ("austenite", "pearlite", "ferrite", "cooling_ferrite", "cooling_pearlite", "bainite", "martensite",
               "retained_austenite", "hardness_HV", "latent_heat_J_per_m3", "dlatent_heat_dT1", "suggested_step_s")


class LibraryError(RuntimeError):
    pass


class PointLibrary:
    def __init__(self, path):
        self.path = str(path)
        lib = ctypes.CDLL(self.path)
        p, d, c_int, size = ctypes.c_void_p, ctypes.c_double, ctypes.c_int, ctypes.c_size_t
        dp = ctypes.POINTER(ctypes.c_double)
        signatures = {
            "morvane_last_error": ([], ctypes.c_char_p),
            "morvane_steel_from_file": ([ctypes.c_char_p, ctypes.POINTER(p)], c_int),
            "morvane_steel_free": ([p], None),
            "morvane_network_default": ([ctypes.POINTER(p)], c_int),
            "morvane_network_free": ([p], None),
            "morvane_model_options_default": ([ctypes.POINTER(_Options)], c_int),
            "morvane_model_new": ([p, p, ctypes.POINTER(_Options), ctypes.POINTER(p)], c_int),
            "morvane_model_free": ([p], None),
            "morvane_state_size": ([p, ctypes.POINTER(size)], c_int),
            "morvane_state_init": ([p, dp], c_int),
            "morvane_step": ([p, d, d, d, d, dp, dp, ctypes.POINTER(_StepResult)], c_int),
        }
        for name, (args, result) in signatures.items():
            function = getattr(lib, name)
            function.argtypes = args
            function.restype = result
        self.lib = lib

    @classmethod
    def load(cls):
        """The library named by $MORVANE_LIBRARY, else the build tree's, else the installed one."""
        path = os.environ.get("MORVANE_LIBRARY")
        if not path:
            built = ROOT / "build" / "capi" / "libmorvane.so"
            path = str(built) if built.exists() else ctypes.util.find_library("morvane")
        if not path:
            raise LibraryError("libmorvane not found: build the project, install it, or set MORVANE_LIBRARY")
        return cls(path)

    def check(self, status, what):
        if status != 0:
            message = self.lib.morvane_last_error()
            raise LibraryError(f"{what}: {message.decode() if message else f'status {status}'}")

    def model(self, steel_file, resolved=True, cooling=True):
        return PointModel(self, steel_file, resolved, cooling)


class PointModel:
    """A model of the library: a steel from its file, the built-in network, the
    resolution, the cooling and the latent heat's defaults of morvane.h."""

    def __init__(self, library, steel_file, resolved, cooling):
        self.library = library
        lib = library.lib
        steel, network, model = ctypes.c_void_p(), ctypes.c_void_p(), ctypes.c_void_p()
        library.check(lib.morvane_steel_from_file(str(steel_file).encode(), ctypes.byref(steel)), str(steel_file))
        try:
            library.check(lib.morvane_network_default(ctypes.byref(network)), "the built-in network")
            options = _Options()
            library.check(lib.morvane_model_options_default(ctypes.byref(options)), "the model's options")
            options.resolved = 1 if resolved else 0
            options.cooling = 1 if cooling else 0
            self.options = options
            library.check(lib.morvane_model_new(steel, network, ctypes.byref(options), ctypes.byref(model)),
                          "the model")
        finally:
            lib.morvane_network_free(network)
            lib.morvane_steel_free(steel)
        self.handle = model
        size = ctypes.c_size_t()
        library.check(lib.morvane_state_size(model, ctypes.byref(size)), "the state's size")
        self.size = size.value

    def __del__(self):
        handle = getattr(self, "handle", None)
        if handle:
            self.library.lib.morvane_model_free(handle)
            self.handle = None

    @property
    def density(self):
        return self.options.density

    def initial_states(self, n):
        states = np.empty((n, self.size))
        for row in states:
            self.library.check(self.library.lib.morvane_state_init(self.handle, _pointer(row)), "the starting state")
        return states

    def step(self, t0, T0, t1, T1, states):
        """Every node's step from (t0, T0[k]) to (t1, T1[k]) from states[k]: the new states (a new array)
        and a dict of arrays over the nodes (STEP_FIELDS)."""
        lib = self.library.lib
        T0 = np.broadcast_to(np.asarray(T0, dtype=float), (len(states),))
        out = np.empty_like(states)
        fields = {name: np.empty(len(states)) for name in STEP_FIELDS}
        result = _StepResult()
        for k in range(len(states)):
            status = lib.morvane_step(self.handle, t0, float(T0[k]), t1, float(T1[k]), _pointer(states[k]),
                                      _pointer(out[k]), ctypes.byref(result))
            self.library.check(status, f"node {k}: the step from {t0:g} s, {T0[k]:g} degC to {t1:g} s, "
                                       f"{T1[k]:g} degC")
            for name in STEP_FIELDS:
                fields[name][k] = getattr(result.state, name) if hasattr(result.state, name) else getattr(result, name)
        return out, fields


def _pointer(row):
    if not (row.flags["C_CONTIGUOUS"] and row.dtype == np.float64):
        raise ValueError("a state is a contiguous row of doubles")
    return row.ctypes.data_as(ctypes.POINTER(ctypes.c_double))
