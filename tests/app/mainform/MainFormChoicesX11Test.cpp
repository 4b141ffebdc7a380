// The user's choices in the real program on a private Xvfb, under openbox
// and without a window manager (skips without them): "选项" left with 取消,
// Escape or the window manager's close changes nothing the next run does
// and shows the dialog as before; a name typed for a row that the program
// will not use is refused at once with a message of readable width, and the
// file written keeps the row's name; the main window bears its class and a
// readable name.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "tests/app/mainform/MainFormX11Util.h"
#include "tests/support/ChildProcess.h"

namespace {

using namespace mainformx11;
namespace fs = std::filesystem;

class ChoicesX11Test : public ProgramX11Test, public ::testing::WithParamInterface<bool> {
 protected:
  ChoicesX11Test() : ProgramX11Test("mainform-choices-x11", GetParam()) {}
  std::string Shot(const std::string& name) const {
    return "mainform_x11_" + name + (GetParam() ? "_openbox" : "_bare") + ".png";
  }
  fs::path Clip() {
    const fs::path clip = home / "clips" / "clip640.avi";
    fs::create_directories(clip.parent_path());
    EXPECT_EQ(testsupport::RunCommand(("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                           "testsrc=size=640x480:rate=25:duration=1 -c:v mpeg4 -q:v 4 '" +
                           clip.string() + "' >/dev/null 2>&1").c_str()),
              0);
    return clip;
  }
  fs::path Outputs() const { return home / "Tavrel视频软件" / "输出"; }
  // The queue has ended once the clear button is back.
  static int RowY(int row) { return kQueueListTop + kQueueHeaderH + row * kQueueRowH + kQueueRowH / 2; }
};

INSTANTIATE_TEST_SUITE_P(WindowManager, ChoicesX11Test, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "openbox" : "bare"; });

// Opens the output name editor of the row at client height Y with a double
// click and waits until it holds the keyboard: its text, copied, is Name.
// The click goes apart from any before it by more than a double click's
// bound, by the display's stamps: a click just before (the one that chose
// the row) would make the double click's second press a click of its own,
// which ends the edit the first opened.
bool OpenEditor(TProgram& app, int Y, const std::string& Name) {
  std::string copied;
  const bool open = WaitFor([&] {
    Sleep(700);
    Shell(app.Env() + "xdotool mousemove " + std::to_string(app.X(60)) + " " + std::to_string(app.Y(Y)) +
          " mousedown 1 mouseup 1 mousedown 1 mouseup 1");
    Shell(app.Env() + "xdotool key ctrl+a ctrl+c");
    return WaitFor([&] { return (copied = app.ClipboardText()) == Name; }, TProgram::kRetypeAfterMs);
  });
  if (!open) ADD_FAILURE() << "the double click opened no editor on \"" << Name << "\" (copied: \"" << copied << "\")";
  return open;
}

// Types Text into the open name editor over whatever it holds, and copies
// the editor's text back: under load a typed key can be lost (a name
// without its "/" is not refused), so it is typed again until the copy is
// Text.
bool TypeIntoEditor(TProgram& app, const std::string& Text) {
  std::string typed;
  const bool whole = WaitFor([&] {
    Shell(app.Env() + "xdotool key ctrl+a type --delay 20 '" + Text + "'");
    Shell(app.Env() + "xdotool key ctrl+a ctrl+c");
    return WaitFor([&] { return (typed = app.ClipboardText()) == Text; }, TProgram::kRetypeAfterMs);
  });
  if (!whole) ADD_FAILURE() << "the editor holds \"" << typed << "\", not \"" << Text << "\"";
  return whole;
}

