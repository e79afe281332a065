/* Tests of the installed C interface, built against it as a user would.
 *   capi_test bits DIR CSV plain|resolved [TOLERANCE]
 *       the run of DIR ("inputfile3", "temperature", the network of DIR) fed
 *       through the interface gives, row for row, the bits of CSV (written by
 *       `morvane --csv`, with --resolve for `resolved`; with --csv-carbon, the
 *       austenite's carbon too)
 *   capi_test runs DIR
 *       copies and restarts halfway continue to the same bits; damaged and
 *       foreign buffers are refused; the latent heat of a full heating is the
 *       enthalpies times the fractions transformed; runs on several threads
 *       sharing a steel and a network give the bits of one alone; errors are
 *       codes with messages, per thread; what the programs refuse is refused
 *   capi_test older FILE
 *       a run saved by the library of format version 1 (the steel of
 *       tests/fixtures/saved-runs/README) is refused as the older format
 *   capi_test fe DIR
 *       the steps of the flat state give the bits of a run fed the same
 *       points, plain and resolved, heating and cooling; a state written at
 *       half of them and continued by another process (capi_test continue)
 *       gives the same bits; steps out of order, another model's state,
 *       freed and wrong handles and a run fed from two threads at once are
 *       refused with their statuses; a run copied into another continues as
 *       a copy
 * Exit status 0 when every check holds; each failure is printed. */
#include <morvane.h>

#include <math.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int failures = 0;

#define CHECK(condition, ...)                                 \
  do {                                                        \
    if (!(condition)) {                                       \
      ++failures;                                             \
      fprintf(stderr, "%s:%d: failed: ", __FILE__, __LINE__); \
      fprintf(stderr, __VA_ARGS__);                           \
      fprintf(stderr, "\n");                                  \
    }                                                         \
  } while (0)

#define OK(call) CHECK((call) == MORVANE_OK, "%s: %s", #call, morvane_last_error())

static int same_bits(double a, double b) { return memcmp(&a, &b, sizeof a) == 0; }

static int same_state(const morvane_state* a, const morvane_state* b) {
  return same_bits(a->time, b->time) && same_bits(a->temperature, b->temperature) &&
         same_bits(a->austenite, b->austenite) && same_bits(a->pearlite, b->pearlite) &&
         same_bits(a->ferrite, b->ferrite) && same_bits(a->austenite_carbon, b->austenite_carbon) &&
         a->stage == b->stage;
}

typedef struct {
  size_t n;
  double* time;
  double* temperature;
} schedule;

/* The points of a "temperature" file up to the one of negative time. */
static schedule read_schedule(const char* dir) {
  char path[4096];
  snprintf(path, sizeof path, "%s/temperature", dir);
  FILE* in = fopen(path, "r");
  schedule s = {0, NULL, NULL};
  if (in == NULL) {
    CHECK(0, "cannot open %s", path);
    return s;
  }
  size_t capacity = 0;
  double t = 0.0, c = 0.0;
  while (fscanf(in, "%lf %lf", &t, &c) == 2 && t >= 0.0) {
    if (s.n == capacity) {
      capacity = capacity ? 2 * capacity : 256;
      s.time = realloc(s.time, capacity * sizeof(double));
      s.temperature = realloc(s.temperature, capacity * sizeof(double));
    }
    s.time[s.n] = t;
    s.temperature[s.n] = c;
    ++s.n;
  }
  fclose(in);
  return s;
}

/* The steel of DIR under its own diagram (the interface's default) or, with
 * `builtin`, under the built-in fits (as `morvane` without --equilibrium). */
static void load_case_under(const char* dir, int builtin, morvane_steel** steel, morvane_network** network) {
  char path[4096];
  snprintf(path, sizeof path, "%s/inputfile3", dir);
  OK(morvane_steel_from_file(path, steel));
  if (builtin && *steel != NULL) {
    morvane_steel* own = *steel;
    OK(morvane_steel_with_builtin_equilibrium(own, steel));
    morvane_steel_free(own);
  }
  OK(morvane_network_from_files(dir, network));
}

static void load_case(const char* dir, morvane_steel** steel, morvane_network** network) {
  load_case_under(dir, 1, steel, network);
}

static int compare_with_csv(const char* dir, const char* csv, int resolved, double tolerance, int builtin) {
  morvane_steel* steel = NULL;
  morvane_network* network = NULL;
  load_case_under(dir, builtin, &steel, &network);
  const schedule s = read_schedule(dir);
  morvane_run* run = NULL;
  OK(morvane_run_new(steel, network, resolved, tolerance, &run));
  FILE* in = fopen(csv, "r");
  CHECK(in != NULL, "cannot open %s", csv);
  if (in == NULL || run == NULL) return 1;
  char line[1024];
  CHECK(fgets(line, sizeof line, in) != NULL, "%s: no header", csv);
  /* The CSV's columns are columns of the state by name: their getters must
   * give the bits of the CSV's fields, and the first ones are the fields of
   * morvane_state in its order. */
  size_t columns[32];
  size_t header_columns = 0;
  for (char* name = strtok(line, ",\r\n"); name != NULL && header_columns < 32; name = strtok(NULL, ",\r\n")) {
    OK(morvane_state_column_index(name, &columns[header_columns]));
    CHECK(columns[header_columns] == header_columns, "%s: column %s is column %zu of the state, not %zu", csv, name,
          columns[header_columns], header_columns);
    ++header_columns;
  }
  size_t rows = 0;
  while (fgets(line, sizeof line, in) != NULL) {
    double expected[5];
    /* Every field as a number (an empty one, a hardness not reached, NaN). */
    double fields_of_csv[32];
    {
      char copy[1024];
      snprintf(copy, sizeof copy, "%s", line);
      char* q = copy;
      for (size_t k = 0; k < header_columns; ++k) {
        char* end = q + strcspn(q, ",\r\n");
        const char separator = *end;
        *end = '\0';
        fields_of_csv[k] = *q == '\0' ? NAN : strtod(q, NULL);
        q = separator == '\0' ? end : end + 1;
      }
    }
    char* p = line;
    for (int k = 0; k < 5; ++k) {
      expected[k] = strtod(p, &p);
      ++p; /* the comma */
    }
    p[strcspn(p, "\r\n")] = '\0';
    /* With --csv-carbon, the austenite's carbon follows the stage. */
    char* carbon = strchr(p, ',');
    if (carbon != NULL) *carbon++ = '\0';
    morvane_state state;
    if (rows + 1 < s.n) {
      OK(morvane_run_feed(run, s.time[rows], s.temperature[rows], &state));
    } else {
      OK(morvane_run_feed(run, s.time[rows], s.temperature[rows], &state));
      OK(morvane_run_finish(run, &state)); /* the last row carries the final state */
    }
    const double got[5] = {state.time, state.temperature, state.austenite, state.pearlite, state.ferrite};
    const char* stage = "";
    OK(morvane_stage_name(state.stage, &stage));
    int same = strcmp(stage, p) == 0;
    for (int k = 0; k < 5; ++k) same = same && same_bits(got[k], expected[k]);
    if (carbon != NULL) same = same && same_bits(state.austenite_carbon, strtod(carbon, NULL));
    CHECK(same, "%s row %zu: %.17g %.17g %.17g %.17g %.17g %s %.17g, the CSV has %s,%s", csv, rows + 2, got[0],
          got[1], got[2], got[3], got[4], stage, state.austenite_carbon, line, carbon != NULL ? carbon : "");
    const double fields[7] = {state.time,      state.temperature, state.austenite, state.pearlite,
                              state.ferrite,   (double)state.stage, state.austenite_carbon};
    for (size_t k = 0; k < header_columns; ++k) {
      double value = -1.0;
      OK(morvane_run_column_value(run, columns[k], &value));
      if (k < 7) {
        CHECK(same_bits(value, fields[k]), "%s row %zu: column %zu is %.17g by its getter, %.17g in the state", csv,
              rows + 2, k, value, fields[k]);
      } else {
        /* The cooling's columns, read by name: the CSV's bits (NaN for an empty field). */
        CHECK(same_bits(value, fields_of_csv[k]) || (isnan(value) && isnan(fields_of_csv[k])),
              "%s row %zu: column %zu is %.17g by its getter, %.17g in the CSV", csv, rows + 2, k, value,
              fields_of_csv[k]);
      }
    }
    ++rows;
  }
  fclose(in);
  CHECK(rows == s.n, "%s: %zu rows for %zu points", csv, rows, s.n);
  morvane_run_free(run);
  morvane_network_free(network);
  morvane_steel_free(steel);
  free(s.time);
  free(s.temperature);
  return failures != 0;
}

