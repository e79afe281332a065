#include "apps/frontend/batch_files.hpp"

#include "datafiles/atomic_file.hpp"
#include "datafiles/column_table.hpp"
#include "datafiles/csv.hpp"
#include "datafiles/freeform.hpp"
#include "datafiles/getdat.hpp"
#include "datafiles/history_chunks.hpp"
#include "datafiles/io_error.hpp"
#include "numtext/numtext.hpp"
#include "studies/parallel.hpp"
#include "apps/frontend/progress.hpp"
#include "datafiles/steel_files.hpp"
#include "apps/frontend/warnings.hpp"
#include "datafiles/steels.hpp"
#include "studies/steel_words.hpp"
#include "apps/frontend/cli.hpp"
#include "studies/columns.hpp"

#include <algorithm>
#include <fstream>
#include <future>
#include <iostream>
#include <memory>
#include <sstream>
#include <system_error>

namespace austenite {
namespace {

// The steel of each history: one for all, or the table's entry for its id.
class SteelChoice {
 public:
  explicit SteelChoice(const BatchFiles& files)
      : equilibrium_(files.equilibrium), common_table_(load_equilibrium(files.equilibrium)) {
    if (files.steels) {
      std::ifstream in = open_input(*files.steels, files.steels->string());
      table_.emplace(in, files.steels->string(), files.steels->parent_path(), steel_from_row_words);
      table_->load_equilibrium_tables();
    } else {
      const std::filesystem::path file = files.steel ? *files.steel : std::filesystem::path(inputfile_name);
      try {
        one_ = read_steel_file(file, file.string());
        steel_text_ = steel_file_text(one_, file.string());
      } catch (const MissingFile& e) {
        if (files.steel) throw;
        throw MissingFile(e.file(), e.detail() + " (give the steel with --steel INPUTFILE3 or --steels STEELS.csv)");
      }
    }
  }

  // What of the steels changes results: the files they come from.
  void fingerprint(Fingerprint& f, const BatchFiles& files) const {
    if (table_) {
      f.add("steels");
      f.add_file(*files.steels, files.steels->string());
      for (const auto& file : table_->table_files()) f.add_file(file, file.string());
    } else {
      f.add("steel");
      f.add(steel_text_);
    }
    f.add("equilibrium");
    if (files.equilibrium.table) {
      f.add_file(*files.equilibrium.table, files.equilibrium.table->string());
    } else {
      f.add(files.equilibrium.diagram == Diagram::steel ? "steel" : "builtin");
    }
  }

  // Every output of the batch (a shard's records too) against every other
  // and every file it reads, the tables the steels file names among them.
  void refuse_outputs_among_inputs(const BatchFiles& files) const {
    std::vector<NamedFile> outputs{{"-o " + files.out.string(), files.out.string()}};
    if (files.errors) outputs.push_back({"--errors " + files.errors->string(), files.errors->string()});
    if (files.shard) {
      for (std::size_t k = 0, given = outputs.size(); k < given; ++k) {
        const std::string record = shard_record_path(outputs[k].path).string();
        outputs.push_back({"the shard record " + record + " of " + outputs[k].shown, record});
      }
    }
    std::vector<NamedFile> inputs{{"HISTORIES.csv " + files.histories.string(), files.histories.string()}};
    if (table_) {
      inputs.push_back({"--steels " + files.steels->string(), files.steels->string()});
      for (const auto& file : table_->table_files()) {
        inputs.push_back({"the equilibrium table " + file.string() + " of --steels " + files.steels->string(),
                          file.string()});
      }
    } else {
      const std::string file = files.steel ? files.steel->string() : std::string(inputfile_name);
      inputs.push_back({(files.steel ? "--steel " : "the steel ") + file, file});
    }
    for (auto&& more : {network_files(files.network, "."), equilibrium_files(files.equilibrium)}) {
      inputs.insert(inputs.end(), more.begin(), more.end());
    }
    refuse_files_named_twice(outputs, inputs);
  }

