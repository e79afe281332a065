/* morvane.h: the C interface (C99, usable from C, C++ and Fortran) to the model
 * of austenite formation on heating a hypoeutectoid ferrite-pearlite steel.
 *
 * For finite-element codes: one run per integration point, fed the point's
 * time and temperature increment by increment, copied for a cut-back, saved
 * into a restart file, and asked for the latent heat of the last step.
 *
 * Or, the way FE codes hold material state: a model made once (steel,
 * network, diagram and options) and a pure step from a state of plain doubles
 * (morvane_step), the state kept in the code's own state variables.
 *
 * Handles are opaque. A steel, a network, an equilibrium table and a model
 * never change once made and may be shared by any number of runs and steps
 * on any number of threads; a run is used by one thread at a time (a run fed
 * from two threads at once is refused with MORVANE_ERROR_BUSY). Every handle
 * carries a tag: a freed handle, or a handle of another kind passed in its
 * place, is refused with MORVANE_ERROR_HANDLE where its memory still holds
 * something that is not the tag (as after a free; no check can see every
 * misuse of freed memory). The library keeps no global state but, per
 * thread, the message of that thread's last failure.
 *
 * Every function but morvane_last_error() and the _free functions returns 0
 * (MORVANE_OK) on success and one of the codes below on failure, with the
 * message in morvane_last_error(); nothing is thrown across the boundary. On
 * failure the output arguments are left as they were. Units: s, degC, volume
 * fractions, wt.%, W/m^3, J/m^3.
 */
#ifndef MORVANE_H
#define MORVANE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* MORVANE_VERSION_MAJOR, _MINOR, _PATCH and MORVANE_VERSION (the text
 * "MAJOR.MINOR.PATCH"): the version of this interface, generated from the
 * project's VERSION file and installed beside this header. */
#include "morvane_version.h"

enum morvane_status {
  MORVANE_OK = 0,
  MORVANE_ERROR_ARGUMENT = 1, /* a null pointer or a value out of range */
  MORVANE_ERROR_FILE = 2,     /* a file that cannot be read or is not of its format */
  MORVANE_ERROR_STEEL = 3,    /* a steel the model refuses, made from values or read from a file */
  MORVANE_ERROR_RUN = 4,      /* a run used out of order: a negative time, a point after finish, a broken run */
  MORVANE_ERROR_RANGE = 5,    /* an equilibrium table that does not cover a temperature the run needs */
  MORVANE_ERROR_BUFFER = 6,   /* a saved run refused: another version, damaged, another steel or network */
  MORVANE_ERROR_MEMORY = 7,
  MORVANE_ERROR_INTERNAL = 8,
  MORVANE_ERROR_TIME = 9,     /* a time before the last point's (a run) or t1 before t0 (a step) */
  MORVANE_ERROR_HANDLE = 10,  /* a handle that is freed or of another kind */
  MORVANE_ERROR_BUSY = 11     /* a run used by another thread at the same moment */
};

/* The kinds of warning of a run (morvane_run_warning): input that runs but is
 * almost certainly a mistake, the findings `morvane` prints on standard error
 * for the same steel and points. */
