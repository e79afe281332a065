#pragma once
// A request from outside to stop a long computation (an interrupt in Python):
// a flag the caller raises from another thread and the work looks at between
// its steps (a schedule point, a history, a rate, a model run of the fit).
// Work that finds it raised throws Stopped; its results are then not used.

#include "numtext/error.hpp"

#include <atomic>
#include <stdexcept>

namespace austenite {

using StopFlag = std::atomic<bool>;

class Stopped : public std::runtime_error, public Error {
 public:
  Stopped() : std::runtime_error("stopped by an interrupt"), Error(ErrorKind::stopped) {}
};

inline void stop_if_requested(const StopFlag* stop) {
  if (stop != nullptr && stop->load(std::memory_order_relaxed)) throw Stopped();
}

}  // namespace austenite
