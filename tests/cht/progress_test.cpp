// The progress bar: its text, nothing at all when it is not shown, and the line
// cleared at the end.

#include "progress.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>
#include <vector>

namespace austenite::testing {
namespace {

// The bar has 24 cells, filled in proportion: 4 of 16 fills 6, and 1 of 10000 fills none. The time
// left is the remaining count over the rate so far, so 9999 at 0.5 per second is 19998 s, or
// 5:33:18. With nothing done there is no rate, and both figures are left out.
TEST(Progress, LineShowsTheBarTheCountTheRateAndTheTimeLeft) {
  EXPECT_EQ(progress_line("morvane-cht", "rates", 0, 16, 0.0), "morvane-cht: [------------------------] 0/16 rates");
  EXPECT_EQ(progress_line("morvane-cht", "rates", 4, 16, 2.0),
            "morvane-cht: [######------------------] 4/16 rates, 2.0 rates/s, 0:06 left");
  EXPECT_EQ(progress_line("b", "histories", 1000, 4000, 4.0),
            "b: [######------------------] 1000/4000 histories, 250 histories/s, 0:12 left");
  EXPECT_EQ(progress_line("b", "histories", 1, 10000, 2.0),
            "b: [------------------------] 1/10000 histories, 0.5 histories/s, 5:33:18 left");
  EXPECT_EQ(progress_line("b", "runs", 3, 3, 1.0), "b: [########################] 3/3 runs, 3.0 runs/s, 0:00 left");
}

TEST(Progress, ShownDrawsOverItselfAndClearsAtTheEnd) {
  std::ostringstream out;
  {
    // The inner scope matters: the destructor clears the line before the text is examined.
    Progress progress("p", "runs", 2, out, true);
    progress.advance();
    progress.advance();  // the last one is always drawn
    EXPECT_EQ(progress.done(), 2u);
  }
  const std::string text = out.str();
  // The clearing sequence is four characters long, so its last occurrence must be the very end of
  // the output.
  EXPECT_EQ(text.rfind("\r\x1b[K"), text.size() - 4) << text;  // cleared
  EXPECT_NE(text.find("\rp: [########################] 2/2 runs"), std::string::npos) << text;
  EXPECT_EQ(text.find('\n'), std::string::npos);
}

TEST(Progress, NotShownWritesNothingFromAnyThread) {
  std::ostringstream out;
  Progress progress("p", "runs", 800, out, false);
  std::vector<std::thread> workers;
  for (int t = 0; t < 8; ++t) {
    // Eight threads of 100 steps must count exactly 800, with no step lost. They hold progress by
    // reference and are joined before it is finished.
    workers.emplace_back([&] {
      for (int k = 0; k < 100; ++k) progress.advance();
    });
  }
  for (auto& w : workers) w.join();
  progress.finish();
  EXPECT_EQ(progress.done(), 800u);
  EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace austenite::testing