enum morvane_warning {
  MORVANE_WARNING_LENGTH_OUT_OF_RANGE = 0,       /* a length of the steel outside 10 nm - 1 mm (not in metres?) */
  MORVANE_WARNING_SPACING_NOT_BELOW_COLONY = 1,  /* a pearlite spacing not below the colony diameter */
  MORVANE_WARNING_FERRITE_BELOW_SPACING = 2,     /* a ferrite half-thickness below the pearlite spacing */
  MORVANE_WARNING_COMPOSITION_NEGATIVE = 3,      /* a negative wt.% */
  MORVANE_WARNING_COMPOSITION_OFF_NETWORK = 4,   /* a composition outside the network's range */
  MORVANE_WARNING_AC1_FAR_FROM_ANDREWS = 5,      /* an Ac1 more than 50 K from Andrews' */
  MORVANE_WARNING_TEMPERATURE_ABOVE_MELTING = 6, /* a point above 1538 degC */
  MORVANE_WARNING_TEMPERATURE_OFF_NETWORK = 7,   /* a point above Ac1 outside the network's range */
  MORVANE_WARNING_TIME_BACKWARDS = 8,            /* a time earlier than the point's before */
  MORVANE_WARNING_COOLING_AFTER_AUSTENITE = 9,   /* a cooling after austenite formed (no reverse transformation) */
  MORVANE_WARNING_COARSE_INTERVALS = 10,         /* intervals above Ac1 wider than 5 K or 10 s (an unresolved run) */
  MORVANE_WARNING_TABLE_OFF_PEARLITE = 11,       /* an equilibrium table whose fraction at Ac1 is not the pearlite's */
  MORVANE_WARNING_LENGTHS_NOT_ADDING_UP = 12,    /* starting fractions not summing to 1 */
  MORVANE_WARNING_START_FRACTION_IMPOSSIBLE = 13, /* (refused by morvane_steel_new; morvane only warns of it) */
  MORVANE_WARNING_RESULT_FRACTION_OFF = 14,      /* a fraction of a result outside 0 to 1, or their sum off */
  MORVANE_WARNING_PEAK_NOT_ABOVE_AC1 = 15,       /* (the diagrams' peak) */
  MORVANE_WARNING_QUENCH_SLOWER_THAN_V1 = 16,    /* (the programs' quench) */
  MORVANE_WARNING_COLONY_WORK_UNBOUNDED = 17,    /* (refused by morvane_steel_new) */
  MORVANE_WARNING_AC1_BELOW_ABSOLUTE_ZERO = 18,  /* (refused by morvane_steel_new) */
  MORVANE_WARNING_START_IN_KELVIN = 19,          /* a schedule that starts at room temperature in kelvin */
  MORVANE_WARNING_VALUES_UNREAD = 20,            /* (the programs' files: a line with more values than read) */
  MORVANE_WARNING_HARDNESS_CARBON_CAPPED = 21    /* a cooled product's hardness took its carbon capped at 0.6 wt.% */
};

/* The phase of the walk, as morvane_state.stage. */
enum morvane_stage {
  MORVANE_STAGE_HEATING = 0,
  MORVANE_STAGE_PEARLITE_LAMELLAE = 1,
  MORVANE_STAGE_PEARLITE_COLONIES = 2,
  MORVANE_STAGE_FERRITE = 3,
  MORVANE_STAGE_COMPLETE = 4
};

typedef struct morvane_steel morvane_steel;
typedef struct morvane_network morvane_network;
typedef struct morvane_equilibrium morvane_equilibrium;
typedef struct morvane_run morvane_run;

/* The state at a point: its time (s) and temperature (degC) as fed, the
 * volume fractions reached at its time, the austenite's mean carbon (wt.%,
 * the eutectoid carbon while there is no austenite) and the stage the walk was
 * in on the way there (enum morvane_stage). */
typedef struct morvane_state {
  double time;
  double temperature;
  double austenite;
  double pearlite;
  double ferrite;
  double austenite_carbon;
  int stage;
} morvane_state;

/* ---- the columns of a state ----
 *
 * The columns of a run's state as the results files and the Python module name
 * them: "time_s", "temperature_C", "austenite", "pearlite", "ferrite",
 * "stage", "austenite_carbon_wt" (the fields of morvane_state, in order), then
 * any column added since, which morvane_state does not hold: a code that asks
 * for its columns by name needs no new struct when one is added. Names and
 * units are static strings. */

/* The number of columns. */
int morvane_state_column_count(size_t* count);
/* The name and unit of column `column` (0 to count - 1): "s", "degC", "volume
 * fraction", "wt.%"; "" for the stage. Either output may be null. */
int morvane_state_column(size_t column, const char** name, const char** unit);
/* The column of that name (MORVANE_ERROR_ARGUMENT naming it when there is none). */
int morvane_state_column_index(const char* name, size_t* column);
/* The value of column `column` in the run's last state (that of
 * morvane_run_state): a number, or for the stage its enum morvane_stage value. */
int morvane_run_column_value(const morvane_run* run, size_t column, double* value);

/* The message of the calling thread's last failure ("" if none). Valid until
 * that thread's next failing call. */
const char* morvane_last_error(void);

/* "heating", "pearlite-lamellae", "pearlite-colonies", "ferrite", "complete". */
int morvane_stage_name(int stage, const char** name);
/* The name of a status ("MORVANE_OK", "MORVANE_ERROR_TIME", ...). */
int morvane_status_name(int status, const char** name);

/* ---- steels ---- */

/* A steel from an "inputfile3", with its Ac3 where a fifth line gives one:
 * MORVANE_ERROR_FILE when it is not there, cannot be read or is not of its
 * format, MORVANE_ERROR_STEEL when it holds a steel the model refuses. */