  void assign(BatchJob& job) const {
    job.steel_error.clear();
    job.grain_astm.reset();
    job.equilibrium = equilibrium_;
    if (!table_) {
      job.steel = one_;
      job.steel.equilibrium = common_table_;
      job.steel.diagram = equilibrium_.diagram;
      return;
    }
    const SteelTable::Entry* entry = table_->find(job.history.id);
    if (entry == nullptr) {
      job.steel_error = table_->name() + ": no steel for id " + shown_token(job.history.id);
      return;
    }
    job.steel = entry->steel;
    job.steel_error = entry->refusal;
    job.grain_astm = entry->grain_astm;
    if (entry->equilibrium) {
      job.equilibrium = *entry->equilibrium;  // its table is the steel's already
      job.steel.diagram = entry->equilibrium->diagram;
    } else {
      job.steel.equilibrium = common_table_;
      job.steel.diagram = equilibrium_.diagram;
    }
  }

 private:
  EquilibriumChoice equilibrium_;  // of the steels that name none
  std::shared_ptr<const EquilibriumTable> common_table_;
  std::optional<SteelTable> table_;
  Steel one_;
  std::string steel_text_;  // the values of `one_`, as a file of them holds them
};

void refuse_directory(const std::filesystem::path& target) {
  std::error_code ec;
  if (std::filesystem::is_directory(target, ec)) throw IoError(target.string(), "is a directory, not a file");
}

// The histories of a file in file order: the long layout read in chunks
// parsed on the batch's threads, the wide layout as HistoryReader reads it.
class HistoryStream {
 public:
  HistoryStream(std::istream& in, const std::string& name, HistoryLayout layout, int threads) {
    if (layout == HistoryLayout::wide) {
      wide_.emplace(in, name, layout);
      return;
    }
    const unsigned count = threads <= 0 ? default_threads() : static_cast<unsigned>(threads);
    // Two chunks a thread at once, four at least and 64 at most: a window of
    // 2 to 32 MiB, the memory of the reading whatever the size of the study.
    ChunkedHistoryReader::Sizes sizes;
    sizes.window_chunks = std::clamp<std::size_t>(2 * std::size_t{count}, 4, 64);
    rows_.emplace(
        in, name,
        [count](std::size_t chunks, const std::function<void(std::size_t)>& body) {
          try {
            parallel_for(chunks, count, body);
          } catch (const ThreadsRefused&) {
            // The threads are only a speed of the reading: the chunks are
            // parsed here instead (each body makes its result anew). Threads
            // the run itself cannot have are said when its workers start.
            for (std::size_t k = 0; k < chunks; ++k) body(k);
          }
        },
        sizes);
  }
  bool next(History& h) { return rows_ ? rows_->next(h) : wide_->next(h); }
  long histories() const { return rows_ ? rows_->histories() : wide_->histories(); }

 private:
  std::optional<ChunkedHistoryReader> rows_;
  std::optional<HistoryReader> wide_;
};

long count_histories(std::istream& in, const std::string& name, HistoryLayout layout, int threads) {
  HistoryStream reader(in, name, layout, threads);
  History h;
  while (reader.next(h)) {
  }
  return reader.histories();
}

// The histories, read twice: a regular file by opening it again, anything else
// (a pipe, a FIFO, standard input as "-") held in memory from its one reading.
class HistorySource {
 public:
  explicit HistorySource(const std::filesystem::path& file) : file_(file), name_(file.string()) {
    std::error_code ec;
    if (file_ == "-") name_ = "standard input";
    if (file_ != "-" && std::filesystem::is_regular_file(file_, ec)) return;
    std::ostringstream whole;
    if (file_ == "-") {
      whole << std::cin.rdbuf();
    } else {
      std::ifstream in = open_input(file_, name_);
      whole << in.rdbuf();
    }
    held_ = std::move(whole).str();
  }
  const std::string& name() const { return name_; }
  // The bytes read, as a file of them is fingerprinted.
  void fingerprint(Fingerprint& f) const {
    if (held_) f.add(*held_);
    else f.add_file(file_, name_);
  }
  std::unique_ptr<std::istream> open() const {
    if (held_) return std::make_unique<std::istringstream>(*held_);
    return std::make_unique<std::ifstream>(open_input(file_, name_));
  }