/* Feeds points [from, to) and, at the end of the schedule, finishes; the
 * states go to out[from..]. */
static void feed(morvane_run* run, const schedule* s, size_t from, size_t to, morvane_state* out) {
  for (size_t k = from; k < to; ++k) OK(morvane_run_feed(run, s->time[k], s->temperature[k], &out[k]));
  if (to == s->n) OK(morvane_run_finish(run, &out[s->n]));
}

static void copies_and_restarts(const char* dir, const morvane_steel* steel, const morvane_network* network,
                                int resolved) {
  const schedule s = read_schedule(dir);
  morvane_state* whole = calloc(s.n + 1, sizeof(morvane_state));
  morvane_state* copied = calloc(s.n + 1, sizeof(morvane_state));
  morvane_state* loaded = calloc(s.n + 1, sizeof(morvane_state));
  morvane_run* run = NULL;
  OK(morvane_run_new(steel, network, resolved, 0.0, &run));
  feed(run, &s, 0, s.n, whole);
  morvane_run_free(run);

  const size_t half = s.n / 2;
  OK(morvane_run_new(steel, network, resolved, 0.0, &run));
  feed(run, &s, 0, half, copied);
  memcpy(loaded, copied, half * sizeof(morvane_state));
  morvane_run* copy = NULL;
  OK(morvane_run_copy(run, &copy));
  size_t size = 0;
  OK(morvane_run_save(run, NULL, &size));
  unsigned char* bytes = malloc(size);
  size_t too_small = size - 1;
  CHECK(morvane_run_save(run, bytes, &too_small) == MORVANE_ERROR_ARGUMENT, "a buffer a byte short is taken");
  OK(morvane_run_save(run, bytes, &size));
  morvane_run_free(run); /* the copy and the bytes are all that is left */

  feed(copy, &s, half, s.n, copied);
  morvane_run* restored = NULL;
  OK(morvane_run_load(bytes, size, steel, network, &restored));
  feed(restored, &s, half, s.n, loaded);
  for (size_t k = 0; k <= s.n; ++k) {
    CHECK(same_state(&copied[k], &whole[k]), "%s (%s): the copy's state %zu differs", dir, resolved ? "resolved" : "plain", k);
    CHECK(same_state(&loaded[k], &whole[k]), "%s (%s): the loaded run's state %zu differs", dir, resolved ? "resolved" : "plain", k);
  }

  /* Refused buffers: each with MORVANE_ERROR_BUFFER and a message. */
  struct {
    const char* what;
    size_t at;     /* byte changed (or, for a cut, the length kept) */
    int cut;
  } damages[] = {{"the magic", 0, 0}, {"the version", 8, 0}, {"a byte of the state", 0, 0}, {"the checksum", 0, 0},
                 {"cut short", 0, 1}};
  damages[2].at = size / 2;
  damages[3].at = size - 1;
  damages[4].at = size - 9;
  for (size_t d = 0; d < sizeof damages / sizeof damages[0]; ++d) {
    unsigned char* bad = malloc(size);
    memcpy(bad, bytes, size);
    if (!damages[d].cut) bad[damages[d].at] ^= 0x04;
    morvane_run* none = NULL;
    const int status = morvane_run_load(bad, damages[d].cut ? damages[d].at : size, steel, network, &none);
    CHECK(status == MORVANE_ERROR_BUFFER && none == NULL && strlen(morvane_last_error()) > 0,
          "a buffer damaged at %s: status %d", damages[d].what, status);
    free(bad);
  }
  morvane_run_free(copy);
  morvane_run_free(restored);
  free(bytes);
  free(whole);
  free(copied);
  free(loaded);
  free(s.time);
  free(s.temperature);
}

/* The heat of a whole heating, step by step, against the enthalpies times the
 * fractions transformed; the rate times the step is the step's heat. */
static void latent_heat(const morvane_steel* steel, const morvane_network* network) {
  morvane_run* run = NULL;
  OK(morvane_run_new(steel, network, 1, 0.0, &run));
  morvane_state start, state;
  OK(morvane_run_state(run, &start));
  double total = 0.0, by_rate = 0.0, previous_time = 0.0, rate = 0.0, energy = 0.0;
  for (int k = 1; k <= 100; ++k) {
    const double time = 1.0 * k; /* 10 K/s to 1020 degC */
    OK(morvane_run_feed(run, time, 20.0 + 10.0 * time, &state));
    OK(morvane_run_latent_heat(run, 0.0, 0.0, 0.0, &rate, &energy));
    total += energy;
    by_rate += rate * (time - previous_time);
    previous_time = time;
    CHECK(energy >= 0.0, "heat given off while austenite forms: %g J/m^3 at %g s", energy, time);
  }
  CHECK(state.austenite > 0.99, "the heating did not complete: austenite %g", state.austenite);
  CHECK(fabs(by_rate - total) <= 1e-9 * fabs(total), "the rates integrate to %.17g J/m^3, the steps' heat to %.17g",
        by_rate, total);
  /* The finish of a history that ends at its peak quenches it: the
   * martensite formed gives off its heat. */
  OK(morvane_run_finish(run, &state));
  OK(morvane_run_latent_heat(run, 0.0, 0.0, 0.0, &rate, &energy));
  CHECK(energy < 0.0, "the quench's martensite gave off no heat: %g J/m^3", energy);
  total += energy;
  /* The products of the cooling, read by their columns' names. */
  const char* products[4] = {"cooling_ferrite", "cooling_pearlite", "bainite", "martensite"};
  double formed[4] = {0.0, 0.0, 0.0, 0.0};
  for (int k = 0; k < 4; ++k) {
    size_t column = 0;
    OK(morvane_state_column_index(products[k], &column));
    OK(morvane_run_column_value(run, column, &formed[k]));
  }
  CHECK(formed[3] > 0.9, "martensite %g after the quench", formed[3]);
  const double expected =
      MORVANE_DENSITY * (MORVANE_PEARLITE_ENTHALPY * (start.pearlite - state.pearlite) +
                         MORVANE_FERRITE_ENTHALPY * (start.ferrite - state.ferrite) -
                         MORVANE_FERRITE_ENTHALPY * formed[0] - MORVANE_PEARLITE_ENTHALPY * formed[1] -
                         MORVANE_BAINITE_ENTHALPY * formed[2] - MORVANE_MARTENSITE_ENTHALPY * formed[3]);
  CHECK(fabs(total - expected) <= 1e-9 * fabs(expected), "latent heat %.17g J/m^3, enthalpies times fractions %.17g",
        total, expected);
  /* Parameters of the call: twice the density, twice the heat. */
  double doubled = 0.0;
  OK(morvane_run_latent_heat(run, 0.0, 0.0, 2.0 * MORVANE_DENSITY, NULL, &doubled));
  CHECK(same_bits(doubled, 2.0 * energy), "density 15600 gives %.17g J/m^3 for the last step, not twice %.17g", doubled,
        energy);
  CHECK(morvane_run_latent_heat(run, 0.0, 0.0, -1.0, &rate, NULL) == MORVANE_ERROR_ARGUMENT, "a negative density");
  morvane_run_free(run);
}

