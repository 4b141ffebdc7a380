// option.ini on a card that stops answering (a FUSE card in a mount
// namespace of the test's own, its daemon stopped): the calls come back
// with the settings the program holds, say they are saving, and the file
// takes the changes whole once the card answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/options/OptionIni.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Threads.h"
#include "platform/shell/ShellNamespace.h"
#include "tests/support/FuseDisk.h"
#include "tests/support/PrivateMounts.h"
#include "tests/support/SlowSyncCard.h"
#include "tests/support/Wait.h"

namespace app {
namespace {

namespace fs = std::filesystem;

std::string Text(const fs::path& AFile) {
  std::ifstream in(AFile);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(OptionIniDiskTest, ChangesWaitForAHungCardBesideTheCallerAndLandWhole) {
  if (const std::string why = testsupport::EnterPrivateMounts(); !why.empty()) GTEST_SKIP() << why;
  std::string pattern = (fs::temp_directory_path() / "optionini-disk-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  {
    testsupport::FuseDisk card(testsupport::TFuseKind::ExFat, dir.string(), "attr_timeout=0,entry_timeout=0");
    if (!card.Mounted()) GTEST_SKIP() << card.Why();
    rtl::InitMainThread();
    const fs::path folder = fs::path(card.Folder()) / "tavrel", file = folder / "option.ini";
    fs::create_directories(folder);
    std::ofstream(file) << "; the user's\n[Skin]\nSetSkin=3\n[Options]\nAfter_Done=2\n[SnapShot]\nPicture=PNG\n";

    TOptionIni ini(rtl::Utf8ToString(file.string()));
    std::vector<bool> said;
    std::vector<rtl::String> errors;
    ini.SetOnSaving([&](bool ASaving, const rtl::String& AError) {
      said.push_back(ASaving);
      if (!AError.empty()) errors.push_back(AError);
    });
    EXPECT_EQ(ini.ReadSkinIndex(), 3);
    EXPECT_FALSE(ini.Saving());

    ASSERT_TRUE(card.Hang());
    ASSERT_TRUE(testsupport::CardLooksWait(file.string()));
    testsupport::CardLetGoLater letGo(card.DaemonPid());
    // Each call comes back while the card hangs, with the program's own
    // settings: those read, changed as the calls asked.
    ini.WriteSkinIndex(5);
    TConversionOptions o;
    o.AfterDone = 1;
    o.ThreadCount = 4;
    ini.WriteOptions(o);
    EXPECT_EQ(ini.ReadSkinIndex(), 5);
    EXPECT_EQ(ini.ReadOptions().AfterDone, 1);
    EXPECT_EQ(ini.ReadPictureType(), TSnapshotPicture::Png);
    EXPECT_TRUE(ini.Saving());
    EXPECT_FALSE(letGo.LetGo()) << "a call waited for the card";
    rtl::CheckSynchronize(0);
    EXPECT_EQ(said, std::vector<bool>{true});

    card.Resume();
    ASSERT_TRUE(testsupport::Await([&] {
      rtl::CheckSynchronize(20);
      return !ini.Saving();
    }));
    EXPECT_EQ(said.back(), false);
    EXPECT_TRUE(errors.empty());
    const std::string text = Text(file);
    for (const char* line : {"; the user's", "SetSkin=5", "After_Done=1", "Thread_Count=4", "Picture=PNG"})
      EXPECT_NE(text.find(line), std::string::npos) << line << " missing from\n" << text;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"option.ini"});
    // A new reader finds what the program held.
    EXPECT_EQ(TOptionIni(rtl::Utf8ToString(file.string())).ReadSkinIndex(), 5);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}

// A card in a folder of the test's own, with option.ini holding AText.
class OptionIniCardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = testsupport::EnterPrivateMounts(); !why.empty()) GTEST_SKIP() << why;
    std::string pattern = (fs::temp_directory_path() / "optionini-card-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    card_ = std::make_unique<testsupport::FuseDisk>(testsupport::TFuseKind::ExFat, dir_.string(),
                                                    "attr_timeout=0,entry_timeout=0");
    if (!card_->Mounted()) GTEST_SKIP() << card_->Why();
    rtl::InitMainThread();
    file_ = fs::path(card_->Folder()) / "option.ini";
    std::ofstream(file_) << "[Options]\nAfter_Done=2\nThread_Priority=1\n[Skin]\nSetSkin=3\n";
  }
  void TearDown() override {
    card_.reset();
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  rtl::String Name() const { return rtl::Utf8ToString(file_.string()); }
  void Hang() {
    ASSERT_TRUE(card_->Hang());
    ASSERT_TRUE(testsupport::CardLooksWait(file_.string()));
  }
  // The answers the card has given reach the settings held.
  static void TakeAnswers() {
    for (int i = 0; i < 5; ++i) rtl::CheckSynchronize(20);
  }

  fs::path dir_, file_;
  std::unique_ptr<testsupport::FuseDisk> card_;
};

