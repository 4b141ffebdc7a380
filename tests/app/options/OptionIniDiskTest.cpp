// option.ini on a card that stops answering (a FUSE card in a mount
// namespace of the test's own, its daemon stopped): the calls come back
// with the settings the program holds, say they are saving, and the file
// takes the changes whole once the card answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/options/OptionIni.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Threads.h"
#include "tests/support/FuseDisk.h"
#include "tests/support/PrivateMounts.h"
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

}  // namespace
}  // namespace app