 private:
  std::filesystem::path file_;
  std::string name_;
  std::optional<std::string> held_;
};

// Where a warning of a history stands, in front of its message: "point 3: ",
// or for the steel's values the file the steel was read from.
std::string finding_place(const Finding& f, const std::string& steel_file) {
  if (f.tag > 0) return "point " + std::to_string(f.tag) + ": ";
  if (f.tag == no_point_tag) return steel_file + ": ";
  return {};
}

// The warnings of a batch, by kind: how many histories had it, the first
// ids and the message of the first.
class WarningsByKind {
 public:
  explicit WarningsByKind(std::string steel_file) : steel_file_(std::move(steel_file)) {}
  void add(const HistoryResult& result) {
    for (const Finding& f : result.warnings) {
      Kind* kind = nullptr;
      for (Kind& k : kinds_) {
        if (k.code == f.code) kind = &k;
      }
      if (kind == nullptr) {
        kinds_.push_back({f.code, 0, {}, result.id, finding_place(f, steel_file_) + f.message});
        kind = &kinds_.back();
      }
      if (kind->ids.size() < shown_ids) kind->ids.push_back(result.id);
      ++kind->histories;
    }
  }
  // One line per kind: "N histories (a, b, c, ...): history a: the message".
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const Kind& k : kinds_) {
      std::string ids;
      for (const std::string& id : k.ids) ids += (ids.empty() ? "" : ", ") + shown_token(id);
      if (k.histories > static_cast<long>(k.ids.size())) ids += ", ...";
      out.push_back(std::to_string(k.histories) + (k.histories == 1 ? " history (" : " histories (") + ids +
                    "); in history " + shown_token(k.first_id) + ": " + k.message);
    }
    return out;
  }

 private:
  static constexpr std::size_t shown_ids = 3;
  std::string steel_file_;
  struct Kind {
    FindingCode code;
    long histories;
    std::vector<std::string> ids;
    std::string first_id;
    std::string message;
  };
  std::vector<Kind> kinds_;
};

}  // namespace

