// The shell commands and programs tests start end with the test, however the
// test ends: by itself, killed, stopped with Ctrl-C (a SIGINT to its process
// group), or with the command's own leftovers still running. The "test" here
// is a child process that runs a command through RunShell or RunCommand, or
// starts a program with Spawn; the command writes its process id and sleeps,
// and the check is that the process is gone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "tests/support/ChildProcess.h"
#include "tests/support/Wait.h"

namespace {

namespace fs = std::filesystem;

// How long a sleeper sleeps: longer than a test waits for it to end, so that
// only its test's end can end it in time.
const std::string kOutlivesTheWait = std::to_string(3 * testsupport::kEventWaitMs / 1000);

// How the test process running the command ends.
enum class TEnd { Killed, Interrupted, Terminated };
const std::pair<TEnd, const char*> kEnds[] = {
    {TEnd::Killed, "killed"}, {TEnd::Interrupted, "Ctrl-C"}, {TEnd::Terminated, "terminated"}};

class ShellCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tvl-shell-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A command that records the id of a sleeping process, written whole (a
  // name of its own, then renamed), and sleeps on. AInBackground: the sleep
  // runs in the background and the shell ends at once.
  std::string Sleeper(const std::string& ATag, bool AInBackground) const {
    const std::string pidFile = (dir_ / ATag).string();
    const std::string record = "echo $! > '" + pidFile + ".part' && mv '" + pidFile + ".part' '" + pidFile + "'";
    return "sleep " + kOutlivesTheWait + " & " + record + (AInBackground ? "" : "; wait");
  }
  // The id the command recorded (0 until it has).
  pid_t Recorded(const std::string& ATag) const {
    std::ifstream in(dir_ / ATag);
    long pid = 0;
    return (in >> pid) ? pid_t(pid) : 0;
  }
  static bool Alive(pid_t pid) {
    // A process that ended but is not reaped yet (its parent gone, init has
    // not come to it) counts as ended.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
  }
  static bool GoneSoon(pid_t pid) {
    return testsupport::WaitUntil([&] { return !Alive(pid); },
                                  [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); });
  }

  void EndTheTest(const std::string& ATag, TEnd AEnd, const std::function<void()>& ABody,
                  const std::function<void(pid_t)>& AWhile = {});

  fs::path dir_;
};

// Runs ABody in a "test" process (in a group of its own, as a terminal gives
// it), waits for the sleeper it records under ATag, checks it with AWhile
// while the test lives, ends the test as AEnd says, and expects the sleeper
// to be gone with it.
void ShellCommandTest::EndTheTest(const std::string& ATag, TEnd AEnd, const std::function<void()>& ABody,
                                  const std::function<void(pid_t)>& AWhile) {
  const pid_t test = fork();
  ASSERT_GE(test, 0);
  if (test == 0) {
    setpgid(0, 0);
    ABody();
    _exit(0);
  }
  setpgid(test, test);
  pid_t sleeper = 0;
  ASSERT_TRUE(testsupport::WaitUntil([&] { return (sleeper = Recorded(ATag)) != 0; },
                                     [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }));
  ASSERT_GT(sleeper, 0);
  ASSERT_TRUE(Alive(sleeper));
  if (AWhile) AWhile(sleeper);
  if (AEnd == TEnd::Killed) kill(test, SIGKILL);
  else if (AEnd == TEnd::Interrupted) kill(-test, SIGINT);
  else kill(test, SIGTERM);
  waitpid(test, nullptr, 0);
  EXPECT_TRUE(GoneSoon(sleeper)) << "it outlived its test";
  if (Alive(sleeper)) kill(sleeper, SIGKILL);
}

