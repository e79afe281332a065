#include "studies/batch.hpp"

#include "numtext/numtext.hpp"
#include "model/schedule.hpp"
#include "datafiles/csv.hpp"
#include "studies/columns.hpp"
#include "studies/checked_run.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <limits>
#include <map>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace austenite {
namespace {

// Runs the history through the checked run and keeps what the settings ask
// for (tags are the points' numbers, from 1). An equilibrium table that does
// not cover what the run needs is reported against its file, with the point
// the run was heading for.
void walk(const BatchJob& job, const std::shared_ptr<const Network>& network, const BatchSettings& settings,
          RunChecks& checks, HistoryResult& result) {
  const History& h = job.history;
  CheckedRunOptions options;
  if (settings.resolve) options.resolution = settings.resolution;
  options.keep_points = settings.points;
  options.stop = settings.stop;
  options.first_tag = 1;
  options.coarse_hint = ", or run without --no-resolve";
  options.equilibrium = job.equilibrium;
  options.heading_for = [&](std::size_t at) {
    return "on the way to point " + std::to_string(at + 1) + " of the history (" + csv_number(h.time_s[at]) +
           " s, " + csv_number(h.temperature_C[at]) + " degC)";
  };
  if (settings.cooling) {
    options.cooling = settings.cooling;
    if (job.grain_astm) options.cooling->grain_astm = *job.grain_astm;
  } else if (settings.quench) {
    options.quench_rate_K_per_s = settings.quench->rate_K_per_h / seconds_per_hour;
    options.own_cooling = "the history's cooling through 700 degC";
  }
  ScheduleOutcome run = run_checked(job.steel, network, options, h.time_s, h.temperature_C, checks);
  result.points = std::move(run.points);
  result.final = run.final;
  if (settings.detail) {
    ThermalSummary thermal(job.steel.ac1);
    for (std::size_t k = 0; k < h.time_s.size(); ++k) thermal.see(h.time_s[k], h.temperature_C[k]);
    const auto at = [&](std::size_t level) {
      const std::optional<Crossing>& c = run.austenite_crossings[level];
      return c ? std::optional<double>(c->temperature_C) : std::nullopt;
    };
    result.detail = FinalDetail{at(0), at(1), at(2), thermal.time_above_ac1_s()};
  }
  if (settings.quench && !settings.cooling) result.quenched = quench(job.steel, result.final, *settings.quench);
}

// A history's warnings: each kind once, its first finding; the steel's carry
// no point (tag no_point_tag: the front end names the steel's file there).
// What refuse_impossible_start refuses is the history's refusal, not a warning.
std::vector<Finding> first_of_each_kind(const RunChecks& checks) {
  std::vector<Finding> found;
  for (const FindingGroup& g : checks.steel().groups()) {
    if (refused_as_impossible_start(g.first.code)) continue;
    found.push_back(g.first);
    found.back().tag = no_point_tag;
  }
  for (const FindingGroup& g : checks.schedule().groups()) found.push_back(g.first);
  return found;
}

}  // namespace

HistoryResult run_history(const BatchJob& job, const std::shared_ptr<const Network>& network,
                          const BatchSettings& settings) {
  const History& h = job.history;
  HistoryResult result;
  result.id = h.id;
  result.error = !job.steel_error.empty() ? job.steel_error : !h.error.empty() ? h.error : history_value_error(h);
  if (!result.ok()) return result;
  result.peak_temperature_C = *std::max_element(h.temperature_C.begin(), h.temperature_C.end());
  RunChecks checks(job.steel, network.get(), settings.resolve);
  try {
    refuse_impossible_start(job.steel);
    walk(job, network, settings, checks, result);
  } catch (const std::bad_alloc&) {
    std::vector<State>().swap(result.points);  // the memory back before the message is made
    result.error = "out of memory: the run of its " + std::to_string(h.time_s.size()) +
                   " points needs more memory than the system gives";
  } catch (const std::exception& e) {
    result.points.clear();
    result.error = e.what();
  }
  result.warnings = first_of_each_kind(checks);
  return result;
}

