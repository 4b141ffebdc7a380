// Where the keyboard focus goes as a user moves between windows, with the
// real program on a private Xvfb, under openbox and without a window manager
// (skips without them). One table: with "选项" open in window A the user goes
// elsewhere — another program's window, a second window of the program
// (window B), B with its own "选项" open — comes back (a click on the dialog,
// a click on A's main window, Alt+Tab) and closes the dialog (Escape, 取消,
// the window manager's close): the focus is in A's main window, which draws
// itself active, and every other window of the program draws itself
// inactive. A busy window that reads the user's Escape only after the user
// went on to the other window leaves the focus there. The screens are written
// as pictures (TVL_TEST_PICTURES, else the working folder).
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <ostream>
#include <string>

#include "tests/app/mainform/MainFormX11Util.h"

namespace {

using namespace mainformx11;
namespace fs = std::filesystem;

enum class TAway { Other, SecondWindow, SecondsDialog };
enum class TBack { ClickDialog, ClickMain, AltTab };
enum class TClose { Escape, Cancel, CloseBox };

struct TFocusRow {
  const char* Name;
  bool Managed;  // under openbox; else on the bare server
  TAway Away;
  TBack Back;
  TClose Close;
};

const TFocusRow kRows[] = {
    {"openbox_other_clickdialog_escape", true, TAway::Other, TBack::ClickDialog, TClose::Escape},
    {"openbox_other_clickmain_cancel", true, TAway::Other, TBack::ClickMain, TClose::Cancel},
    {"openbox_other_alttab_closebox", true, TAway::Other, TBack::AltTab, TClose::CloseBox},
    {"openbox_second_clickdialog_escape", true, TAway::SecondWindow, TBack::ClickDialog, TClose::Escape},
    {"openbox_second_alttab_cancel", true, TAway::SecondWindow, TBack::AltTab, TClose::Cancel},
    {"openbox_secondsdialog_clickdialog_escape", true, TAway::SecondsDialog, TBack::ClickDialog, TClose::Escape},
    {"openbox_secondsdialog_clickmain_closebox", true, TAway::SecondsDialog, TBack::ClickMain, TClose::CloseBox},
    {"bare_other_clickdialog_escape", false, TAway::Other, TBack::ClickDialog, TClose::Escape},
    {"bare_second_clickdialog_cancel", false, TAway::SecondWindow, TBack::ClickDialog, TClose::Cancel},
    {"bare_secondsdialog_clickdialog_escape", false, TAway::SecondsDialog, TBack::ClickDialog, TClose::Escape},
};

void PrintTo(const TFocusRow& row, std::ostream* os) { *os << row.Name; }

// The screen's far corner, where the pointer rests while a window's look is
// taken: no button of the program shows its hover look.
constexpr int kRestX = 1279, kRestY = 1023;

// A program's window as the user sees it: its main window, the caption's
// pictures when it is active and when not, and its "选项" once open.
struct TWindowUnderTest {
  std::unique_ptr<TProgram> App;
  TPixels ActiveCaption, InactiveCaption;
  std::string Dialog;
  int DialogX = 0, DialogY = 0;  // the dialog's client origin

  // The right half of the caption, with its buttons (window A covers the
  // left half of B's when it lies above B).
  TPixels Caption() { return App->Grab(App->X(kClientW / 2), App->Y(-kMenuBarH), kClientW / 2, kMenuBarH); }
  // The caption once it has stood still for a moment.
  TPixels StillCaption() {
    TPixels now = Caption();
    WaitFor([&] {
      const TPixels before = now;
      Sleep(250);
      now = Caption();
      return now == before;
    });
    return now;
  }
  bool Focused() { return App->HasFocus(App->MainWindow()); }
  bool DialogFocused() { return !Dialog.empty() && App->HasFocus(Dialog); }
  // A click on the empty queue, left of where "选项" opens.
  void ClickMain() { App->Click(kMargin + 30, kQueueTop + 40); }
  void ClickDialog() { App->ScreenClick(DialogX + kOptionsClientW / 2, DialogY + kOptionsClientH - 4); }
  bool OpenOptions() {
    App->Tool(tsOptions);
    Dialog.clear();
    if (!WaitFor([&] { return !(Dialog = App->FindOwned("选项", App->MainWindow())).empty(); })) return false;
    if (!App->WaitForFocus(Dialog)) return false;
    App->DialogOrigin(Dialog, kOptionsClientW, kOptionsClientH, DialogX, DialogY);
    return true;
  }
  void CloseOptions(TClose how) {
    switch (how) {
      case TClose::Escape: App->Keys("Escape"); break;
      case TClose::Cancel:
        App->ScreenClick(DialogX + kOptionsCancelX, DialogY + kOptionsButtonTop + kOptionsButtonH / 2);
        break;
      case TClose::CloseBox: {
        // As a window manager's close box asks.
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = Window(std::stoul(Dialog));
        e.xclient.message_type = XInternAtom(App->Dpy(), "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(XInternAtom(App->Dpy(), "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(App->Dpy(), e.xclient.window, False, NoEventMask, &e);
        XFlush(App->Dpy());
        break;
      }
    }
  }
  bool DialogGone() { return App->FindOwned("选项", App->MainWindow()).empty(); }
};

class FocusX11Test : public ProgramX11Test, public ::testing::WithParamInterface<TFocusRow> {
 protected:
  FocusX11Test() : ProgramX11Test("mainform-focus-x11", GetParam().Managed) {}