TEST_F(ShellCommandTest, ACommandEndsWithItsTestHoweverTheTestEnds) {
  for (bool captured : {true, false}) {
    for (const auto& [end, name] : kEnds) {
      const std::string tag = std::string(name) + (captured ? "-captured" : "-plain");
      SCOPED_TRACE(tag);
      const std::string cmd = Sleeper(tag, false);
      EndTheTest(tag, end, [&] {
        if (captured) testsupport::RunShell(cmd);
        else testsupport::RunCommand(cmd);
      });
    }
  }
}

// A program started on its own (a server, a window manager, xdotool) runs in
// a process group of its own with the streams and environment it is given,
// and the kernel ends it when its test goes.
TEST_F(ShellCommandTest, AStartedProgramEndsWithItsTestAndRunsAsAsked) {
  for (const auto& [end, name] : kEnds) {
    const std::string tag = std::string("started-") + name;
    SCOPED_TRACE(tag);
    const std::string pidFile = (dir_ / tag).string();
    EndTheTest(
        tag, end,
        [&] {
          const pid_t sleeper = testsupport::Spawn("sleep", {"sleep", kOutlivesTheWait}, testsupport::TStreams());
          std::ofstream(pidFile + ".part") << sleeper << "\n";
          fs::rename(pidFile + ".part", pidFile);
          pause();
        },
        [](pid_t sleeper) {
          EXPECT_TRUE(testsupport::WaitUntil([&] { return getpgid(sleeper) == sleeper; },
                                             [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }))
              << "a group of its own";
        });
  }

  // Its standard output where it was asked, its environment, its exit code;
  // a program that cannot be run ends with 127.
  const std::string out = (dir_ / "out").string();
  std::vector<std::string> env = testsupport::ToolEnvironment({"TVL_SPAWNED=yes"});
  std::vector<char*> envp = testsupport::ArgPointers(env);
  testsupport::TStreams streams;
  const pid_t shell = testsupport::Spawn("/bin/sh", {"sh", "-c", "echo $TVL_SPAWNED; exit 5"},
                                         streams.Open(1, out, O_WRONLY | O_CREAT | O_TRUNC), envp.data());
  ASSERT_GT(shell, 0);
  int status = 0;
  ASSERT_EQ(waitpid(shell, &status, 0), shell);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 5);
  std::ifstream written(out);
  std::string line;
  EXPECT_TRUE(std::getline(written, line) && line == "yes");
  const pid_t missing = testsupport::Spawn("/no/such/program", {"program"}, testsupport::TStreams());
  ASSERT_GT(missing, 0);
  ASSERT_EQ(waitpid(missing, &status, 0), missing);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 127);
}

TEST_F(ShellCommandTest, WhatACommandLeavesRunningEndsWithIt) {
  int status = -1;
  EXPECT_EQ(testsupport::RunShell(Sleeper("left", true) + "; echo done", &status), "done\n");
  EXPECT_EQ(status, 0);
  const pid_t sleeper = Recorded("left");
  ASSERT_GT(sleeper, 0);
  EXPECT_TRUE(GoneSoon(sleeper));
}

TEST_F(ShellCommandTest, ExitCodesAndOutputComeBack) {
  int status = -1;
  EXPECT_EQ(testsupport::RunShell("printf 'a\\nb'; exit 3", &status), "a\nb");
  EXPECT_EQ(status, 3);
  EXPECT_EQ(testsupport::RunCommand("true"), 0);
  EXPECT_EQ(testsupport::RunCommand("exit 7"), 7);
  EXPECT_EQ(testsupport::RunCommand("kill -TERM $$"), 128 + SIGTERM);
  EXPECT_NE(testsupport::RunCommand("/no/such/program 2>/dev/null"), 0);
  // The stdio readers of the tests read the same output whole.
  FILE* f = testsupport::ShellOutputStream("printf '3,4\\n5,6\\n'");
  ASSERT_NE(f, nullptr);
  int sum = 0;
  for (int a, b; std::fscanf(f, "%d,%d", &a, &b) == 2;) sum += a * b;
  std::fclose(f);
  EXPECT_EQ(sum, 42);
}

}  // namespace
