// Where the keyboard focus goes as a user moves between windows, with the
// real program on a private Xvfb, without a window manager and under three
// families of them: openbox, and icewm and fluxbox, which switch windows
// while they hold the keyboard (Alt+Tab) and choose a window of their own
// when the focused one goes (skips without them). The tables, each with its
// rows per family:
// - Moves: with "选项" open in window A the user goes elsewhere — another
//   program's window, a second window of the program (window B), B with its
//   own "选项" open — comes back (a click on the dialog, on A's main window,
//   Alt+Tab) and closes the dialog (Escape, 取消, the window manager's close).
// - Dialogs: every dialog of the main window (选项, the skins, the open-file
//   and folder dialogs, 浏览, the About box) after a visit to another
//   program, reached again by its caption, by A's main window or by Alt+Tab,
//   and closed by Escape, its 取消 (the About box's 确定) or its close box.
//   "选项", centred on its owner, opens centred over A's main window moved
//   since it last showed.
// - Alt+Tab between two windows of the program, with a key as the probe;
//   Alt+F4 after Alt+Tab back to a dialog closed by 取消, with window B
//   converting.
// - A busy window B reads the user's close of its dialog only after the user
//   went on to window A.
// In each the focus ends in the window the user is in, which draws itself
// active and takes the keys typed (F1 opens the help, Escape closes the
// dialog, Alt+F4 closes that window and no other); every other window of
// the program draws itself inactive and stays below the user's.
//
// Every build runs a sample of the tables: the Moves rows openbox and the
// bare server had before, and four of them under icewm and fluxbox (Alt+Tab
// from another program back to the dialog among them); of the
// Dialogs table 选项 with one close for each way back; Alt+Tab with a key
// under each window manager; Alt+F4 under icewm and fluxbox; the busy window
// everywhere. The whole tables (every row under every family, every dialog
// with every way back and every close, Alt+F4 after a click on the caption)
// run in a build configured with -DTVL_FOCUS_TABLE=ON. The screens are
// written as pictures (TVL_TEST_PICTURES, else the working folder).
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tests/app/mainform/MainFormX11Util.h"

