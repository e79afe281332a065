#pragma once
// Long calls that Ctrl-C can stop. The work runs on a thread of its own with
// the GIL released; the calling thread waits for it and, every
// `interrupt_poll`, takes the GIL and lets Python run its signal handlers. When
// one raises (KeyboardInterrupt for SIGINT), the work's StopFlag is raised, the
// work ends at its next step (its workers with it) and the exception is raised
// in Python, within a fraction of a second of the key.

#include "studies/stop.hpp"

#include <pybind11/pybind11.h>

#include <chrono>
#include <future>
#include <optional>
#include <utility>

namespace austenite::python {

inline constexpr std::chrono::milliseconds interrupt_poll{20};

// Runs work(stop) and returns what it returns; called with the GIL held.
template <class Work>
auto run_interruptibly(Work&& work) -> decltype(work(std::declval<const StopFlag*>())) {
  using Result = decltype(work(std::declval<const StopFlag*>()));
  StopFlag stop{false};
  bool interrupted = false;
  std::optional<Result> result;
  {
    pybind11::gil_scoped_release unlocked;
    std::future<Result> done = std::async(std::launch::async, [&] { return work(&stop); });
    while (done.wait_for(interrupt_poll) != std::future_status::ready) {
      if (interrupted) continue;
      pybind11::gil_scoped_acquire locked;
      if (PyErr_CheckSignals() != 0) {
        interrupted = true;  // the exception stays set for this thread until raised below
        stop.store(true);
      }
    }
    if (interrupted) {
      try {
        done.get();
      } catch (...) {  // the work's end on the stop: its result is not used
      }
    } else {
      result.emplace(done.get());  // the work's own failure passes through
    }
  }
  if (interrupted) throw pybind11::error_already_set();
  return std::move(*result);
}

}  // namespace austenite::python