int morvane_steel_from_file(const char* path, morvane_steel** steel);
/* A steel from values: composition[7] wt.% C, Si, Mn, Cr, Ni, Mo, V; lengths[5]
 * in m: ferrite half-thickness, repeat-unit (ferrite plus pearlite)
 * half-thickness, pearlite interlamellar spacing, pearlite half-thickness,
 * colony diameter; ac1 degC; izero and q the nucleation rate's two fitting
 * parameters. Accepted exactly as a steel file is: every number finite, the
 * model's checks, and no starting ferrite or pearlite fraction (its
 * half-thickness over the repeat unit's) outside 0 to 1; a refusal is
 * MORVANE_ERROR_STEEL, as from morvane_steel_from_file. */
int morvane_steel_new(const double composition[7], const double lengths[5], double ac1, double izero, double q,
                      morvane_steel** steel);
/* A steel of a grade of the built-in table (C45E, 42CrMo4, ...; by name or
 * number, as morvane-steel --grade takes it): its composition, its
 * datasheet's Ac1 and Ac3 (else Andrews' formulas), the ferrite
 * half-thickness, pearlite spacing and colony diameter given (m), the
 * pearlite and repeat-unit half-thicknesses by the lever rule, and the
 * nucleation parameters' defaults: the steel morvane-steel writes for the
 * same words. An unknown grade is MORVANE_ERROR_ARGUMENT (the message lists
 * the grades), a steel the model refuses MORVANE_ERROR_STEEL. */
int morvane_steel_from_grade(const char* grade, double ferrite_half_thickness_m, double spacing_m, double colony_m,
                             morvane_steel** steel);
/* Every steel made here runs under its own diagram: the interface carbons
 * and the equilibrium austenite tied to its Ac1 and Ac3 (as every program
 * but `morvane` without options takes it), unless given a table or the
 * built-in fits below. */
/* A copy of `steel` whose equilibrium is `table`; null: the steel's own
 * diagram again. */
int morvane_steel_with_equilibrium(const morvane_steel* steel, const morvane_equilibrium* table,
                                   morvane_steel** result);
/* A copy of `steel` under the built-in fits of carbon alone, whatever its Ac1
 * and Ac3 (as `--equilibrium builtin`, and `morvane` without options). */
int morvane_steel_with_builtin_equilibrium(const morvane_steel* steel, morvane_steel** result);
/* A copy of `steel` with its Ac3 (degC, the upper critical temperature on
 * slow heating: a datasheet's or a measured value). Without one a steel takes
 * its equilibrium table's, else Andrews' formula's. MORVANE_ERROR_STEEL when it
 * is not above the steel's Ac1. */
int morvane_steel_with_ac3(const morvane_steel* steel, double ac3_C, morvane_steel** result);
/* Where a steel's Ac3 comes from, as morvane_steel_ac3 reports it. */
enum morvane_ac3_source {
  MORVANE_AC3_GIVEN = 0,   /* morvane_steel_with_ac3, or the fifth line of the steel's file */
  MORVANE_AC3_TABLE = 1,   /* the first temperature at which its equilibrium table's fraction is 1 */
  MORVANE_AC3_ANDREWS = 2  /* 910 - 203 sqrt(C) - 15.2 Ni + 44.7 Si + 104 V + 31.5 Mo + 13.1 W (wt.%, Andrews 1965) */
};
/* The steel's Ac3 (degC) and, where `source` is not null, its source (enum
 * morvane_ac3_source). */
int morvane_steel_ac3(const morvane_steel* steel, double* ac3_C, int* source);
void morvane_steel_free(morvane_steel* steel);

/* ---- networks ---- */

/* The project's own driving-force network, built in. */
int morvane_network_default(morvane_network** network);
/* A network from the folder `dir` holding "weightfile" and "minmaxfile". */
int morvane_network_from_files(const char* dir, morvane_network** network);
void morvane_network_free(morvane_network* network);

/* ---- equilibrium tables ---- */

/* An equilibrium table from a CSV file (temperature_C,austenite_fraction and,
 * optionally, c_gamma_alpha, c_gamma_theta, c_alpha_gamma in wt.%). */
int morvane_equilibrium_from_file(const char* path, morvane_equilibrium** table);
/* From `rows` values per column; any of the three carbon columns may be null
 * (c_alpha_gamma only beside c_gamma_alpha). */