// Places in the options dialog (client coordinates, OptionsDialogLayout.cpp).
constexpr int kOverwriteX = 225 + 16 + 8, kOverwriteY = 8 + 30 + 10;      // "直接覆盖输出文件"
constexpr int kNothingAfterX = 10 + 16 + 8, kNothingAfterY = 8 + 102 + 10;  // "不进行任何操作"
constexpr int kPreviewX = 10 + 16 + 8, kPreviewY = 146 + 60 + 10;         // "转换时进行实时视频预览"
constexpr int kIdleX = 10 + 16 + 8, kIdleY = 246 + 30 + 10;                // "系统空闲时进行"
constexpr int kCancelX = 346 + 40;
// The left ends of every radio and check box shown: their marks.
constexpr std::pair<int, int> kBoxes[] = {
    {10 + 16, 8 + 30},   {10 + 16, 8 + 54},   {10 + 16, 8 + 78},    {10 + 16, 8 + 102},   // after the queue
    {225 + 16, 8 + 30},  {225 + 16, 8 + 54},                                              // existing output
    {10 + 16, 146 + 60},                                                                  // live preview
    {10 + 16, 246 + 30}, {10 + 216, 246 + 30}, {10 + 16, 246 + 54}, {10 + 216, 246 + 54}  // priority
};

