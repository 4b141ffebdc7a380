// A file that opens but cannot be played (subtitles alone: no stream the
// player shows or sounds) fails at once wherever it lies, with its error,
// leaving no reading behind. On a card that stops answering just as that
// file is closed (its FUSE daemon stopped, in a mount namespace of the
// test's own), a Stop asked from the windows served meanwhile (as the
// window's close does) gives the open up at once: the reading is left to
// come back by itself once the card answers, and the next file plays its
// pictures and sound meanwhile and after.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "engine/MyUtils.h"
#include "platform/rtl/Threads.h"
#include "tests/player/PlayerTestUtils.h"
#include "tests/support/FuseDisk.h"
#include "tests/support/PrivateMounts.h"

using playertest::Media;
using rtl::S;
using rtl::U8;

namespace {

namespace fs = std::filesystem;

// Threads of this process with the given name.
int FailedOpenThreadsNamed(const std::string& AName) {
  int n = 0;
  std::error_code ec;
  for (const auto& t : fs::directory_iterator("/proc/self/task", ec)) {
    std::string comm;
    std::ifstream(t.path() / "comm") >> comm;
    if (comm == AName) ++n;
  }
  return n;
}

void WriteSubtitlesOnly(const fs::path& APath) {
  std::ofstream(APath) << "1\n00:00:00,000 --> 00:00:01,000\nhello\n\n2\n00:00:01,000 --> 00:00:02,000\nagain\n";
}

class PlayerFailedOpenCloseTest : public playertest::PlayerFixture {
 protected:
  void SetUp() override {
    PlayerFixture::SetUp();
    player_->SetScreenWidth(160);
    player_->SetScreenHeight(120);
    std::string tmpl = (fs::temp_directory_path() / "tvl-failed-open-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    player::SetFailedOpenClosingHook({});
    PlayerFixture::TearDown();
    card_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // The card, in a mount namespace of the test's own; empty, or why not.
  std::string MountCard() {
    if (std::string why = testsupport::EnterPrivateMounts(); !why.empty()) return why;
    card_ = std::make_unique<testsupport::FuseDisk>(testsupport::TFuseKind::ExFat, dir_.string(),
                                                    "attr_timeout=0,entry_timeout=0");
    return card_->Mounted() ? std::string() : card_->Why();
  }
  fs::path dir_;
  std::unique_ptr<testsupport::FuseDisk> card_;
};

TEST_F(PlayerFailedOpenCloseTest, AFileThatCannotBePlayedFailsAtOnceWhereverItLies) {
  if (const std::string why = MountCard(); !why.empty()) GTEST_SKIP() << why;
  WriteSubtitlesOnly(dir_ / "local.srt");
  WriteSubtitlesOnly(fs::path(card_->Folder()) / "card.srt");
  std::ofstream(dir_ / "text.mp4") << std::string(4096, 'x');
  {
    std::ifstream in(Media::Get()("av.mp4"), std::ios::binary);
    const std::string m((std::istreambuf_iterator<char>(in)), {});
    std::ofstream(dir_ / "cut.mp4", std::ios::binary) << m.substr(0, m.size() / 3);
  }
  const struct {
    fs::path file;
    const char* error;  // found in LastErrMsg
  } cases[] = {
      {dir_ / "local.srt", "could not open codecs, no stream to play."},
      {fs::path(card_->Folder()) / "card.srt", "could not open codecs, no stream to play."},
      {dir_ / "text.mp4", "text.mp4"},
      {dir_ / "cut.mp4", "cut.mp4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.string());
    EXPECT_FALSE(player_->Open(S(c.file.string()), nullptr, true));
    EXPECT_NE(U8(player_->LastErrMsg()).find(c.error), std::string::npos) << U8(player_->LastErrMsg());
    EXPECT_EQ(FailedOpenThreadsNamed("tvl-player-read"), 0) << "a reading was left behind";
    EXPECT_EQ(FailedOpenThreadsNamed("tvl-player-close"), 0) << "a close was left behind";
  }
  // The player goes on as before.
  ASSERT_TRUE(player_->Open(S(Media::Get()("av.mp4")), nullptr, false)) << U8(player_->LastErrMsg());
  EXPECT_TRUE(rec_.WaitState(player::psEnd));
  player_->Stop(true);
}

TEST_F(PlayerFailedOpenCloseTest, AStopWhileTheFailedFileClosesOnAHungCardGivesTheOpenUp) {
  if (const std::string why = MountCard(); !why.empty()) GTEST_SKIP() << why;
  const fs::path onCard = fs::path(card_->Folder()) / "card.srt";
  WriteSubtitlesOnly(onCard);
  const pid_t daemon = card_->DaemonPid();
  ASSERT_GT(daemon, 0);
  // The card stops answering just as the file that opened and could not be
  // played is to be closed: its close waits on the card (until Resume, at
  // the latest when the card goes).
  std::atomic<bool> closing{false}, userDone{false};
  player::SetFailedOpenClosingHook([&] {
    card_->Hang();
    closing = true;
  });
  std::chrono::steady_clock::time_point stopAsked{};
  // The windows served while Open waits: a Stop, once the close waits.
  std::thread user([&] {
    testsupport::Await([&] { return closing.load(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (closing.load())
      engine::CallMethodInMainThread([&] {
        stopAsked = std::chrono::steady_clock::now();
        player_->Stop(false);
      });
    userDone = true;
  });
  bool opened;
  bool letGoBeforeReturn;
  {
    // Let go only as a bound for a broken run, should the open wait for
    // the card.
    testsupport::CardLetGoLater later(daemon);
    opened = player_->Open(S(onCard.string()), nullptr, true);
    const auto returned = std::chrono::steady_clock::now();
    letGoBeforeReturn = later.LetGo();
    // Served until the user is done, should Open have returned first.
    while (!userDone.load()) rtl::CheckSynchronize(10);
    user.join();
    RecordProperty("open_returned_after_stop_ms",
                   std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(returned - stopAsked).count()));
    player::SetFailedOpenClosingHook({});
    ASSERT_TRUE(closing.load()) << "the file was not closed";
    EXPECT_FALSE(opened);
    EXPECT_FALSE(letGoBeforeReturn) << "the open was given up only once the card answered";
    EXPECT_EQ(U8(player_->LastErrMsg()), "the player was stopped while opening.");

    // The next file plays its pictures and sound while the card still does
    // not answer, and on when the reading left behind comes back.
    rec_.Clear();
    ASSERT_TRUE(player_->Open(S(Media::Get()("av.mp4")), nullptr, false)) << U8(player_->LastErrMsg());
    EXPECT_GE(player_->VideoStreamIndex(), 0);
    EXPECT_GE(player_->AudioStreamIndex(), 0);
    EXPECT_TRUE(testsupport::Await([&] { return rec_.Positions().size() >= 3; })) << "the next file did not play";
    EXPECT_FALSE(later.LetGo()) << "the card was let go before the next file played";
    EXPECT_EQ(FailedOpenThreadsNamed("tvl-player-read"), 2) << "the given-up reading did not wait on the card";
    card_->Resume();
  }
  EXPECT_TRUE(testsupport::Await([] { return FailedOpenThreadsNamed("tvl-player-read") == 1; }))
      << "the given-up reading did not come back once the card answered";
  const size_t before = rec_.Positions().size();
  EXPECT_TRUE(testsupport::Await([&] { return rec_.Positions().size() >= before + 3; }))
      << "the next file stopped when the reading left behind came back";
  EXPECT_TRUE(rec_.WaitState(player::psEnd)) << "the next file did not play to its end";
  player_->Stop(true);
}

}  // namespace
