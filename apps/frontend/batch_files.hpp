#pragma once
// The morvane-batch program over files: a histories CSV in, a results CSV (and
// an error file) out.
//
// The histories file is read twice: once whole, to find every fault of the file
// and count its histories before anything runs (a fault stops the program with
// nothing written), and again to run them, streamed: results are written in the
// order of the histories as they are finished, so memory does not grow with the
// size of the study. Both readings of the long layout parse the file in chunks
// on the batch's threads, a window of a few MiB at a time. Histories that are
// not a regular file (a pipe, a FIFO, standard input as "-") are read once and
// held in memory instead. The results file and the error file are committed
// together at the end, when both are complete, or not at all; "-" writes
// either to standard output.

#include "studies/batch.hpp"
#include "datafiles/network_choice.hpp"
#include "datafiles/shards.hpp"

#include <filesystem>
#include <optional>
#include <ostream>

namespace austenite {

struct BatchFiles {
  std::filesystem::path histories;
  HistoryLayout layout = HistoryLayout::long_rows;  // of the histories file
  std::filesystem::path out;
  // The steel of every history ("inputfile3" layout), or a CSV of steels keyed
  // by id (steels.hpp). Neither: "inputfile3" of the working directory.
  std::optional<std::filesystem::path> steel;
  std::optional<std::filesystem::path> steels;
  // The equilibrium of every steel that does not name its own (the column
  // `equilibrium` of the steels file wins where it is given). Every table is
  // read and checked before anything runs. The steel's own diagram unless told.
  EquilibriumChoice equilibrium = EquilibriumChoice::steel_diagram();
  NetworkChoice network;  // without a choice: the files of the working directory
  int threads = 0;        // 0: every core
  // --shard K/N: this block of the histories, with a shard record beside each
  // file written (shards.hpp); none: the whole study, and no record.
  std::optional<Shard> shard;
  bool final_only = false;
  // With final_only: the columns of the austenite's course, and of the quench
  // (without the cooling).
  bool detail = false;
  std::optional<QuenchSettings> quench;
  // Follow each history's cooling (BatchSettings::cooling): the rows gain the
  // columns of what formed on cooling. A steel of the steels file with a
  // grain_size_astm of its own takes that grain size.
  std::optional<CoolingOptions> cooling;
  bool resolve = true;
  Resolution resolution = default_resolution();  // of the resolved runs
  // Failed histories and the warnings of each, "id,kind,message"; without it
  // the failures are listed on `messages`.
  std::optional<std::filesystem::path> errors;
  bool progress = false;  // a progress bar on standard error
  std::string program = "morvane-batch";  // in front of each line on `messages`
};

struct BatchSummary {
  long histories = 0;  // in the shard
  long done = 0;
  long failed = 0;
  long warned = 0;  // histories with a warning (done or failed)
};

// Runs the batch; IoError for a fault of an input or a file that cannot be
// written (nothing is then replaced), and when not one history could be run
// (of a whole study: a shard is its study's block, written all the same): the
// results file and the error file then stay as they were, and the first
// failures are said on `messages`. Failed histories are reported on
// `messages` (each one, or in the error file), the warnings by kind with a
// count and the first ids (and each history's in the error file), then one
// line: histories read, done, failed, warned, and where the messages are.
BatchSummary run_batch_files(const BatchFiles& files, std::ostream& messages);

}  // namespace austenite