TEST_P(ChoicesX11Test, CancelledOptionsChangeNothingTheNextRunDoes) {
  const fs::path clip = Clip();
  const fs::path existing = Outputs() / "clip640.avi";
  TProgram app(x, home);
  ASSERT_NE(app.Dpy(), nullptr);
  ASSERT_TRUE(app.Find());
  ASSERT_TRUE(WaitFor([&] { return FileText(app.IniFile()).find("Overwrite_File=1") != std::string::npos; }));
  const std::string ini = FileText(app.IniFile());
  // The user's own file where the output goes.
  fs::create_directories(Outputs());
  std::ofstream(existing) << "the user's own clip640.avi";
  ASSERT_TRUE(app.AddFile(clip));

  int ox = 0, oy = 0;
  std::string dlg;
  // The dialog's choices as drawn: the marks of its radio and check boxes
  // (the focus the last click left on a caption is no choice).
  auto face = [&] {
    TPixels marks;
    for (auto [bx, by] : kBoxes) {
      const TPixels m = app.Grab(ox + bx, oy + by, 16, 20);
      marks.insert(marks.end(), m.begin(), m.end());
    }
    return marks;
  };
  // Turns of the window's loop: a ping is answered where the window reads
  // its events, before it handles those read with it, so each ping sent
  // once the one before was answered is one more turn. A moved pointer's
  // leaving a box, the repaint that asks for and the picture's upload take
  // a few turns, however long the machine makes each; a time waited proves
  // none (at load 65 a dialog still being drawn was taken as settled).
  Time pingTime = 100;
  auto turns = [&](int n) {
    const Window main = Window(std::stoul(app.MainWindow()));
    for (int i = 0; i < n; ++i)
      if (!PingAnswered(app.Dpy(), main, ++pingTime, testsupport::kEventWaitMs)) return false;
    return true;
  };
  // Settled, with the pointer resting on the dialog's empty bottom edge:
  // the same after the window has taken the pointer's move and drawn it,
  // and again after as many turns more.
  constexpr int kTurns = 6;
  auto settledFace = [&](TPixels& f) {
    return WaitFor([&] {
      app.ScreenMove(ox + kOptionsClientW / 2, oy + kOptionsClientH - 4);
      if (!turns(kTurns)) return false;
      const TPixels a = face();
      if (!turns(kTurns)) return false;
      f = face();
      return a == f && std::any_of(f.begin(), f.end(), [&](unsigned long p) { return p != f.front(); });
    });
  };
  auto open = [&] {
    app.Tool(tsOptions);
    dlg = app.WaitForWindow("选项");
    if (dlg.empty() || !app.WaitForFocus(dlg)) return false;
    app.DialogOrigin(dlg, kOptionsClientW, kOptionsClientH, ox, oy);
    return true;
  };
  TPixels shown;
  ASSERT_TRUE(open());
  ASSERT_TRUE(settledFace(shown));
  app.Screenshot(Shot("options_opened"));

  const struct {
    const char* name;
    std::function<void()> leave;
  } ways[] = {
      {"取消", [&] { app.ScreenClick(ox + kCancelX, oy + kOptionsButtonTop + kOptionsButtonH / 2); }},
      {"Escape", [&] { app.Keys("Escape"); }},
      {"close", [&] {
         // As a window manager's close box asks.
         XEvent e{};
         e.xclient.type = ClientMessage;
         e.xclient.window = Window(std::stoul(dlg));
         e.xclient.message_type = XInternAtom(app.Dpy(), "WM_PROTOCOLS", False);
         e.xclient.format = 32;
         e.xclient.data.l[0] = long(XInternAtom(app.Dpy(), "WM_DELETE_WINDOW", False));
         e.xclient.data.l[1] = CurrentTime;
         XSendEvent(app.Dpy(), e.xclient.window, False, NoEventMask, &e);
         XFlush(app.Dpy());
       }},
  };
  bool first = true;
  for (const auto& w : ways) {
    SCOPED_TRACE(w.name);
    if (!first) {
      ASSERT_TRUE(open());
      TPixels again;
      ASSERT_TRUE(settledFace(again));
      EXPECT_TRUE(again == shown) << "the dialog opens with the cancelled choices";
      if (again != shown) app.Screenshot(Shot(std::string("options_reopened_changed_") + w.name));
    }
    first = false;
    // Overwrite, nothing after the queue, live preview, idle priority.
    for (auto [cx, cy] : {std::pair{kOverwriteX, kOverwriteY}, std::pair{kNothingAfterX, kNothingAfterY},
                          std::pair{kPreviewX, kPreviewY}, std::pair{kIdleX, kIdleY}})
      app.ScreenClick(ox + cx, oy + cy);
    TPixels changed;
    ASSERT_TRUE(WaitFor([&] { return settledFace(changed) && changed != shown; })) << "the clicks changed nothing";
    w.leave();
    ASSERT_TRUE(app.WaitForWindowGone("选项"));
    EXPECT_EQ(FileText(app.IniFile()), ini);
  }
  // Shown once more: as on the first opening.
  ASSERT_TRUE(open());
  TPixels last;
  ASSERT_TRUE(settledFace(last));
  app.Screenshot(Shot("options_after_cancel"));
  EXPECT_TRUE(last == shown) << "the dialog shows the cancelled choices";
  app.Keys("Escape");
  ASSERT_TRUE(app.WaitForWindowGone("选项"));

  // The run keeps the user's file, writes its own beside it and opens the
  // output folder at the end.
  app.Tool(tsStart);
  ASSERT_TRUE(WaitFor([&] { return fs::exists(Outputs() / "clip640_1.avi"); }))
      << Shell("ls -a '" + Outputs().string() + "'");
  EXPECT_TRUE(WaitFor([&] { return !app.Opened().empty(); })) << "the output folder was not opened";
  EXPECT_EQ(app.Opened(), Outputs().string() + "\n");
  EXPECT_EQ(FileText(existing), "the user's own clip640.avi");
  EXPECT_EQ(FileText(app.IniFile()), ini);
  ASSERT_TRUE(app.Terminate());
}