std::vector<HistoryResult> run_batch(const std::vector<BatchJob>& jobs, const std::shared_ptr<const Network>& network,
                                     const BatchSettings& settings, int threads) {
  std::vector<HistoryResult> results(jobs.size());
  parallel_for(jobs.size(), threads <= 0 ? 0u : static_cast<unsigned>(threads),
               [&](std::size_t k) { results[k] = run_history(jobs[k], network, settings); });
  return results;
}

void stream_batch(const std::function<bool(BatchJob&)>& next, const std::function<void(HistoryResult&)>& done,
                  const std::shared_ptr<const Network>& network, const BatchSettings& settings, int threads,
                  std::size_t window, const std::function<void(HistoryResult&)>& prepare) {
  if (threads <= 0) threads = static_cast<int>(default_threads());
  if (window == 0) window = 64 * static_cast<std::size_t>(threads);
  const std::size_t always_held = 2 * static_cast<std::size_t>(threads);

  // Three kinds of thread share one lock: the reader (next), the workers (a
  // run and its prepare each) and the calling thread (done, in order).
  std::mutex mutex;
  std::condition_variable work_ready;    // a job queued, or the end
  std::condition_variable result_ready;  // a result finished, the reading ended, or a failure
  std::condition_variable room;          // a result delivered: the reader may read on
  std::deque<std::pair<long, BatchJob>> queue;
  std::map<long, HistoryResult> finished;  // by the job's place in the order
  bool closing = false;                    // no more work: the end, or a failure
  bool read_all = false;                   // next said there is no more
  std::exception_ptr read_failure;         // what next threw
  std::exception_ptr work_failure;         // what a worker met besides a history's failure (out of memory)
  long submitted = 0;                      // jobs read
  long delivered = 0;                      // results handed to done
  std::size_t held_points = 0;             // points of the jobs read and not yet delivered
  std::deque<std::size_t> sizes;           // points of each job held, in order

  WorkerThreads workers;  // joined on the way out, after the reader below
  const auto work = [&] {
    for (;;) {
      std::pair<long, BatchJob> item;
      {
        std::unique_lock lock(mutex);
        work_ready.wait(lock, [&] { return closing || !queue.empty(); });
        if (queue.empty()) return;
        item = std::move(queue.front());
        queue.pop_front();
      }
      // Nothing may leave a worker: an exception that ended its thread would
      // end the program.
      try {
        HistoryResult result = run_history(item.second, network, settings);
        const std::size_t points = item.second.history.time_s.size();
        item.second = BatchJob{};  // its memory back before the next job
        try {
          if (prepare) prepare(result);
        } catch (const std::bad_alloc&) {
          // The rows of one long history (a text of 10^9 bytes for 10^7
          // points) that memory cannot hold fail that history, as its run
          // would have: the others go on.
          std::vector<State>().swap(result.points);
          std::string().swap(result.text);
          result.prepared.reset();
          result.detail.reset();
          result.quenched.reset();
          result.error = "out of memory: the rows of its " + std::to_string(points) +
                         " points need more memory than the system gives";
        }
        const std::lock_guard lock(mutex);
        finished.emplace(item.first, std::move(result));
      } catch (...) {
        const std::lock_guard lock(mutex);
        if (!work_failure) work_failure = std::current_exception();
      }
      result_ready.notify_all();
    }
  };
  const auto read = [&] {
    try {
      for (;;) {
        {
          std::unique_lock lock(mutex);
          room.wait(lock, [&] {
            const auto held = static_cast<std::size_t>(submitted - delivered);
            return closing || !(held >= window || (held > always_held && held_points > most_held_points));
          });
          if (closing) return;
        }
        BatchJob job;
        if (!next(job)) break;
        const std::size_t points = job.history.time_s.size();
        {
          const std::lock_guard lock(mutex);
          sizes.push_back(points);
          held_points += points;
          queue.emplace_back(submitted++, std::move(job));
        }
        work_ready.notify_one();
      }
    } catch (...) {
      const std::lock_guard lock(mutex);
      read_failure = std::current_exception();
    }
    {
      const std::lock_guard lock(mutex);
      read_all = true;
    }
    result_ready.notify_all();
  };
  const auto stop = [&] {
    {
      const std::lock_guard lock(mutex);
      closing = true;
      queue.clear();
    }
    work_ready.notify_all();
    room.notify_all();
  };

  std::thread reader;
  try {
    workers.start(static_cast<unsigned>(threads), work);
    try {
      reader = std::thread(read);
    } catch (const std::system_error& e) {
      throw ThreadsRefused(static_cast<unsigned>(threads) + 1, 1, e.code().message());
    }
    for (;;) {
      HistoryResult result;
      {
        std::unique_lock lock(mutex);
        result_ready.wait(lock, [&] {
          return finished.count(delivered) > 0 || read_failure || work_failure ||
                 (read_all && delivered == submitted);
        });
        if (read_failure) std::rethrow_exception(read_failure);
        if (work_failure) std::rethrow_exception(work_failure);
        const auto it = finished.find(delivered);
        if (it == finished.end()) break;  // everything read is delivered
        result = std::move(it->second);
        finished.erase(it);
      }
      done(result);
      {
        const std::lock_guard lock(mutex);
        held_points -= sizes.front();
        sizes.pop_front();
        ++delivered;
      }
      room.notify_one();
    }
  } catch (...) {
    stop();
    if (reader.joinable()) reader.join();
    throw;  // the workers are joined on the way out
  }
  stop();
  reader.join();
}