namespace {

using namespace mainformx11;
using testsupport::TDesktop;
namespace fs = std::filesystem;

enum class TAway { Other, SecondWindow, SecondsDialog };
enum class TBack { ClickDialog, Caption, ClickMain, AltTab };
enum class TClose { Escape, Cancel, CloseBox, WindowManager };

const char* NameOf(TBack b) {
  switch (b) {
    case TBack::ClickDialog: return "clickdialog";
    case TBack::Caption: return "caption";
    case TBack::ClickMain: return "clickmain";
    default: return "alttab";
  }
}
const char* NameOf(TClose c) {
  switch (c) {
    case TClose::Escape: return "escape";
    case TClose::Cancel: return "cancel";
    case TClose::CloseBox: return "closebox";
    default: return "wmclose";
  }
}

bool Managed(TDesktop d) { return d != TDesktop::Bare; }

// Whether the whole tables run, or the sample every build runs.
#ifdef TVL_FOCUS_TABLE
constexpr bool kWholeTable = true;
#else
constexpr bool kWholeTable = false;
#endif

// The screen's far corner, where the pointer rests while a window's look is
// taken: no button of the program shows its hover look.
constexpr int kRestX = 1279, kRestY = 1023;

// The skinned frame of a dialog (the first-start skin): the caption's
// height, the side border, and the close box's middle from the top right.
constexpr int kDialogCaptionH = 26, kDialogSide = 4, kCloseBoxFromRight = 21, kCloseBoxFromTop = 14;

// The dialogs of the main window, with what a user clicks in them.
enum class TDialog { Options, Skin, OpenFile, AddFolder, Browse, About };

struct TDialogKind {
  TDialog Kind;
  const char* Name;   // in the rows' names
  const char* Title;  // the window's
  // 取消 (the About box: 确定) by its middle: from the dialog window's left
  // edge, or (negative) from its right edge, and from its bottom edge.
  int CancelX, CancelFromBottom;
  bool CentredOnOwner;  // shown over its owner each time
};

const TDialogKind kDialogKinds[] = {
    {TDialog::Options, "options", "选项", kDialogSide + kOptionsCancelX,
     kFrameBottom + kOptionsClientH - kOptionsButtonTop - kOptionsButtonH / 2, true},
    {TDialog::Skin, "skin", "Select skin", kDialogSide + 375, kFrameBottom + 28, false},
    {TDialog::OpenFile, "openfile", "打开文件", -(kDialogSide + 45), 28, false},
    {TDialog::AddFolder, "addfolder", "选择目录", kDialogSide + 135, kFrameBottom + 23, false},
    {TDialog::Browse, "browse", "选择输出目录", kDialogSide + 135, kFrameBottom + 23, false},
    {TDialog::About, "about", "关于软件", kDialogSide + 190, kFrameBottom + 24, false},
};

const TDialogKind& KindOf(TDialog d) {
  for (const TDialogKind& k : kDialogKinds)
    if (k.Kind == d) return k;
  return kDialogKinds[0];
}

// Places in the main window's client area: "浏览" beside the output folder,
// and "帮助" on the menu bar.
constexpr int kBrowseX = kMargin + 382 + 31, kBrowseY = kOutputTop + 70 + 12;
constexpr int kMenuHelpX = 184;

// A program's window as the user sees it: its main window, the caption's
// pictures when it is active and when not, and its dialog once open.
struct TWindowUnderTest {
  std::unique_ptr<TProgram> App;
  TPixels ActiveCaption, InactiveCaption;
  std::string Dialog;
  int DialogX = 0, DialogY = 0;  // the dialog's client origin ("选项")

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
  // The window manager's close (its close box, its task bar), as it asks.
  void AskToClose(const std::string& id) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = Window(std::stoul(id));
    e.xclient.message_type = XInternAtom(App->Dpy(), "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(App->Dpy(), "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(App->Dpy(), e.xclient.window, False, NoEventMask, &e);
    XFlush(App->Dpy());
  }
  void CloseOptions(TClose how) {
    switch (how) {
      case TClose::Escape: App->Keys("Escape"); break;
      case TClose::Cancel:
        App->ScreenClick(DialogX + kOptionsCancelX, DialogY + kOptionsButtonTop + kOptionsButtonH / 2);
        break;
      default: AskToClose(Dialog); break;
    }
  }
  bool DialogGone() { return App->FindOwned("选项", App->MainWindow()).empty(); }
  // How many times the program has opened its help (F1 and the menu).
  int HelpOpened() {
    const std::string opened = App->Opened();
    int n = 0;
    for (std::size_t at = opened.find("help.html"); at != std::string::npos; at = opened.find("help.html", at + 1)) ++n;
    return n;
  }
};

// The program's windows, another program's window, and the user's moves
// between them, under the display's window manager (or none).
class FocusX11Fixture : public ProgramX11Test {
 protected:
  explicit FocusX11Fixture(TDesktop ADesktop) : ProgramX11Test("mainform-focus-x11", ADesktop) {}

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
    const int clicks = other->Clicks();
    a.App->ScreenClick(ox, oy);
    ASSERT_TRUE(WaitFor([&] {
      other->Pump();
      return a.App->HasFocus(std::to_string(other->Id()));
    })) << "the other program's window does not take the focus (clicks it took: " << other->Clicks() - clicks
        << "; the window manager's active window " << ActiveWindow() << "; " << FocusReport() << ")";
  }
  // The window the window manager names active ("" when none).
  std::string ActiveWindow() { return Shell(a.App->Env() + "xdotool getactivewindow 2>/dev/null"); }
  // Alt+Tab as a user presses it: Alt held while Tab goes down and up, and
  // let go once the window manager has taken the Tab: openbox and icewm
  // show their list of windows, fluxbox focuses the next window at once.
  // (Pressed as one quick chord, a busy window manager reads the Tab only
  // after the Alt was let go, and ends its switch where it began.)
  void AltTab() {
    TProgram& app = *a.App;
    const std::set<Window> before = ListsShown(app.Dpy());
    const std::string active = ActiveWindow();
    app.KeyDown("alt");
    app.Keys("Tab");
    const bool taken = WaitFor([&] {
      for (Window w : ListsShown(app.Dpy()))
        if (!before.count(w)) return true;
      return ActiveWindow() != active;
    });
    // What the window manager showed, for a switch that did not come.
    std::string shownAfter, activeAfter;
    if (!taken) {
      for (Window w : ListsShown(app.Dpy())) shownAfter += " " + ClassOf(app.Dpy(), w);
      activeAfter = ActiveWindow();
    }
    app.KeyUp("alt");
    ASSERT_TRUE(taken) << "the window manager does not switch while Alt is held after Tab (active window before "
                       << active << ", after " << activeAfter << "; lists shown before " << before.size()
                       << ", after:" << shownAfter << "; " << FocusReport() << ")";
  }
  // A window's id and class, for a report.
  static std::string ClassOf(Display* d, Window w) {
    std::string s = std::to_string(w);
    XClassHint hint{};
    if (XGetClassHint(d, w, &hint)) {
      s += std::string("(") + (hint.res_name ? hint.res_name : "") + "/" + (hint.res_class ? hint.res_class : "") + ")";
      if (hint.res_name) XFree(hint.res_name);
      if (hint.res_class) XFree(hint.res_class);
    }
    return s;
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
  // Where the focus is, for a failure's message.
  std::string FocusReport() {
    Window focused = 0;
    int revert = 0;
    XGetInputFocus(a.App->Dpy(), &focused, &revert);
    std::string s = "the focus is in window " + std::to_string(focused) + " (A " + a.App->MainWindow();
    if (!a.Dialog.empty()) s += ", A's dialog " + a.Dialog;
    if (b.App) s += ", B " + b.App->MainWindow() + (b.Dialog.empty() ? "" : ", B's dialog " + b.Dialog);
    return s + ", the other program " + std::to_string(other->Id()) + ")";
  }

  // The focus in `focused`'s main window, which draws itself active, and the
  // other program window's caption drawn inactive; held for a moment.
  bool ExpectFocusIn(TWindowUnderTest& focused, TWindowUnderTest* unfocused, const std::string& picture) {
    a.App->ScreenMove(kRestX, kRestY);
    auto right = [&] {
      other->Pump();
      return focused.Focused() && focused.Caption() == focused.ActiveCaption &&
             (!unfocused || unfocused->Caption() == unfocused->InactiveCaption);
    };
    const bool came = WaitFor(right);
    Sleep(1000);
    a.App->Screenshot(picture);
    const bool held = came && right();
    EXPECT_TRUE(held) << "focus in the main window: " << focused.Focused()
                      << ", drawn active: " << (focused.Caption() == focused.ActiveCaption)
                      << ", the other window drawn inactive: "
                      << (!unfocused || unfocused->Caption() == unfocused->InactiveCaption) << "; " << FocusReport();
    return held;
  }

  // F1 typed now opens `w`'s help, and no key reaches the other program.
  bool ExpectKeysReach(TWindowUnderTest& w, const std::string& what) {
    const int keys = other->Keys(), helps = w.HelpOpened();
    w.App->Keys("F1");
    const bool opened = WaitFor([&] { return w.HelpOpened() > helps; });
    EXPECT_TRUE(opened) << "F1 " << what << " does not open the help: the key went elsewhere; " << FocusReport();
    EXPECT_EQ(other->Keys(), keys) << "a key meant for the program went to the other program";
    return opened && other->Keys() == keys;
  }

  // The top-level window (a window manager's frame, or the window itself)
  // holding `id`, and its place among the root's children from the bottom.
  int StackingIndex(const std::string& id) {
    Display* d = a.App->Dpy();
    Window w = Window(std::stoul(id)), root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    for (;;) {
      if (!XQueryTree(d, w, &root, &parent, &children, &n)) return -1;
      if (children) XFree(children);
      if (parent == root || parent == 0) break;
      w = parent;
    }
    int at = -1;
    if (XQueryTree(d, root, &root, &parent, &children, &n))
      for (unsigned i = 0; i < n; ++i)
        if (children[i] == w) at = int(i);
    if (children) XFree(children);
    return at;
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

// ---------------------------------------------------------------- Moves

struct TFocusRow {
  std::string Name;
  TDesktop Desktop;
  TAway Away;
  TBack Back;
  TClose Close;
};

void PrintTo(const TFocusRow& row, std::ostream* os) { *os << row.Name; }

std::vector<TFocusRow> MoveRows() {
  struct TMove {
    const char* Name;
    TAway Away;
    TBack Back;
    TClose Close;
    bool Sampled;  // run under icewm and fluxbox in every build
  };
  // Under a window manager; on the bare server, where nothing switches on
  // Alt+Tab, the clicks on the dialog.
  const TMove managed[] = {
      {"other_clickdialog_escape", TAway::Other, TBack::ClickDialog, TClose::Escape, true},
      {"other_clickmain_cancel", TAway::Other, TBack::ClickMain, TClose::Cancel, false},
      {"other_alttab_closebox", TAway::Other, TBack::AltTab, TClose::WindowManager, true},
      {"second_clickdialog_escape", TAway::SecondWindow, TBack::ClickDialog, TClose::Escape, false},
      {"second_alttab_cancel", TAway::SecondWindow, TBack::AltTab, TClose::Cancel, true},
      {"secondsdialog_clickdialog_escape", TAway::SecondsDialog, TBack::ClickDialog, TClose::Escape, false},
      {"secondsdialog_clickmain_closebox", TAway::SecondsDialog, TBack::ClickMain, TClose::WindowManager, true},
  };
  const TMove bare[] = {
      {"other_clickdialog_escape", TAway::Other, TBack::ClickDialog, TClose::Escape, true},
      {"second_clickdialog_cancel", TAway::SecondWindow, TBack::ClickDialog, TClose::Cancel, true},
      {"secondsdialog_clickdialog_escape", TAway::SecondsDialog, TBack::ClickDialog, TClose::Escape, true},
  };
  std::vector<TFocusRow> rows;
  for (TDesktop d : testsupport::kEveryDesktop) {
    auto add = [&](const TMove& m) {
      if (!kWholeTable && !m.Sampled && d != TDesktop::Openbox) return;
      rows.push_back({std::string(testsupport::DesktopName(d)) + "_" + m.Name, d, m.Away, m.Back, m.Close});
    };
    if (Managed(d))
      for (const TMove& m : managed) add(m);
    else
      for (const TMove& m : bare) add(m);
  }
  return rows;
}

class FocusX11Test : public FocusX11Fixture, public ::testing::WithParamInterface<TFocusRow> {
 protected:
  FocusX11Test() : FocusX11Fixture(GetParam().Desktop) {}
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
    default: AltTab(); break;
  }
  if (HasFatalFailure()) return;
  if (!WaitFor([&] { return a.DialogFocused(); })) {
    a.App->Screenshot("mainform_focus_x11_" + row.Name + "_not_back.png");
    FAIL() << "the focus does not come back to A's dialog: " << FocusReport();
  }
  a.CloseOptions(row.Close);
  ASSERT_TRUE(WaitFor([&] { return a.DialogGone(); })) << "A's dialog does not close";
  ExpectFocusIn(a, second ? &b : nullptr, "mainform_focus_x11_" + row.Name + ".png");
  // The keys typed now go to A: none reaches the other program.
  ExpectKeysReach(a, "after the dialog closed");

  if (row.Away == TAway::SecondsDialog) {
    // And B's dialog, left open all along, closes into B's main window.
    b.ClickDialog();
    ASSERT_TRUE(WaitFor([&] { return b.DialogFocused(); }));
    b.CloseOptions(TClose::Escape);
    ASSERT_TRUE(WaitFor([&] { return b.DialogGone(); }));
    ExpectFocusIn(b, &a, "mainform_focus_x11_" + row.Name + "_b.png");
  }
}

INSTANTIATE_TEST_SUITE_P(Moves, FocusX11Test, ::testing::ValuesIn(MoveRows()),
                         [](const auto& info) { return info.param.Name; });

// ---------------------------------------------------------------- Dialogs

struct TDialogRow {
  std::string Name;
  TDesktop Desktop;
  TDialog Dialog;
};

void PrintTo(const TDialogRow& row, std::ostream* os) { *os << row.Name; }

std::vector<TDialogRow> DialogRows() {
  std::vector<TDialogRow> rows;
  for (TDesktop d : testsupport::kEveryDesktop)
    for (const TDialogKind& k : kDialogKinds) {
      if (!kWholeTable && k.Kind != TDialog::Options) continue;
      rows.push_back({std::string(testsupport::DesktopName(d)) + "_" + k.Name, d, k.Kind});
    }
  return rows;
}

class DialogFocusX11Test : public FocusX11Fixture, public ::testing::WithParamInterface<TDialogRow> {
 protected:
  DialogFocusX11Test() : FocusX11Fixture(GetParam().Desktop) {}

  // Opens the dialog from A's main window (focused) and waits for it to
  // hold the focus.
  bool Open(const TDialogKind& k) {
    TProgram& app = *a.App;
    switch (k.Kind) {
      case TDialog::Options: app.Tool(tsOptions); break;
      case TDialog::Skin: app.Tool(tsSkin); break;
      case TDialog::OpenFile: case TDialog::AddFolder: {
        // 添加's menu: "添加一个文件", "添加多个文件", "添加整个目录".
        TPlaced menu;
        if (!app.OpenPopup([&] { app.Tool(tsAdd); }, &menu)) return false;
        app.ScreenClick(menu.X + menu.W / 2, menu.Y + menu.H * (k.Kind == TDialog::OpenFile ? 1 : 5) / 6);
        break;
      }
      case TDialog::Browse: app.Click(kBrowseX, kBrowseY); break;
      case TDialog::About: {
        // 帮助's menu, its last item "关于软件".
        TPlaced menu;
        if (!app.OpenPopup([&] { app.Click(kMenuHelpX, kMenuBarItemY); }, &menu)) return false;
        app.ScreenClick(menu.X + menu.W / 2, menu.Y + menu.H - 13);
        break;
      }
    }
    a.Dialog = app.WaitForWindow(k.Title);
    return !a.Dialog.empty() && app.WaitForFocus(a.Dialog);
  }
  void Geometry(int& x, int& y, int& w, int& h) { a.App->Geometry(a.Dialog, x, y, w, h); }
  void ClickCaption() {
    int x, y, w, h;
    Geometry(x, y, w, h);
    a.App->ScreenClick(x + 80, y + kDialogCaptionH / 2);
  }
  void Close(const TDialogKind& k, TClose how) {
    int x, y, w, h;
    Geometry(x, y, w, h);
    switch (how) {
      case TClose::Escape: a.App->Keys("Escape"); break;
      case TClose::Cancel:
        a.App->ScreenClick(k.CancelX >= 0 ? x + k.CancelX : x + w + k.CancelX, y + h - k.CancelFromBottom);
        break;
      case TClose::CloseBox: a.App->ScreenClick(x + w - kCloseBoxFromRight, y + kCloseBoxFromTop); break;
      default: a.AskToClose(a.Dialog); break;
    }
  }
  bool Gone(const TDialogKind& k) { return a.App->FindWindow(k.Title).empty(); }

  // Drags A's main window by its caption to (x, y), as a user moves it,
  // and takes its new place.
  bool DragMainTo(int x, int y) {
    TProgram& app = *a.App;
    int wx, wy, ww, wh;
    app.Geometry(app.MainWindow(), wx, wy, ww, wh);
    const int grabX = app.X(kClientW / 4), grabY = app.Y(-kMenuBarH / 2);
    const std::string env = app.Env();
    Shell(env + "xdotool mousemove " + std::to_string(grabX) + " " + std::to_string(grabY) + " mousedown 1");
    for (int step = 1; step <= 4; ++step)
      Shell(env + "xdotool mousemove " + std::to_string(grabX + (x - wx) * step / 4) + " " +
            std::to_string(grabY + (y - wy) * step / 4));
    Shell(env + "xdotool mouseup 1");
    if (!WaitFor([&] {
          app.Geometry(app.MainWindow(), wx, wy, ww, wh);
          return wx == x && wy == y;
        })) {
      app.Screenshot("mainform_focus_x11_not_dragged.png");
      ADD_FAILURE() << "the main window stands at " << wx << "," << wy << ", dragged to " << x << "," << y
                    << " by its caption at " << grabX << "," << grabY << "; " << FocusReport();
      return false;
    }
    return app.Find();
  }

  // One row: open, away to the other program, back, close; the focus in A's
  // main window, which takes the keys. False (with the failure recorded)
  // where the row failed.
  bool Row(const TDialogKind& k, TBack back, TClose close, const std::string& name) {
    a.ClickMain();
    if (!WaitFor([&] { return a.Focused(); })) return ADD_FAILURE() << "A does not take the focus", false;
    if (!Open(k)) return ADD_FAILURE() << "the dialog does not open and take the focus; " << FocusReport(), false;
    if (k.CentredOnOwner) {
      int mx, my, mw, mh, dx, dy, dw, dh;
      a.App->Geometry(a.App->MainWindow(), mx, my, mw, mh);
      Geometry(dx, dy, dw, dh);
      EXPECT_NEAR(dx + dw / 2, mx + mw / 2, 2) << "the dialog is not centred on its owner";
      EXPECT_NEAR(dy + dh / 2, my + mh / 2, 2) << "the dialog is not centred on its owner";
    }
    GoToOther();
    if (HasFatalFailure()) return false;
    switch (back) {
      case TBack::Caption: ClickCaption(); break;
      case TBack::ClickMain: a.ClickMain(); break;
      default: AltTab(); break;
    }
    if (HasFatalFailure()) return false;
    if (!WaitFor([&] { return a.DialogFocused(); })) {
      a.App->Screenshot("mainform_focus_x11_" + name + "_not_back.png");
      return ADD_FAILURE() << "the focus does not come back to the dialog: " << FocusReport(), false;
    }
    Close(k, close);
    if (!WaitFor([&] { return Gone(k); })) {
      a.App->Screenshot("mainform_focus_x11_" + name + "_not_closed.png");
      return ADD_FAILURE() << "the dialog does not close; " << FocusReport(), false;
    }
    // The keys typed then go to A's main window (tried once the focus is
    // there: a key sent while it is elsewhere shows nothing more).
    return ExpectFocusIn(a, nullptr, "mainform_focus_x11_" + name + ".png") &&
           ExpectKeysReach(a, "after the dialog closed");
  }

  // After a failed row: the dialog closed (as the window manager's close
  // asks), so that the next row starts from A's main window.
  bool Recover(const TDialogKind& k) {
    if (!a.Dialog.empty() && !Gone(k)) a.AskToClose(a.Dialog);
    return WaitFor([&] { return Gone(k); });
  }
};

TEST_P(DialogFocusX11Test, EveryWayBackAndEveryCloseLeaveTheKeysInTheMainWindow) {
  const TDialogRow& row = GetParam();
  const TDialogKind& k = KindOf(row.Dialog);
  StartWindows(false);
  if (HasFatalFailure()) return;
  std::vector<TBack> backs = {TBack::Caption, TBack::ClickMain};
  if (Managed(row.Desktop)) backs.push_back(TBack::AltTab);
  const TClose closes[] = {TClose::Escape, TClose::Cancel, TClose::CloseBox};
  int passed = 0, rows = 0, shown = 0;
  for (std::size_t bi = 0; bi < backs.size(); ++bi)
    for (std::size_t ci = 0; ci < std::size(closes); ++ci) {
      // The sample: each way back once, with a close of its own (Escape
      // after the caption, the close box after the main window, 取消 after
      // Alt+Tab).
      if (!kWholeTable && (bi + ci) % std::size(closes) != 0) continue;
      const TBack back = backs[bi];
      const TClose close = closes[ci];
      const std::string name = row.Name + "_" + NameOf(back) + "_" + NameOf(close);
      SCOPED_TRACE(name);
      if (k.CentredOnOwner) {
        // Moved by the user since the dialog last showed.
        ++shown;
        ASSERT_TRUE(DragMainTo(shown % 2 ? 40 : 0, shown % 2 ? 30 : 0)) << "the main window does not move";
      }
      const bool ok = Row(k, back, close, name);
      if (HasFatalFailure()) return;
      ++rows;
      passed += ok;
      std::cout << "[ row ] " << name << (ok ? " passed" : " FAILED") << std::endl;
      if (!ok) {
        ASSERT_TRUE(Recover(k)) << "the dialog cannot be closed after the failed row";
      }
    }
  std::cout << "[ rows ] " << row.Name << ": " << passed << " of " << rows << " passed" << std::endl;
}

INSTANTIATE_TEST_SUITE_P(Dialogs, DialogFocusX11Test, ::testing::ValuesIn(DialogRows()),
                         [](const auto& info) { return info.param.Name; });

// ---------------------------------------------------------------- keys

class KeysFocusX11Test : public FocusX11Fixture, public ::testing::WithParamInterface<TDesktop> {
 protected:
  KeysFocusX11Test() : FocusX11Fixture(GetParam()) {}
  std::string Shot(const char* what) {
    return std::string("mainform_focus_x11_") + testsupport::DesktopName(GetParam()) + "_" + what + ".png";
  }
  // Back to `w` as the user goes: Alt+Tab under a window manager, a click
  // on its main window without one.
  void SwitchTo(TWindowUnderTest& w) {
    if (Managed(GetParam())) AltTab();
    else w.ClickMain();
  }
};

// Between two windows of the program, A and B, and back to A from another
// program: the window switched to takes the keys (F1 opens its help) and
// draws itself active; the window left draws itself inactive.
TEST_P(KeysFocusX11Test, TheWindowSwitchedToTakesTheKeysAndTheOneLeftDrawsInactive) {
  StartWindows(true);
  if (HasFatalFailure()) return;
  b.ClickMain();
  ASSERT_TRUE(WaitFor([&] { return b.Focused(); }));
  a.ClickMain();
  ASSERT_TRUE(WaitFor([&] { return a.Focused(); }));
  SwitchTo(b);  // back to B, the window before
  if (HasFatalFailure()) return;
  ExpectFocusIn(b, &a, Shot("to_b"));
  ExpectKeysReach(b, "in B");
  SwitchTo(a);
  if (HasFatalFailure()) return;
  ExpectFocusIn(a, &b, Shot("to_a"));
  ExpectKeysReach(a, "in A");
  EXPECT_EQ(b.HelpOpened(), 1) << "a key meant for A reached B";
  GoToOther();
  if (HasFatalFailure()) return;
  SwitchTo(a);
  if (HasFatalFailure()) return;
  ExpectFocusIn(a, &b, Shot("from_other"));
  ExpectKeysReach(a, "back from the other program");
}

// Every window manager in every build; the bare server, where the user
// switches by a click as the other tables do, in the whole table.
std::vector<TDesktop> KeysDesktops() {
  std::vector<TDesktop> desktops;
  for (TDesktop d : testsupport::kEveryDesktop)
    if (kWholeTable || Managed(d)) desktops.push_back(d);
  return desktops;
}

INSTANTIATE_TEST_SUITE_P(WindowManager, KeysFocusX11Test, ::testing::ValuesIn(KeysDesktops()),
                         [](const auto& info) { return std::string(testsupport::DesktopName(info.param)); });

// Window B converts (paused mid-run); the user goes from A's "选项" to B
// and back to the dialog (Alt+Tab, or a click on its caption), closes it
// with 取消, and closes the window with Alt+F4: A closes, and B converts on.
struct TAltF4Row {
  std::string Name;
  TDesktop Desktop;
  TBack Back;
};

void PrintTo(const TAltF4Row& row, std::ostream* os) { *os << row.Name; }

std::vector<TAltF4Row> AltF4Rows() {
  std::vector<TAltF4Row> rows;
  for (TDesktop d : testsupport::kEveryDesktop)
    for (TBack back : {TBack::AltTab, TBack::Caption}) {
      // Alt+Tab under a window manager, a click on the caption without one
      // (and, in the whole table, under one too); in every build, the two
      // window managers that switch while they hold the keyboard.
      if (Managed(d) ? back != TBack::AltTab : back == TBack::AltTab) {
        if (!kWholeTable || !Managed(d)) continue;
      }
      if (!kWholeTable && (d == TDesktop::Bare || d == TDesktop::Openbox)) continue;
      rows.push_back({std::string(testsupport::DesktopName(d)) + "_" + NameOf(back), d, back});
    }
  return rows;
}

class AltF4FocusX11Test : public FocusX11Fixture, public ::testing::WithParamInterface<TAltF4Row> {
 protected:
  AltF4FocusX11Test() : FocusX11Fixture(GetParam().Desktop) {}
  std::string Shot(const char* what) { return "mainform_focus_x11_altf4_" + GetParam().Name + "_" + what + ".png"; }
};

TEST_P(AltF4FocusX11Test, AltF4AfterComingBackClosesTheWindowTheUserIsIn) {
  const fs::path clip = home / "clips" / "long.avi";
  fs::create_directories(clip.parent_path());
  ASSERT_TRUE(MakeMpeg4Clip(clip, 120));
  const fs::path out = home / "out";
  fs::create_directories(home / "b" / ".config" / "tavrel");
  fs::create_directories(out);
  std::ofstream(home / "b" / ".config" / "tavrel" / "option.ini")
      << "[Options]\nOverwrite_File=0\nAfter_Done=3\n[OutPath]\nOutPath=" << out.string() << "\n";
  StartWindows(true);
  if (HasFatalFailure()) return;

  // B converts, paused once its run has begun.
  TProgram& bApp = *b.App;
  b.ClickMain();
  ASSERT_TRUE(WaitFor([&] { return b.Focused(); }));
  ASSERT_TRUE(bApp.AddFile(clip));
  auto slot = [&](TToolSlot s) {
    return bApp.Grab(bApp.X(kToolSlotLeft + s * kToolSlotW), bApp.Y(kToolBarTop + kToolButtonTop), kToolButtonW,
                     kToolButtonH);
  };
  bApp.ScreenMove(kRestX, kRestY);
  const TPixels idle = slot(tsPause);
  bApp.Tool(tsStart);
  ASSERT_TRUE(WaitFor([&] { return HiddenFilesIn(out); })) << "B's run does not begin";
  bApp.ScreenMove(kRestX, kRestY);
  ASSERT_TRUE(WaitFor([&] { return slot(tsPause) != idle; }));
  const TPixels running = slot(tsPause);
  bApp.Tool(tsPause);
  bApp.ScreenMove(kRestX, kRestY);
  ASSERT_TRUE(WaitFor([&] { return slot(tsPause) != running; })) << "B's run does not pause";

  a.ClickMain();
  ASSERT_TRUE(WaitFor([&] { return a.Focused(); }));
  ASSERT_TRUE(a.OpenOptions());
  b.ClickMain();
  ASSERT_TRUE(WaitFor([&] { return b.Focused(); }));
  if (GetParam().Back == TBack::AltTab) {
    AltTab();
    if (HasFatalFailure()) return;
  } else {
    a.App->ScreenClick(a.DialogX + kOptionsClientW / 2, a.DialogY - kDialogCaptionH / 2);
  }
  ASSERT_TRUE(WaitFor([&] { return a.DialogFocused(); })) << "the focus does not come back to A's dialog; "
                                                          << FocusReport();
  a.CloseOptions(TClose::Cancel);
  ASSERT_TRUE(WaitFor([&] { return a.DialogGone(); })) << "A's dialog does not close";
  ExpectFocusIn(a, &b, Shot("before_altf4"));
  a.App->Keys("alt+F4");
  const bool aClosed = a.App->Exited(testsupport::kEventWaitMs);
  EXPECT_TRUE(aClosed) << "Alt+F4 does not close A, the window the user is in";
  Sleep(1000);
  a.App->Screenshot(Shot("after_altf4"));
  EXPECT_FALSE(bApp.Exited(0)) << "Alt+F4 closed B, which was converting";
  EXPECT_FALSE(bApp.FindWindow("TavrelAndroid手机视频转换器").empty()) << "B's window is gone";
  EXPECT_TRUE(HiddenFilesIn(out)) << "B's run was ended";
}

INSTANTIATE_TEST_SUITE_P(WindowManager, AltF4FocusX11Test, ::testing::ValuesIn(AltF4Rows()),
                         [](const auto& info) { return info.param.Name; });

// ---------------------------------------------------------------- busy

// A busy window B (stopped, as a loaded machine may hold it) reads the
// user's close of its dialog (the window manager's close box) only after the
// user went on to window A: the focus stays in A, which stays above B, and B
// draws itself inactive.
class BusyFocusX11Test : public FocusX11Fixture, public ::testing::WithParamInterface<TDesktop> {
 protected:
  BusyFocusX11Test() : FocusX11Fixture(GetParam()) {}
};

TEST_P(BusyFocusX11Test, ADialogClosedLateLeavesTheFocusWhereTheUserWent) {
  StartWindows(true);
  if (HasFatalFailure()) return;
  b.ClickMain();
  ASSERT_TRUE(WaitFor([&] { return b.Focused(); }));
  ASSERT_TRUE(b.OpenOptions());
  ASSERT_EQ(kill(b.App->Pid(), SIGSTOP), 0);
  b.CloseOptions(TClose::WindowManager);
  a.ClickMain();
  const bool aFocused = WaitFor([&] { return a.Focused(); });
  const bool aAbove = WaitFor([&] { return StackingIndex(a.App->MainWindow()) > StackingIndex(b.App->MainWindow()); });
  kill(b.App->Pid(), SIGCONT);
  ASSERT_TRUE(aFocused) << "A does not take the focus from the stopped B";
  ASSERT_TRUE(aAbove) << "A does not come above the stopped B";
  ASSERT_TRUE(WaitFor([&] { return b.DialogGone(); })) << "B does not close its dialog";
  ExpectFocusIn(a, &b, std::string("mainform_focus_x11_busy_") + testsupport::DesktopName(GetParam()) + ".png");
  EXPECT_GT(StackingIndex(a.App->MainWindow()), StackingIndex(b.App->MainWindow()))
      << "B came over A, the window the user went to";
}

INSTANTIATE_TEST_SUITE_P(WindowManager, BusyFocusX11Test, ::testing::ValuesIn(testsupport::kEveryDesktop),
                         [](const auto& info) { return std::string(testsupport::DesktopName(info.param)); });

// ---------------------------------------------------------------- menu

// From another program's window the user clicks 帮助 on the menu bar: the
// click brings the window back and opens the menu, which shows over the
// window (the window's raise, put off until the focus came, went over it
// without a window manager) and follows the pointer.
class MenuFocusX11Test : public FocusX11Fixture, public ::testing::WithParamInterface<TDesktop> {
 protected:
  MenuFocusX11Test() : FocusX11Fixture(GetParam()) {}
};

TEST_P(MenuFocusX11Test, AMenuOpenedByTheClickThatComesBackShowsOverTheWindow) {
  StartWindows(false);
  if (HasFatalFailure()) return;
  TProgram& app = *a.App;
  TPlaced menu;
  ASSERT_TRUE(app.OpenPopup([&] { app.Click(kMenuHelpX, kMenuBarItemY); }, &menu)) << "帮助 opens no menu";
  ASSERT_TRUE(WaitFor([&] { return a.Focused(); })) << "the click does not bring the focus back; " << FocusReport();
  // The pointer on the menu's last item ("关于软件"), which lights up: read
  // after the focus came, so the window's raise has been made by then.
  const int itemX = menu.X + menu.W / 2, itemY = menu.Y + menu.H - 13;
  const TPixels before = app.Grab(menu.X + 4, itemY - 4, menu.W - 8, 8);
  app.ScreenMove(itemX, itemY);
  const std::string menuId = std::to_string(menu.Id);
  auto lit = [&] { return app.Grab(menu.X + 4, itemY - 4, menu.W - 8, 8) != before; };
  auto under = [&] { return StackingIndex(menuId) < StackingIndex(app.MainWindow()); };
  WaitFor([&] { return lit() || under(); });
  app.Screenshot(std::string("mainform_focus_x11_menu_") + testsupport::DesktopName(GetParam()) + ".png");
  EXPECT_FALSE(under()) << "the menu lies under the window it opened from";
  EXPECT_TRUE(lit()) << "the item under the pointer does not light up on the screen";
  app.Keys("Escape");
}

INSTANTIATE_TEST_SUITE_P(WindowManager, MenuFocusX11Test, ::testing::ValuesIn(testsupport::kEveryDesktop),
                         [](const auto& info) { return std::string(testsupport::DesktopName(info.param)); });

// ---------------------------------------------------------------- pause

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