TEST_P(ChoicesX11Test, ANameTheProgramWillNotUseIsToldAtOnce) {
  const fs::path clip = Clip();
  std::string chinese;
  for (int i = 0; i < 100; ++i) chinese += "长";
  TProgram app(x, home);
  ASSERT_NE(app.Dpy(), nullptr);
  ASSERT_TRUE(app.Find());
  app.MapCharacters(chinese);
  ASSERT_TRUE(app.AddFile(clip));
  // The row's output name: dark while the row is selected in the focused
  // list, light once the editor opens on it.
  auto light = [&] {
    const TPixels p = app.Grab(app.X(380), app.Y(RowY(0) - 4), 140, 9);
    const auto n = std::count_if(p.begin(), p.end(), [](unsigned long v) {
      return ((v >> 16) & 0xFF) > 0xC0 && ((v >> 8) & 0xFF) > 0xC0 && (v & 0xFF) > 0xC0;
    });
    return p.empty() ? 0.0 : double(n) / double(p.size());
  };
  // The open-file dialog gone, the main window has the focus back, and
  // its list shows the added row selected. (Apart, so that a failure says
  // which: a row selected in a window without the focus is drawn light.)
  if (!app.WaitForFocus(app.MainWindow())) {
    app.Screenshot(Shot("added_row_focus_elsewhere"));
    Window focused = 0;
    int revert = 0;
    XGetInputFocus(app.Dpy(), &focused, &revert);
    FAIL() << "the focus does not come back to the main window " << app.MainWindow()
           << " after the open-file dialog; it is in " << focused;
  }
  if (!WaitFor([&] { return light() < 0.5; })) {
    app.Screenshot(Shot("added_row_not_selected"));
    FAIL() << "the added row is not shown selected";
  }
  ASSERT_TRUE(OpenEditor(app, RowY(0), "clip640"));
  ASSERT_TRUE(app.WaitForFocus(app.MainWindow()));
  EXPECT_TRUE(WaitFor([&] { return light() > 0.55; })) << "the open editor is not drawn";

  const struct {
    const char* name;
    std::string text;
  } refused[] = {{"separator", "AC/DC live"}, {"too_long", chinese}};
  for (const auto& r : refused) {
    SCOPED_TRACE(r.name);
    ASSERT_TRUE(TypeIntoEditor(app, r.text));
    app.Keys("Return");
    const std::string box = app.WaitForWindow("提示");
    ASSERT_FALSE(box.empty()) << "no message for the refused name";
    Sleep(700);
    app.Screenshot(Shot(std::string("refused_rename_") + r.name));
    int bx, by, bw, bh;
    app.Geometry(box, bx, by, bw, bh);
    EXPECT_LT(bw, 640) << "the message box is as wide as its unwrapped text";
    ASSERT_TRUE(app.KeysTo(box, "Return"));
    ASSERT_TRUE(app.WaitForWindowGone("提示"));
    ASSERT_TRUE(app.WaitForFocus(app.MainWindow()));
  }
  // Escape drops the edit; the run writes the row's own name.
  app.Keys("Escape");
  ASSERT_TRUE(WaitFor([&] { return light() < 0.5; }));
  app.Tool(tsStart);
  ASSERT_TRUE(WaitFor([&] { return fs::exists(Outputs() / "clip640.avi"); }))
      << Shell("ls -a '" + Outputs().string() + "'");
  EXPECT_TRUE(app.FindWindow("提示").empty());
  std::size_t files = 0;
  for (const auto& e : fs::directory_iterator(Outputs())) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1u) << Shell("ls -a '" + Outputs().string() + "'");
  ASSERT_TRUE(app.Terminate());
}

