// morvane-batch: many thermal histories (the nodes of a heat-transfer
// simulation, the runs of a study) through the model in one call, on every
// core; shards of a study for a cluster's job array, and their merge.

#include "apps/frontend/batch_files.hpp"
#include "studies/columns.hpp"

#include <cmath>
#include "apps/frontend/cli.hpp"
#include "apps/frontend/equilibrium_option.hpp"
#include "apps/frontend/progress.hpp"
#include "studies/parallel.hpp"

#include <iostream>
#include <stdexcept>
#include <utility>


int main(int argc, char** argv) {
  using namespace austenite;
  CLI::App app{
      "Runs the model on many thermal histories at once, on every core.\n\n"
      "Reads HISTORIES.csv, with the columns id,time_s,temperature_C (time in s, temperature in degC; further "
      "columns are passed over): the rows of one id stand together, in time order, one history after another. "
      "A column schedule gives a history in segments in one row, as morvane --schedule takes them (\"heat 10 K/s "
      "to 850; hold 10 min; quench\", the points morvane-schedule writes), its time_s and temperature_C empty "
      "(those columns may then be left out). "
      "Each history runs as morvane runs a schedule, from 0 s and -273 degC, resolved (points inserted where the "
      "fractions can change, so the answer does not depend on how finely the history is sampled) unless "
      "--no-resolve is given. With --wide, HISTORIES.csv has the layout finite-element codes export: "
      "time_s,<id>,<id>,..., the times in the first column and a column of temperatures per node.\n"
      "Writes OUT.csv: " + batch_points_header(true) + " at every point of every history "
      "(the rows of 'morvane --cooling --csv' with the id in front; with --no-cooling " + batch_points_header() +
      ", those of 'morvane --csv'), or with --final one row per history: " + batch_final_header(false, false, true) +
      " (with --no-cooling " + batch_final_header() + "). Rows follow the order of the histories "
      "whatever the number of threads. OUT.csv appears whole at the end, or, after a failure or an interrupt, the "
      "old file stays as it was.\n"
      "A fault of the structure of HISTORIES.csv (a missing column, a short row, an empty id, an id whose rows do "
      "not stand together), of STEELS.csv or of an equilibrium table (missing, or refused: temperatures that do not "
      "increase, a fraction outside 0 to 1, ...) stops the program before anything runs or is written. A history "
      "with a fault of a value (a field that is not a number, nan or inf, a time that goes back, a negative time, a "
      "temperature below -273 degC, a steel the model refuses or has not got, a steel whose starting fractions are "
      "impossible, an equilibrium table that does not cover a temperature it needs) fails alone: it is left out of "
      "OUT.csv and reported with its id (in the --errors file, or on standard error), and the others run. Each "
      "history is checked as morvane checks its input; the warnings are said once per kind, with the count of "
      "histories and the first ids. A last line on standard error says how many histories were read, done, failed "
      "and warned.\n\n"
      "  morvane-batch merge OUT.csv SHARD.csv...   joins the shards of a study, in the order of their numbers K "
      "whatever the order given, into the file one run of the whole study writes. Each shard K/N has a record "
      "beside it, SHARD.csv.shard (which shard of how many, a fingerprint of the histories and the options that "
      "change results, and of the shard's own bytes); merge refuses a missing shard, a shard of another study "
      "or other options, a shard given twice or cut short, and a file without its record.",
      "morvane-batch"};
  BatchFiles files;
  files.network = NetworkChoice{NetworkChoice::Kind::built_in, {}};
  std::string histories, out, steel, steels, shard, errors;
  bool no_resolve = false;
  bool wide = false;
  app.add_option("histories", histories, "The thermal histories: id,time_s,temperature_C (a file, a pipe, or - for standard input)")->type_name("HISTORIES.csv");
  app.add_option("-o,--output", out,
                 "The results file (required; - for standard output); a name ending in .h5 writes an HDF5 table "
                 "instead: one compressed dataset per column, the same numbers to the last bit")
      ->type_name("OUT.csv");
  auto* steel_option =
      app.add_option("--steel", steel,
                     "The steel of every history, an \"inputfile3\" (default: \"inputfile3\" of the working "
                     "directory)")
          ->type_name("INPUTFILE3");
  app.add_option("--steels", steels,
                 "A steel per history, keyed by id: a CSV with the columns id,C,Si,Mn,Cr,Ni,Mo,V (wt.%), "
                 "ferrite_half_thickness_m,repeat_half_thickness_m,pearlite_spacing_m,pearlite_half_thickness_m,"
                 "colony_diameter_m (m), ac1_C (degC), izero,q and, optionally, equilibrium: 'builtin' (the built-in "
                 "fits) or the steel's own equilibrium table, a path relative to the folder of STEELS.csv (or "
                 "absolute); an empty field takes --equilibrium")
      ->type_name("STEELS.csv")
      ->excludes(steel_option);
  add_network_option(app, files.network)
      ->description("The driving-force network: 'default' (the project's own, built in) or a directory holding "
                    "\"weightfile\" and \"minmaxfile\" (default: the built-in one), read before any history runs");
  CLI::Option* equilibrium_option = add_equilibrium_option(app, files.equilibrium);
  equilibrium_option->description(
      equilibrium_option->get_description() +
      ". It is the equilibrium of every history whose steel does not name its own: a steel of --steels with a "
      "field in the column 'equilibrium' takes that, whatever this option says. Each table file is read once, "
      "before any history runs");
  app.add_option("--threads", files.threads, "Histories run at once (default: every core)")
      ->type_name("N")
      ->check(CLI::Range(1, static_cast<int>(most_threads)));
  app.add_option("--shard", shard,
                 "Run only shard K of N (K from 0 to N - 1): the K-th of N consecutive blocks of the histories in "
                 "file order, with a record OUT.csv.shard beside the results (and beside the --errors file) for "
                 "merge; the merged shards equal one run of the whole")
      ->type_name("K/N");
  CLI::Option* final_flag =
      app.add_flag("--final", files.final_only, "One row per history: the final fractions and the peak temperature");
  // The columns of the detail one by one: the carbon, the three levels, the time above Ac1.
  const std::vector<std::string> detail = names_in(final_columns(), column_set::detail);
  app.add_flag("--detail", files.detail,
               "With --final, add the columns " + detail.at(0) + " (the austenite's mean carbon in the final state, "
               "wt.%)," + detail.at(1) + ',' + detail.at(2) + ',' + detail.at(3) +
                   " (where 1 %, 50 % and 99 % austenite were first reached, empty if never) and " + detail.at(4))
      ->needs(final_flag);
  bool no_cooling = false;
  CLI::Option* no_cooling_flag = app.add_flag(
      "--no-cooling", no_cooling,
      "Stop each history at its peak as the heating model alone does: no products on cooling, and the rows without "
      "their columns (the files of earlier versions). Without it each history's cooling is followed as 'morvane "
      "--cooling' follows it (docs/cooling.md): ferrite, pearlite and bainite by Li et al., martensite by "
      "Koistinen-Marburger, the hardness by phase; a history that ends at its peak is quenched as "
      "--quench-temperature and --quench-rate say; the rows gain the columns " +
          header_of(state_columns(), column_set::cooled));
  CoolingOptions cooling_options;
  app.add_option("--grain-size-astm", cooling_options.grain_astm,
                 "ASTM grain size number of the austenite for the cooling's kinetics (default 8); a steel of "
                 "--steels with a field in the column grain_size_astm takes its own")
      ->type_name("G")
      ->check(CLI::Range(-5.0, 20.0))
      ->excludes(no_cooling_flag);
  app.add_option("--prior-hardness", cooling_options.prior_HV,
                 "Hardness of the ferrite and pearlite the heating leaves, in HV (default: the ferrite-pearlite "
                 "formula of Maynier, Jungmann and Dollet at a normalising 1 K/s)")
      ->type_name("HV")
      ->check(CLI::PositiveNumber);
  bool andrews_ms = false;
  app.add_flag("--ms-andrews", andrews_ms,
               "Andrews' linear Ms (with the Koistinen-Marburger rate 0.011 per K) in place of van Bohemen's");
  bool quench = false;
  QuenchSettings quench_settings;
  app.add_flag("--quench", quench,
               "With --final --no-cooling, add the columns " + header_of(final_columns(), column_set::quenched) +
                   ": the final state quenched by formula "
               "(see docs/quench.md), after the --detail columns if both are given. With the cooling (without "
               "--no-cooling) the rows have these columns already, from the cooling followed: --quench then "
               "changes nothing")
      ->needs(final_flag);
  app.add_option("--quench-temperature", quench_settings.temperature_C,
                 "Temperature quenched to, degC (default 20): of a history that ends at its peak, or with "
                 "--no-cooling of --quench")
      ->type_name("DEGC");
  double quench_rate = 300.0;
  app.add_option("--quench-rate", quench_rate,
                 "Cooling rate of the quench at 700 degC, K/s (default 300, a water quench): of a history that ends "
                 "at its peak, or with --no-cooling of --quench's hardness formulas")
      ->type_name("K/S")
      ->check(CLI::PositiveNumber);
  app.add_flag("--wide", wide,
               "HISTORIES.csv has a column per history: time_s,<id>,<id>,... (the ids in the header, every history "
               "at the times of the first column); the results are those of the same histories in rows");
  CLI::Option* no_resolve_flag =
      app.add_flag("--no-resolve", no_resolve, "Run the points as given (1000 sub-steps per interval), as morvane does");
  add_resolve_tol_option(app, files.resolution)->excludes(no_resolve_flag);
  app.add_option("--errors", errors, "Write the failed histories and each history's warnings to FILE: id,kind,message, the kind "
                 "error or warning "
                 "(default: the failures on standard error)")
      ->type_name("FILE");

  CLI::App* merge = app.add_subcommand("merge", "Join the shards of a study, in the order K = 0, 1, ..., N - 1 of their records");
  std::string merged;
  std::vector<std::string> shards;
  merge->add_option("out", merged, "The joined file (OUT.h5: of HDF5 shards)")->type_name("OUT.csv")->required();
  merge->add_option("shards", shards, "The shard files, in any order, each with its record SHARD.csv.shard")->type_name("SHARD.csv...")->required();

  describe_program(app,
                   "Examples:\n"
                   "  morvane-batch nodes.csv -o austenite.csv --steel inputfile3 --network default\n"
                   "  morvane-batch nodes.csv -o austenite.csv --steel inputfile3 --network default "
                   "--equilibrium c45-equilibrium.csv\n"
                   "  morvane-batch nodes.csv -o part-007.csv --network default --shard 7/100\n"
                   "  morvane-batch merge austenite.csv part-*.csv\n\n"
                   "Exit status 3: every history ran but some failed (they are reported); 1 when none could be run (the first "
                   "failures are said, and neither OUT.csv nor the --errors file is replaced).");
  return run_program(app, argc, argv, [&] {
    if (merge->parsed()) {
      if (!histories.empty() || !out.empty()) throw UsageError("merge takes only OUT.csv and the shard files");
      std::vector<NamedFile> inputs;
      for (const std::string& file : shards) {
        inputs.push_back({"the shard " + file, file});
        const std::string record = shard_record_path(file).string();
        inputs.push_back({"the shard record " + record, record});
      }
      refuse_files_named_twice({{"OUT.csv " + merged, merged}}, inputs);
      std::vector<std::filesystem::path> paths(shards.begin(), shards.end());
      merge_shards(merged, paths, batch_tables());
      return exit_ok;
    }
    // An option given with an empty value is a mistake, not the option left out.
    for (const auto& [name, value] : {std::pair{"--steel", &steel}, std::pair{"--steels", &steels},
                                      std::pair{"--shard", &shard},
                                      std::pair{"--errors", &errors}}) {
      if (app.count(name) != 0 && value->empty()) throw UsageError(std::string(name) + " needs a value");
    }
    if (histories.empty()) throw UsageError("HISTORIES.csv is required (see --help)");
    if (out.empty()) throw UsageError("-o OUT.csv is required: the results file");
    files.histories = histories;
    files.out = out;
    if (!steel.empty()) files.steel = steel;
    if (!steels.empty()) files.steels = steels;
    if (!shard.empty()) {
      try {
        files.shard = parse_shard(shard);
      } catch (const std::invalid_argument& e) {
        throw UsageError(std::string("--shard: ") + e.what());
      }
    }
    files.resolve = !no_resolve;
    if (!std::isfinite(quench_settings.temperature_C) || !std::isfinite(quench_rate)) {
      throw UsageError("--quench-temperature and --quench-rate must be finite");
    }
    if (!no_cooling) {
      cooling_options.quench_temperature_C = quench_settings.temperature_C;
      cooling_options.quench_rate_K_per_s = quench_rate;
      if (andrews_ms) cooling_options.ms_formula = MsFormula::andrews;
      try {
        check_cooling_options(cooling_options);
      } catch (const std::invalid_argument& e) {
        throw UsageError(e.what());
      }
      files.cooling = cooling_options;
    } else if (quench) {
      quench_settings.rate_K_per_h = quench_rate_K_per_h(quench_rate);
      quench_settings.prior_HV = cooling_options.prior_HV;
      if (andrews_ms) quench_settings.ms_formula = MsFormula::andrews;
      try {
        check_quench_settings(quench_settings);
      } catch (const std::invalid_argument& e) {
        throw UsageError(std::string("--quench: ") + e.what());
      }
      files.quench = quench_settings;
    } else {
      for (const char* name : {"--quench-temperature", "--quench-rate", "--prior-hardness", "--ms-andrews"}) {
        if (app.count(name) != 0) {
          throw UsageError(std::string(name) + " goes with the cooling or, with --no-cooling, with --quench");
        }
      }
    }
    files.layout = wide ? HistoryLayout::wide : HistoryLayout::long_rows;
    if (!errors.empty()) files.errors = errors;
    files.progress = standard_error_is_terminal();
    const BatchSummary summary = run_batch_files(files, std::cerr);
    return summary.failed > 0 ? exit_some_failed : exit_ok;
  });
}