int morvane_equilibrium_new(size_t rows, const double* temperature_C, const double* austenite_fraction,
                            const double* c_gamma_alpha, const double* c_gamma_theta, const double* c_alpha_gamma,
                            morvane_equilibrium** table);
void morvane_equilibrium_free(morvane_equilibrium* table);

/* ---- models and the step of an integration point ---- */

typedef struct morvane_model morvane_model;

/* What a model runs with besides its steel and network. */
typedef struct morvane_model_options {
  int resolved;      /* 0: the model's own walk (1000 sub-steps per step); else resolved, as --resolve */
  double tolerance;  /* of the resolution, between 0 and 1; 0: the default (0.04, as --resolve-tol) */
  int cooling;       /* the cooling half: once the temperature falls after austenite formed, the products on
                        cooling (ferrite, pearlite, bainite, martensite) and the hardness; 0: none */
  double grain_astm;            /* ASTM grain size number of the austenite (8) */
  int ms_andrews;               /* 0: van Bohemen's Ms; 1: Andrews' */
  double prior_HV;              /* HV of the ferrite and pearlite left by the heating; 0: the formula's */
  double quench_temperature_C;  /* a run finished at its peak is quenched to this (20 degC) ... */
  double quench_rate_K_per_s;   /* ... at this rate (300 K/s) */
  /* The latent heat (J/kg, taken up as austenite forms, released as the
   * products form; volume fractions taken as mass fractions) and the density. */
  double pearlite_enthalpy;     /* MORVANE_PEARLITE_ENTHALPY */
  double ferrite_enthalpy;      /* MORVANE_FERRITE_ENTHALPY (also of the ferrite formed on cooling) */
  double bainite_enthalpy;      /* MORVANE_BAINITE_ENTHALPY */
  double martensite_enthalpy;   /* MORVANE_MARTENSITE_ENTHALPY */
  double density;               /* MORVANE_DENSITY, kg/m^3 */
  /* K: the latent heat's derivative against T1 is the central difference of
   * the step at T1 +- this (0.01 K), two more evaluations; 0: none (0). */
  double derivative_step_K;
} morvane_model_options;

/* The defaults above into `options`. */
int morvane_model_options_default(morvane_model_options* options);
/* A model of `steel` with `network` (both may be freed afterwards) and
 * `options` (null: the defaults). An option out of range is
 * MORVANE_ERROR_ARGUMENT naming it; a steel the model refuses
 * MORVANE_ERROR_STEEL. */
int morvane_model_new(const morvane_steel* steel, const morvane_network* network,
                      const morvane_model_options* options, morvane_model** model);
void morvane_model_free(morvane_model* model);

/* The largest state of any model, in doubles: an FE code may reserve this
 * many state variables per integration point whatever the steel and options. */
#define MORVANE_STATE_MAX_DOUBLES 640
/* The version of the state's layout (its first value). */
#define MORVANE_STATE_VERSION 1

/* The state's layout: plain doubles, position-independent (copy them with
 * memcpy, keep them in an FE code's state variables, write them into a
 * restart file and continue in another process of the same library version).
 * The first values are named, for a code to read (or morvane_step_result
 * gives them after a step); the rest is the run's and must be kept as it is.
 * Fractions are volume fractions; the stage is an enum morvane_stage value. */
enum morvane_state_value {
  MORVANE_STATE_LAYOUT = 0,      /* MORVANE_STATE_VERSION */
  MORVANE_STATE_SIZE = 1,        /* this model's state size */
  MORVANE_STATE_MODEL_HIGH = 2,  /* the model's fingerprint, in two 32-bit halves: a state of */
  MORVANE_STATE_MODEL_LOW = 3,   /* another steel, network, diagram or options is refused */
  MORVANE_STATE_POINTS = 4,      /* points fed so far; 0: the starting state */
  MORVANE_STATE_TIME = 5,        /* s, of the last point */
  MORVANE_STATE_TEMPERATURE = 6, /* degC, of the last point */
  MORVANE_STATE_AUSTENITE = 7,
  MORVANE_STATE_PEARLITE = 8,
  MORVANE_STATE_FERRITE = 9,
  MORVANE_STATE_STAGE = 10,
  MORVANE_STATE_AUSTENITE_CARBON = 11, /* wt.% */
  MORVANE_STATE_FERRITE_MASSIVE = 12,  /* 1 once the ferrite left turned without diffusion */
  MORVANE_STATE_COOLING_FERRITE = 13,
  MORVANE_STATE_COOLING_PEARLITE = 14,
  MORVANE_STATE_BAINITE = 15,
  MORVANE_STATE_MARTENSITE = 16,
  MORVANE_STATE_RETAINED_AUSTENITE = 17,
  MORVANE_STATE_HARDNESS = 18,         /* HV; NaN before the cooling */
  MORVANE_STATE_HARDNESS_CAPPED = 19,  /* 1 where a product's carbon was capped for its hardness */
  MORVANE_STATE_FRONT_LAMELLAE = 20,   /* m, the three fronts */
  MORVANE_STATE_FRONT_COLONY = 21,
  MORVANE_STATE_FRONT_FERRITE = 22,
  MORVANE_STATE_RUN = 23               /* the run's own values from here on */
};

