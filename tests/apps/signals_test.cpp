// The programs as a shell, a batch scheduler and nohup run them: results piped
// into a reader that has gone (SIGPIPE), a file-size limit (SIGXFSZ), a limit
// that refuses threads, signals ignored from the start, and an interrupt while
// the plot script draws. Each run leaves the results of an earlier run as they
// were and no temporary.

#include "tests/support/interrupt.hpp"
#include "tests/support/process.hpp"
#include "tests/support/scratch.hpp"
#include "tests/support/study.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define AUS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define AUS_SANITIZED 1
#endif
#endif

namespace austenite::testing {
namespace {

namespace fs = std::filesystem;

const std::string steel_c045 = (fs::path(AUS_SOURCE_DIR) / "examples" / "c045-medium" / "heat-1Ks" / "inputfile3").string();
const std::string sentinel = "results of an earlier run\n";

// A run directory with the steel, the measurements of a fit, histories (one of
// them failing, so that there are errors to write) and earlier results.
struct RunDir {
  ScratchDir dir;
  explicit RunDir(const std::vector<std::string>& results, int histories = 40) {
    dir.write("steel", read_file(steel_c045));
    dir.write("h.csv", study_csv(histories) + "bad,0,20\nbad,10,1e200\n");
    dir.write("curve.csv", read_file(fs::path(AUS_FIXTURES) / "badinput" / "curve.csv"));
    dir.write("temps.csv", read_file(fs::path(AUS_FIXTURES) / "badinput" / "temperatures.csv"));
    for (const std::string& result : results) dir.write(result, sentinel);
  }
};

struct ProgramCase {
  const char* name;
  std::vector<std::string> args;     // the program first; run in the run directory
  std::vector<std::string> results;  // earlier results that must stay as they were
  long long head_bytes = 10;         // what the reader of standard output takes before it goes
};

std::vector<std::string> batch_args(std::vector<std::string> outputs) {
  std::vector<std::string> args{MORVANE_BATCH_EXE, "h.csv", "--steel", "steel", "--network", "default", "--threads", "1"};
  args.insert(args.end(), outputs.begin(), outputs.end());
  return args;
}

// One rate; or `rates` of them, 1 to `rates` K/s, some 10 ms of work each.
std::vector<std::string> cht_args(int rates = 1) {
  std::string list = "10";
  if (rates > 1) {
    list = "1";
    for (int k = 2; k <= rates; ++k) list += "," + std::to_string(k);
  }
  return {MORVANE_CHT_EXE, "steel", "--rates", list, "--peak", "760", "--hold", "0", "--threads", "1",
          "--network", "default", "--csv", "cht.csv", "--png", "cht.png"};
}

std::vector<std::string> fit_args() {
  return {MORVANE_FIT_EXE, "--curve", "curve.csv", "--temperatures", "temps.csv", "--max-evaluations", "2",
          "--threads", "1", "--network", "default", "-o", "fitted", "--report", "report.json", "--png", "fit.png",
          "steel"};
}

std::string case_name(const ::testing::TestParamInfo<ProgramCase>& info) { return info.param.name; }

void expect_earlier_results_kept(const RunDir& run, const ProgramCase& c) {
  EXPECT_EQ(temporaries_in(run.dir.path()), 0) << "temporaries left";
  for (const std::string& result : c.results) EXPECT_EQ(run.dir.read(result), sentinel) << result;
}

// --- Results piped into a reader that has gone ---------------------------------

// `... | head -c 10` (or a reader gone before the first byte): the program
// ends by SIGPIPE (or fails cleanly at the write) once the reader has gone,
// and replaces no result file.
class ReaderGone : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(ReaderGone, EndsWithoutReplacingAnything) {
  const ProgramCase& c = GetParam();
  RunDir run(c.results);
  Launch launch;
  launch.args = c.args;
  launch.dir = run.dir.path();
  launch.stdout_head_bytes = c.head_bytes;
  const Ending ended = wait_for(testing::launch(launch));
  if (ended.by_signal) {
    EXPECT_EQ(ended.signal_number, SIGPIPE);
  } else {
    EXPECT_EQ(ended.status, 1);
  }
  expect_earlier_results_kept(run, c);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ReaderGone,
    ::testing::Values(ProgramCase{"batch_results", batch_args({"-o", "-", "--errors", "errors.csv"}), {"errors.csv"}},
                      // The errors go out at the end, in one piece that a reader still
                      // there would take whole.
                      ProgramCase{"batch_errors", batch_args({"-o", "out.csv", "--errors", "-"}), {"out.csv"}, 0},
                      // Its first line goes out before the runs, its table after them.
                      ProgramCase{"cht_table", cht_args(40), {"cht.csv", "cht.png"}}),
    case_name);

// --- A file-size limit ------------------------------------------------------------

// A limit far below the results (as a batch scheduler sets one): the program
// ends by SIGXFSZ, or fails cleanly (the plot script, which ignores SIGXFSZ,
// fails its write), and replaces nothing.
class FileSizeLimit : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(FileSizeLimit, EndsWithoutReplacingAnything) {
  const ProgramCase& c = GetParam();
  RunDir run(c.results);
  ScratchDir io;
  Launch launch;
  launch.args = c.args;
  launch.dir = run.dir.path();
  launch.stderr_file = io.file("stderr");
  launch.file_size_limit = 4096;
  const Ending ended = wait_for(testing::launch(launch));
  if (ended.by_signal) {
    EXPECT_EQ(ended.signal_number, SIGXFSZ);
  } else {
    EXPECT_EQ(ended.status, 1) << io.read("stderr");
    EXPECT_NE(io.read("stderr").find("File too large"), std::string::npos) << io.read("stderr");
  }
  expect_earlier_results_kept(run, c);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, FileSizeLimit,
    ::testing::Values(ProgramCase{"batch", batch_args({"-o", "out.csv", "--errors", "errors.csv"}), {"out.csv", "errors.csv"}},
                      ProgramCase{"cht", cht_args(), {"cht.csv", "cht.png"}}),
    case_name);

// --- A limit that refuses threads ---------------------------------------------

// The arguments with "--threads N" in place of the value they had.
std::vector<std::string> with_threads(std::vector<std::string> args, const std::string& threads) {
  for (std::size_t k = 0; k + 1 < args.size(); ++k) {
    if (args[k] == "--threads") args[k + 1] = threads;
  }
  return args;
}

// More --threads than the system gives (an address space of 400 MB, as
// `ulimit -v` sets one, holds some 40 thread stacks of 8 MB; it binds root
// too, where a limit on processes does not): one line that names --threads
// and how many of the threads could not be started, exit status 1, nothing
// replaced.
class ThreadLimit : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(ThreadLimit, IsOneLineNamingThreadsAndReplacesNothing) {
#ifdef AUS_SANITIZED
  GTEST_SKIP() << "a sanitizer's run needs an address space far beyond any limit that refuses threads";
#endif
  const ProgramCase& c = GetParam();
  RunDir run(c.results);
  ScratchDir io;
  Launch launch;
  launch.args = c.args;
  launch.dir = run.dir.path();
  launch.stderr_file = io.file("stderr");
  launch.address_space_limit = 400LL << 20;
  const Ending ended = wait_for(testing::launch(launch));
  EXPECT_FALSE(ended.by_signal) << "signal " << ended.signal_number;
  EXPECT_EQ(ended.status, 1);
  const std::string err = io.read("stderr");
  const std::string program = fs::path(c.args[0]).filename().string();
  EXPECT_EQ(err.rfind(program + ": error: --threads: ", 0), 0u) << err;
  EXPECT_NE(err.find(" of the 1000 threads could not be started ("), std::string::npos) << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
  expect_earlier_results_kept(run, c);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ThreadLimit,
    ::testing::Values(ProgramCase{"batch", with_threads(batch_args({"-o", "out.csv", "--errors", "errors.csv"}), "1000"),
                                  {"out.csv", "errors.csv"}},
                      // One thread per rate at most: 1000 rates.
                      ProgramCase{"cht", with_threads(cht_args(1000), "1000"), {"cht.csv", "cht.png"}}),
    case_name);

// --- Out of memory ----------------------------------------------------------------

// One history of two million points (30 MB, some 400 MB to run) under a limit
// on the address space (`ulimit -v`): the history fails alone (200 MB) or the
// whole batch (300 MB: its rows cannot be formed), with a message that says so,
// never the bare std::bad_alloc nor an abort from a worker thread; a batch
// that fails replaces nothing.
class OutOfMemory : public ::testing::TestWithParam<long long> {};

TEST_P(OutOfMemory, IsAMessageNeverACrash) {
#ifdef AUS_SANITIZED
  GTEST_SKIP() << "a sanitizer's run needs an address space far beyond any limit that runs it out of memory";
#endif
  RunDir run({"out.csv"});
  {
    std::string text = "id,time_s,temperature_C\n";
    for (int k = 0; k < 2000000; ++k) text += "a," + std::to_string(k) + "," + std::to_string(20 + k / 3000) + "\n";
    run.dir.write("big.csv", text);
  }
  ScratchDir io;
  Launch launch;
  launch.args = {MORVANE_BATCH_EXE, "big.csv", "-o", "out.csv", "--steel", "steel", "--network", "default",
                 "--threads", "1", "--no-resolve"};
  launch.dir = run.dir.path();
  launch.stderr_file = io.file("stderr");
  launch.address_space_limit = GetParam() << 20;
  const Ending ended = wait_for(testing::launch(launch));
  const std::string err = io.read("stderr");
  ASSERT_FALSE(ended.by_signal) << "signal " << ended.signal_number << ": " << err;
  EXPECT_TRUE(ended.status == 1 || ended.status == 3) << ended.status << ": " << err;
  EXPECT_NE(err.find("out of memory: "), std::string::npos) << err;
  EXPECT_EQ(err.find("bad_alloc"), std::string::npos) << err;
  EXPECT_EQ(temporaries_in(run.dir.path()), 0);
  if (ended.status == 1) {
    EXPECT_EQ(run.dir.read("out.csv"), sentinel);
  }
}

INSTANTIATE_TEST_SUITE_P(Limits, OutOfMemory, ::testing::Values(200LL, 300LL),
                         [](const ::testing::TestParamInfo<long long>& info) {
                           return std::to_string(info.param) + "MB";
                         });

// --- Signals ignored from the start -----------------------------------------------

// `nohup morvane-batch ... &` from a script: SIGHUP ignored by nohup, SIGINT
// and SIGQUIT by the shell for a job in the background. The terminal hanging
// up, or a Ctrl-C meant for the foreground, leaves the batch running to its
// normal end, its results those of an undisturbed run.
TEST(IgnoredSignals, StayIgnoredAndTheRunEndsNormally) {
  RunDir run({}, 120);
  Launch launch;
  launch.args = batch_args({"-o", "out.csv"});
  launch.dir = run.dir.path();
  launch.ignored_signals = {SIGHUP, SIGINT, SIGQUIT};
  const pid_t pid = testing::launch(launch);
  ASSERT_GT(pid, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (temporaries_in(run.dir.path()) == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(temporaries_in(run.dir.path()), 1) << "the batch did not start writing within 60 s";
  for (const int signal_number : {SIGHUP, SIGINT, SIGQUIT}) ::kill(pid, signal_number);
  const Ending ended = wait_for(pid);
  ASSERT_FALSE(ended.by_signal) << "ended by signal " << ended.signal_number;
  EXPECT_EQ(ended.status, 3) << "one history fails";
  EXPECT_EQ(temporaries_in(run.dir.path()), 0);

  RunDir undisturbed({}, 120);
  launch.dir = undisturbed.dir.path();
  launch.ignored_signals.clear();
  EXPECT_EQ(wait_for(testing::launch(launch)).status, 3);
  EXPECT_EQ(run.dir.read("out.csv"), undisturbed.dir.read("out.csv"));
}

// --- An interrupt while the plot script draws --------------------------------------

// The plot script is held up at its start (a sitecustomize module on its
// PYTHONPATH that tells its pid and sleeps 2 s, then lets it draw as usual).
// SIGTERM to the program then: the program ends by it, the script is stopped
// and reaped with it, and nothing is written after the end, so the earlier
// picture stays as it was.
class InterruptedPlot : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(InterruptedPlot, StopsTheScriptAndKeepsTheOldPicture) {
  const ProgramCase& c = GetParam();
  RunDir run(c.results);
  ScratchDir slow;
  fs::create_directory(slow.file("site"));
  slow.write("site/sitecustomize.py",
             "import os, time\n"
             "with open(os.environ['AUS_TEST_PLOT_PID'] + '.part', 'w') as f:\n"
             "    f.write(str(os.getpid()))\n"
             "os.rename(os.environ['AUS_TEST_PLOT_PID'] + '.part', os.environ['AUS_TEST_PLOT_PID'])\n"
             "time.sleep(2)\n");
  const auto before = entries(run.dir.path());
  Launch launch;
  launch.args = c.args;
  launch.dir = run.dir.path();
  launch.environment = {"PYTHONPATH=" + slow.file("site").string(), "AUS_TEST_PLOT_PID=" + slow.file("pid").string()};
  const pid_t pid = testing::launch(launch);
  ASSERT_GT(pid, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fs::exists(slow.file("pid")) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(fs::exists(slow.file("pid"))) << "the plot script did not start within 60 s";
  const pid_t plot = static_cast<pid_t>(std::stol(slow.read("pid")));
  ::kill(pid, SIGTERM);
  const Ending ended = wait_for(pid);
  EXPECT_TRUE(ended.by_signal && ended.signal_number == SIGTERM) << "status " << ended.status;
  // Reaped by the program, the script is gone altogether (an orphan would
  // live on, a zombie would still answer).
  EXPECT_EQ(::kill(plot, 0), -1) << "the plot script " << plot << " outlived the program";
  EXPECT_EQ(errno, ESRCH);
  // Longer than the script would have slept: nothing is written after the end.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  EXPECT_EQ(entries(run.dir.path()), before);
  expect_earlier_results_kept(run, c);
}

INSTANTIATE_TEST_SUITE_P(Programs, InterruptedPlot,
                         ::testing::Values(ProgramCase{"cht", cht_args(), {"cht.csv", "cht.png"}},
                                           ProgramCase{"fit", fit_args(), {"fitted", "report.json", "fit.png"}}),
                         case_name);

}  // namespace
}  // namespace austenite::testing