void write_points_rows(std::ostream& out, const HistoryResult& r, bool cooled) {
  std::string text;
  write_points_rows(text, r, cooled);
  out << text;
}

void write_points_rows(std::string& out, const HistoryResult& r, bool cooled) {
  const std::string id = csv_field(r.id);  // quoted where it must be, as RFC 4180 says
  for (const State& state : r.points) {
    out += id;
    out += ',';
    append_csv_row(out, state_columns(), points_sets(cooled), state);
    out += '\n';
  }
}

std::string final_row(const HistoryResult& r, bool cooled) {
  return csv_row(final_columns(), final_sets(r.detail.has_value(), r.quenched.has_value(), cooled), r);
}

void add_points_columns(ColumnBlock& block, const HistoryResult& r, bool cooled) {
  for (const State& s : r.points) {
    const std::size_t c = add_block_row(block, 0, final_columns(), column_set::results, r);
    add_block_row(block, c, state_columns(), points_sets(cooled), s);
  }
}

void add_final_columns(ColumnBlock& block, const HistoryResult& r, bool cooled) {
  add_block_row(block, 0, final_columns(), final_sets(r.detail.has_value(), r.quenched.has_value(), cooled), r);
}

namespace {
std::string quoted_field(const std::string& text) {
  std::string quoted = "\"";
  for (const char ch : text) {
    if (ch == '"') quoted += '"';
    quoted += (ch == '\n' || ch == '\r') ? ' ' : ch;
  }
  return quoted + '"';
}
}  // namespace

std::string settings_key(const BatchSettings& s) {
  std::string key = s.points ? "points" : "final";
  if (s.resolve) {
    const Resolution& r = s.resolution;
    key += " resolve " + csv_number(r.max_step_K) + " " + csv_number(r.max_step_s) + " " +
           std::to_string(r.substeps) + " " + csv_number(r.tolerance) + " " + std::to_string(r.most_pieces) + " " +
           std::to_string(r.most_intervals);
  } else {
    key += " no-resolve";
  }
  key += s.detail ? " detail" : " no-detail";
  if (s.quench) {
    key += " quench " + csv_number(s.quench->temperature_C) + " " + csv_number(s.quench->rate_K_per_h) + " " +
           csv_number(s.quench->retained_austenite_HV);
  } else {
    key += " no-quench";
  }
  // Nothing added without the cooling, so that a study's key is what it was.
  if (s.cooling) {
    const CoolingOptions& c = *s.cooling;
    key += " cooling " + csv_number(c.grain_astm) + (c.ms_formula == MsFormula::andrews ? " andrews " : " van-bohemen ") +
           (c.prior_HV ? csv_number(*c.prior_HV) : std::string("formula")) + " " + csv_number(c.quench_temperature_C) +
           " " + csv_number(c.quench_rate_K_per_s);
  }
  return key;
}

std::string error_row(const HistoryResult& r) { return csv_field(r.id) + ",error," + quoted_field(r.error); }

std::string warning_row(const std::string& id, const std::string& message) {
  return csv_field(id) + ",warning," + quoted_field(message);
}

}  // namespace austenite
