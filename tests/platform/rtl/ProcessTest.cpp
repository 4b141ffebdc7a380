#include "platform/rtl/Process.h"

#include <fcntl.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <thread>

#include "platform/rtl/Strings.h"
#include "tests/support/FuseDisk.h"
#include "tests/support/PrivateMounts.h"
#include "tests/support/Wait.h"

using namespace rtl;

namespace {

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tvl-process-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // True once the child has ended and been reaped: a zombie keeps its /proc
  // entry, so only reaping makes it disappear.
  static bool Reaped(int pid) {
    const auto giveUp = std::chrono::steady_clock::now() + testsupport::kEventWait;
    const std::string entry = "/proc/" + std::to_string(pid);
    while (std::filesystem::exists(entry)) {
      if (std::chrono::steady_clock::now() > giveUp) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  static std::string Read(const std::string& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Its own code, and 128 + the signal that ended it, reach OnExit once the
  // program has ended.
  static void ExpectExitCodes() {
    struct Case {
      std::string script;
      int code;
    } const cases[] = {{"exit 0", 0}, {"exit 3", 3}, {"kill -TERM $$", 128 + 15}};
    for (const Case& c : cases) {
      std::promise<int> ended;
      TStartResult r = StartProgram(u"sh", {u"-c", Utf8ToString(c.script)}, [&](int code) { ended.set_value(code); });
      ASSERT_TRUE(r) << U8(r.ErrorText);
      auto f = ended.get_future();
      ASSERT_EQ(f.wait_for(testsupport::kEventWait), std::future_status::ready) << c.script;
      EXPECT_EQ(f.get(), c.code) << c.script;
    }
  }
  // Two files open on a card mounted at dir_, one without close-on-exec and
  // one with it, both written to; the card then stops answering. Empty, or
  // why there is none (the test skips).
  std::string OpenFilesOnAHungCard(std::unique_ptr<testsupport::FuseDisk>& ACard, int& APlain, int& AMarked) {
    if (std::string why = testsupport::EnterPrivateMounts(); !why.empty()) return why;
    ACard = std::make_unique<testsupport::FuseDisk>(testsupport::TFuseKind::ExFat, dir_);
    if (!ACard->Mounted()) return ACard->Why();
    const std::string onCard = ACard->Folder() + "/open.bin";
    APlain = ::open(onCard.c_str(), O_WRONLY | O_CREAT, 0644);
    AMarked = ::open(onCard.c_str(), O_WRONLY | O_CLOEXEC);
    EXPECT_GE(APlain, 0);
    EXPECT_GE(AMarked, 0);
    EXPECT_EQ(::write(APlain, "x", 1), 1);
    EXPECT_EQ(::write(AMarked, "y", 1), 1);
    EXPECT_TRUE(ACard->Hang());
    return {};
  }

  std::string dir_;
};

}  // namespace

TEST_F(ProcessTest, StartedProgramIsReapedWithoutAnyoneWaiting) {
  TStartResult r = StartProgram(u"/bin/true", {});
  ASSERT_TRUE(r) << U8(r.ErrorText);
  EXPECT_GT(r.ProcessID, 0);
  EXPECT_TRUE(Reaped(r.ProcessID)) << "left as a zombie";
}

TEST_F(ProcessTest, ArgumentsArriveVerbatimAndNothingOfOursIsInherited) {
  const std::string name = dir_ + "/a b;$(echo x) '手机'.txt";
  // An open descriptor without close-on-exec, numbered clear of what sh uses.
  const int plain = ::open("/dev/null", O_RDONLY);
  const int leaked = ::fcntl(plain, F_DUPFD, 100);
  ::close(plain);
  ASSERT_GE(leaked, 100);
  // The shell here is the program started, not a way of starting it.
  TStartResult r = StartProgram(
      u"sh", {u"-c", u"touch \"$1\"; ls /proc/$$/fd > \"$2\"; cut -d' ' -f6 /proc/$$/stat > \"$3\"", u"sh",
              Utf8ToString(name), Utf8ToString(dir_ + "/fds"), Utf8ToString(dir_ + "/sid")});
  ::close(leaked);
  ASSERT_TRUE(r) << U8(r.ErrorText);
  ASSERT_TRUE(Reaped(r.ProcessID));

  EXPECT_TRUE(std::filesystem::exists(name));
  std::istringstream fds(Read(dir_ + "/fds"));
  for (int fd; fds >> fd;) EXPECT_NE(fd, leaked) << "inherited our descriptor";
  EXPECT_EQ(Read(dir_ + "/sid"), std::to_string(r.ProcessID) + "\n");  // a session of its own
}

TEST_F(ProcessTest, ProgramThatCannotStartIsReportedNotStarted) {
  std::ofstream(dir_ + "/script") << "#!/bin/sh\n";  // not executable
  struct Case {
    String program;
    std::string inText;
  } const cases[] = {
      {u"/nonexistent/tvl-program", "No such file"},
      {u"tvl-no-such-program-on-path", "No such file"},
      {Utf8ToString(dir_ + "/script"), "Permission denied"},
      {u"", "no program"},
  };
  for (const Case& c : cases) {
    TStartResult r = StartProgram(c.program, {u"x"});
    EXPECT_FALSE(r) << U8(c.program);
    EXPECT_EQ(r.ProcessID, 0);
    EXPECT_NE(U8(r.ErrorText).find(c.inText), std::string::npos) << U8(r.ErrorText);
  }
}

// The exit code reaches the caller once the program has ended: its own code,
// 128 + the signal that ended it, and nothing for a program that never started.
TEST_F(ProcessTest, ExitCodeIsReportedOnceTheProgramEnds) {
  ExpectExitCodes();
  bool called = false;
  EXPECT_FALSE(StartProgram(u"/nonexistent/tvl-program", {}, [&](int) { called = true; }));
  EXPECT_FALSE(called);
}

// Files of ours open on a card that has stopped answering (its FUSE daemon
// stopped, in a mount namespace of the test's own): a start returns while
// the card still hangs, whether the program starts or cannot; the started
// one runs once the card answers again, and holds none of them.
TEST_F(ProcessTest, FilesOfOursOnADiskThatDoesNotAnswerHoldUpNoStart) {
  std::unique_ptr<testsupport::FuseDisk> hung;
  int plain = -1, marked = -1;
  if (const std::string why = OpenFilesOnAHungCard(hung, plain, marked); !why.empty()) GTEST_SKIP() << why;
  ASSERT_FALSE(HasFailure());
  testsupport::FuseDisk& card = *hung;
  auto seconds = [](auto since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
  };
  const std::string fds = dir_ + "/fds";
  std::promise<int> ended;
  bool startWaited = false, missingWaited = false;
  double startSeconds = 0, missingSeconds = 0;
  TStartResult started, missing;
  {
    // Should a start wait for the card after all, the card is let go (a
    // bound for a broken run).
    testsupport::CardLetGoLater letGo(card.DaemonPid());
    auto t0 = std::chrono::steady_clock::now();
    started = StartProgram(u"sh", {u"-c", u"ls /proc/$$/fd > \"$1\"", u"sh", Utf8ToString(fds)},
                           [&](int code) { ended.set_value(code); });
    startSeconds = seconds(t0);
    startWaited = letGo.LetGo();
    t0 = std::chrono::steady_clock::now();
    missing = StartProgram(u"/nonexistent/tvl-program", {});
    missingSeconds = seconds(t0);
    missingWaited = letGo.LetGo();
  }
  std::printf("the start returned in %.2f s, the failed start in %.2f s\n", startSeconds, missingSeconds);
  std::fflush(stdout);
  EXPECT_FALSE(startWaited) << "the start waited for the card";
  EXPECT_FALSE(missingWaited) << "the failed start waited for the card";
  ASSERT_TRUE(started) << U8(started.ErrorText);
  EXPECT_FALSE(missing);
  EXPECT_NE(U8(missing.ErrorText).find("No such file"), std::string::npos) << U8(missing.ErrorText);

  card.Resume();
  auto f = ended.get_future();
  ASSERT_EQ(f.wait_for(testsupport::kEventWait), std::future_status::ready);
  EXPECT_EQ(f.get(), 0);
  std::istringstream listed(Read(fds));
  for (int fd; listed >> fd;) EXPECT_TRUE(fd != plain && fd != marked) << "inherited our file on the card: " << fd;
  ::close(plain);
  ::close(marked);
}

// Started from the starter, a program behaves as one started from here: its
// exit code, the signal that ended it, a file that is not a program told as
// not started (and no exit told for it), its working folder, a session of
// its own, and none of our descriptors. A descriptor opened after the
// starter was made is not even in the starter.
TEST_F(ProcessTest, TheStarterStartsAsThisProcessWould) {
  ASSERT_TRUE(StartStarter());
  const int plain = ::open("/dev/null", O_RDONLY);
  const int leaked = ::fcntl(plain, F_DUPFD, 100);
  ::close(plain);
  ASSERT_GE(leaked, 100);
  ExpectExitCodes();
  // Executable, but no program.
  const std::string junk = dir_ + "/junk";
  std::ofstream(junk) << "\x7f" "ELF junk";
  ::chmod(junk.c_str(), 0755);
  bool called = false;
  const TStartResult bad = StartProgram(Utf8ToString(junk), {}, [&](int) { called = true; });
  EXPECT_FALSE(bad);
  EXPECT_NE(U8(bad.ErrorText).find("Exec format error"), std::string::npos) << U8(bad.ErrorText);

  const std::string folder = dir_ + "/手机 folder";
  std::filesystem::create_directories(folder);
  std::promise<int> ended;
  TStartResult r = StartProgram(
      u"sh", {u"-c", u"pwd > \"$1\"; ls /proc/$$/fd > \"$2\"; cut -d' ' -f6 /proc/$$/stat > \"$3\"", u"sh",
              Utf8ToString(dir_ + "/pwd"), Utf8ToString(dir_ + "/fds"), Utf8ToString(dir_ + "/sid")},
      [&](int code) { ended.set_value(code); }, Utf8ToString(folder));
  ::close(leaked);
  ASSERT_TRUE(r) << U8(r.ErrorText);
  auto f = ended.get_future();
  ASSERT_EQ(f.wait_for(testsupport::kEventWait), std::future_status::ready);
  EXPECT_EQ(f.get(), 0);
  EXPECT_EQ(Read(dir_ + "/pwd"), folder + "\n");
  std::istringstream fds(Read(dir_ + "/fds"));
  for (int fd; fds >> fd;) EXPECT_NE(fd, leaked) << "inherited our descriptor";
  EXPECT_EQ(Read(dir_ + "/sid"), std::to_string(r.ProcessID) + "\n");
  EXPECT_FALSE(called);
}

// Files of ours open on a card that has stopped answering: a program
// started from the starter runs at once, and ends, while the card still
// hangs (from this process it would wait in its exec for the card).
TEST_F(ProcessTest, FromTheStarterAProgramRunsWhileOurFilesOnACardHang) {
  ASSERT_TRUE(StartStarter());
  std::unique_ptr<testsupport::FuseDisk> hung;
  int plain = -1, marked = -1;
  if (const std::string why = OpenFilesOnAHungCard(hung, plain, marked); !why.empty()) GTEST_SKIP() << why;
  ASSERT_FALSE(HasFailure());
  testsupport::FuseDisk& card = *hung;
  std::promise<int> ended;
  auto f = ended.get_future();
  {
    // Should the program wait for the card after all, the card is let go
    // (a bound for a broken run).
    testsupport::CardLetGoLater letGo(card.DaemonPid());
    TStartResult r = StartProgram(u"sh", {u"-c", u"exit 5"}, [&](int code) { ended.set_value(code); });
    ASSERT_TRUE(r) << U8(r.ErrorText);
    ASSERT_EQ(f.wait_for(testsupport::kEventWait), std::future_status::ready);
    EXPECT_FALSE(letGo.LetGo()) << "the program waited for our files on the card";
  }
  EXPECT_EQ(f.get(), 5);
  card.Resume();
  ::close(plain);
  ::close(marked);
}
