// parallel_for: every index once, whatever the threads; the failure of the
// lowest index, whichever thread met it first.
#include "parallel.hpp"

#include <gtest/gtest.h>

#include <atomic>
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

}  // namespace
}  // namespace austenite
