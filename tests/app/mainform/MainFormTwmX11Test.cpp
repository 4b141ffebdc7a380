// The program under twm, a window manager of the oldest kind: it reads the
// title from WM_NAME alone, knows nothing of EWMH and gives the keys to the
// window the pointer rests on. The title reads as the program's own there,
// and Escape closes "选项" while the pointer rests on it. Skips without twm.
#include <gtest/gtest.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/app/mainform/MainFormX11Util.h"
#include "tests/support/ChildProcess.h"

namespace {

using namespace mainformx11;
namespace fs = std::filesystem;

constexpr char kTwm[] = "/usr/bin/twm";

// twm on the test's display with its package's configuration, ended with
// the object. It has no EWMH request to tell when it serves: it manages
// the screen once it holds the redirect of the root's children.
class TTwm {
 public:
  ~TTwm() {
    testsupport::EndGroup(pid_);
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  bool Start(const std::string& ADisplay) {
    if (access(kTwm, X_OK) != 0) return false;
    std::string pattern = (fs::temp_directory_path() / "tvl-twm-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return false;
    dir_ = pattern;
    // No configuration of the user's.
    std::vector<std::string> env = testsupport::ToolEnvironment({"DISPLAY=" + ADisplay, "HOME=" + dir_});
    std::vector<char*> envp = testsupport::ArgPointers(env);
    testsupport::TStreams streams;
    pid_ = testsupport::Spawn(kTwm, {"twm"}, streams.Null(1).Null(2), envp.data());
    if (pid_ < 0) return false;
    Display* d = XOpenDisplay(ADisplay.c_str());
    if (!d) return false;
    // The server ORs every client's mask on the root into all_event_masks:
    // redirecting the root's children is twm's alone once it serves. Asking
    // for the redirect ourselves would race twm for it, and twm gives up at
    // once when it finds it taken.
    const bool managed = WaitFor([&] {
      XWindowAttributes root{};
      return XGetWindowAttributes(d, DefaultRootWindow(d), &root) &&
             (root.all_event_masks & SubstructureRedirectMask) != 0;
    });
    XCloseDisplay(d);
    return managed;
  }

 private:
  pid_t pid_ = -1;
  std::string dir_;
};

class TwmX11Test : public ProgramX11Test {
 protected:
  TwmX11Test() : ProgramX11Test("tvl-twm-home") {}
  void SetUp() override {
    ProgramX11Test::SetUp();
    if (IsSkipped()) return;
    if (access(kTwm, X_OK) != 0) GTEST_SKIP() << "twm is not installed";
    ASSERT_TRUE(twm.Start(x.Display())) << "twm did not take the screen";
    // Compound text reads back in a locale that holds every character.
    std::setlocale(LC_CTYPE, "C.UTF-8");
  }
  TTwm twm;
};

// WM_NAME as twm reads it: the title text in the locale's encoding.
std::string WmName(Display* ADisplay, Window AWindow) {
  XTextProperty name{};
  if (!XGetWMName(ADisplay, AWindow, &name)) return "<none>";
  if (name.encoding != XA_STRING && name.encoding != XInternAtom(ADisplay, "COMPOUND_TEXT", False)) {
    char* type = XGetAtomName(ADisplay, name.encoding);
    std::string text = std::string("<typed ") + type + ">";
    XFree(type);
    XFree(name.value);
    return text;
  }
  char** list = nullptr;
  int n = 0;
  std::string text = "<unreadable>";
  if (Xutf8TextPropertyToTextList(ADisplay, &name, &list, &n) >= Success && n > 0) text = list[0];
  if (list) XFreeStringList(list);
  XFree(name.value);
  return text;
}

TEST_F(TwmX11Test, TheTitleReadsAndEscapeClosesTheOptionsUnderThePointer) {
  TProgram app(x, home);
  ASSERT_TRUE(app.Find());
  EXPECT_EQ(WmName(app.Dpy(), Window(std::stoul(app.MainWindow()))), "TavrelAndroid手机视频转换器");

  // Where the pointer rests as Escape is pressed: brought onto the dialog,
  // or left on the tool button 选项 that opened it (on the main window,
  // which twm then gives the keys while the dialog is up).
  for (const bool onDialog : {true, false, true}) {
    SCOPED_TRACE(onDialog ? "the pointer on the dialog" : "the pointer on the 选项 button");
    app.Tool(tsOptions);
    const std::string dlg = app.WaitForWindow("选项");
    ASSERT_FALSE(dlg.empty());
    EXPECT_EQ(WmName(app.Dpy(), Window(std::stoul(dlg))), "选项");
    int dx = 0, dy = 0, dw = 0, dh = 0;
    app.Geometry(dlg, dx, dy, dw, dh);
    if (onDialog) app.ScreenMove(dx + dw / 2, dy + dh / 2);
    // twm has given the focus to the window under the pointer.
    const std::string under = onDialog ? dlg : app.MainWindow();
    ASSERT_TRUE(WaitFor([&] {
      Window focus = 0;
      int revert = 0;
      XGetInputFocus(app.Dpy(), &focus, &revert);
      return focus == PointerRoot || app.HasFocus(under) || app.HasFocus(dlg);
    })) << "the focus did not follow the pointer";
    app.Keys("Escape");
    const bool gone = app.WaitForWindowGone("选项", 5000);
    if (!gone) app.Screenshot(std::string("twm_options_escape_") + (onDialog ? "dialog" : "button") + ".png");
    EXPECT_TRUE(gone) << "Escape did not close 选项";
    if (!gone) {
      app.ScreenMove(dx + dw / 2, dy + dh / 2);
      app.Keys("Escape");
      ASSERT_TRUE(app.WaitForWindowGone("选项"));
    }
  }
  EXPECT_TRUE(app.Close());
}

// A menu opened by a click stays open while the pointer goes into it (twm
// hands the keys to whatever the pointer enters, the menu's own window
// taking none): 帮助 → 关于软件 and 添加 → 添加一个文件 are chosen with the
// mouse alone, the pointer moved in steps from where it clicked onto the
// item, as a hand moves it.
TEST_F(TwmX11Test, AMenuOpenedByAClickStaysOpenAsThePointerGoesIntoIt) {
  TProgram app(x, home);
  ASSERT_TRUE(app.Find());
  constexpr int kMenuHelpX = 184;  // 帮助 on the menu bar
  const struct {
    const char* name;
    std::function<void()> open;
    int fromX, fromY;         // where the click was, in the client area
    int itemFromBottom;       // the item's middle above the menu's bottom; < 0: below its top
    const char* dialog;
  } cases[] = {
      {"帮助 → 关于软件", [&] { app.Click(kMenuHelpX, kMenuBarItemY); }, kMenuHelpX, kMenuBarItemY, 13, "关于软件"},
      {"添加 → 添加一个文件", [&] { app.Tool(tsAdd); }, kToolSlotLeft + kToolButtonW / 2,
       kToolBarTop + kToolButtonTop + kToolButtonH / 2, -12, "打开文件"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TPlaced menu;
    ASSERT_TRUE(app.OpenPopup(c.open, &menu)) << "the menu did not open";
    const int toX = menu.X + menu.W / 2, toY = c.itemFromBottom >= 0 ? menu.Y + menu.H - c.itemFromBottom
                                                                     : menu.Y - c.itemFromBottom;
    const int fromX = app.X(c.fromX), fromY = app.Y(c.fromY);
    for (int step = 1; step <= 4; ++step)
      app.ScreenMove(fromX + (toX - fromX) * step / 4, fromY + (toY - fromY) * step / 4);
    app.Screenshot(std::string("twm_menu_") + (c.dialog == std::string("关于软件") ? "help" : "add") + "_in.png");
    app.ScreenClick(toX, toY);
    const std::string dlg = app.WaitForWindow(c.dialog, 20000);
    EXPECT_FALSE(dlg.empty()) << "the item was not chosen: the menu closed as the pointer went into it";
    if (dlg.empty()) {
      app.Keys("Escape");
      continue;
    }
    int dx = 0, dy = 0, dw = 0, dh = 0;
    app.Geometry(dlg, dx, dy, dw, dh);
    app.ScreenMove(dx + dw / 2, dy + dh / 2);
    ASSERT_TRUE(WaitFor([&] { return app.HasFocus(dlg); }));
    app.Keys("Escape");
    ASSERT_TRUE(app.WaitForWindowGone(c.dialog));
  }
  // Held open by the pointer, the menu goes once the pointer leaves the
  // program for the bare screen, as it would with a click there.
  TPlaced menu;
  ASSERT_TRUE(app.OpenPopup([&] { app.Click(kMenuHelpX, kMenuBarItemY); }, &menu));
  app.ScreenMove(menu.X + menu.W / 2, menu.Y + menu.H / 2);
  app.ScreenMove(menu.X + menu.W / 2, menu.Y + menu.H - 13);
  app.ScreenMove(4, 4);
  EXPECT_TRUE(WaitFor([&] {
    for (const TPlaced& w : app.Shown())
      if (w.Id == menu.Id) return false;
    return true;
  })) << "the menu outlived the pointer's leaving the program";
  EXPECT_TRUE(app.Close());
}

}  // namespace