  // Window A at the top left, the other program's window at the top right,
  // window B (when asked for) at the bottom right over A's corner. Each main
  // window's caption is taken active (focused) and inactive (the other
  // program focused).
  void StartWindows(bool second) {
    a.App = std::make_unique<TProgram>(x, home / "a");
    ASSERT_NE(a.App->Dpy(), nullptr);
    ASSERT_TRUE(a.App->Find({}, 0, 0));
    if (second) {
      b.App = std::make_unique<TProgram>(x, home / "b");
      ASSERT_NE(b.App->Dpy(), nullptr);
      ASSERT_TRUE(b.App->Find(a.App->MainWindow(), 460, 440));
    }
    other = std::make_unique<TOtherClient>(x.Display(), 1070, 20);
    ASSERT_TRUE(WaitFor([&] { return other->Shown(); }));
    for (TWindowUnderTest* w : {&a, &b}) {
      if (!w->App) continue;
      // A look that stood still for a moment may still be the one before
      // (a busy machine holds the program's drawing back): where the two
      // looks came out alike, both are taken again.
      const bool distinct = WaitFor([&] {
        w->ClickMain();
        if (!WaitFor([&] { return w->Focused(); })) return false;
        a.App->ScreenMove(kRestX, kRestY);
        w->ActiveCaption = w->StillCaption();
        GoToOther();
        if (HasFatalFailure()) return true;
        w->InactiveCaption = w->StillCaption();
        return w->InactiveCaption != w->ActiveCaption;
      });
      if (HasFatalFailure()) return;
      if (!distinct) a.App->Screenshot("mainform_focus_x11_caption_not_inactive.png");
      ASSERT_TRUE(distinct) << "the main window does not take the focus, or its caption does not turn inactive";
    }
  }
  void GoToOther() {
    int ox = 0, oy = 0;
    other->Middle(ox, oy);
    a.App->ScreenClick(ox, oy);
    ASSERT_TRUE(WaitFor([&] {
      other->Pump();
      return a.App->HasFocus(std::to_string(other->Id()));
    })) << "the other program's window does not take the focus";
  }
  // Alt+Tab as a user presses it: Alt held while Tab goes down and up, and
  // let go once the window manager shows its list of windows. (Pressed as
  // one quick chord, a busy window manager reads the Tab only after the Alt
  // was let go, and ends its list where it began.)
  void AltTab(TProgram& app) {
    const std::set<Window> before = ListsShown(app.Dpy());
    app.KeyDown("alt");
    app.Keys("Tab");
    const bool listed = WaitFor([&] {
      for (Window w : ListsShown(app.Dpy()))
        if (!before.count(w)) return true;
      return false;
    });
    app.KeyUp("alt");
    ASSERT_TRUE(listed) << "the window manager shows no list of windows while Alt is held after Tab";
  }
  // The windows shown above every other without the window manager's
  // frame: menus, drop-down lists, the window manager's own lists.
  static std::set<Window> ListsShown(Display* d) {
    std::set<Window> shown;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return shown;
    for (unsigned i = 0; i < n; ++i) {
      XWindowAttributes wa;
      if (XGetWindowAttributes(d, children[i], &wa) && wa.override_redirect && wa.map_state == IsViewable)
        shown.insert(children[i]);
    }
    if (children) XFree(children);
    return shown;
  }