// A refused name, then a click on another row: the refusal is told once
// (it was told a second time as the editor took the focus back, 8 of 9 under
// openbox, 4 of 5 without), the editor keeps its row, its text and the
// keyboard, and the run writes both rows' own names.
TEST_P(ChoicesX11Test, ARefusedNameIsToldOnceForAClickOnAnotherRow) {
  const fs::path clip = Clip();
  const fs::path second = clip.parent_path() / "second.avi";
  fs::copy_file(clip, second);
  TProgram app(x, home);
  ASSERT_NE(app.Dpy(), nullptr);
  ASSERT_TRUE(app.Find());
  ASSERT_TRUE(app.AddFile(clip));
  ASSERT_TRUE(app.AddFile(second));
  // Row 0's output name: dark while the row is selected in the focused list,
  // light once the editor opens on it.
  auto light = [&] {
    const TPixels p = app.Grab(app.X(380), app.Y(RowY(0) - 4), 140, 9);
    const auto n = std::count_if(p.begin(), p.end(), [](unsigned long v) {
      return ((v >> 16) & 0xFF) > 0xC0 && ((v >> 8) & 0xFF) > 0xC0 && (v & 0xFF) > 0xC0;
    });
    return p.empty() ? 0.0 : double(n) / double(p.size());
  };
  app.Click(60, RowY(0));
  ASSERT_TRUE(WaitFor([&] { return light() < 0.5; })) << "row 0 is not shown selected";
  ASSERT_TRUE(OpenEditor(app, RowY(0), "clip640"));
  ASSERT_TRUE(app.WaitForFocus(app.MainWindow()));
  EXPECT_TRUE(WaitFor([&] { return light() > 0.55; })) << "the open editor is not drawn";
  // The rows' names and the text typed, as drawn.
  auto names = [&] { return app.Grab(app.X(360), app.Y(RowY(0) - 8), 150, 2 * kQueueRowH); };
  ASSERT_TRUE(TypeIntoEditor(app, "AC/DC live"));

  app.Click(60, RowY(1));
  const std::string box = app.WaitForWindow("提示");
  ASSERT_FALSE(box.empty()) << "the refused name is not told";
  Sleep(500);
  app.Screenshot(Shot("refused_other_row_told"));
  ASSERT_TRUE(app.KeysTo(box, "Return"));
  ASSERT_TRUE(app.WaitForWindowGone("提示"));
  // Once the window has stood still with the keyboard in it: no second
  // message, and the editor still open on row 0.
  app.ScreenMove(app.X(kClientW - 20), app.Y(kClientH - 4));
  bool toldAgain = false;
  TPixels still = names();
  ASSERT_TRUE(WaitFor([&] {
    if (!app.FindWindow("提示").empty()) return toldAgain = true;
    const TPixels before = still;
    Sleep(1000);
    still = names();
    return app.FindWindow("提示").empty() && still == before && app.HasFocus(app.MainWindow());
  }));
  app.Screenshot(Shot("refused_other_row_after"));
  EXPECT_FALSE(toldAgain) << "the refusal is told a second time";
  if (toldAgain) {
    ASSERT_TRUE(app.KeysTo(app.WaitForWindow("提示"), "Return"));
    ASSERT_TRUE(app.WaitForWindowGone("提示"));
  }
  EXPECT_GT(light(), 0.55) << "the editor is not open on row 0";
  // The keyboard is the editor's: Escape drops the edit, row 0 selected.
  ASSERT_TRUE(app.WaitForFocus(app.MainWindow()));
  app.Keys("Escape");
  EXPECT_TRUE(WaitFor([&] { return light() < 0.5; })) << "Escape did not close the editor";
  EXPECT_TRUE(app.FindWindow("提示").empty());
  app.Tool(tsStart);
  ASSERT_TRUE(WaitFor([&] { return fs::exists(Outputs() / "clip640.avi") && fs::exists(Outputs() / "second.avi"); }))
      << Shell("ls -a '" + Outputs().string() + "'");
  ASSERT_TRUE(app.Terminate());
}

// 选项 opens centred on the main window, also once the main window has been
// moved (it opened where it first had, 6 of 6).
TEST_P(ChoicesX11Test, OptionsOpenOverTheMainWindowWhereverItWasMoved) {
  TProgram app(x, home);
  ASSERT_NE(app.Dpy(), nullptr);
  ASSERT_TRUE(app.Find({}, 0, 0));
  for (const auto& [mx, my] : {std::pair{0, 0}, std::pair{420, 380}, std::pair{60, 300}}) {
    SCOPED_TRACE(std::to_string(mx) + "," + std::to_string(my));
    ASSERT_TRUE(app.Find({}, mx, my));
    int wx, wy, ww, wh;
    app.Geometry(app.MainWindow(), wx, wy, ww, wh);
    app.Tool(tsOptions);
    const std::string dlg = app.WaitForWindow("选项");
    ASSERT_FALSE(dlg.empty());
    ASSERT_TRUE(app.WaitForFocus(dlg));
    int dx, dy, dw, dh;
    app.Geometry(dlg, dx, dy, dw, dh);
    if (mx == 420) app.Screenshot(Shot("options_over_moved_main"));
    EXPECT_NEAR(dx + dw / 2, wx + ww / 2, 2) << "the dialog is not centred on the main window";
    EXPECT_NEAR(dy + dh / 2, wy + wh / 2, 2) << "the dialog is not centred on the main window";
    app.Keys("Escape");
    ASSERT_TRUE(app.WaitForWindowGone("选项"));
  }
  ASSERT_TRUE(app.Terminate());
}

