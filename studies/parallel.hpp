#pragma once
// Work spread over threads, for the studies that make many independent runs of
// the model: the rates of a diagram, the histories of a batch, the measurements
// of a fit. Every piece of work writes only its own result, so what a study
// returns is the same, to the last bit, for any number of threads and any
// order in which the pieces finish.

#include "numtext/error.hpp"

#include <cstddef>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace austenite {

// The system refused a thread (std::thread's std::system_error, as EAGAIN
// when a limit on processes or on memory is reached): `not_started` of the
// `asked` threads of the work could not be started. Thrown once the threads
// that did start have been stopped and joined; the programs name --threads
// with it.
class ThreadsRefused : public std::runtime_error, public Error {
 public:
  ThreadsRefused(unsigned asked, unsigned not_started, const std::string& reason);
  unsigned asked;
  unsigned not_started;
  std::string reason;  // the system's
};

// Every core of the machine, at least 1: the number of threads of a study
// that is not given one.
unsigned default_threads();

// The most threads a study is given: what --threads of the programs and
// threads= of the Python module take at most.
inline constexpr unsigned most_threads = 4096;

// Calls body(k) once for every k in 0..count-1, on up to `threads` threads (0:
// default_threads()), the calling thread among them, and returns when every
// call has returned. The calls start in `start_order` when it is given (a
// permutation of 0..count-1, for example the longest work first), in the order
// of k otherwise. A call that throws stops no other; once all are done, the
// exception of the lowest k that threw is rethrown, whatever the threads.
// ThreadsRefused (counting the calling thread among those asked) when the
// system refuses one of the threads; the calls under way then finish and no
// more start.
void parallel_for(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& body,
                  std::span<const std::size_t> start_order = {});

// Threads that each run one body until it returns, all joined when the group
// goes (for work handed out as it comes, as in a streamed batch).
class WorkerThreads {
 public:
  WorkerThreads() = default;
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;
  ~WorkerThreads();

  // Starts `count` threads, each running `body`. ThreadsRefused when the
  // system refuses one; those started run on and are joined with the group.
  void start(unsigned count, const std::function<void()>& body);

 private:
  std::vector<std::thread> threads_;
};

}  // namespace austenite
