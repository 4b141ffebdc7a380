// The real program under openbox on a private Xvfb (skips without one),
// adding a file while a card stops answering (its FUSE daemon stopped, in a
// mount namespace of the test's own, which nothing else on the machine
// sees): a file picked on the card right after the dialog listed it, and a
// local file whose output folder lies on the card. The window answers a
// window manager's _NET_WM_PING and keys (F1 opens the help), its title says
// it reads, and Alt+F4 closes it, all while the card still hangs: the card
// answers again only after that, so a window that waited on it would answer
// none of them. The screen during the add is written as a picture
// (TVL_TEST_PICTURES, else the working folder).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "tests/app/mainform/MainFormX11Util.h"
#include "tests/support/FuseDisk.h"
#include "tests/support/PrivateMounts.h"

namespace {

using namespace mainformx11;
namespace fs = std::filesystem;

class AddX11Test : public ProgramX11Test {
 protected:
  AddX11Test() : ProgramX11Test("mainform-add-x11", true) {}
  // Overwriting off, nothing done at the end of a queue, the output folder
  // AFolder.
  static void AddX11Options(const fs::path& AHome, const fs::path& AFolder) {
    fs::create_directories(AHome / ".config" / "tavrel");
    std::ofstream(AHome / ".config" / "tavrel" / "option.ini", std::ios::trunc)
        << "[Options]\nOverwrite_File=0\nAfter_Done=3\n[OutPath]\nOutPath=" << AFolder.string() << "\n";
  }
  static int AddX11HelpOpenings(TProgram& AProgram) {
    const std::string opened = AProgram.Opened();
    int n = 0;
    for (std::size_t at = opened.find("help.html"); at != std::string::npos; at = opened.find("help.html", at + 1)) ++n;
    return n;
  }
};

// Once AOpen (a look at the card) is kept waiting: until then the kernel
// may answer from what the card said last.
bool AddX11LookWaits(const std::function<void()>& AOpen) {
  return WaitFor([&] {
    auto back = std::make_shared<std::atomic<bool>>(false);
    std::thread([back, AOpen] {
      AOpen();
      *back = true;
    }).detach();
    Sleep(300);
    return !*back;
  });
}

// "添加" → "添加一个文件": the file's folder is typed into the dialog and
// listed, and the name typed; then ABeforeName runs, and the name is taken.
bool AddX11Pick(TProgram& AProgram, const fs::path& AFile, const std::function<void()>& ABeforeName) {
  AProgram.MapCharacters(AFile.string());
  if (!AProgram.OpenPopup([&] { AProgram.Tool(tsAdd); })) return false;
  AProgram.Click(kToolSlotLeft + 64, kAddMenuFirstItemY);
  const std::string dlg = AProgram.WaitForWindow("打开文件");
  if (dlg.empty() || !AProgram.WaitForFocus(dlg)) return false;
  int dx, dy, dw, dh;
  AProgram.Geometry(dlg, dx, dy, dw, dh);
  const std::string nameField = std::to_string(dx + 216) + " " + std::to_string(dy + dh - 62);
  auto type = [&](const std::string& AText) {
    Shell(AProgram.Env() + "xdotool mousemove " + nameField + " click 1 key ctrl+a type --delay 30 '" + AText + "'");
  };
  type(AFile.parent_path().string() + "/");
  Shell(AProgram.Env() + "xdotool key Return");
  Sleep(1500);  // the folder listed
  type(AFile.filename().string());
  Sleep(1000);  // the name taken in
  ABeforeName();
  Shell(AProgram.Env() + "xdotool key Return");
  if (AProgram.WaitForWindowGone("打开文件")) return true;
  AProgram.Screenshot("mainform_x11_add_pick_failed.png");
  return false;
}

enum TAddX11Place { axFileOnCard, axOutputOnCard };

TEST_F(AddX11Test, AnAddWaitingOnAHungCardLeavesTheWindowAnsweringAndClosable) {
  if (const std::string why = testsupport::EnterPrivateMounts(); !why.empty()) GTEST_SKIP() << why;
  // What the card said of its files is kept an hour (a FAT card, whose
  // driver takes the kernel's cache times): the dialog's look at the file
  // is still answered from it once the card hangs, as a share's files are
  // for a while; opening a file, or a name it has not seen, asks the card.
  testsupport::FuseDisk card(testsupport::TFuseKind::Fat, home.string(), "attr_timeout=3600,entry_timeout=3600");
  if (!card.Mounted()) GTEST_SKIP() << card.Why();
  const fs::path in = home / "in";
  fs::create_directories(in);
  ASSERT_TRUE(MakeMpeg4Clip(in / "local.avi", 1));
  const fs::path onCard = fs::path(card.Folder()) / "oncard.avi";
  ASSERT_TRUE(MakeMpeg4Clip(onCard, 1));
  const struct {
    TAddX11Place Place;
    const char* What;
    const char* Picture;
  } cases[] = {
      {axFileOnCard, "a file picked on the card", "mainform_x11_adding_a_file_from_a_hung_card.png"},
      {axOutputOnCard, "the output folder on the card", "mainform_x11_adding_into_an_output_folder_on_a_hung_card.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const fs::path out = c.Place == axOutputOnCard ? fs::path(card.Folder()) / "out" : home / "out";
    fs::create_directories(out);
    AddX11Options(home, out);
    TProgram a(x, home);
    const TAtEnd resume([&] { card.Resume(); });
    ASSERT_NE(a.Dpy(), nullptr);
    ASSERT_TRUE(a.Find({}, 0, 0));
    // Whether a thread of the program waits on the card (its FUSE daemon).
    auto programWaitsOnCard = [&] {
      std::error_code ec;
      for (const auto& t : fs::directory_iterator("/proc/" + std::to_string(a.Pid()) + "/task", ec))
        if (FileText(t.path() / "wchan").find("request_wait_answer") != std::string::npos) return true;
      return false;
    };
    auto hang = [&] {
      // The kernel learns the file's attributes while the card answers.
      struct stat known {};
      ASSERT_EQ(::stat(onCard.c_str(), &known), 0);
      // The dialog's own looks at the card are over before the card stops
      // answering (else the dialog itself finds it not answering): a hang
      // that caught one is undone and made again.
      bool caught = true;
      for (int i = 0; i < 10 && caught; ++i) {
        ASSERT_TRUE(card.Hang());
        caught = false;
        for (int k = 0; k < 5 && !caught; ++k) {
          Sleep(200);
          caught = programWaitsOnCard();
        }
        if (caught) {
          card.Resume();
          Sleep(1000);
        }
      }
      ASSERT_FALSE(caught) << "the dialog kept waiting on the card";
      if (c.Place == axFileOnCard) {
        ASSERT_TRUE(AddX11LookWaits([file = onCard.string()] {
          const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
          if (fd >= 0) ::close(fd);
        }));
      } else {
        ASSERT_TRUE(AddX11LookWaits([name = (out / "nothing.avi").string()] {
          struct stat st {};
          ::stat(name.c_str(), &st);
        }));
      }
    };
    if (c.Place == axOutputOnCard) {
      hang();
      ASSERT_TRUE(a.AddFile(in / "local.avi", false));
    } else {
      ASSERT_TRUE(AddX11Pick(a, onCard, hang));
    }
    Display* d = a.Dpy();
    const Window main = Window(std::stoul(a.MainWindow()));
    auto answers = [&](Time ATime, int AMs) { return PingAnswered(d, main, ATime, AMs); };
    // A fixed number of pings and F1 from the pick on, each answered (the
    // help handed to the opener, a program the window starts) while the card
    // still hangs. A busy machine may answer late; a window that waited on
    // the card answers none.
    constexpr int kProbes = 5;
    int pings = 0, pinged = 0, keys = 0, keyed = 0;
    double longest = 0;
    bool reading = false;
    for (Time t = 100; pings < kProbes; ++t) {
      ++pings;
      const auto sent = std::chrono::steady_clock::now();
      const bool answered = answers(t, testsupport::kEventWaitMs);
      longest = std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count());
      if (!answered) break;
      ++pinged;
      const int before = AddX11HelpOpenings(a);
      a.Keys("F1");
      ++keys;
      if (!WaitFor([&] { return AddX11HelpOpenings(a) > before; })) break;
      ++keyed;
      if (t == 100) {
        reading = a.WindowName(a.MainWindow()).find("正在读取…") != std::string::npos;
        a.Screenshot(c.Picture);
      }
      Sleep(200);
    }
    std::printf("%s: %d of %d pings (the longest wait %.2f s) and %d of %d F1 answered while the add waited on the "
                "card\n",
                c.What, pinged, pings, longest, keyed, keys);
    ASSERT_EQ(pinged, pings) << "the window did not answer a ping while the add waited on the card";
    ASSERT_EQ(keyed, keys) << "F1 was not answered while the add waited on the card";
    EXPECT_TRUE(reading) << "the title did not say the window reads";
    // Alt+F4 closes the window while the card still hangs.
    a.Keys("alt+F4");
    const auto asked = std::chrono::steady_clock::now();
    const bool closed = WaitFor([&] { return ProgramTitledWindows(x.Display()) == 0; });
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    std::printf("%s: Alt+F4 closed the window in %.2f s\n", c.What, took);
    EXPECT_TRUE(closed) << "Alt+F4 did not close the window while the card hung: it waited for the card";
    card.Resume();
    EXPECT_TRUE(a.Exited(testsupport::kEventWaitMs));
    // Nothing of the add was written.
    EXPECT_TRUE(fs::is_empty(out));
  }
}

}  // namespace
