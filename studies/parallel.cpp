#include "studies/parallel.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>

namespace austenite {

ThreadsRefused::ThreadsRefused(unsigned asked_, unsigned not_started_, const std::string& reason_)
    : std::runtime_error(std::to_string(not_started_) + " of the " + std::to_string(asked_) +
                         " threads could not be started (" + reason_ + ")"),
      Error(ErrorKind::threads),
      asked(asked_),
      not_started(not_started_),
      reason(reason_) {}

// hardware_concurrency() may return 0 when the count is unknown; the floor keeps the "- 1" in
// parallel_for from wrapping.
unsigned default_threads() { return std::max(1u, std::thread::hardware_concurrency()); }

WorkerThreads::~WorkerThreads() {
  for (std::thread& t : threads_) t.join();
}

void WorkerThreads::start(unsigned count, const std::function<void()>& body) {
  threads_.reserve(threads_.size() + count);
  for (unsigned k = 0; k < count; ++k) {
    try {
      threads_.emplace_back(body);
    } catch (const std::system_error& e) {
      // count - k includes the thread just refused: 7 asked and a refusal at k = 3 leave 4 not
      // started.
      throw ThreadsRefused(count, count - k, e.code().message());
    }
  }
}

void parallel_for(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& body,
                  std::span<const std::size_t> start_order) {
  if (count == 0) return;
  if (threads == 0) threads = default_threads();
  std::vector<std::exception_ptr> failures(count);
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t n; (n = next.fetch_add(1)) < count;) {
      const std::size_t k = start_order.empty() ? n : start_order[n];
      try {
        body(k);
      } catch (...) {
        failures[k] = std::current_exception();
      }
    }
  };
  {
    WorkerThreads helpers;
    try {
      // No more threads than pieces: 8 threads for 3 pieces start 2 helpers.
      helpers.start(static_cast<unsigned>(std::min<std::size_t>(threads, count)) - 1, work);
    } catch (const ThreadsRefused& e) {
      next.store(count);  // the helpers that started take no more work
      throw ThreadsRefused(e.asked + 1, e.not_started, e.reason);
    }
    work();
  }
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

}  // namespace austenite
