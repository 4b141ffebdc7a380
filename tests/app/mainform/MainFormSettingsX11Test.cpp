// The real program under openbox on a private Xvfb (skips without one),
// started twice on one option.ini: a second start while the first's window
// has gone but its changes are still on their way to a disk slow to take
// them (its sync goes on while the test holds a lock, loaded into the
// program), and a second start beside a first with nothing on its way. The
// screens are written as pictures (TVL_TEST_PICTURES, else the working folder).
#include <gtest/gtest.h>
#include <sys/file.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/mainform/MainFormX11Util.h"
#include "tests/support/FuseDisk.h"
#include "tests/support/PrivateMounts.h"

namespace {

using namespace mainformx11;
namespace fs = std::filesystem;

// The output panel's 浏览 and 打开.
constexpr int kBrowseX = kMargin + 382 + 31, kOpenFolderX = kMargin + 449 + 31, kFolderRowY = kOutputTop + 70 + 12;
constexpr char kPlainCaption[] = "TavrelAndroid手机视频转换器";

// The value of AKey in the ini text AText ("" when it holds none).
std::string IniValue(const std::string& AText, const std::string& AKey) {
  std::istringstream in(AText);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.compare(0, AKey.size() + 1, AKey + "=") == 0) return line.substr(AKey.size() + 1);
  }
  return {};
}

class SettingsX11Test : public ProgramX11Test {
 protected:
  SettingsX11Test() : ProgramX11Test("mainform-settings-x11", true) {}
  void TearDown() override {
    if (held >= 0) close(held);
    ProgramX11Test::TearDown();
  }
  // Opens the dialog ATitle with AOpen, types AKeys into it once it holds
  // the focus, and waits for it to go.
  static bool DialogThen(TProgram& a, const std::function<void()>& AOpen, const char* ATitle,
                         const std::string& AKeys) {
    AOpen();
    const std::string dialog = a.WaitForWindow(ATitle);
    if (dialog.empty() || !a.WaitForFocus(dialog)) return false;
    Sleep(400);
    a.Keys(AKeys);
    return a.WaitForWindowGone(ATitle);
  }
  // The output folder the window shows, as 打开 hands it to the opener.
  static std::string OpenedFolder(TProgram& a) {
    const std::size_t before = a.Opened().size();
    a.Click(kOpenFolderX, kFolderRowY);
    if (!WaitFor([&] { return a.Opened().size() > before; })) return "(打开 opened nothing)";
    std::string opened = a.Opened().substr(before);
    while (!opened.empty() && opened.back() == '\n') opened.pop_back();
    return opened;
  }
  int held = -1;
};

