// parallel_for: every index once, whatever the threads; the failure of the
// lowest index, whichever thread met it first.
#include "studies/parallel.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace austenite {
namespace {

TEST(ParallelFor, CallsEveryIndexOnceOnAnyNumberOfThreads) {
  for (const unsigned threads : {0u, 1u, 3u, 64u}) {
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{57}}) {
      std::vector<std::atomic<int>> calls(count);
      parallel_for(count, threads, [&](std::size_t k) { ++calls[k]; });
      for (std::size_t k = 0; k < count; ++k) EXPECT_EQ(calls[k], 1) << threads << " threads, index " << k;
    }
  }
}

TEST(ParallelFor, FollowsTheStartOrderOnOneThread) {
  const std::vector<std::size_t> order{2, 0, 3, 1};
  std::vector<std::size_t> seen;
  parallel_for(order.size(), 1, [&](std::size_t k) { seen.push_back(k); }, order);
  EXPECT_EQ(seen, order);
}

TEST(ParallelFor, RethrowsTheLowestFailingIndexAfterRunningTheRest) {
  for (const unsigned threads : {1u, 4u}) {
    std::atomic<int> done{0};
    // Started from the back, so that index 7 fails before index 3 on one thread.
    const std::vector<std::size_t> order{9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    try {
      parallel_for(
          10, threads,
          [&](std::size_t k) {
            ++done;
            if (k == 3 || k == 7) throw std::runtime_error("index " + std::to_string(k));
          },
          order);
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "index 3");
    }
    EXPECT_EQ(done, 10) << threads << " threads";
  }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define AUS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define AUS_SANITIZED 1
#endif
#endif

// In a child process whose address space may grow by 64 MB only (some 8
// thread stacks: `ulimit -v` binds root too, where a limit on processes does
// not), `work` asks for 1000 threads; the child's exit status says how it went:
// 0 ThreadsRefused with the counts and the message, 1 another exception or
// none, 2 wrong counts, 3 a wrong message.
int status_under_a_thread_limit(const std::function<void()>& work) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const auto bytes = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (64u << 20);
    const rlimit limit{bytes, bytes};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(4);
    try {
      work();
    } catch (const ThreadsRefused& e) {
      if (e.asked != 1000 || e.not_started < 1 || e.not_started > 999) ::_exit(2);
      const std::string want = std::to_string(e.not_started) + " of the 1000 threads could not be started (" +
                               std::strerror(EAGAIN) + ")";
      ::_exit(e.what() == want && e.reason == std::strerror(EAGAIN) ? 0 : 3);
    } catch (...) {
    }
    ::_exit(1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(ParallelFor, ThreadsTheSystemRefusesAreCountedInTheError) {
#ifdef AUS_SANITIZED
  GTEST_SKIP() << "a sanitizer's run needs an address space far beyond any limit that refuses threads";
#endif
  // The calling thread is one of the 1000.
  EXPECT_EQ(status_under_a_thread_limit([] { parallel_for(1000, 1000, [](std::size_t) {}); }), 0);
  EXPECT_EQ(status_under_a_thread_limit([] {
              WorkerThreads threads;
              threads.start(1000, [] {});
            }),
            0);
}

}  // namespace
}  // namespace austenite