/* Runs on several threads at once, sharing one steel and one network, give
 * the bits of the same run on one thread. */
typedef struct {
  const morvane_steel* steel;
  const morvane_network* network;
  morvane_state final;
  int status;
} shared_run;

static void* run_in_thread(void* argument) {
  shared_run* job = argument;
  morvane_run* run = NULL;
  job->status = morvane_run_new(job->steel, job->network, 1, 0.0, &run);
  for (int k = 0; job->status == MORVANE_OK && k <= 100; ++k) {
    job->status = morvane_run_feed(run, 1.0 * k, 20.0 + 10.0 * k, &job->final);
  }
  if (job->status == MORVANE_OK) job->status = morvane_run_finish(run, &job->final);
  morvane_run_free(run);
  return NULL;
}

static void threads(const morvane_steel* steel, const morvane_network* network) {
  shared_run alone;
  memset(&alone, 0, sizeof alone);
  alone.steel = steel;
  alone.network = network;
  run_in_thread(&alone);
  CHECK(alone.status == MORVANE_OK, "the run alone: %s", morvane_last_error());
  enum { count = 4 };
  pthread_t thread[count];
  shared_run jobs[count];
  for (int k = 0; k < count; ++k) {
    jobs[k] = alone;
    jobs[k].status = -1;
    pthread_create(&thread[k], NULL, run_in_thread, &jobs[k]);
  }
  for (int k = 0; k < count; ++k) {
    pthread_join(thread[k], NULL);
    CHECK(jobs[k].status == MORVANE_OK && same_state(&jobs[k].final, &alone.final),
          "the run on thread %d differs from the run alone", k);
  }
}

static void* fail_in_thread(void* message) {
  morvane_steel* steel = NULL;
  const int status = morvane_steel_from_file("/nonexistent/thread-inputfile3", &steel);
  snprintf((char*)message, 512, "%d %s", status, morvane_last_error());
  return NULL;
}