  // The focus in `focused`'s main window, which draws itself active, and the
  // other program window's caption drawn inactive; held for a moment.
  void ExpectFocusIn(TWindowUnderTest& focused, TWindowUnderTest* unfocused, const std::string& picture) {
    a.App->ScreenMove(kRestX, kRestY);
    auto right = [&] {
      other->Pump();
      return focused.Focused() && focused.Caption() == focused.ActiveCaption &&
             (!unfocused || unfocused->Caption() == unfocused->InactiveCaption);
    };
    const bool came = WaitFor(right);
    Sleep(1000);
    a.App->Screenshot(picture);
    EXPECT_TRUE(came && right()) << "focus in the main window: " << focused.Focused()
                                 << ", drawn active: " << (focused.Caption() == focused.ActiveCaption)
                                 << ", the other window drawn inactive: "
                                 << (!unfocused || unfocused->Caption() == unfocused->InactiveCaption);
  }

  void TearDown() override {
    a.App.reset();
    b.App.reset();
    other.reset();
    ProgramX11Test::TearDown();
  }

  TWindowUnderTest a, b;
  std::unique_ptr<TOtherClient> other;
};

TEST_P(FocusX11Test, ClosingADialogAfterComingBackLeavesTheFocusInItsWindow) {
  const TFocusRow& row = GetParam();
  const bool second = row.Away != TAway::Other;
  StartWindows(second);
  if (HasFatalFailure()) return;
  if (row.Away == TAway::SecondsDialog) {
    b.ClickMain();
    ASSERT_TRUE(WaitFor([&] { return b.Focused(); }));
    ASSERT_TRUE(b.OpenOptions()) << "B's 选项 does not open";
  }
  a.ClickMain();
  ASSERT_TRUE(WaitFor([&] { return a.Focused(); }));
  ASSERT_TRUE(a.OpenOptions()) << "A's 选项 does not open";

  // Away.
  switch (row.Away) {
    case TAway::Other: GoToOther(); break;
    case TAway::SecondWindow:
      b.ClickMain();
      ASSERT_TRUE(WaitFor([&] { return b.Focused(); })) << "B's main window does not take the focus";
      break;
    case TAway::SecondsDialog:
      b.ClickDialog();
      ASSERT_TRUE(WaitFor([&] { return b.DialogFocused(); })) << "B's dialog does not take the focus";
      break;
  }
  // Back to A's dialog.
  switch (row.Back) {
    case TBack::ClickDialog: a.ClickDialog(); break;
    case TBack::ClickMain: a.ClickMain(); break;
    case TBack::AltTab: AltTab(*a.App); break;
  }
  if (HasFatalFailure()) return;
  if (!WaitFor([&] { return a.DialogFocused(); })) {
    // Where the focus went instead, for the record.
    Window focused = 0;
    int revert = 0;
    XGetInputFocus(a.App->Dpy(), &focused, &revert);
    a.App->Screenshot(std::string("mainform_focus_x11_") + row.Name + "_not_back.png");
    FAIL() << "the focus does not come back to A's dialog: it is in window " << focused << " (A's dialog "
           << a.Dialog << ", A " << a.App->MainWindow() << (b.App ? ", B's dialog " + b.Dialog : std::string())
           << (b.App ? ", B " + b.App->MainWindow() : std::string()) << ", the other program " << other->Id() << ")";
  }
  a.CloseOptions(row.Close);
  ASSERT_TRUE(WaitFor([&] { return a.DialogGone(); })) << "A's dialog does not close";
  ExpectFocusIn(a, second ? &b : nullptr, std::string("mainform_focus_x11_") + row.Name + ".png");

  // The keys typed now go to A: none reaches the other program.
  const int before = other->Keys();
  a.App->Keys("Escape");
  Sleep(300);
  EXPECT_EQ(other->Keys(), before) << "a key meant for the program went to the other program";

  if (row.Away == TAway::SecondsDialog) {
    // And B's dialog, left open all along, closes into B's main window.
    b.ClickDialog();
    ASSERT_TRUE(WaitFor([&] { return b.DialogFocused(); }));
    b.CloseOptions(TClose::Escape);
    ASSERT_TRUE(WaitFor([&] { return b.DialogGone(); }));
    ExpectFocusIn(b, &a, std::string("mainform_focus_x11_") + row.Name + "_b.png");
  }
}

INSTANTIATE_TEST_SUITE_P(Moves, FocusX11Test, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.Name); });

// A busy window B (stopped, as a loaded machine may hold it) reads the
// user's close of its dialog (the window manager's close box) only after the
// user went on to window A: the focus stays in A, and B draws itself
// inactive.
class BusyFocusX11Test : public FocusX11Test {};

