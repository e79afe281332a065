#include "parallel.hpp"

#include <algorithm>
#include <atomic>
#include <exception>

namespace austenite {

unsigned default_threads() { return std::max(1u, std::thread::hardware_concurrency()); }

WorkerThreads::~WorkerThreads() {
  for (std::thread& t : threads_) t.join();
}

void WorkerThreads::start(unsigned count, const std::function<void()>& body) {
  threads_.reserve(threads_.size() + count);
  for (unsigned k = 0; k < count; ++k) threads_.emplace_back(body);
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
    helpers.start(static_cast<unsigned>(std::min<std::size_t>(threads, count)) - 1, work);
    work();
  }
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

}  // namespace austenite