BatchSummary run_batch_files(const BatchFiles& files, std::ostream& messages) {
  // Found now rather than at the end, when the finished results could not be put in place.
  refuse_directory(files.out);
  if (files.errors) refuse_directory(*files.errors);
  const SteelChoice steels(files);
  steels.refuse_outputs_among_inputs(files);
  const std::shared_ptr<const Network> network = load_network(files.network, ".");

  // The outputs first, so that one that cannot be written is known at once.
  AtomicFile out(files.out, files.out.string(), Dash::is_stdout);
  std::optional<AtomicFile> errors;
  if (files.errors) errors.emplace(*files.errors, files.errors->string(), Dash::is_stdout);

  const HistorySource source(files.histories);
  BatchSettings settings;
  settings.resolve = files.resolve;
  settings.resolution = files.resolution;
  settings.points = !files.final_only;
  settings.detail = files.final_only && files.detail;
  if (files.final_only) settings.quench = files.quench;
  settings.cooling = files.cooling;
  const bool cooled = files.cooling.has_value();

  // The study a shard belongs to: its histories, steels, network and options,
  // fingerprinted on a thread of its own while the histories are checked.
  const auto fingerprint_study = [&] {
    Fingerprint f;
    f.add("histories");
    source.fingerprint(f);
    steels.fingerprint(f, files);
    f.add("network");
    f.add(std::string_view(reinterpret_cast<const char*>(network.get()), sizeof(Network)));
    f.add(files.layout == HistoryLayout::wide ? "wide" : "long");
    f.add(settings_key(settings));
    f.add("shards " + std::to_string(files.shard->n));
    return f.hex();
  };
  std::future<std::string> study_print;
  if (files.shard) {
    try {
      study_print = std::async(std::launch::async, fingerprint_study);
    } catch (const std::system_error&) {
      study_print = std::async(std::launch::deferred, fingerprint_study);  // no thread to spare: formed here
    }
  }
  const long total = count_histories(*source.open(), source.name(), files.layout, files.threads);
  const ShardRange range = shard_range(files.shard.value_or(Shard{}), total);
  const std::string study = files.shard ? study_print.get() : std::string();

  // With the cooling, the quench's columns are among the cooled ones.
  const bool quench_columns = settings.quench.has_value() && !cooled;
  const std::string header = files.final_only ? batch_final_header(settings.detail, quench_columns, cooled)
                                              : batch_points_header(cooled);
  // An HDF5 table is written into the output's temporary, by the library, and
  // put in place as the text would be.
  std::optional<ColumnTableWriter> table;
  if (is_column_table_path(files.out)) {
    if (out.direct()) {
      throw IoError(files.out.string(), "is not a regular file: an HDF5 table is written into a file it can seek in");
    }
    table.emplace(out.temporary(), files.out.string(),
                  files.final_only ? batch_final_columns(settings.detail, quench_columns, cooled)
                                   : batch_points_columns(cooled));
  } else {
    out.stream() << header << '\n';
  }
  if (errors) errors->stream() << batch_errors_header() << '\n';

  const std::unique_ptr<std::istream> in = source.open();
  HistoryStream reader(*in, source.name(), files.layout, files.threads);
  long place = 0;
  const auto next = [&](BatchJob& job) {
    for (; place < range.end; ++place) {
      if (!reader.next(job.history)) {
        throw IoError(source.name(), "has changed while it was read: history " + std::to_string(place + 1) +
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
  // The file the steels came from, as the warnings about a steel name it.
  const std::string steel_file = files.steels ? files.steels->string()
                                 : files.steel ? files.steel->string()
                                               : std::string(inputfile_name);
  WarningsByKind warned(steel_file);
  // While no history is done, the first failures of those in the error file,
  // to be said on `messages` should none be done at all (the file is then
  // not written).
  constexpr std::size_t failures_kept = 10;
  std::vector<std::string> first_failures;
  const auto done = [&](HistoryResult& result) {
    if (!result.warnings.empty()) {
      ++summary.warned;
      warned.add(result);
      if (errors) {
        for (const Finding& f : result.warnings) {
          errors->stream() << warning_row(result.id, finding_place(f, steel_file) + f.message) << '\n';
        }
      }
    }
    if (result.ok()) {
      ++summary.done;
      if (table) table->append(std::any_cast<ColumnBlock&>(result.prepared));
      else out.stream() << result.text;
    } else {
      ++summary.failed;
      if (errors) {
        errors->stream() << error_row(result) << '\n';
        if (summary.done == 0 && first_failures.size() < failures_kept) {
          first_failures.push_back("history " + shown_token(result.id) + ": " + result.error);
        }
      } else {
        progress.clear();
        messages << files.program << ": history " << shown_token(result.id) << ": " << result.error << '\n';
      }
    }
    progress.advance();
  };
  // The rows are formed on the thread that ran the history; here they are
  // only written, in order.
  const auto prepare = [&](HistoryResult& result) {
    if (!result.ok()) return;
    if (table) {
      ColumnBlock block(table->columns());
      if (files.final_only) add_final_columns(block, result, cooled);
      else add_points_columns(block, result, cooled);
      result.prepared = std::move(block);
    } else if (files.final_only) {
      result.text = final_row(result, cooled);
      result.text += '\n';
    } else {
      write_points_rows(result.text, result, cooled);
    }
    result.points.clear();
    result.points.shrink_to_fit();
  };
  stream_batch(next, done, network, settings, files.threads, 0, prepare);
  progress.finish();

  // Nothing computed, nothing replaced: an earlier results file is worth more
  // than an empty table. A shard is written all the same: it is its study's
  // block, failures and all, which merge needs.
  const bool none_done = summary.histories > 0 && summary.done == 0 && !files.shard;
  if (!none_done) {
    if (table) table->close();
    commit_together({&out, errors ? &*errors : nullptr});
    if (files.shard) {
      write_shard_record(files.out, *files.shard, study);
      if (files.errors) write_shard_record(*files.errors, *files.shard, study);
    }
  } else {
    for (const std::string& line : first_failures) messages << files.program << ": " << line << '\n';
    if (summary.failed > static_cast<long>(first_failures.size()) && !first_failures.empty()) {
      messages << files.program << ": ... and " << summary.failed - static_cast<long>(first_failures.size())
               << " more\n";
    }
  }
  for (const std::string& line : warned.lines()) messages << files.program << ": warning: " << line << '\n';
  messages << files.program << ": " << total << (total == 1 ? " history read, " : " histories read, ");
  if (files.shard) {
    messages << summary.histories << " in shard " << files.shard->k << "/" << files.shard->n << ", ";
  }
  messages << summary.done << " done, " << summary.failed << " failed, " << summary.warned << " warned";
  if (none_done) {
    messages << "; the messages are above\n";
    throw IoError(files.out.string(), std::string("is left as it was") +
                                          (files.errors ? ", as is " + files.errors->string() : std::string()) +
                                          ": none of the " + std::to_string(summary.histories) +
                                          (summary.histories == 1 ? " history" : " histories") + " could be run");
  }
  if (summary.failed > 0 || summary.warned > 0) {
    messages << (files.errors ? "; the ids and messages are in " + files.errors->string()
                              : std::string("; the messages are above"));
  }
  messages << '\n';
  return summary;
}

}  // namespace austenite
