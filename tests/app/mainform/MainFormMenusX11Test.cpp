// The main window's popups next to another application, on a private Xvfb
// under openbox (skips without them): "添加" drops its menu, a click into
// the other application's window takes the user away, and the menu is gone
// with the button up again; the same for the settings menu of the preview
// group and for "文件" of the menu bar. Under each stored skin, the window
// holds its whole client area inside the frame and "添加" → "添加一个文件"
// takes a click of the mouse. Screenshots go to the build folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "tests/app/mainform/MainFormX11Util.h"
#include "tests/support/WindowManager.h"
#include "tests/support/Xvfb.h"
// Xlib after the test headers: its macros (None) clash with theirs.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace mainformx11;
namespace fs = std::filesystem;

// The settings button of the preview group, the last of its player buttons,
// by its middle in the main window's client area.
constexpr int kSettingsX = 752, kSettingsY = 510;

class MenusX11Test : public ProgramX11Test {
 protected:
  MenusX11Test() : ProgramX11Test("mainform-menus-x11", true) {}
};

TEST_F(MenusX11Test, APopupClosesAndItsButtonRisesWhenAnotherApplicationIsClicked) {
  TProgram app(x, home);
  ASSERT_TRUE(app.Find());
  TOtherClient other(x.Display());
  ASSERT_TRUE(WaitFor([&] { return other.Shown(); }));
  int ox = 0, oy = 0;
  other.Middle(ox, oy);
  const std::string otherId = std::to_string(other.Id());
  auto active = [&] { return Shell(app.Env() + "xdotool getactivewindow 2>/dev/null"); };

  struct Case {
    const char* name;
    int x, y, w, h;  // the button (client area) whose look must come back
    std::function<void()> open;
  };
  const int addL = kToolSlotLeft, addT = kToolBarTop + kToolButtonTop;
  const Case cases[] = {
      {"add", addL, addT, kToolButtonW, kToolButtonH, [&] { app.Tool(tsAdd); }},
      {"settings", kSettingsX - 15, kSettingsY - 14, 30, 28, [&] { app.Click(kSettingsX, kSettingsY); }},
      {"file", 4, 2, 44, kMenuBarH - 4, [&] { app.Click(kMenuFileX, kMenuBarItemY); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The button's look in an inactive window, untouched (the pointer away
    // from every button); then the user comes back to the program with a
    // click on the empty queue. A program that was active has taken its
    // deactivation once its caption turns inactive; the look is taken after.
    const bool wasActive = active() == app.MainWindow();
    auto caption = [&] { return app.Grab(app.X(0), app.Y(-kMenuBarH), kClientW, kMenuBarH); };
    const TPixels activeCaption = caption();
    app.ScreenClick(ox, oy);
    ASSERT_TRUE(WaitFor([&] { return active() == otherId; }));
    if (wasActive) {
      ASSERT_TRUE(WaitFor([&] { return caption() != activeCaption; })) << "the caption stays active";
    }
    app.ScreenMove(ox, oy - 120);
    TPixels up;
    ASSERT_TRUE(WaitFor([&] {
      const TPixels before = up;
      Sleep(200);
      up = app.Grab(app.X(c.x), app.Y(c.y), c.w, c.h);
      return up == before;
    })) << "the inactive window's look settles";
    app.Click(kClientW / 2, kQueueTop + 20);
    ASSERT_TRUE(WaitFor([&] { return active() == app.MainWindow(); }));
    TPlaced popup;
    ASSERT_TRUE(app.OpenPopup(c.open, &popup)) << "the menu opens";
    Sleep(300);  // for the picture only
    app.Screenshot(std::string("mainform_menus_x11_") + c.name + "_open.png");
    // Into the other application.
    app.ScreenClick(ox, oy);
    EXPECT_TRUE(WaitFor([&] {
      for (const TPlaced& w : app.Shown())
        if (w.Id == popup.Id) return false;
      return true;
    })) << "the menu outlived its window";
    app.ScreenMove(ox, oy - 120);
    EXPECT_TRUE(WaitFor([&] { return app.Grab(app.X(c.x), app.Y(c.y), c.w, c.h) == up; }))
        << "the button stays pressed";
    app.Screenshot(std::string("mainform_menus_x11_") + c.name + "_left.png");
  }
}

// "文件" of the menu bar clicked again closes its menu, and F1 typed next
// opens the help: the keys go where the focus is, not to a menu.
TEST_F(MenusX11Test, TheFileTitleClickedAgainClosesItsMenuAndF1OpensTheHelp) {
  TProgram app(x, home);
  ASSERT_TRUE(app.Find());
  auto helps = [&] {
    const std::string opened = app.Opened();
    int n = 0;
    for (std::size_t at = opened.find("help.html"); at != std::string::npos; at = opened.find("help.html", at + 1)) ++n;
    return n;
  };
  const std::size_t windows = app.Shown().size();
  ASSERT_TRUE(app.OpenPopup([&] { app.Click(kMenuFileX, kMenuBarItemY); })) << "the menu opens";
  app.Click(kMenuFileX, kMenuBarItemY);
  EXPECT_TRUE(WaitFor([&] { return app.Shown().size() == windows; }))
      << "the title clicked again leaves its menu open";
  app.Screenshot("mainform_menus_x11_file_clicked_again.png");
  const int before = helps();
  app.Keys("F1");
  EXPECT_TRUE(WaitFor([&] { return helps() > before; })) << "F1 does not open the help: a menu holds the keys";
  EXPECT_EQ(app.Shown().size(), windows) << "a menu is open";
}

// The skin stored in option.ini is the first the window shows: the frame
// lies around the whole client area (its side 4 and its bottom kFrameBottom
// wide in every stored skin), and the add menu's first item, clicked where
// it shows, opens the open dialog.
TEST_F(MenusX11Test, UnderEveryStoredSkinTheWholeClientShowsAndTheAddMenuTakesAClick) {
  for (const char* skin : {"0", "1", "2"}) {
    SCOPED_TRACE(std::string("SetSkin=") + skin);
    fs::create_directories(home / ".config" / "tavrel");
    std::ofstream(home / ".config" / "tavrel" / "option.ini") << "[Skin]\nSetSkin=" << skin << "\n";
    TProgram app(x, home);
    ASSERT_TRUE(app.Find());
    ASSERT_TRUE(WaitFor([&] { return app.WindowName(app.MainWindow()).find("设置读取中") == std::string::npos; }))
        << "the settings are never read";
    int wx = 0, wy = 0, ww = 0, wh = 0;
    EXPECT_TRUE(WaitFor([&] {
      app.Geometry(app.MainWindow(), wx, wy, ww, wh);
      return wx + ww >= app.X(kClientW) + 4 && wy + wh >= app.Y(kClientH) + kFrameBottom;
    })) << "the window (" << ww << "x" << wh << ") cuts its client area off";
    TPlaced menu;
    ASSERT_TRUE(app.OpenPopup([&] { app.Tool(tsAdd); }, &menu)) << "the menu opens";
    app.Screenshot(std::string("mainform_menus_x11_skin") + skin + "_add.png");
    app.Click(kToolSlotLeft + 64, kAddMenuFirstItemY);
    EXPECT_FALSE(app.WaitForWindow("打开文件").empty()) << "the first item did not take the click";
    ASSERT_TRUE(app.Terminate());
  }
}

}  // namespace
