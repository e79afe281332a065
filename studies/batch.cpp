#include "batch.hpp"

#include "numtext.hpp"
#include "schedule.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

namespace austenite {
namespace {

// Runs the history and keeps what the settings ask for. An equilibrium table
// that does not cover what the run needs is reported against its file, with
// the point the run was heading for.
void walk(const BatchJob& job, const std::shared_ptr<const Network>& network, const BatchSettings& settings,
          HistoryResult& result) {
  const History& h = job.history;
  ScheduleOptions options;
  if (settings.resolve) options.resolution = settings.resolution;
  options.keep_points = settings.points;
  std::size_t passed = 0;  // points the run has passed
  options.on_point = [&](std::size_t, const State&, const State&) { ++passed; };
  try {
    ScheduleOutcome run = walk_schedule(job.steel, NetworkSource(network), options, h.time_s, h.temperature_C);
    result.points = std::move(run.points);
    result.final = run.final;
  } catch (const EquilibriumRangeError& e) {
    const std::size_t at = std::min(passed, h.time_s.size() - 1);
    throw uncovered_equilibrium(job.equilibrium, e,
                                "on the way to point " + std::to_string(at + 1) + " of the history (" +
                                    csv_number(h.time_s[at]) + " s, " + csv_number(h.temperature_C[at]) + " degC)");
  }
}

// Joins the workers however the batch ends.
class Workers {
 public:
  ~Workers() {
    for (auto& t : threads_) t.join();
  }
  template <class Body>
  void start(int count, Body body) {
    for (int k = 0; k < count; ++k) threads_.emplace_back(body);
  }

 private:
  std::vector<std::thread> threads_;
};

}  // namespace

HistoryResult run_history(const BatchJob& job, const std::shared_ptr<const Network>& network,
                          const BatchSettings& settings) {
  const History& h = job.history;
  HistoryResult result;
  result.id = h.id;
  result.error = !job.steel_error.empty() ? job.steel_error : !h.error.empty() ? h.error : history_value_error(h);
  if (!result.ok()) return result;
  result.peak_temperature_C = *std::max_element(h.temperature_C.begin(), h.temperature_C.end());
  try {
    walk(job, network, settings, result);
  } catch (const std::exception& e) {
    result.points.clear();
    result.error = e.what();
  }
  return result;
}

int default_threads() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

std::vector<HistoryResult> run_batch(const std::vector<BatchJob>& jobs, const std::shared_ptr<const Network>& network,
                                     const BatchSettings& settings, int threads) {
  std::vector<HistoryResult> results(jobs.size());
  if (threads <= 0) threads = default_threads();
  threads = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(threads), std::max<std::size_t>(1, jobs.size())));
  std::atomic<std::size_t> next{0};
  {
    Workers workers;
    workers.start(threads, [&] {
      for (std::size_t k = next++; k < jobs.size(); k = next++) results[k] = run_history(jobs[k], network, settings);
    });
  }
  return results;
}

void stream_batch(const std::function<bool(BatchJob&)>& next, const std::function<void(HistoryResult&)>& done,
                  const std::shared_ptr<const Network>& network, const BatchSettings& settings, int threads,
                  std::size_t window) {
  if (threads <= 0) threads = default_threads();
  if (window == 0) window = 64 * static_cast<std::size_t>(threads);
  const std::size_t always_held = 2 * static_cast<std::size_t>(threads);

  std::mutex mutex;
  std::condition_variable work_ready;    // a job queued, or the end
  std::condition_variable result_ready;  // a result finished
  std::deque<std::pair<long, BatchJob>> queue;
  std::map<long, HistoryResult> finished;  // by the job's place in the order
  bool closing = false;

  Workers workers;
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
      HistoryResult result = run_history(item.second, network, settings);
      {
        const std::lock_guard lock(mutex);
        finished.emplace(item.first, std::move(result));
      }
      result_ready.notify_all();
    }
  };

  long submitted = 0;
  long delivered = 0;
  std::size_t held_points = 0;  // points of the jobs submitted and not yet delivered
  std::deque<std::size_t> sizes;  // points of each job held, in order
  // Hands over the results that are next in order; with `wait_for_next`,
  // waits for the next one first.
  const auto deliver = [&](bool wait_for_next) {
    for (;;) {
      HistoryResult result;
      {
        std::unique_lock lock(mutex);
        if (wait_for_next) result_ready.wait(lock, [&] { return finished.count(delivered) > 0; });
        const auto it = finished.find(delivered);
        if (it == finished.end()) return;
        result = std::move(it->second);
        finished.erase(it);
      }
      done(result);
      held_points -= sizes.front();
      sizes.pop_front();
      ++delivered;
      wait_for_next = false;
    }
  };
  const auto stop = [&] {
    {
      const std::lock_guard lock(mutex);
      closing = true;
      queue.clear();
    }
    work_ready.notify_all();
  };

  try {
    workers.start(threads, work);
    for (;;) {
      BatchJob job;
      if (!next(job)) break;
      const std::size_t points = job.history.time_s.size();
      sizes.push_back(points);
      held_points += points;
      {
        const std::lock_guard lock(mutex);
        queue.emplace_back(submitted++, std::move(job));
      }
      work_ready.notify_one();
      const auto full = [&] {
        const auto held = static_cast<std::size_t>(submitted - delivered);
        return held >= window || (held > always_held && held_points > most_held_points);
      };
      deliver(false);
      while (full()) deliver(true);
    }
    while (delivered < submitted) deliver(true);
  } catch (...) {
    stop();
    throw;  // the workers are joined on the way out
  }
  stop();
}

void write_points_rows(std::ostream& out, const HistoryResult& r) {
  for (const State& state : r.points) out << r.id << ',' << results_csv_row(state) << '\n';
}

std::string final_row(const HistoryResult& r) {
  const State& f = r.final;
  return r.id + ',' + csv_number(f.time) + ',' + csv_number(r.peak_temperature_C) + ',' + csv_number(f.austenite) +
         ',' + csv_number(f.pearlite) + ',' + csv_number(f.ferrite) + ',' + std::string(stage_name(f.stage));
}

std::string error_row(const HistoryResult& r) {
  std::string quoted = "\"";
  for (const char ch : r.error) {
    if (ch == '"') quoted += '"';
    quoted += (ch == '\n' || ch == '\r') ? ' ' : ch;
  }
  return r.id + ',' + quoted + '"';
}

}  // namespace austenite
