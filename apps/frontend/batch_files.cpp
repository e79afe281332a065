#include "batch_files.hpp"

#include "atomic_file.hpp"
#include "freeform.hpp"
#include "getdat.hpp"
#include "io_error.hpp"
#include "progress.hpp"
#include "steel_files.hpp"
#include "steels.hpp"

#include <fstream>
#include <iostream>

namespace austenite {
namespace {

// The steel of each history: one for all, or the table's entry for its id.
class SteelChoice {
 public:
  explicit SteelChoice(const BatchFiles& files)
      : equilibrium_(files.equilibrium), common_table_(load_equilibrium(files.equilibrium)) {
    if (files.steels) {
      std::ifstream in = open_input(*files.steels, files.steels->string());
      table_.emplace(in, files.steels->string(), files.steels->parent_path());
      table_->load_equilibrium_tables();
    } else {
      const std::filesystem::path file = files.steel ? *files.steel : std::filesystem::path(inputfile_name);
      try {
        one_ = read_steel_file(file, file.string());
      } catch (const MissingFile& e) {
        if (files.steel) throw;
        throw MissingFile(e.file(), e.detail() + " (give the steel with --steel INPUTFILE3 or --steels STEELS.csv)");
      }
    }
  }

  void assign(BatchJob& job) const {
    job.steel_error.clear();
    job.equilibrium = equilibrium_;
    if (!table_) {
      job.steel = one_;
      job.steel.equilibrium = common_table_;
      return;
    }
    const SteelTable::Entry* entry = table_->find(job.history.id);
    if (entry == nullptr) {
      job.steel_error = table_->name() + ": no steel for id " + shown_token(job.history.id);
      return;
    }
    job.steel = entry->steel;
    job.steel_error = entry->refusal;
    if (entry->equilibrium) {
      job.equilibrium = *entry->equilibrium;  // its table is the steel's already
    } else {
      job.steel.equilibrium = common_table_;
    }
  }

 private:
  EquilibriumChoice equilibrium_;  // of the steels that name none
  std::shared_ptr<const EquilibriumTable> common_table_;
  std::optional<SteelTable> table_;
  Steel one_;
};

void refuse_directory(const std::filesystem::path& target) {
  std::error_code ec;
  if (std::filesystem::is_directory(target, ec)) throw IoError(target.string(), "is a directory, not a file");
}

long count_histories(const std::filesystem::path& file, HistoryLayout layout) {
  std::ifstream in = open_input(file, file.string());
  HistoryReader reader(in, file.string(), layout);
  History h;
  while (reader.next(h)) {
  }
  return reader.histories();
}

}  // namespace

BatchSummary run_batch_files(const BatchFiles& files, std::ostream& messages) {
  // Found now rather than at the end, when the finished results could not be put in place.
  refuse_directory(files.out);
  if (files.errors) refuse_directory(*files.errors);
  const SteelChoice steels(files);
  const std::shared_ptr<const Network> network = load_network(files.network, ".");

  const long total = count_histories(files.histories, files.layout);
  const ShardRange range = shard_range(files.shard, total);

  BatchSettings settings;
  settings.resolve = files.resolve;
  settings.points = !files.final_only;

  AtomicFile out(files.out, files.out.string());
  out.stream() << (files.final_only ? batch_final_header() : batch_points_header()) << '\n';
  std::optional<AtomicFile> errors;
  if (files.errors) {
    errors.emplace(*files.errors, files.errors->string());
    errors->stream() << batch_errors_header() << '\n';
  }

  std::ifstream in = open_input(files.histories, files.histories.string());
  HistoryReader reader(in, files.histories.string(), files.layout);
  long place = 0;
  const auto next = [&](BatchJob& job) {
    for (; place < range.end; ++place) {
      if (!reader.next(job.history)) {
        throw IoError(files.histories.string(), "has changed while it was read: history " + std::to_string(place + 1) +
                                                    " is gone");
      }
      if (place >= range.first) {
        ++place;
        steels.assign(job);
        return true;
      }
    }
    return false;
  };

  BatchSummary summary;
  summary.histories = range.end - range.first;
  Progress progress(summary.histories, "histories", std::cerr, files.progress);
  std::vector<std::string> failures;  // shown on `messages` when there is no error file
  const auto done = [&](HistoryResult& result) {
    if (result.ok()) {
      if (files.final_only) out.stream() << final_row(result) << '\n';
      else write_points_rows(out.stream(), result);
    } else {
      ++summary.failed;
      if (errors) {
        errors->stream() << error_row(result) << '\n';
      } else {
        progress.clear();
        messages << files.program << ": history " << shown_token(result.id) << ": " << result.error << '\n';
      }
    }
    progress.advance();
  };
  stream_batch(next, done, network, settings, files.threads);
  progress.finish();

  if (errors) errors->commit();
  out.commit();
  if (summary.failed > 0) {
    messages << files.program << ": " << summary.failed << " of " << summary.histories << " histories failed"
             << (files.errors ? "; their ids and messages are in " + files.errors->string() : std::string()) << '\n';
  }
  return summary;
}

}  // namespace austenite