// Two copies of the program, the first where it opened (the screen's
// middle), the second moved to the bottom right: each one's message opens
// centred on its own main window (the second's opened over the first, in the
// screen's middle).
TEST_P(ChoicesX11Test, AMessageOpensOverItsOwnMainWindow) {
  const fs::path clip = Clip();
  TProgram first(x, home / "first");
  ASSERT_NE(first.Dpy(), nullptr);
  ASSERT_TRUE(first.Find());
  TProgram second(x, home / "second");
  ASSERT_NE(second.Dpy(), nullptr);
  ASSERT_TRUE(second.Find(first.MainWindow(), 460, 440));
  for (TProgram* app : {&second, &first}) {
    SCOPED_TRACE(app == &first ? "first" : "second");
    ASSERT_TRUE(app->AddFile(clip));
    // No row selected (a click below the rows), then 删除: "select first".
    ASSERT_TRUE(app->WaitForRegionChange(kQueueListLeft, RowY(0) - kQueueRowH / 2, 200, kQueueRowH,
                                         [&] { app->Click(60, RowY(5)); }))
        << "the row stays selected";
    app->Tool(tsRemove);
    const std::string box = app->WaitForWindow("提示");
    ASSERT_FALSE(box.empty()) << "no message";
    int wx, wy, ww, wh, bx = -1, by = -1, bw = 0, bh = 0;
    app->Geometry(app->MainWindow(), wx, wy, ww, wh);
    ASSERT_TRUE(WaitFor([&] {
      const int x0 = bx, y0 = by;
      Sleep(300);
      app->Geometry(box, bx, by, bw, bh);
      return bw > 0 && bx == x0 && by == y0;
    })) << "the message does not stand still";
    app->Screenshot(Shot(std::string("message_over_own_window_") + (app == &first ? "first" : "second")));
    EXPECT_NEAR(bx + bw / 2, wx + ww / 2, 2) << "the message is not centred on its own main window";
    EXPECT_NEAR(by + bh / 2, wy + wh / 2, 2) << "the message is not centred on its own main window";
    ASSERT_TRUE(app->KeysTo(box, "Return"));
    ASSERT_TRUE(app->WaitForWindowGone("提示"));
  }
  ASSERT_TRUE(second.Terminate());
  ASSERT_TRUE(first.Terminate());
}

TEST_P(ChoicesX11Test, TheMainWindowBearsItsClassAndAReadableName) {
  // Started under another name (a link, a renamed copy): the class is still
  // the one the desktop entry names.
  TProgram app(x, home, "tavrel");
  ASSERT_TRUE(app.Find());
  const std::string props = Shell(app.Env() + "xprop -id " + app.MainWindow() + " WM_CLASS WM_NAME");
  EXPECT_NE(props.find("WM_CLASS(STRING) = \"tavrel-converter\", \"tavrel-converter\""), std::string::npos) << props;
  EXPECT_TRUE(props.find("WM_NAME(UTF8_STRING) = \"TavrelAndroid手机视频转换器\"") != std::string::npos ||
              props.find("WM_NAME(COMPOUND_TEXT) = \"TavrelAndroid手机视频转换器\"") != std::string::npos)
      << props;
  // The desktop entry names the same class.
  EXPECT_NE(FileText(fs::path(TVL_SOURCE_DIR) / "resources" / "desktop" / "tavrel-converter.desktop")
                .find("\nStartupWMClass=tavrel-converter\n"),
            std::string::npos);
  ASSERT_TRUE(app.Terminate());
}

}  // namespace