TEST_P(BusyFocusX11Test, ADialogClosedLateLeavesTheFocusWhereTheUserWent) {
  StartWindows(true);
  if (HasFatalFailure()) return;
  b.ClickMain();
  ASSERT_TRUE(WaitFor([&] { return b.Focused(); }));
  ASSERT_TRUE(b.OpenOptions());
  ASSERT_EQ(kill(b.App->Pid(), SIGSTOP), 0);
  b.CloseOptions(TClose::CloseBox);
  a.ClickMain();
  const bool aFocused = WaitFor([&] { return a.Focused(); });
  kill(b.App->Pid(), SIGCONT);
  ASSERT_TRUE(aFocused) << "A does not take the focus from the stopped B";
  ASSERT_TRUE(WaitFor([&] { return b.DialogGone(); })) << "B does not close its dialog";
  ExpectFocusIn(a, &b, std::string("mainform_focus_x11_busy_") + (GetParam().Managed ? "openbox" : "bare") + ".png");
}

const TFocusRow kBusyRows[] = {
    {"openbox", true, TAway::SecondsDialog, TBack::ClickMain, TClose::Escape},
    {"bare", false, TAway::SecondsDialog, TBack::ClickMain, TClose::Escape},
};

INSTANTIATE_TEST_SUITE_P(WindowManager, BusyFocusX11Test, ::testing::ValuesIn(kBusyRows),
                         [](const auto& info) { return std::string(info.param.Name); });

// After a Stop while paused, the next run's tool bar offers the pause button
// in its place, enabled (it showed a dimmed 继续 there, the pause button
// hidden). Under openbox; the tool bar's pictures are compared.
class PauseButtonX11Test : public ProgramX11Test {
 protected:
  PauseButtonX11Test() : ProgramX11Test("mainform-pause-x11", true) {}
};

TEST_F(PauseButtonX11Test, TheNextRunAfterAStopWhilePausedOffersThePauseButton) {
  const fs::path clip = home / "clips" / "long.avi";
  fs::create_directories(clip.parent_path());
  ASSERT_EQ(testsupport::RunCommand(("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                         "testsrc=size=640x480:rate=25:duration=120 -c:v mpeg4 -q:v 2 '" +
                         clip.string() + "' >/dev/null 2>&1").c_str()),
            0);
  fs::create_directories(home / ".config" / "tavrel");
  // Overwriting on, nothing done at the end of a queue.
  std::ofstream(home / ".config" / "tavrel" / "option.ini")
      << "[Options]\nOverwrite_File=0\nAfter_Done=3\n[OutPath]\nOutPath=" << (home / "out").string() << "\n";
  TProgram app(x, home);
  ASSERT_NE(app.Dpy(), nullptr);
  ASSERT_TRUE(app.Find({}, 0, 0));
  ASSERT_TRUE(app.AddFile(clip));
  auto slot = [&](TToolSlot s) {
    return app.Grab(app.X(kToolSlotLeft + s * kToolSlotW), app.Y(kToolBarTop + kToolButtonTop), kToolButtonW,
                    kToolButtonH);
  };
  auto still = [&](TToolSlot s) {
    app.ScreenMove(kRestX, kRestY);
    TPixels now = slot(s);
    WaitFor([&] {
      const TPixels before = now;
      Sleep(300);
      now = slot(s);
      return now == before;
    });
    return now;
  };
  const TPixels idle = still(tsPause);
  app.Tool(tsStart);
  ASSERT_TRUE(WaitFor([&] { return slot(tsPause) != idle; })) << "the run did not start";
  const TPixels pauseOffered = still(tsPause);
  app.Tool(tsPause);
  ASSERT_TRUE(WaitFor([&] { return slot(tsPause) != pauseOffered; })) << "the pause did not take";
  const TPixels resumeOffered = still(tsPause);
  app.Screenshot("mainform_x11_pause_paused.png");
  app.Tool(tsStop);
  ASSERT_TRUE(WaitFor([&] { return slot(tsStart) == still(tsStart) && slot(tsPause) != resumeOffered; }))
      << "the stop did not end the run";
  app.Screenshot("mainform_x11_pause_after_stop.png");
  app.Tool(tsStart);
  const bool offered = WaitFor([&] { return still(tsPause) == pauseOffered; });
  app.Screenshot("mainform_x11_pause_next_run.png");
  EXPECT_TRUE(offered) << "the next run does not offer the pause button";
  app.Tool(tsStop);
  ASSERT_TRUE(app.Terminate());
}

}  // namespace