/* The number of doubles of `model`'s states (at most MORVANE_STATE_MAX_DOUBLES). */
int morvane_state_size(const morvane_model* model, size_t* size);
/* The starting state (0 s, -273 degC, the steel as it is, no point fed) into
 * `state` (morvane_state_size values). */
int morvane_state_init(const morvane_model* model, double* state);

/* Whether the `n` doubles at `state` are a state of `model` (as read back
 * from a file): MORVANE_OK, else MORVANE_ERROR_ARGUMENT for fewer doubles
 * than the model's states have, MORVANE_ERROR_BUFFER for values of another
 * layout version or model, or damaged, with the reason. */
int morvane_state_check(const morvane_model* model, const double* state, size_t n);

/* What a step gives besides the state. */
typedef struct morvane_step_result {
  morvane_state state;       /* at (t1, T1) */
  double cooling_ferrite;    /* volume fractions formed on cooling (0 without the cooling) */
  double cooling_pearlite;
  double bainite;
  double martensite;
  double retained_austenite;
  double hardness_HV;        /* NaN before the cooling began */
  int ferrite_massive;       /* 1 once the ferrite left turned without diffusion */
  double latent_heat_J_per_m3;       /* taken up over the step: positive while austenite forms, negative
                                        while the products of the cooling form (subtract it from the heat balance) */
  double latent_heat_rate_W_per_m3;  /* over the step's time; 0 for a step of no time */
  double dlatent_heat_dT1;           /* J/(m^3 K), d(latent_heat_J_per_m3)/dT1 (0 with derivative_step_K 0) */
  double suggested_step_s;   /* the step after which no fraction would move by more than the resolution's
                                tolerance, nor a front by more than that share of its position, at this step's
                                rates, at most twice this step; INFINITY while nothing transforms */
  unsigned warnings;         /* bit (1u << k) for each enum morvane_warning k the step found: 6 (above the
                                melting point), 7 (off the network's range), 10 (coarse, a plain model),
                                14 (a fraction off) */
} morvane_step_result;

/* The step of one integration point from (t0, T0) to (t1, T1): `state_in`
 * stands at (t0, T0) (the last point of its last step; from the starting
 * state, (t0, T0) is its first point and is fed first), `state_out` gets the
 * state at (t1, T1) and may be `state_in` itself; `result` (may be null) the
 * rest. Pure: nothing but state_out and result changes, so after a cut-back
 * the step is made again from the same state_in; every thread may step with
 * one model at once. Allocates nothing once the calling thread has stepped
 * the model. With the same points, the states are those of a run of the
 * model (morvane_run_from_model) fed them, to the bit.
 * Refused, with nothing written: t1 before t0, or t0 before the state's time
 * (MORVANE_ERROR_TIME); a t0 or T0 that is not the state's, a time not finite
 * or negative, a temperature not finite or outside -273.15 to 5000 degC, a
 * step of no time that changes the temperature (MORVANE_ERROR_ARGUMENT, the
 * last MORVANE_ERROR_TIME); a state of another model or damaged
 * (MORVANE_ERROR_BUFFER). */
int morvane_step(const morvane_model* model, double t0, double T0, double t1, double T1, const double* state_in,
                 double* state_out, morvane_step_result* result);

/* ---- runs ---- */