// Window A's 浏览 chooses another output folder and its 皮肤 another skin
// while option.ini's disk is slow to take them; A is closed, its process
// waiting for that disk, and B starts meanwhile. B says it is reading its
// settings until A's changes are in the file, then shows A's output folder;
// its 皮肤 → 取消 and then 皮肤 → 确定 leave both of A's choices in
// option.ini. Beside it: B started beside A while nothing of A's is on its
// way reads at once, A's window still open.
TEST_F(SettingsX11Test, ASecondStartWaitsForTheFirstsChangesOnTheirWay) {
  if (const std::string why = testsupport::EnterPrivateMounts(); !why.empty()) GTEST_SKIP() << why;
  // The new output folder: the folder dialog lists the card under "计算机"
  // (its second entry there).
  testsupport::FuseDisk card(testsupport::TFuseKind::ExFat, home.string());
  if (!card.Mounted()) GTEST_SKIP() << card.Why();
  const fs::path out = home / "out", settings = home / ".config" / "tavrel" / "option.ini";
  for (const fs::path& d : {out, home / "shots", settings.parent_path()}) fs::create_directories(d);
  std::ofstream(settings, std::ios::trunc)
      << "[Options]\nThread_Count=1\nAfter_Done=3\nThread_Priority=3\nOverwrite_File=0\nShow_Preview=0\n"
      << "[OutPath]\nOutPath=" << out.string() << "\n[Skin]\nSetSkin=1\n[SnapShot]\nDir=" << (home / "shots").string()
      << "\nPicture=BMP\n";
  const std::string mark = (home / "syncing").string(), lock = (home / "sync.lock").string();
  held = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(held, 0);
  const std::vector<std::pair<std::string, std::string>> slow = {
      {"LD_PRELOAD", TVL_SLOW_SYNC}, {"TVL_SLOW_SYNC_MARK", mark}, {"TVL_SLOW_SYNC_LOCK", lock},
      {"TVL_SLOW_SYNC_SUFFIX", ".tmp"}};
  TProgram a(x, home, "tavrel-converter", slow);
  ASSERT_NE(a.Dpy(), nullptr);
  ASSERT_TRUE(a.Find({}, 0, 0));
  ASSERT_TRUE(WaitFor([&] { return a.WindowName(a.MainWindow()) == kPlainCaption; })) << a.WindowName(a.MainWindow());
  {
    SCOPED_TRACE("nothing of A's on its way");
    TProgram b(x, home);
    ASSERT_NE(b.Dpy(), nullptr);
    ASSERT_TRUE(b.Find(a.MainWindow(), 470, 560));
    EXPECT_TRUE(WaitFor([&] { return b.WindowName(b.MainWindow()) == kPlainCaption; }))
        << "B did not read its settings beside A: " << b.WindowName(b.MainWindow());
    EXPECT_EQ(OpenedFolder(b), out.string());
    ASSERT_TRUE(b.Close());
  }
  ASSERT_FALSE(fs::exists(mark)) << "option.ini was written before any change";
  ASSERT_EQ(0, flock(held, LOCK_EX));
  ASSERT_TRUE(DialogThen(a, [&] { a.Click(kBrowseX, kFolderRowY); }, "选择输出目录", "Down Down Return"));
  ASSERT_TRUE(WaitFor([&] { return fs::exists(mark); })) << "the new output folder was not handed to option.ini's disk";
  ASSERT_TRUE(DialogThen(a, [&] { a.Tool(tsSkin); }, "Select skin", "Down Return"));
  Sleep(500);
  a.Screenshot("mainform_x11_settings_on_their_way.png");
  a.Close(1);
  ASSERT_TRUE(WaitFor([&] { return ProgramTitledWindows(x.Display()) == 0; })) << "A's window did not go";
  ASSERT_FALSE(a.Exited(0)) << "A ended before its changes were written";
  EXPECT_EQ(IniValue(FileText(settings), "OutPath"), out.string()) << "the disk took A's change before it was let";

  TProgram b(x, home);
  ASSERT_NE(b.Dpy(), nullptr);
  ASSERT_TRUE(b.Find({}, 0, 0));
  auto caption = [&] { return b.WindowName(b.MainWindow()); };
  const bool reading = WaitFor([&] { return caption().find("设置读取中") != std::string::npos; });
  b.Screenshot("mainform_x11_second_start_while_settings_on_their_way.png");
  EXPECT_TRUE(reading) << "B took option.ini while A's changes were on their way: " << caption();
  flock(held, LOCK_UN);
  ASSERT_TRUE(a.Exited(testsupport::kEventWaitMs)) << "A did not end once its disk took the changes";
  const std::string written = FileText(settings);
  const std::string skinA = IniValue(written, "SetSkin");
  ASSERT_EQ(IniValue(written, "OutPath"), card.Folder()) << written;
  ASSERT_NE(skinA, "1") << "A's skin choice did not reach option.ini\n" << written;
  ASSERT_TRUE(WaitFor([&] { return caption() == kPlainCaption; })) << caption();
  EXPECT_EQ(OpenedFolder(b), card.Folder()) << "B shows the output folder A had left";
  ASSERT_TRUE(DialogThen(b, [&] { b.Tool(tsSkin); }, "Select skin", "Escape"));
  ASSERT_TRUE(DialogThen(b, [&] { b.Tool(tsSkin); }, "Select skin", "Return"));
  Sleep(500);
  b.Screenshot("mainform_x11_second_start_after_skin_cancel_and_ok.png");
  ASSERT_TRUE(b.Close());
  const std::string after = FileText(settings);
  EXPECT_EQ(IniValue(after, "OutPath"), card.Folder()) << after;
  EXPECT_EQ(IniValue(after, "SetSkin"), skinA) << "B wrote back the skin A had left\n" << after;
}

}  // namespace