static void errors(const char* dir, const morvane_steel* steel, const morvane_network* network) {
  morvane_steel* none = NULL;
  CHECK(morvane_steel_from_file("/nonexistent/inputfile3", &none) == MORVANE_ERROR_FILE && none == NULL,
        "a missing steel file");
  CHECK(strstr(morvane_last_error(), "/nonexistent/inputfile3") != NULL, "the message names the file: %s",
        morvane_last_error());
  /* The last error is the calling thread's own. */
  char theirs[512] = "";
  pthread_t thread;
  pthread_create(&thread, NULL, fail_in_thread, theirs);
  pthread_join(thread, NULL);
  CHECK(strstr(theirs, "thread-inputfile3") != NULL && theirs[0] == '2', "the thread's message: %s", theirs);
  CHECK(strstr(morvane_last_error(), "/nonexistent/inputfile3") != NULL, "this thread's message changed: %s",
        morvane_last_error());

  CHECK(morvane_steel_from_file(NULL, &none) == MORVANE_ERROR_ARGUMENT, "a null path");
  CHECK(morvane_run_new(steel, NULL, 0, 0.0, NULL) == MORVANE_ERROR_ARGUMENT, "null network and run");
  morvane_run* run = NULL;
  CHECK(morvane_run_new(steel, network, 1, -0.5, &run) == MORVANE_ERROR_ARGUMENT && run == NULL,
        "a negative tolerance");
  CHECK(morvane_run_new(steel, network, 1, 1.5, &run) == MORVANE_ERROR_ARGUMENT && run == NULL &&
            strstr(morvane_last_error(), "tolerance") != NULL,
        "a tolerance above 1: %s", morvane_last_error());

  /* The columns of a state: every one named, with a unit but for the stage; no other. */
  size_t count = 0, column = 0;
  OK(morvane_state_column_count(&count));
  CHECK(count >= 7, "%zu columns of a state", count);
  for (size_t k = 0; k < count; ++k) {
    const char* name = NULL;
    const char* unit = NULL;
    OK(morvane_state_column(k, &name, &unit));
    CHECK(name != NULL && unit != NULL && name[0] != '\0', "column %zu", k);
    if (name == NULL || unit == NULL) continue;
    CHECK((strcmp(name, "stage") == 0) == (unit[0] == '\0'), "column %s in '%s'", name, unit);
    OK(morvane_state_column_index(name, &column));
    CHECK(column == k, "column %s found at %zu", name, column);
  }
  CHECK(morvane_state_column(count, NULL, NULL) == MORVANE_ERROR_ARGUMENT, "a column past the last");
  CHECK(morvane_state_column_index("austenite_fraction", &column) == MORVANE_ERROR_ARGUMENT &&
            strstr(morvane_last_error(), "'austenite_fraction'") != NULL,
        "no such column: %s", morvane_last_error());
  double value = 0.0;
  CHECK(morvane_run_column_value(NULL, 0, &value) == MORVANE_ERROR_ARGUMENT, "a null run");
  CHECK(morvane_state_column_count(NULL) == MORVANE_ERROR_ARGUMENT, "a null count");

  const double composition[7] = {0.45, 0.25, 0.7, 0.2, 0.1, 0.02, 0.0};
  const double lengths[5] = {4.0e-6, 9.625e-6, 1.8e-7, 5.625e-6, 1.5e-5};
  const double no_colony[5] = {4.0e-6, 9.625e-6, 1.8e-7, 5.625e-6, 0.0};
  morvane_steel* made = NULL;
  OK(morvane_steel_new(composition, lengths, 724.0, 0.013, 5.334, &made));
  CHECK(morvane_steel_new(composition, no_colony, 724.0, 0.013, 5.334, &none) == MORVANE_ERROR_STEEL &&
            strstr(morvane_last_error(), "lcol") != NULL,
        "a colony diameter of 0: %s", morvane_last_error());

  /* What the steel-file path refuses, refused from values as from a file: an
   * Ac1 that is no number, a ferrite thicker than the repeat unit (a starting
   * ferrite of 2.08); the same status and the same words either way. */
  const double thick_ferrite[5] = {2.0e-5, 9.625e-6, 1.8e-7, 5.625e-6, 1.5e-5};
  CHECK(morvane_steel_new(composition, lengths, NAN, 0.013, 5.334, &none) == MORVANE_ERROR_STEEL &&
            strcmp(morvane_last_error(), "ac1 = NaN degC is not a finite number") == 0 && none == NULL,
        "an Ac1 of NaN: %s", morvane_last_error());
  CHECK(morvane_steel_new(composition, thick_ferrite, 724.0, 0.013, 5.334, &none) == MORVANE_ERROR_STEEL &&
            strstr(morvane_last_error(), "starting ferrite fraction") != NULL && none == NULL,
        "a starting ferrite of 2.08: %s", morvane_last_error());
  char from_values[1024];
  snprintf(from_values, sizeof from_values, "%s", morvane_last_error());
  char thick_path[4096];
  snprintf(thick_path, sizeof thick_path, "%s/thick-ferrite-inputfile3", getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp");
  FILE* thick = fopen(thick_path, "w");
  CHECK(thick != NULL, "cannot write %s", thick_path);
  if (thick != NULL) {
    fprintf(thick, "0.45 0.25 0.7 0.2 0.1 0.02 0.0\n2e-05 9.625e-06 1.8e-07 5.625e-06 1.5e-05\n724.0\n0.013 5.334\n");
    fclose(thick);
    CHECK(morvane_steel_from_file(thick_path, &none) == MORVANE_ERROR_STEEL &&
              strstr(morvane_last_error(), from_values) != NULL && none == NULL,
          "the same steel from a file: %s", morvane_last_error());
    remove(thick_path);
  }

  /* An equilibrium table that stops short of the heating: a range error,
   * after which the run is broken. */
  const double t[2] = {700.0, 760.0}, f[2] = {0.0, 0.6};
  morvane_equilibrium* table = NULL;
  OK(morvane_equilibrium_new(2, t, f, NULL, NULL, NULL, &table));
  morvane_steel* tabled = NULL;
  OK(morvane_steel_with_equilibrium(made, table, &tabled));
  OK(morvane_run_new(tabled, network, 0, 0.0, &run));
  morvane_state state;
  OK(morvane_run_feed(run, 0.0, 20.0, &state));
  OK(morvane_run_feed(run, 70.0, 740.0, &state));
  /* The cap of an interval is taken at its start: the one from 900 degC fails. */
  OK(morvane_run_feed(run, 100.0, 900.0, &state));
  CHECK(morvane_run_feed(run, 110.0, 900.0, &state) == MORVANE_ERROR_RANGE, "a table that does not reach 900 degC");
  CHECK(morvane_run_feed(run, 120.0, 900.0, &state) == MORVANE_ERROR_RUN &&
            strstr(morvane_last_error(), "failed earlier") != NULL,
        "a broken run fed again: %s", morvane_last_error());
  size_t size = 0;
  CHECK(morvane_run_save(run, NULL, &size) == MORVANE_ERROR_RUN, "a broken run saved");
  morvane_run_free(run);

  /* A run used out of order keeps its state. */
  OK(morvane_run_new(made, network, 0, 0.0, &run));
  OK(morvane_run_feed(run, 0.0, 20.0, &state));
  CHECK(morvane_run_feed(run, -1.0, 20.0, &state) == MORVANE_ERROR_RUN, "a negative time");
  OK(morvane_run_feed(run, 1.0, 30.0, &state));
  OK(morvane_run_finish(run, &state));
  CHECK(morvane_run_feed(run, 2.0, 40.0, &state) == MORVANE_ERROR_RUN, "a point after finish");
  CHECK(morvane_run_finish(run, &state) == MORVANE_ERROR_RUN, "a second finish");
  morvane_run_free(run);

  /* Bytes saved with one steel are refused with another. */
  OK(morvane_run_new(steel, network, 0, 0.0, &run));
  OK(morvane_run_feed(run, 0.0, 20.0, &state));
  OK(morvane_run_feed(run, 80.0, 800.0, &state));
  OK(morvane_run_save(run, NULL, &size));
  unsigned char* bytes = malloc(size);
  OK(morvane_run_save(run, bytes, &size));
  morvane_run* other = NULL;
  CHECK(morvane_run_load(bytes, size, tabled, network, &other) == MORVANE_ERROR_BUFFER, "another steel's run loaded");
  free(bytes);
  morvane_run_free(run);
  morvane_steel_free(tabled);
  morvane_equilibrium_free(table);
  morvane_steel_free(made);
  (void)dir;
}

/* What the programs refuse of a schedule, a steel and a quench, the interface
 * refuses with the programs' message; a refused point leaves the run as it
 * was. A time equal to the last point's is the point again (nothing changes)
 * with its temperature, and refused with another. */
static void strict(const morvane_steel* steel, const morvane_network* network) {
  morvane_run* run = NULL;
  morvane_state state, before, after;
  double heat = 0.0, heat_again = 0.0;
  OK(morvane_run_new(steel, network, 0, 0.0, &run));
  OK(morvane_run_feed(run, 0.0, 20.0, &state));
  OK(morvane_run_feed(run, 100.0, 900.0, &before));
  OK(morvane_run_latent_heat(run, 0.0, 0.0, 0.0, NULL, &heat));
  /* After 100 s at 900 degC, 50 s gave austenite -137 before. */
  CHECK(morvane_run_feed(run, 50.0, 900.0, &state) == MORVANE_ERROR_TIME &&
            strstr(morvane_last_error(), "time_s = 50.0 s comes before the last point's time = 100.0 s") != NULL,
        "a time before the last: %s", morvane_last_error());
  OK(morvane_run_state(run, &after));
  CHECK(same_state(&before, &after), "a refused point changed the run");
  OK(morvane_run_feed(run, 100.0, 900.0, &after));
  OK(morvane_run_latent_heat(run, 0.0, 0.0, 0.0, NULL, &heat_again));
  CHECK(same_state(&before, &after) && same_bits(heat, heat_again), "the same point again changed the run");
  CHECK(morvane_run_feed(run, 100.0, 950.0, &state) == MORVANE_ERROR_RUN &&
            strstr(morvane_last_error(), "a point of no time cannot change the temperature") != NULL,
        "another temperature at the last point's time: %s", morvane_last_error());
  /* A NaN time and a NaN temperature are the same kind of fault. */
  CHECK(morvane_run_feed(run, NAN, 900.0, &state) == MORVANE_ERROR_ARGUMENT, "a NaN time: %s", morvane_last_error());
  CHECK(morvane_run_feed(run, 110.0, NAN, &state) == MORVANE_ERROR_ARGUMENT, "a NaN temperature: %s",
        morvane_last_error());
  CHECK(morvane_run_feed(run, 110.0, -300.0, &state) == MORVANE_ERROR_ARGUMENT &&
            strstr(morvane_last_error(), "temperature_C = -300.0 degC is below absolute zero") != NULL,
        "a point at -300 degC: %s", morvane_last_error());
  OK(morvane_run_feed(run, 110.0, 900.0, &state));
  CHECK(state.austenite >= 0.0 && state.austenite <= 1.0, "austenite %.17g", state.austenite);
  CHECK(morvane_run_latent_heat(run, -82000.0, 0.0, 0.0, NULL, &heat) == MORVANE_ERROR_ARGUMENT,
        "a negative enthalpy");

  /* The quench: a state no run reports, a temperature below absolute zero, a
   * rate the hardness formulas cannot take. */
  morvane_quench_result q;
  morvane_state impossible = state;
  impossible.austenite = 1.5;
  CHECK(morvane_quench(steel, &impossible, 20.0, 0.0, 0.0, &q) == MORVANE_ERROR_ARGUMENT &&
            strstr(morvane_last_error(), "the austenite fraction 1.5 of the state quenched lies outside 0 to 1") != NULL,
        "a quench of austenite 1.5: %s", morvane_last_error());
  CHECK(morvane_quench(steel, &state, -300.0, 0.0, 0.0, &q) == MORVANE_ERROR_ARGUMENT &&
            strstr(morvane_last_error(), "below absolute zero") != NULL,
        "a quench to -300 degC: %s", morvane_last_error());
  CHECK(morvane_quench(steel, &state, 20.0, 1e300, 0.0, &q) == MORVANE_ERROR_ARGUMENT &&
            strstr(morvane_last_error(), "the hardness formulas take cooling rates") != NULL,
        "a quench at 1e300 K/s: %s", morvane_last_error());
  CHECK(morvane_quench(steel, &state, 20.0, 1e-300, 0.0, &q) == MORVANE_ERROR_ARGUMENT, "a quench at 1e-300 K/s");
  morvane_run_free(run);

  /* Steels every door but morvane without arguments refuses. */
  const double composition[7] = {0.45, 0.25, 0.7, 0.2, 0.1, 0.02, 0.0};
  const double lengths[5] = {4.0e-6, 9.625e-6, 1.8e-7, 5.625e-6, 1.5e-5};
  const double colony_in_metres[5] = {4.0e-6, 9.625e-6, 1.8e-7, 5.625e-6, 20.0};
  morvane_steel* none = NULL;
  CHECK(morvane_steel_new(composition, lengths, -300.0, 0.013, 5.334, &none) == MORVANE_ERROR_STEEL &&
            strstr(morvane_last_error(), "Ac1 -300 degC is below absolute zero") != NULL,
        "an Ac1 of -300 degC: %s", morvane_last_error());
  CHECK(morvane_steel_new(composition, colony_in_metres, 724.0, 0.013, 5.334, &none) == MORVANE_ERROR_STEEL &&
            strstr(morvane_last_error(), "lamellae per colony") != NULL,
        "a colony of 20 m: %s", morvane_last_error());
}

/* The final state of a plain run quenched through the interface, against the
 * row of `morvane --quench-csv` (to 20 degC, the default rates): the same bits. */
static int compare_quench(const char* dir, const char* csv) {
  morvane_steel* steel = NULL;
  morvane_network* network = NULL;
  load_case(dir, &steel, &network);
  if (steel == NULL || network == NULL) return 1;
  const schedule s = read_schedule(dir);
  /* A run that does not follow the cooling, as morvane without --cooling. */
  morvane_model_options options;
  OK(morvane_model_options_default(&options));
  options.cooling = 0;
  morvane_model* model = NULL;
  OK(morvane_model_new(steel, network, &options, &model));
  morvane_run* run = NULL;
  OK(morvane_run_from_model(model, &run));
  morvane_model_free(model);
  morvane_state state;
  for (size_t k = 0; k < s.n; ++k) OK(morvane_run_feed(run, s.time[k], s.temperature[k], &state));
  OK(morvane_run_finish(run, &state));
  morvane_quench_result q;
  OK(morvane_quench(steel, &state, 20.0, 0.0, 0.0, &q));
  FILE* in = fopen(csv, "r");
  CHECK(in != NULL, "cannot open %s", csv);
  char line[4096];
  double expected[7] = {0};
  if (in != NULL) {
    CHECK(fgets(line, sizeof line, in) != NULL, "%s: no header", csv);
    CHECK(fgets(line, sizeof line, in) != NULL, "%s: no row", csv);
    char* p = line;
    for (int k = 0; k < 7; ++k) {
      expected[k] = strtod(p, &p);
      if (*p == ',') ++p;
    }
    fclose(in);
  }
  const double got[7] = {q.austenite_carbon, q.ms, q.martensite, q.retained_austenite,
                         q.ferrite, q.pearlite, q.hardness_HV};
  for (int k = 0; k < 7; ++k) {
    CHECK(same_bits(got[k], expected[k]), "%s: column %d is %.17g, the CSV has %.17g", csv, k + 1, got[k],
          expected[k]);
  }
  /* A refused argument names itself and leaves the result alone. */
  CHECK(morvane_quench(steel, &state, 20.0, -1.0, 0.0, &q) == MORVANE_ERROR_ARGUMENT &&
            strstr(morvane_last_error(), "cooling rate") != NULL,
        "a negative cooling rate: %s", morvane_last_error());
  CHECK(morvane_quench(NULL, &state, 20.0, 0.0, 0.0, &q) == MORVANE_ERROR_ARGUMENT, "a null steel is accepted");
  morvane_run_free(run);
  free(s.time);
  free(s.temperature);
  morvane_network_free(network);
  morvane_steel_free(steel);
  return failures != 0;
}

static int older_format(const char* path) {
  FILE* in = fopen(path, "rb");
  if (in == NULL) {
    fprintf(stderr, "cannot read %s\n", path);
    return 1;
  }
  unsigned char bytes[8192];
  const size_t size = fread(bytes, 1, sizeof bytes, in);
  fclose(in);
  const double composition[7] = {0.45, 0.25, 0.7, 0.2, 0.1, 0.02, 0.0};
  const double lengths[5] = {4.0e-6, 9.625e-6, 1.8e-7, 5.625e-6, 1.5e-5};
  morvane_steel* steel = NULL;
  morvane_network* network = NULL;
  OK(morvane_steel_new(composition, lengths, 724.0, 0.013, 5.334, &steel));
  OK(morvane_network_default(&network));
  morvane_run* run = NULL;
  const int status = morvane_run_load(bytes, size, steel, network, &run);
  CHECK(status == MORVANE_ERROR_BUFFER && run == NULL, "%s: status %d", path, status);
  CHECK(strstr(morvane_last_error(), "format version 1 is an older format") != NULL, "%s: message '%s'", path,
        morvane_last_error());
  morvane_run_free(run);
  morvane_network_free(network);
  morvane_steel_free(steel);
  return failures != 0;
}

/* A schedule in segments: its corners where the words put them, the points
 * between at most 1 K and 1 s apart, and words that make no schedule refused
 * with the segment named and the outputs untouched. */
static int schedule_text(void) {
  size_t n = 0;
  double* time = NULL;
  double* temperature = NULL;
  OK(morvane_schedule_from_text("heat 10 K/s to 850; hold 10 min", &n, &time, &temperature));
  CHECK(n == 1 + 830 + 600, "%zu points", n);
  if (n == 1 + 830 + 600) {
    CHECK(time[0] == 0.0 && temperature[0] == 20.0, "starts at %g s, %g degC", time[0], temperature[0]);
    CHECK(time[830] == 83.0 && temperature[830] == 850.0, "reaches 850 degC at %g s", time[830]);
    CHECK(time[n - 1] == 683.0 && temperature[n - 1] == 850.0, "ends at %g s", time[n - 1]);
  }
  morvane_schedule_free(time, temperature);
  size_t kept = 7;
  double* untouched = NULL;
  CHECK(morvane_schedule_from_text("heat 10 K/s to 850; hold", &kept, &untouched, &untouched) ==
            MORVANE_ERROR_ARGUMENT, "a hold without its time is accepted");
  CHECK(strstr(morvane_last_error(), "segment 2 (\"hold\"): a hold needs its time") != NULL, "message '%s'",
        morvane_last_error());
  CHECK(kept == 7 && untouched == NULL, "the outputs of a refused schedule were changed");
  CHECK(morvane_schedule_from_text(NULL, &kept, &untouched, &untouched) == MORVANE_ERROR_ARGUMENT,
        "a null text is accepted");
  morvane_schedule_free(NULL, NULL);
  return failures != 0;
}

/* A steel by its grade: the same numbers as the steel file morvane-steel
 * writes for the same words (given as `path`), and an unknown grade refused. */
static int steel_from_grade(const char* path) {
  morvane_steel* by_grade = NULL;
  morvane_steel* from_file = NULL;
  OK(morvane_steel_from_grade("42CrMo4", 5e-6, 2e-7, 1e-5, &by_grade));
  OK(morvane_steel_from_file(path, &from_file));
  if (by_grade != NULL && from_file != NULL) {
    double a = 0.0, b = 0.0;
    int source_a = 0, source_b = 0;
    OK(morvane_steel_ac3(by_grade, &a, &source_a));
    OK(morvane_steel_ac3(from_file, &b, &source_b));
    CHECK(same_bits(a, b) && source_a == source_b, "Ac3 %.17g against the file's %.17g", a, b);
    /* The same steel runs the same, to the bit, through an intercritical hold. */
    morvane_network* network = NULL;
    OK(morvane_network_default(&network));
    morvane_state states[2];
    const morvane_steel* steels[2] = {by_grade, from_file};
    for (int k = 0; k < 2; ++k) {
      morvane_run* run = NULL;
      OK(morvane_run_new(steels[k], network, 0, 0.0, &run));
      OK(morvane_run_feed(run, 0.0, 20.0, &states[k]));
      OK(morvane_run_feed(run, 75.0, 770.0, &states[k]));
      OK(morvane_run_feed(run, 135.0, 770.0, &states[k]));
      morvane_run_free(run);
    }
    CHECK(same_state(&states[0], &states[1]), "the steel of the grade runs otherwise than the file's");
    CHECK(states[0].austenite > 0.0, "no austenite at 770 degC");
    morvane_network_free(network);
  }
  morvane_steel* none = NULL;
  CHECK(morvane_steel_from_grade("C99X", 5e-6, 2e-7, 1e-5, &none) == MORVANE_ERROR_ARGUMENT && none == NULL,
        "an unknown grade is accepted");
  CHECK(strstr(morvane_last_error(), "no grade 'C99X'") != NULL, "message '%s'", morvane_last_error());
  CHECK(morvane_steel_from_grade("C45E", -5e-6, 2e-7, 1e-5, &none) == MORVANE_ERROR_STEEL && none == NULL,
        "a negative ferrite half-thickness is accepted");
  morvane_steel_free(by_grade);
  morvane_steel_free(from_file);
  return failures != 0;
}

/* The warnings of the run of DIR fed through the interface, one line each:
 * the kind, a tab, the text. */
static int print_warnings(const char* dir, int resolved) {
  morvane_steel* steel = NULL;
  morvane_network* network = NULL;
  load_case(dir, &steel, &network);
  if (steel == NULL || network == NULL) return 1;
  schedule s = read_schedule(dir);
  morvane_run* run = NULL;
  OK(morvane_run_new(steel, network, resolved, 0.0, &run));
  CHECK(morvane_run_warning_count(NULL) == 0, "a null run has warnings");
  for (size_t k = 0; k < s.n && run != NULL; ++k) OK(morvane_run_feed(run, s.time[k], s.temperature[k], NULL));
  if (run != NULL) OK(morvane_run_finish(run, NULL));
  const size_t n = morvane_run_warning_count(run);
  for (size_t i = 0; i < n; ++i) {
    int code = -1;
    const char* message = NULL;
    OK(morvane_run_warning(run, i, &code, &message));
    printf("%d\t%s\n", code, message);
  }
  const char* none = NULL;
  CHECK(morvane_run_warning(run, n, NULL, &none) == MORVANE_ERROR_ARGUMENT && none == NULL, "warning %zu of %zu", n, n);
  morvane_run_free(run);
  morvane_network_free(network);
  morvane_steel_free(steel);
  free(s.time);
  free(s.temperature);
  return failures != 0;
}


/* ---- the flat state and the step ---- */

/* An FE code's increments of 0.5 s: 20 K/s from 20 to 880 degC, 2 s held,
 * then 100 K/s down to 100 degC. */
static size_t fe_increments(double* t, double* temp, size_t capacity) {
  size_t n = 0;
  double time = 0.0, c = 20.0;
  t[n] = time, temp[n] = c, ++n;
  while (c < 880.0 && n < capacity) {
    time += 0.5;
    c = fmin(880.0, 20.0 + 20.0 * time);
    t[n] = time, temp[n] = c, ++n;
  }
  const double peak = time + 2.0;
  while (time < peak && n < capacity) time += 0.5, t[n] = time, temp[n] = c, ++n;
  while (c > 100.0 && n < capacity) {
    time += 0.5;
    c = fmax(100.0, 880.0 - 100.0 * (time - peak));
    t[n] = time, temp[n] = c, ++n;
  }
  return n;
}

static int same_step_as_fed(const morvane_step_result* r, const morvane_state* fed, morvane_run* run) {
  int same = same_state(&r->state, fed);
  const char* names[6] = {"cooling_ferrite", "cooling_pearlite", "bainite", "martensite", "retained_austenite",
                          "hardness_HV"};
  const double ours[6] = {r->cooling_ferrite, r->cooling_pearlite, r->bainite, r->martensite, r->retained_austenite,
                          r->hardness_HV};
  for (int k = 0; k < 6; ++k) {
    size_t column = 0;
    double value = 0.0;
    OK(morvane_state_column_index(names[k], &column));
    OK(morvane_run_column_value(run, column, &value));
    same = same && (same_bits(value, ours[k]) || (isnan(value) && isnan(ours[k])));
  }
  return same;
}

/* The chain of steps from the starting state against a run of the model fed
 * the same points: the same bits, plain and resolved, heating and cooling. */
static void steps_against_runs(const morvane_steel* steel, const morvane_network* network) {
  double t[400], temp[400];
  const size_t n = fe_increments(t, temp, 400);
  for (int resolved = 0; resolved <= 1; ++resolved) {
    morvane_model_options options;
    OK(morvane_model_options_default(&options));
    options.resolved = resolved;
    morvane_model* model = NULL;
    OK(morvane_model_new(steel, network, &options, &model));
    size_t size = 0;
    OK(morvane_state_size(model, &size));
    CHECK(size > MORVANE_STATE_RUN && size <= MORVANE_STATE_MAX_DOUBLES, "a state of %zu doubles", size);
    double* state = malloc(size * sizeof(double));
    OK(morvane_state_init(model, state));
    morvane_run* run = NULL;
    OK(morvane_run_from_model(model, &run));
    morvane_state fed;
    OK(morvane_run_feed(run, t[0], temp[0], &fed));
    double heat = 0.0, heat_by_run = 0.0, martensite = 0.0;
    for (size_t k = 1; k < n; ++k) {
      morvane_step_result r;
      OK(morvane_step(model, t[k - 1], temp[k - 1], t[k], temp[k], state, state, &r));  /* in place */
      OK(morvane_run_feed(run, t[k], temp[k], &fed));
      double energy = 0.0;
      OK(morvane_run_latent_heat(run, 0.0, 0.0, 0.0, NULL, &energy));
      CHECK(same_step_as_fed(&r, &fed, run), "%s step %zu: not the run's bits", resolved ? "resolved" : "plain", k);
      CHECK(same_bits(state[MORVANE_STATE_AUSTENITE], fed.austenite) && state[MORVANE_STATE_POINTS] == (double)(k + 1),
            "the state's header at step %zu", k);
      heat += r.latent_heat_J_per_m3;
      heat_by_run += energy;
      martensite = r.martensite;
    }
    CHECK(martensite > 0.5, "the cooling formed martensite %g", martensite);
    CHECK(fabs(heat - heat_by_run) <= 1e-9 * fabs(heat_by_run) + 1e-3, "the steps' heat %.17g, the run's %.17g",
          heat, heat_by_run);
    morvane_run_free(run);
    morvane_model_free(model);
    free(state);
  }
}

/* A state written as bytes at half of the increments and continued by
 * another process (this program, `capi_test continue`) gives the bits this
 * process gets. */
static void state_in_another_process(const char* self, const char* steel_path) {
  morvane_steel* steel = NULL;
  morvane_network* network = NULL;
  OK(morvane_steel_from_file(steel_path, &steel));
  OK(morvane_network_default(&network));
  morvane_model* model = NULL;
  OK(morvane_model_new(steel, network, NULL, &model));
  size_t size = 0;
  OK(morvane_state_size(model, &size));
  double* state = malloc(size * sizeof(double));
  OK(morvane_state_init(model, state));
  double t[400], temp[400];
  const size_t n = fe_increments(t, temp, 400);
  const size_t half = n / 2;
  for (size_t k = 1; k <= half; ++k) OK(morvane_step(model, t[k - 1], temp[k - 1], t[k], temp[k], state, state, NULL));
  char in_path[4096], out_path[4096], command[16384];
  const char* dir = getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp";
  snprintf(in_path, sizeof in_path, "%s/capi-state-%d.bin", dir, (int)getpid());
  snprintf(out_path, sizeof out_path, "%s/capi-state-%d.out", dir, (int)getpid());
  FILE* f = fopen(in_path, "wb");
  CHECK(f != NULL && fwrite(state, sizeof(double), size, f) == size, "cannot write %s", in_path);
  if (f != NULL) fclose(f);
  for (size_t k = half + 1; k < n; ++k) OK(morvane_step(model, t[k - 1], temp[k - 1], t[k], temp[k], state, state, NULL));
  snprintf(command, sizeof command, "'%s' continue '%s' '%s' '%s' %zu", self, steel_path, in_path, out_path, half);
  CHECK(system(command) == 0, "%s failed", command);
  double* theirs = malloc(size * sizeof(double));
  f = fopen(out_path, "rb");
  CHECK(f != NULL && fread(theirs, sizeof(double), size, f) == size, "cannot read %s", out_path);
  if (f != NULL) fclose(f);
  CHECK(memcmp(theirs, state, size * sizeof(double)) == 0, "the other process's state differs from this one's");
  CHECK(state[MORVANE_STATE_MARTENSITE] > 0.5, "martensite %g", state[MORVANE_STATE_MARTENSITE]);
  remove(in_path);
  remove(out_path);
  free(theirs);
  free(state);
  morvane_model_free(model);
  morvane_network_free(network);
  morvane_steel_free(steel);
}

static int continue_state(const char* steel_path, const char* in_path, const char* out_path, size_t from) {
  morvane_steel* steel = NULL;
  morvane_network* network = NULL;
  OK(morvane_steel_from_file(steel_path, &steel));
  OK(morvane_network_default(&network));
  morvane_model* model = NULL;
  OK(morvane_model_new(steel, network, NULL, &model));
  size_t size = 0;
  OK(morvane_state_size(model, &size));
  /* At another address than the other process's. */
  double* block = malloc((size + 3) * sizeof(double));
  double* state = block + 3;
  FILE* f = fopen(in_path, "rb");
  CHECK(f != NULL && fread(state, sizeof(double), size, f) == size, "cannot read %s", in_path);
  if (f != NULL) fclose(f);
  double t[400], temp[400];
  const size_t n = fe_increments(t, temp, 400);
  for (size_t k = from + 1; k < n; ++k) OK(morvane_step(model, t[k - 1], temp[k - 1], t[k], temp[k], state, state, NULL));
  f = fopen(out_path, "wb");
  CHECK(f != NULL && fwrite(state, sizeof(double), size, f) == size, "cannot write %s", out_path);
  if (f != NULL) fclose(f);
  free(block);
  morvane_model_free(model);
  morvane_network_free(network);
  morvane_steel_free(steel);
  return failures != 0;
}

/* Misuse that is refused with its status: steps out of order or from another
 * model's state, freed and wrong handles, a run fed from two threads at once. */
typedef struct {
  morvane_run* run;
  volatile int started;
  volatile int done;
  int status;
} feeder;

static void* feed_long(void* argument) {
  feeder* job = argument;
  job->started = 1;
  job->status = MORVANE_OK;
  morvane_state state;
  for (int k = 0; job->status == MORVANE_OK && k <= 400; ++k) {
    job->status = morvane_run_feed(job->run, 0.25 * k, 20.0 + 4.0 * k, &state);
  }
  job->done = 1;
  return NULL;
}

static void misuse(const morvane_steel* steel, const morvane_network* network) {
  morvane_model* model = NULL;
  OK(morvane_model_new(steel, network, NULL, &model));
  size_t size = 0;
  OK(morvane_state_size(model, &size));
  double* state = malloc(size * sizeof(double));
  double* out = malloc(size * sizeof(double));
  OK(morvane_state_init(model, state));
  OK(morvane_step(model, 0.0, 20.0, 80.0, 820.0, state, state, NULL));
  for (size_t k = 0; k < size; ++k) out[k] = -7.0;
  struct {
    double t0, T0, t1, T1;
    int status;
    const char* words;
  } rows[] = {
      {80.0, 820.0, 79.0, 830.0, MORVANE_ERROR_TIME, "is before t0"},
      {0.0, 20.0, 81.0, 830.0, MORVANE_ERROR_TIME, "before the state's time"}, /* a step time that restarts at 0 */
      {80.0, 800.0, 81.0, 830.0, MORVANE_ERROR_ARGUMENT, "the state stands at"},
      {80.0, 820.0, 80.0, 830.0, MORVANE_ERROR_TIME, "a step of no time"},
      {80.0, 820.0, 81.0, -300.0, MORVANE_ERROR_ARGUMENT, "T1 = -300"},
      {80.0, 820.0, 81.0, NAN, MORVANE_ERROR_ARGUMENT, "T1 = NaN"},
      {80.0, 820.0, NAN, 830.0, MORVANE_ERROR_ARGUMENT, "t1 = NaN"},
  };
  for (size_t r = 0; r < sizeof rows / sizeof rows[0]; ++r) {
    const int status = morvane_step(model, rows[r].t0, rows[r].T0, rows[r].t1, rows[r].T1, state, out, NULL);
    CHECK(status == rows[r].status && strstr(morvane_last_error(), rows[r].words) != NULL,
          "step row %zu: status %d, %s", r, status, morvane_last_error());
  }
  for (size_t k = 0; k < size; ++k) CHECK(out[k] == -7.0, "a refused step wrote value %zu", k);
  /* Another model's state, and no state at all. */
  morvane_model_options options;
  OK(morvane_model_options_default(&options));
  options.resolved = 1;
  morvane_model* other = NULL;
  OK(morvane_model_new(steel, network, &options, &other));
  CHECK(morvane_step(other, 80.0, 820.0, 81.0, 830.0, state, out, NULL) == MORVANE_ERROR_BUFFER &&
            strstr(morvane_last_error(), "another model") != NULL,
        "another model's state: %s", morvane_last_error());
  double zeros[MORVANE_STATE_MAX_DOUBLES] = {0};
  CHECK(morvane_step(model, 0.0, 20.0, 1.0, 30.0, zeros, out, NULL) == MORVANE_ERROR_BUFFER, "a state of zeros");
  options.derivative_step_K = -1.0;
  morvane_model* bad = NULL;
  CHECK(morvane_model_new(steel, network, &options, &bad) == MORVANE_ERROR_ARGUMENT && bad == NULL,
        "a negative derivative step");
  morvane_model_free(other);

  /* A freed handle, a steel passed as a run. */
  morvane_run* run = NULL;
  OK(morvane_run_from_model(model, &run));
  morvane_run_free(run);
  morvane_state s;
  CHECK(morvane_run_feed(run, 0.0, 20.0, &s) == MORVANE_ERROR_HANDLE && strstr(morvane_last_error(), "not a live") != NULL,
        "a freed run fed: %s", morvane_last_error());
  morvane_run_free(run); /* a second free is left alone */
  CHECK(morvane_run_feed((morvane_run*)(void*)steel, 0.0, 20.0, &s) == MORVANE_ERROR_HANDLE, "a steel fed as a run");
  CHECK(morvane_step((const morvane_model*)(const void*)network, 0.0, 20.0, 1.0, 30.0, state, out, NULL) ==
            MORVANE_ERROR_HANDLE,
        "a network stepped as a model");
  const char* name = NULL;
  OK(morvane_status_name(MORVANE_ERROR_HANDLE, &name));
  CHECK(name != NULL && strcmp(name, "MORVANE_ERROR_HANDLE") == 0, "the status's name %s", name ? name : "(null)");

  /* A second thread at a run another is feeding: refused while it feeds,
   * and the feeding thread's run is not disturbed. */
  morvane_run* reference = NULL;
  OK(morvane_run_from_model(model, &reference));
  feeder alone = {reference, 0, 0, 0};
  feed_long(&alone);
  morvane_state expected, got;
  OK(morvane_run_state(reference, &expected));
  OK(morvane_run_from_model(model, &run));
  feeder job = {run, 0, 0, 0};
  pthread_t thread;
  pthread_create(&thread, NULL, feed_long, &job);
  while (!job.started) {
  }
  int busy = 0, other_status = 0;
  while (!job.done) {
    const int status = morvane_run_feed(run, NAN, 20.0, &s); /* never a point: refused whatever happens */
    if (status == MORVANE_ERROR_BUSY) ++busy;
    else other_status = status;
  }
  pthread_join(thread, NULL);
  CHECK(busy > 0, "no feed refused as busy while another thread fed the run (other status %d)", other_status);
  CHECK(job.status == MORVANE_OK, "the feeding thread was refused: %d", job.status);
  OK(morvane_run_state(run, &got));
  CHECK(same_state(&got, &expected), "the run fed with a second thread at it differs");

  /* Copy into an existing run: a cut-back to the start of the increment. */
  morvane_run* kept = NULL;
  OK(morvane_run_from_model(model, &kept));
  morvane_run* fed = NULL;
  OK(morvane_run_from_model(model, &fed));
  OK(morvane_run_feed(kept, 0.0, 20.0, &s));
  OK(morvane_run_feed(kept, 40.0, 740.0, &s));
  OK(morvane_run_copy_into(fed, kept));
  morvane_state coarse, fine1, fine2;
  OK(morvane_run_feed(fed, 44.0, 780.0, &coarse));
  OK(morvane_run_copy_into(fed, kept)); /* cut back */
  OK(morvane_run_feed(fed, 42.0, 760.0, &fine1));
  OK(morvane_run_feed(fed, 44.0, 780.0, &fine2));
  morvane_run* straight = NULL;
  OK(morvane_run_copy(kept, &straight));
  OK(morvane_run_feed(straight, 42.0, 760.0, &s));
  CHECK(same_state(&s, &fine1), "the run copied into differs from a copy");
  OK(morvane_run_copy_into(fed, fed));
  morvane_run_free(straight);
  morvane_run_free(fed);
  morvane_run_free(kept);
  morvane_run_free(run);
  morvane_run_free(reference);
  morvane_model_free(model);
  free(state);
  free(out);
}

int main(int argc, char** argv) {
  if (argc == 2 && strcmp(argv[1], "schedule") == 0) return schedule_text();
  if (argc == 3 && strcmp(argv[1], "grade") == 0) return steel_from_grade(argv[2]);
  if ((argc == 5 || argc == 6) && strcmp(argv[1], "bits") == 0) {
    /* MODE plain|resolved: the built-in fits, as morvane's default; with
     * -steel, the interface's default, the steel's own diagram. */
    return compare_with_csv(argv[2], argv[3], strncmp(argv[4], "resolved", 8) == 0, argc == 6 ? strtod(argv[5], NULL) : 0.0,
                            strstr(argv[4], "-steel") == NULL);
  }
  if (argc == 4 && strcmp(argv[1], "quench") == 0) return compare_quench(argv[2], argv[3]);
  if (argc == 3 && strcmp(argv[1], "runs") == 0) {
    morvane_steel* steel = NULL;
    morvane_network* network = NULL;
    load_case(argv[2], &steel, &network);
    if (steel == NULL || network == NULL) return 1;
    copies_and_restarts(argv[2], steel, network, 0);
    copies_and_restarts(argv[2], steel, network, 1);
    latent_heat(steel, network);
    threads(steel, network);
    errors(argv[2], steel, network);
    strict(steel, network);
    morvane_network_free(network);
    morvane_steel_free(steel);
    return failures != 0;
  }
  if (argc == 3 && strcmp(argv[1], "older") == 0) return older_format(argv[2]);
  if (argc == 3 && strcmp(argv[1], "fe") == 0) {
    morvane_steel* steel = NULL;
    morvane_network* network = NULL;
    char path[4096];
    snprintf(path, sizeof path, "%s/inputfile3", argv[2]);
    OK(morvane_steel_from_file(path, &steel));
    OK(morvane_network_default(&network));
    if (steel == NULL || network == NULL) return 1;
    steps_against_runs(steel, network);
    misuse(steel, network);
    state_in_another_process(argv[0], path);
    morvane_network_free(network);
    morvane_steel_free(steel);
    return failures != 0;
  }
  if (argc == 6 && strcmp(argv[1], "continue") == 0) {
    return continue_state(argv[2], argv[3], argv[4], (size_t)strtoul(argv[5], NULL, 10));
  }
  if (argc == 4 && strcmp(argv[1], "warnings") == 0) return print_warnings(argv[2], strcmp(argv[3], "resolved") == 0);
  fprintf(stderr, "usage: capi_test bits DIR CSV plain|resolved[-steel] [TOLERANCE] | capi_test quench DIR CSV | "
          "capi_test runs DIR | capi_test older FILE | capi_test fe DIR\n");
  return 2;
}
