// A queue whose sources lie on a card that stops answering (a FUSE exFAT
// disk whose daemon is stopped, in a mount namespace of the test's own):
// starting the queue and a late task joining it are asked on the window's
// thread, and learn what the tasks read from the files as they were opened,
// not from the card. The tasks' own runs wait for the card, and convert
// whole once it answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "FFmpegVCLTestSupport.h"
#include "engine/FFmpegVCL.h"
#include "tests/support/FuseDisk.h"
#include "tests/support/PrivateMounts.h"

namespace {

using tasklisttest::U;

TEST(QueueOnAHungCardTest, StartingAndJoiningAskNoCardOfWhatTheTasksRead) {
  if (const std::string why = testsupport::EnterPrivateMounts(); !why.empty()) GTEST_SKIP() << why;
  tasklisttest::LoadTranscoderLibraries();
  const std::filesystem::path home = tasklisttest::Fixtures::Get().Dir() / "hung-card";
  std::filesystem::create_directories(home);
  testsupport::FuseDisk card(testsupport::TFuseKind::ExFat, home.string(), "attr_timeout=0,entry_timeout=0");
  if (!card.Mounted()) GTEST_SKIP() << card.Why();
  const std::string local = tasklisttest::Fixtures::Get().Clip(0.4);
  const std::filesystem::path onCard = std::filesystem::path(card.Folder()) / "oncard.avi";
  std::filesystem::copy_file(local, onCard);

  engine::TFFmpegVCL vcl(nullptr);
  std::mutex m;
  std::vector<engine::TTerminateInfo> ends;
  vcl.OnTerminate = [&](rtl::TObject*, const engine::TTerminateInfo& AInfo) {
    std::lock_guard<std::mutex> g(m);
    ends.push_back(AInfo);
  };
  const std::filesystem::path out0 = home / "out0.avi", out1 = home / "out1.avi";
  const int first = vcl.AddTask(U(onCard.string()), engine::PInputOptions{});
  ASSERT_EQ(first, 0) << rtl::U8(vcl.LastErrMsg());
  ASSERT_TRUE(vcl.SetOutputFile(first, U(out0.string()), engine::POutputOptions{})) << rtl::U8(vcl.LastErrMsg());
  rtl::String err;
  engine::TRunFailure failure = engine::rfNone;
  std::unique_ptr<engine::TFFmpeg> late = vcl.OpenTask(U(local), nullptr, err);
  ASSERT_TRUE(late) << rtl::U8(err);
  ASSERT_TRUE(vcl.SetTaskOutput(*late, U(out1.string()), nullptr, err, failure)) << rtl::U8(err);

  ASSERT_TRUE(card.Hang());
  ASSERT_TRUE(testsupport::CardLooksWait(onCard.string()));
  {
    // Should either wait for the card, the card answers 20 s on.
    testsupport::CardLetGoLater later(card.DaemonPid());
    vcl.Start(1, 1);
    EXPECT_EQ(vcl.JoinTask(late), 1);
    EXPECT_FALSE(later.LetGo()) << "the start or the late task's join waited for the card";
  }
  card.Resume();
  ASSERT_TRUE(tasklisttest::PumpUntil([&] {
    std::lock_guard<std::mutex> g(m);
    return !ends.empty() && ends.back().TaskIndex == -1;
  }));
  std::lock_guard<std::mutex> g(m);
  ASSERT_EQ(ends.size(), 3u);
  for (std::size_t i = 0; i < 2; ++i) EXPECT_TRUE(ends[i].Finished) << "task " << ends[i].TaskIndex;
  EXPECT_GT(std::filesystem::file_size(out0), 0u);
  EXPECT_GT(std::filesystem::file_size(out1), 0u);
}

}  // namespace