// Made while its card hangs, the settings are unknown (not the defaults); a
// change made then lands on the file as the card gives it, key by key, and
// the end of the program waits for it.
TEST_F(OptionIniCardTest, AChangeMadeBeforeTheFirstReadLandsOnTheFileAsRead) {
  Hang();
  testsupport::CardLetGoLater letGo(card_->DaemonPid());
  TOptionIni ini(Name());
  std::vector<bool> said;
  ini.SetOnSaving([&](bool ASaving, const rtl::String&) { said.push_back(ASaving); });
  EXPECT_FALSE(ini.Known());
  ini.WriteSkinIndex(5);
  EXPECT_FALSE(ini.Known());
  EXPECT_TRUE(ini.Saving());
  EXPECT_FALSE(letGo.LetGo()) << "a call waited for the card";
  card_->Resume();
  AwaitSettingsWritten();
  const std::string text = Text(file_);
  for (const char* line : {"After_Done=2", "Thread_Priority=1", "SetSkin=5"})
    EXPECT_NE(text.find(line), std::string::npos) << line << " missing from\n" << text;
  ASSERT_TRUE(testsupport::Await([&] {
    rtl::CheckSynchronize(20);
    return ini.Known() && !ini.Saving();
  }));
  EXPECT_EQ(said.back(), false);
  // What the program holds once the card went away again: the file as read,
  // with the change.
  Hang();
  testsupport::CardLetGoLater letGoAgain(card_->DaemonPid());
  EXPECT_EQ(ini.ReadSkinIndex(), 5);
  const TConversionOptions o = ini.ReadOptions();
  EXPECT_EQ(o.AfterDone, 2);
  EXPECT_EQ(o.ThreadPriority, 1);
  card_->Resume();
}

// Between the first read's landing and the landing of a change made before
// it (the card slow to write it out), the settings held are the file as
// read with the change made on it: the window shows the user's choice, not
// the file's older value, the whole time the write takes.
TEST_F(OptionIniCardTest, AChangeMadeBeforeTheFirstReadIsHeldOnceTheReadLands) {
  Hang();
  TOptionIni ini(Name());
  {
    testsupport::CardLetGoLater letGo(card_->DaemonPid());
    ini.WriteSkinIndex(5);
    EXPECT_FALSE(letGo.LetGo()) << "a call waited for the card";
  }
  // The write's sync stops the card again, until the test lets it answer.
  SlowSyncCard = card_.get();
  card_->Resume();
  ASSERT_TRUE(testsupport::Await([&] {
    rtl::CheckSynchronize(20);
    return ini.Known();
  })) << "the first read never landed";
  ASSERT_TRUE(testsupport::Await([&] { return SlowSyncs.load() > 0; })) << "the change's write never reached its sync";
  EXPECT_TRUE(ini.Saving());
  EXPECT_EQ(ini.ReadSkinIndex(), 5) << "the file's older value was held over the change made before the read";
  EXPECT_EQ(ini.ReadOptions().AfterDone, 2);
  SlowSyncCard = nullptr;
  card_->Resume();
  AwaitSettingsWritten();
  ASSERT_TRUE(testsupport::Await([&] {
    rtl::CheckSynchronize(20);
    return !ini.Saving();
  }));
  EXPECT_EQ(ini.ReadSkinIndex(), 5);
  EXPECT_NE(Text(file_).find("SetSkin=5"), std::string::npos) << Text(file_);
}

// A late answer that reaches the window after a newer call was answered at
// once is stale: the settings held stay those of the newer call.
TEST_F(OptionIniCardTest, AnAnswerOlderThanTheSettingsHeldIsNotTaken) {
  TOptionIni ini(Name());
  ASSERT_TRUE(ini.Known());
  Hang();
  {
    testsupport::CardLetGoLater letGo(card_->DaemonPid());
    ini.WriteSkinIndex(5);
    EXPECT_TRUE(ini.Saving());
    card_->Resume();
  }
  // The card has written 5; its answer waits for the window's thread.
  ASSERT_TRUE(testsupport::Await([&] { return !shell::DiskBusy(file_.string()); }));
  ini.WriteSkinIndex(7);
  TakeAnswers();
  EXPECT_NE(Text(file_).find("SetSkin=7"), std::string::npos) << Text(file_);
  Hang();
  testsupport::CardLetGoLater letGo(card_->DaemonPid());
  EXPECT_EQ(ini.ReadSkinIndex(), 7);
  card_->Resume();
}

// A write the card refuses (it is full) leaves the settings held as the file
// is: those read before.
TEST_F(OptionIniCardTest, AFailedWriteKeepsTheSettingsRead) {
  TOptionIni ini(Name());
  ASSERT_TRUE(ini.Known());
  {
    std::ofstream fill(fs::path(card_->Folder()) / "fill", std::ios::binary);
    const std::string block(4096, 'x');
    while (fill.write(block.data(), std::streamsize(block.size())) && fill.flush()) {
    }
  }
  EXPECT_THROW(ini.WriteSkinIndex(5), EOptionIniWriteError);
  EXPECT_NE(Text(file_).find("SetSkin=3"), std::string::npos) << Text(file_);
  Hang();
  testsupport::CardLetGoLater letGo(card_->DaemonPid());
  EXPECT_EQ(ini.ReadSkinIndex(), 3);
  EXPECT_EQ(ini.ReadOptions().AfterDone, 2);
  card_->Resume();
}

}  // namespace
}  // namespace app
