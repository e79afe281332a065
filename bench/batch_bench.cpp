// Throughput of batches: thermal histories per second on 1, 2, 4, ... threads
// and on every core, for a generated study of (by default) 2000 histories,
// resolved as morvane-batch runs them. AUS_BATCH_HISTORIES sets the size of the
// study. Each iteration runs the whole study through stream_batch, as the
// program does, the results handed over in order and dropped. Beside it, the
// reading of the study's text alone: HistoryReader, and the chunked reader on
// 1, 2, 4, ... threads, as morvane-batch checks and reads its files.

#include "studies/batch.hpp"
#include "datafiles/histories.hpp"
#include "datafiles/history_chunks.hpp"
#include "studies/parallel.hpp"
#include "datafiles/network_choice.hpp"
#include "datafiles/steel_files.hpp"

#include "tests/support/study.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <thread>

namespace austenite::bench {
namespace {

// Text that is not a number makes atoi return 0, which the lower bound lifts to 1, as it does a
// negative size. So "500" gives 500 histories, while "abc" and "-5" give one.
int study_size() {
  const char* given = std::getenv("AUS_BATCH_HISTORIES");
  return given != nullptr ? std::max(1, std::atoi(given)) : 2000;
}

// Built on the first call and shared by reference afterwards, so every thread count works on the
// same jobs. The steel file is read once and copied into each job.
const std::vector<BatchJob>& study() {
  static const std::vector<BatchJob> jobs = [] {
    const Steel steel = read_steel_file(std::filesystem::path(AUS_SOURCE_DIR) / "tests/reference/cases/heating-1Ks/inputfile3",
                                        "inputfile3");
    std::istringstream in(austenite::testing::study_csv(study_size()));
    HistoryReader reader(in, "study");
    std::vector<BatchJob> all;
    for (History h; reader.next(h);) all.push_back({h, steel, ""});
    return all;
  }();
  return jobs;
}

// The jobs are fetched before the timed loop, which keeps generating and parsing them out of the
// measurement.
void batch_throughput(benchmark::State& state, bool resolve) {
  const auto& jobs = study();
  const int threads = static_cast<int>(state.range(0));
  BatchSettings settings;
  settings.resolve = resolve;
  long points = 0;
  for (auto _ : state) {
    // Starts again at zero in each iteration, so that each one runs the whole study.
    std::size_t next = 0;
    // The source copies out the next job and returns true, or returns false once all are handed
    // over. The counters next and points are plain variables, so neither function may be called
    // from two threads at once.
    stream_batch([&](BatchJob& job) { return next < jobs.size() ? (job = jobs[next++], true) : false; },
                 [&](HistoryResult& r) {
                   points += static_cast<long>(r.points.size());
                   benchmark::DoNotOptimize(r.final.austenite);
                 },
                 default_network(), settings, threads);
  }
  state.counters["histories"] = static_cast<double>(jobs.size());
  // The library multiplies this by the iterations and divides by the time: 2000 histories in one
  // iteration of 4 s give 500 per second.
  state.counters["histories_per_s"] =
      benchmark::Counter(static_cast<double>(jobs.size()), benchmark::Counter::kIsIterationInvariantRate);
  // The sum runs over all iterations, so it is divided by their number to give the points of one
  // study.
  state.counters["points"] = static_cast<double>(points) / static_cast<double>(state.iterations());
}

// Doubles while below the core count, then adds the core count itself: 6 cores give 1, 2, 4, 6 and
// 8 give 1, 2, 4, 8. The strict comparison keeps 8 from appearing twice. An unknown core count is
// reported as 0 and treated as 1.
void thread_counts(benchmark::internal::Benchmark* b) {
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  for (int t = 1; t < cores; t *= 2) b->Arg(t);
  b->Arg(cores);
}

void BM_batch_resolved(benchmark::State& state) { batch_throughput(state, true); }
void BM_batch_unresolved(benchmark::State& state) { batch_throughput(state, false); }

const std::string& study_text() {
  static const std::string text = austenite::testing::study_csv(study_size());
  return text;
}

void BM_read_histories_serial(benchmark::State& state) {
  long points = 0;
  for (auto _ : state) {
    std::istringstream in(study_text());
    HistoryReader reader(in, "study");
    for (History h; reader.next(h);) points += static_cast<long>(h.time_s.size());
  }
  benchmark::DoNotOptimize(points);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(study_text().size()));
}

void BM_read_histories_chunked(benchmark::State& state) {
  const auto threads = static_cast<unsigned>(state.range(0));
  long points = 0;
  for (auto _ : state) {
    std::istringstream in(study_text());
    ChunkedHistoryReader::Sizes sizes;
    // Two chunks per thread but at least four: 1 or 2 threads give 4 and 8 threads give 16.
    sizes.window_chunks = std::max<std::size_t>(4, 2 * std::size_t{threads});
    ChunkedHistoryReader reader(
        in, "study",
        [threads](std::size_t count, const std::function<void(std::size_t)>& body) {
          parallel_for(count, threads, body);
        },
        sizes);
    for (History h; reader.next(h);) points += static_cast<long>(h.time_s.size());
  }
  benchmark::DoNotOptimize(points);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(study_text().size()));
}

// Wall time is used throughout because work done on other threads does not show in the main
// thread's CPU time.
BENCHMARK(BM_read_histories_serial)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_read_histories_chunked)->Apply(thread_counts)->UseRealTime()->Unit(benchmark::kMillisecond);
// One iteration already runs the full study, so the library is told not to repeat it.
BENCHMARK(BM_batch_resolved)->Apply(thread_counts)->UseRealTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_batch_unresolved)->Apply(thread_counts)->UseRealTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace austenite::bench