/* A run of `steel` with `network` (both may be freed afterwards), starting at
 * 0 s and -273 degC. resolved = 0: the model's own walk, as `morvane`;
 * resolved != 0: points inserted between the caller's above Ac1, as
 * `morvane --resolve`, with the resolution's `tolerance` (as --resolve-tol: the
 * largest share of its position a front moves, and the largest change of a
 * fraction, in one interval; between 0 and 1, or 0 for the default). The
 * other options are the defaults of morvane_model_options (the cooling half
 * followed, as `morvane --cooling`). */
int morvane_run_new(const morvane_steel* steel, const morvane_network* network, int resolved, double tolerance,
                    morvane_run** run);
/* A run of `model` (its steel, network and options; the model may be freed
 * afterwards): fed the points of a chain of morvane_step, the same states. */
int morvane_run_from_model(const morvane_model* model, morvane_run** run);
/* The next point; `state` gets the state reached there (may be null). Points
 * are checked as the programs check a schedule, with their messages: a time
 * that is negative is MORVANE_ERROR_RUN, one before the last point's
 * MORVANE_ERROR_TIME (go back to a copy made before it); a time or
 * temperature that is not finite, a temperature below -273 degC or above
 * 5000 degC is MORVANE_ERROR_ARGUMENT; a refused point leaves the run as it
 * was. A time equal to the last point's is that point again: with its
 * temperature nothing changes (the state and the latent heat stay those of the
 * last step), with another it is refused (MORVANE_ERROR_RUN): to feed a step
 * again, go back to a copy made before it. The first point may be at 0 s, the
 * time of the starting state. A failure of the model leaves the run broken:
 * every later call on it fails. */
int morvane_run_feed(morvane_run* run, double time_s, double temperature_C, morvane_state* state);
/* Ends the schedule: the final state, the fractions recomputed at the last
 * point's temperature. No point may be fed afterwards. */
int morvane_run_finish(morvane_run* run, morvane_state* state);
/* The state of the last feed or finish (the starting state before any). */
int morvane_run_state(const morvane_run* run, morvane_state* state);
/* An independent copy at the same point: fed the same points, either gives
 * the bits the original would have given. */
int morvane_run_copy(const morvane_run* run, morvane_run** copy);
/* `dst` made a copy of `src` (as morvane_run_copy), in the storage dst
 * already has: for a cut-back, the run kept at the start of the increment is
 * copied into the one that is fed, without allocating where both are runs of
 * the same steel and options (and src has no more warnings than dst holds room
 * for). dst == src changes nothing. */
int morvane_run_copy_into(morvane_run* dst, const morvane_run* src);
/* The run as bytes. buffer null: *size gets the number of bytes needed.
 * Otherwise *size is the buffer's capacity (MORVANE_ERROR_ARGUMENT if too
 * small) and gets the number of bytes written. The bytes start with a format
 * version and end with a checksum. */
int morvane_run_save(const morvane_run* run, void* buffer, size_t* size);
/* A run from the bytes of morvane_run_save, with the steel and network it ran
 * with. A buffer of another format version, a damaged one, or one saved with
 * another steel or network is refused (MORVANE_ERROR_BUFFER). */
int morvane_run_load(const void* buffer, size_t size, const morvane_steel* steel, const morvane_network* network,
                     morvane_run** run);
void morvane_run_free(morvane_run* run);

/* ---- warnings ---- */

/* The warnings of the run so far: those of its steel (from morvane_run_new),
 * of the points fed and the intervals between them (from each feed), and of
 * its result and, for a run that is not resolved, of intervals written too
 * coarsely (from morvane_run_finish); each kind once, in the order first
 * found, with the count of its others. 0 for a null run, a handle that is
 * not a live run, or a run another thread is changing. They change no
 * result. A copy keeps its original's warnings and goes on checking; a run
 * loaded from bytes starts its warnings afresh from the point it was saved
 * at. */
size_t morvane_run_warning_count(const morvane_run* run);
/* Warning i (0 to count - 1): its kind (enum morvane_warning) in *code and its
 * text in *message, e.g. "point 3: 1600 degC is above ..." with the points
 * counted from 0 in the order fed (either output may be null). The text is
 * the run's, valid until its next feed, finish or free. MORVANE_ERROR_ARGUMENT
 * for i out of range. */
int morvane_run_warning(const morvane_run* run, size_t i, int* code, const char** message);

/* ---- latent heat ---- */

#define MORVANE_PEARLITE_ENTHALPY 82000.0 /* J/kg, pearlite to austenite (19.6 cal/g) */
#define MORVANE_FERRITE_ENTHALPY 16000.0  /* J/kg, ferrite to austenite (about 900 J/mol) */
/* J/kg, austenite to bainite: taken as the pearlite's, the same ferrite and
 * carbide formed from the same austenite. */
#define MORVANE_BAINITE_ENTHALPY 82000.0
/* J/kg, austenite to martensite: 640 MJ/m^3 at MORVANE_DENSITY, the order of
 * the latent heat taken for the martensitic change in quench simulations. */
#define MORVANE_MARTENSITE_ENTHALPY 82000.0
#define MORVANE_DENSITY 7800.0            /* kg/m^3 */

/* The latent heat of the run's last step, between the last two states it
 * returned (feed or finish; from the starting state for the first point): the
 * heat per unit volume the transformations took up,
 *     energy = density * (pearlite_enthalpy * (pearlite before - pearlite after)
 *                         + ferrite_enthalpy * (ferrite before - ferrite after)
 *                         - ferrite_enthalpy * (cooling ferrite formed)
 *                         - pearlite_enthalpy * (cooling pearlite formed)
 *                         - MORVANE_BAINITE_ENTHALPY * (bainite formed)
 *                         - MORVANE_MARTENSITE_ENTHALPY * (martensite formed))
 * in J/m^3 (volume fractions taken as mass fractions), and its rate
 * energy / (time after - time before) in W/m^3 (0 for a step of no time).
 * Positive while austenite forms, negative while the products of the cooling
 * form: an FE code subtracts it from its heat balance. Each parameter 0 takes its default above; the enthalpies and the
 * density must be positive and finite. Either output may be null. */
int morvane_run_latent_heat(const morvane_run* run, double pearlite_enthalpy, double ferrite_enthalpy, double density,
                            double* rate_W_per_m3, double* energy_J_per_m3);

/* A state after the quench (volume fractions, wt.%, degC, HV). */
typedef struct morvane_quench_result {
  double austenite_carbon;   /* wt.%, the austenite's mean carbon before the quench */
  double ms;                 /* degC, the martensite start by Andrews' formula at that carbon */
  double martensite;         /* volume fractions after the quench */
  double retained_austenite;
  double ferrite;
  double pearlite;
  double hardness_HV;        /* the rule of mixtures of the phases' hardnesses */
} morvane_quench_result;

/* The quench of a state of `steel` to quench_temperature_C (20 for a quench to
 * room temperature): the austenite turns into martensite by the
 * Koistinen-Marburger relation with Andrews' Ms at the austenite's carbon, the
 * rest of it is retained, ferrite and pearlite stay as they are; the hardness
 * by the rule of mixtures of Maynier, Jungmann and Dollet's formulas at the
 * cooling rate rate_K_per_s through 700 degC (0: 300 K/s, a water quench),
 * with the retained austenite counted at retained_HV (0: 250 HV). It assumes a
 * cooling fast enough that the austenite forms no ferrite, pearlite or
 * bainite on the way down (docs/quench.md). Refused (MORVANE_ERROR_ARGUMENT),
 * as by the programs: a quench temperature below -273.15 degC, a rate outside
 * 1e-4 to 1e6 K/s (what the hardness formulas take), a state whose fractions
 * lie outside 0 to 1. */
int morvane_quench(const morvane_steel* steel, const morvane_state* state, double quench_temperature_C,
                   double rate_K_per_s, double retained_HV, morvane_quench_result* result);

/* A schedule in segments, as morvane-schedule reads it ("heat 10 K/s to 850;
 * hold 10 min; cool 20 K/s to 300; quench": start at T, heat R to T, heat to
 * T in D, cool R to T, cool to T in D, hold D, quench; degC, K/s or K/min,
 * s, min or h), as its points: the corners and points between them at most
 * 1 K apart on ramps and 1 s apart on holds, a quench at 300 K/s to 20 degC.
 * On success *n is the number of points and *time_s, *temperature_C two
 * arrays of *n values that the caller frees with morvane_schedule_free.
 * Words that make no schedule are MORVANE_ERROR_ARGUMENT, with the segment
 * and why in morvane_last_error(); the outputs are then left as they were. */
int morvane_schedule_from_text(const char* text, size_t* n, double** time_s, double** temperature_C);
/* Frees the arrays of morvane_schedule_from_text (either may be null). */
void morvane_schedule_free(double* time_s, double* temperature_C);

#ifdef __cplusplus
}
#endif

#endif /* MORVANE_H */
