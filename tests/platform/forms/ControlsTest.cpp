// Controls: message routing, focus and keys, mouse capture and clicks,
// enter/leave, layout, painting and lifetimes.
#include <memory>

#include "platform/forms/FormRender.h"
#include "platform/forms/ListView.h"
#include "platform/forms/StdCtrls.h"
#include "platform/forms/TreeView.h"
#include "platform/gdi/Bitmap.h"
#include "tests/platform/forms/FormsTestUtil.h"

namespace formstest {
namespace {

using namespace win;

// Gives the name the log entries use. Null and objects that are not components both come out as
// "?", because the cast yields null for either.
std::string Name(rtl::TObject* o) {
  auto* c = dynamic_cast<rtl::TComponent*>(o);
  return c ? rtl::StringToUtf8(c->Name()) : "?";
}

// Puts a recorder in front of a control's window procedure: the subclassing
// the skin library does.
void Record(TControl* c, std::vector<std::string>& log, std::vector<UINT> msgs) {
  // Replaces whatever WindowProc the control had, so a second Record on one control drops the
  // first. The control and message list are captured by value and the log by reference, so the log
  // must outlive the procedure.
  c->WindowProc = [c, &log, msgs](TMessage& m) {
    for (UINT w : msgs)
      if (m.Msg == w) {
        std::string s = Name(c) + ":";
        switch (m.Msg) {
          case WM_SETFOCUS: s += "SET"; break;
          case WM_KILLFOCUS: s += "KILL"; break;
          case CM_ENTER: s += "ENTER"; break;
          case CM_EXIT: s += "EXIT"; break;
          // The message carries the newly focused control in LParam, so the entry names both the
          // receiver and the focus: "a:FOCUSCHANGED b" is a being told that b has it.
          case CM_FOCUSCHANGED: s += "FOCUSCHANGED " + Name(reinterpret_cast<TControl*>(m.LParam)); break;
          case CM_MOUSEENTER: s += "MOUSEENTER"; break;
          case CM_MOUSELEAVE: s += "MOUSELEAVE"; break;
          // The key is logged as its decimal virtual key code; Enter (VK_RETURN) gives "KEYDOWN
          // 13".
          case WM_KEYDOWN: s += "KEYDOWN " + std::to_string(m.WParam); break;
          default: s += std::to_string(m.Msg); break;
        }
        // Logged before the control handles the message, so anything the handling sends in turn
        // lands later in the log.
        log.push_back(s);
      }
    // Goes to WndProc directly: the control still reacts as usual, and calling WindowProc here
    // would come straight back into this lambda.
    c->WndProc(m);
  };
}

// Moves the focus between two edits with both recorded, and checks the whole sequence: window
// messages first, then exit and enter, then the broadcast.
TEST_F(FormsTest, FocusChangeRunsKillSetActiveControlThenFocusChanged) {
  TForm* f = MakeForm();
  auto* a = Make<TTestEdit>(f, 10, 10, 100, 20);
  auto* b = Make<TTestEdit>(f, 10, 40, 100, 20);
  a->SetName(u"a");
  b->SetName(u"b");
  // The focus is settled on a before the recorders go in, so its arrival leaves no entries in the
  // log.
  a->SetFocus();
  Pump();
  ASSERT_TRUE(a->Focused());
  Record(a, log, {WM_SETFOCUS, WM_KILLFOCUS, CM_ENTER, CM_EXIT, CM_FOCUSCHANGED});
  Record(b, log, {WM_SETFOCUS, WM_KILLFOCUS, CM_ENTER, CM_EXIT, CM_FOCUSCHANGED});
  TWinControl* activeAtBroadcast = nullptr;
  // Samples ActiveControl inside b's enter event, which shows that the form already names b by the
  // time its handlers run.
  b->OnEnter = [&](rtl::TObject*) { activeAtBroadcast = f->ActiveControl(); };
  b->SetFocus();
  Pump();
  // Both edits get the broadcast, the one that lost the focus as well as the one that gained it,
  // and both are told about b.
  EXPECT_EQ(log, (std::vector<std::string>{"a:KILL", "b:SET", "a:EXIT", "b:ENTER", "a:FOCUSCHANGED b",
                                           "b:FOCUSCHANGED b"}));
  EXPECT_EQ(activeAtBroadcast, b);
  EXPECT_TRUE(b->Focused());
  EXPECT_EQ(Screen->ActiveControl(), b);
}

TEST_F(FormsTest, FocusRefusedForHiddenOrDisabledControls) {
  TForm* f = MakeForm();
  auto* a = Make<TTestEdit>(f, 10, 10, 100, 20);
  auto* panel = Make<TTestPanel>(f, 10, 40, 100, 50);
  auto* inner = Make<TTestEdit>(panel, 5, 5, 50, 20);
  // Only the parent is disabled. The edit inside is itself enabled and visible, yet it must refuse
  // the focus because a disabled parent counts against it.
  panel->SetEnabled(false);
  EXPECT_FALSE(inner->CanFocus());
  // SetFocus on a control that cannot take the focus raises an exception instead of doing nothing,
  // so callers have to ask CanFocus first.
  EXPECT_THROW(inner->SetFocus(), rtl::EInvalidOperation);
  panel->SetEnabled(true);
  a->SetVisible(false);
  EXPECT_FALSE(a->CanFocus());
  EXPECT_TRUE(inner->CanFocus());
}

// A dialog: an edit-like control wanting arrows and characters, and three buttons.
class DialogKeys : public FormsTest {
 protected:
  // Creates the controls in the order edit, ok, cancel, other, which is also the tab order the
  // tests expect, so reordering these lines breaks the Tab cases.
  void SetUp() override {
    FormsTest::SetUp();
    f = MakeForm(300, 150, false);
    edit = Make<TTestEdit>(f, 10, 10, 100, 20);
    ok = Make<TTestButton>(f, 10, 40, 75, 25, u"&OK");
    cancel = Make<TTestButton>(f, 90, 40, 75, 25, u"&Cancel");
    other = Make<TTestButton>(f, 170, 40, 75, 25, u"&Apply");
    edit->SetName(u"edit");
    ok->SetName(u"ok");
    cancel->SetName(u"cancel");
    other->SetName(u"other");
    ok->Default = true;
    cancel->Cancel = true;
    f->Show();
    Pump();
    // Only the edit is recorded, and only for key presses, so a non-empty log means that a key got
    // past the dialog handling and reached the edit.
    Record(edit, log, {WM_KEYDOWN});
  }
  TForm* f = nullptr;
  TTestEdit* edit = nullptr;
  TTestButton *ok = nullptr, *cancel = nullptr, *other = nullptr;
};

// Each row sets the focus, presses one key and checks who was clicked, where the focus ended up
// and whether the edit saw the key.
TEST_F(DialogKeys, DialogKeysGoToTheFormBeforeTheControl) {
  struct Case {
    const char* name;
    // An index into the order array below, so 3 is valid too and stands for the last button.
    int focus;  // 0 edit, 1 ok, 2 cancel
    int vk;
    int okClicks, cancelClicks;
    int focusAfter;
    bool editSawKey;
  } cases[] = {
      {"enter in the edit clicks the default button", 0, VK_RETURN, 1, 0, 0, false},
      {"enter on the focused default button clicks once", 1, VK_RETURN, 1, 0, 1, false},
      {"escape clicks the cancel button", 0, VK_ESCAPE, 0, 1, 0, false},
      {"tab moves on in tab order", 0, VK_TAB, 0, 0, 1, false},
      {"tab from the last wraps to the first", 3, VK_TAB, 0, 0, 0, false},
      {"an edit wanting arrows keeps them", 0, VK_DOWN, 0, 0, 0, true},
      {"arrows move between buttons", 1, VK_RIGHT, 0, 0, 2, false},
      {"a plain letter reaches the control", 0, 'X', 0, 0, 0, true},
  };
  // Must match the indexes in the rows and the tab order: Tab from 0 lands on 1, and Tab from 3
  // wraps to 0.
  TWinControl* order[] = {edit, ok, cancel, other};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    order[c.focus]->SetFocus();
    Pump();
    ASSERT_TRUE(order[c.focus]->Focused());
    // Counters and log are cleared after the focus has moved, so a row sees just what its own key
    // causes.
    ok->clicks = cancel->clicks = 0;
    log.clear();
    Key(c.vk);
    EXPECT_EQ(ok->clicks, c.okClicks);
    EXPECT_EQ(cancel->clicks, c.cancelClicks);
    EXPECT_TRUE(order[c.focusAfter]->Focused());
    EXPECT_EQ(!log.empty(), c.editSawKey);
  }
}

// Checks the skip in both directions: with cancel out of the tab order, Tab goes from ok to other,
// and Shift+Tab returns from other to ok.
TEST_F(DialogKeys, TabPassesOverControlsWithoutATabStop) {
  cancel->SetTabStop(false);
  ok->SetFocus();
  Pump();
  Key(VK_TAB);
  EXPECT_TRUE(other->Focused());
  // Shift has to be held down around the press, since PressKey sends Tab alone and the direction
  // comes from the modifier.
  headless::KeyDown(VK_SHIFT);
  headless::PressKey(VK_TAB);
  headless::KeyUp(VK_SHIFT);
  Pump();
  EXPECT_TRUE(ok->Focused());
}

TEST_F(DialogKeys, ShiftTabGoesBackAndAControlWantingTheKeyKeepsIt) {
  ok->SetFocus();
  Pump();
  headless::KeyDown(VK_SHIFT);
  headless::PressKey(VK_TAB);
  headless::KeyUp(VK_SHIFT);
  Pump();
  EXPECT_TRUE(edit->Focused());
  // CM_WANTSPECIALKEY: the control keeps Enter; the default button stays quiet.
  auto inner = edit->WindowProc;
  // Stacks on top of the recorder from SetUp: the answer to CM_WANTSPECIALKEY is given here, and
  // every other message goes on to the recorder, which logs it and passes it to the edit.
  edit->WindowProc = [&](TMessage& m) {
    if (m.Msg == CM_WANTSPECIALKEY && m.WParam == WPARAM(VK_RETURN)) {
      // A non-zero result claims the key for the control. The early return keeps the edit's own
      // answer from overwriting it.
      m.Result = 1;
      return;
    }
    inner(m);
  };
  log.clear();
  Key(VK_RETURN);
  EXPECT_EQ(ok->clicks, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"edit:KEYDOWN 13"}));
  // The lambda refers to the local variable inner, so it must be taken off the edit before this
  // function returns.
  edit->WindowProc = inner;
}

TEST_F(DialogKeys, AcceleratorsClickTheButtonWhoseCaptionNamesTheKey) {
  // The focused button does not want characters: a plain letter is an accelerator.
  ok->SetFocus();
  Pump();
  // The key goes to ok, yet it clicks cancel, whose caption "&Cancel" marks the C.
  Key('C', u"c");
  EXPECT_EQ(cancel->clicks, 1);
  // The edit wants characters: the letter is typed.
  edit->SetFocus();
  Pump();
  Key('C', u"c");
  EXPECT_EQ(cancel->clicks, 1);
  EXPECT_EQ(edit->typed, u"c");
  // With Alt it is an accelerator wherever the focus is; the case does not matter.
  headless::KeyDown(VK_MENU);
  headless::PressKey('A', u"A");
  headless::KeyUp(VK_MENU);
  Pump();
  EXPECT_EQ(other->clicks, 1);
  // The text is still just the "c" typed earlier: the letter pressed with Alt was used up as an
  // accelerator and not typed as well.
  EXPECT_EQ(edit->typed, u"c");
  // A lower-case o matches the capital after the ampersand. In the next two checks a doubled
  // ampersand is literal text and marks no key, and a letter that does not follow the ampersand
  // does not count.
  EXPECT_TRUE(IsAccel(u'o', u"&OK"));
  EXPECT_FALSE(IsAccel(u'o', u"&&OK"));
  EXPECT_FALSE(IsAccel(u'k', u"&OK"));
  // A single ampersand is removed and a doubled one becomes one, so the result is the text as a
  // reader sees it.
  EXPECT_EQ(StripHotkey(u"Save &As && Close"), u"Save As & Close");
}

TEST_F(DialogKeys, KeyPreviewLetsTheFormSeeKeysFirstAndEventsMayDropThem) {
  edit->SetFocus();
  Pump();
  // Takes off the recorder from SetUp; otherwise its "edit:KEYDOWN" entries would mix with the
  // ones the event handlers log.
  edit->WindowProc = nullptr;
  edit->OnKeyDown = [&](rtl::TObject*, rtl::Word& key, TShiftState) { Log("edit " + std::to_string(key)); };
  f->OnKeyDown = [&](rtl::TObject*, rtl::Word& key, TShiftState) {
    Log("form " + std::to_string(key));
    // The key is passed by reference, and setting it to zero swallows it. With the preview on, the
    // edit never hears of F3, while F4 passes through to it.
    if (key == VK_F3) key = 0;
  };
  f->OnKeyPress = [&](rtl::TObject*, char16_t& key) {
    // Changing the character instead of dropping it shows that the edit receives the form's
    // version: q is typed as Q.
    if (key == u'q') key = u'Q';
  };
  edit->OnKeyPress = [&](rtl::TObject*, char16_t& key) {
    // Dropping the character does not undo the key press that came before it, so the edit logs 90
    // for Z although no z is typed.
    if (key == u'z') key = 0;
  };
  // Without the preview the form sees none of its controls' keys.
  ASSERT_FALSE(f->KeyPreview());
  Key(VK_F3);
  Key('Q', u"q");
  // F3 (114) reaches the edit here although the form's handler would swallow it, because that
  // handler is not called without the preview.
  EXPECT_EQ(log, (std::vector<std::string>{"edit 114", "edit 81"}));
  EXPECT_EQ(edit->typed, u"q");
  log.clear();
  edit->typed.clear();
  f->SetKeyPreview(true);
  Key(VK_F3);
  Key(VK_F4);
  Key('Q', u"q");
  Key('Z', u"z");
  Key('A', u"a");
  EXPECT_EQ(log, (std::vector<std::string>{"form 114", "form 115", "edit 115", "form 81", "edit 81", "form 90",
                                           "edit 90", "form 65", "edit 65"}));
  // From q, z and a, the first was changed by the form, the second dropped by the edit and the
  // third left alone.
  EXPECT_EQ(edit->typed, u"Qa");
}

// Pressing the mouse on another control sends CM_CANCELMODE to the focused one, with the pressed
// control in LParam, so the focused control can tell what was pressed.
TEST_F(DialogKeys, APressTellsTheFocusedControlToCancelItsModes) {
  edit->SetFocus();
  Pump();
  TControl* sender = nullptr;
  auto inner = edit->WindowProc;
  edit->WindowProc = [&](TMessage& m) {
    if (m.Msg == CM_CANCELMODE) sender = reinterpret_cast<TControl*>(m.LParam);
    inner(m);
  };
  Click(other);
  EXPECT_EQ(sender, other);
  edit->WindowProc = inner;
}

// Presses at the same spot in each row and varies only the release point. A windowed button and a
// graphic label, which has no window of its own, must behave alike.
TEST_F(FormsTest, ClickNeedsPressAndReleaseInsideTheSameControl) {
  struct Case {
    const char* name;
    bool graphic;
    // The button is 75 by 25 and the label 60 by 15, so x = 200 lies to the right of the button
    // and x = -30 to the left of the label.
    win::POINT up;  // relative to the control
    int clicks;
  } cases[] = {
      {"windowed, released inside", false, {20, 10}, 1},
      {"windowed, released outside", false, {200, 10}, 0},
      {"graphic, released inside", true, {20, 5}, 1},
      {"graphic, released outside", true, {-30, 5}, 0},
  };
  TForm* f = MakeForm();
  auto* button = Make<TTestButton>(f, 10, 10, 75, 25);
  auto* label = Make<TTestLabel>(f, 100, 60, 60, 15, u"label");
  int labelClicks = 0;
  label->OnClick = [&](rtl::TObject*) { ++labelClicks; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TControl* t = c.graphic ? static_cast<TControl*>(label) : button;
    button->clicks = 0;
    labelClicks = 0;
    headless::MouseMove(Scr(t, 5, 5));
    headless::MouseDown(Scr(t, 5, 5));
    Pump();
    // The capture belongs to the pressed control itself, even for the label, and that is how a
    // release elsewhere still finds its way back to it.
    EXPECT_EQ(CaptureControl(), t);
    headless::MouseMove(Scr(t, c.up.X, c.up.Y));
    headless::MouseUp(Scr(t, c.up.X, c.up.Y));
    Pump();
    EXPECT_EQ(CaptureControl(), nullptr);
    EXPECT_EQ(c.graphic ? labelClicks : button->clicks, c.clicks);
  }
}

// Both buttons get the same two quick clicks; only the csDoubleClicks style differs.
TEST_F(FormsTest, DoubleClicksOnlyForControlsThatAskForThem) {
  TForm* f = MakeForm();
  auto* a = Make<TTestButton>(f, 10, 10, 75, 25);
  auto* b = Make<TTestButton>(f, 100, 10, 75, 25);
  b->SetControlStyle(b->ControlStyle() - TControlStyle{csDoubleClicks});
  int dblA = 0, dblB = 0;
  a->OnDblClick = [&](rtl::TObject*) { ++dblA; };
  b->OnDblClick = [&](rtl::TObject*) { ++dblB; };
  for (TTestButton* t : {a, b}) {
    // The clock is not advanced between the two clicks, so they fall close enough together to pair
    // up.
    headless::Click(Scr(t, 5, 5));
    headless::Click(Scr(t, 5, 5));
    Pump();
  }
  EXPECT_EQ(dblA, 1);
  EXPECT_EQ(a->clicks, 1);  // the second press is the double click
  EXPECT_EQ(dblB, 0);
  EXPECT_EQ(b->clicks, 2);  // the second press is a plain press
}

// A double-click handler that moves the focus (to an editor over the row,
// say) keeps it there: the press before took the focus for the list.
TEST_F(FormsTest, FocusGivenAwayOnADoubleClickStaysAway) {
  TForm* f = MakeForm(400, 300);
  auto* edit = Make<TEdit>(f, 10, 250, 100, 21);
  auto* lv = Make<TListView>(f, 10, 10, 120, 100);
  lv->SetViewStyle(vsReport);
  lv->Columns()->Add()->SetWidth(100);
  auto* lb = Make<TListBox>(f, 140, 10, 120, 100);
  auto* tv = Make<TTreeView>(f, 270, 10, 120, 100);
  for (int i = 0; i < 3; ++i) {
    lv->Items()->Add()->SetCaption(u"row");
    lb->Items()->Add(u"row");
    tv->Items()->Add(nullptr, u"row");
  }
  // One handler and one sequence for three kinds of list. Each must leave the focus with the edit
  // even though the second press, like the first, lands on the list itself.
  for (TControl* c : std::initializer_list<TControl*>{lv, lb, tv}) {
    SCOPED_TRACE(c == lv ? "list view" : c == lb ? "list box" : "tree view");
    int doubles = 0;
    c->OnDblClick = [&](rtl::TObject*) {
      ++doubles;
      edit->SetFocus();
    };
    // The list view is in report style, so its row position is asked for; a fixed height might
    // fall on the column header.
    const POINT p = lv == c ? Scr(c, 10, lv->GetItemRect(1, drLabel).Top + 3) : Scr(c, 10, 20);
    // Moves time on so that the first click cannot pair with one from the previous pass, which
    // leaves exactly one double click to count.
    headless::AdvanceClock(1000);
    headless::Click(p);
    headless::Click(p);
    Pump();
    EXPECT_EQ(doubles, 1);
    EXPECT_TRUE(edit->Focused());
  }
}

TEST_F(FormsTest, EnterAndLeaveFollowTheInnermostControlAlsoDuringCapture) {
  TForm* f = MakeForm();
  f->SetName(u"form");
  auto* a = Make<TTestButton>(f, 10, 10, 75, 25);
  auto* b = Make<TTestButton>(f, 100, 10, 75, 25);
  auto* off = Make<TTestButton>(f, 10, 60, 75, 25);
  auto* label = Make<TTestLabel>(f, 100, 60, 60, 15, u"label");
  a->SetName(u"a");
  b->SetName(u"b");
  off->SetName(u"off");
  label->SetName(u"label");
  // A disabled control still has to appear in the enter and leave sequence, as the expected log
  // shows.
  off->SetEnabled(false);
  for (TControl* c : std::initializer_list<TControl*>{f, a, b, off, label})
    Record(c, log, {CM_MOUSEENTER, CM_MOUSELEAVE});
  headless::MouseMove(Scr(a, 5, 5));
  headless::MouseDown(Scr(a, 5, 5));
  Pump();
  // The pointer is now over b with the button still held. The move and the release together may
  // yield only one leave for a and one enter for b.
  headless::MouseMove(Scr(b, 5, 5));  // a holds the capture
  Pump();
  EXPECT_EQ(CaptureControl(), a);
  headless::MouseUp(Scr(b, 5, 5));
  Pump();
  // Disabled, graphic, then the form itself.
  for (win::POINT p : {Scr(off, 5, 5), Scr(label, 5, 5), Scr(f, 250, 150)}) {
    headless::MouseMove(p);
    Pump();
  }
  EXPECT_EQ(log, (std::vector<std::string>{"a:MOUSEENTER", "a:MOUSELEAVE", "b:MOUSEENTER", "b:MOUSELEAVE",
                                           "off:MOUSEENTER", "off:MOUSELEAVE", "label:MOUSEENTER",
                                           "label:MOUSELEAVE", "form:MOUSEENTER"}));
  EXPECT_EQ(MouseControl(), f);
  // Leaving every window of the program leaves the last control.
  log.clear();
  // A point away from the form, so no control of the program is under the pointer.
  headless::MouseMove({1250, 1000});
  Pump();
  Pump();  // the leave notice is posted while the move is routed
  EXPECT_EQ(log, (std::vector<std::string>{"form:MOUSELEAVE"}));
  EXPECT_EQ(MouseControl(), nullptr);
  for (TControl* c : std::initializer_list<TControl*>{f, a, b, off, label}) c->WindowProc = nullptr;
}

// Covers a windowed control, a graphic one and the form with its default arrow, then a screen-wide
// cursor that overrides the button's own.
TEST_F(FormsTest, TheCursorIsTheControlsOwnUnlessTheScreenSetsOne) {
  TForm* f = MakeForm();
  auto* button = Make<TTestButton>(f, 10, 10, 75, 25);
  auto* label = Make<TTestLabel>(f, 100, 10, 60, 15, u"link");
  button->SetCursor(crHandPoint);
  label->SetCursor(crIBeam);
  struct Case {
    TControl* over;
    TCursor screen;
    std::uintptr_t idc;
  } cases[] = {
      {button, crDefault, IDC_HAND},
      {label, crDefault, IDC_IBEAM},
      {f, crDefault, IDC_ARROW},
      {button, crHourGlass, IDC_WAIT},
  };
  for (const Case& c : cases) {
    Screen->SetCursor(c.screen);
    // Goes to an empty part of the form first, so each row really moves onto its control, even
    // when the pointer was there already.
    headless::MouseMove(Scr(f, 250, 150));
    Pump();
    headless::MouseMove(Scr(c.over, 3, 3));
    Pump();
    // Comparing handles works because LoadCursorW returns the same shared handle each time for a
    // system cursor.
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, c.idc));
  }
  // Screen is shared beyond this test, so an hourglass left behind would override the cursors of
  // later ones.
  Screen->SetCursor(crDefault);
}

// The controls are created out of order on purpose: the client one comes first but must get only
// what is left, 200-30-40 = 130 wide and 100-25-20 = 55 high.
TEST_F(FormsTest, AlignmentPlacesTopBottomLeftRightThenClient) {
  TForm* f = MakeForm(400, 300);
  auto* panel = Make<TTestPanel>(f, 0, 0, 200, 100);
  struct Item {
    TAlign align;
    rtl::TRect start;
    rtl::TRect expected;
  } items[] = {
      {alClient, rtl::Bounds(0, 0, 10, 10), rtl::Bounds(30, 25, 130, 55)},
      {alTop, rtl::Bounds(0, 10, 10, 15), rtl::Bounds(0, 10, 200, 15)},
      {alBottom, rtl::Bounds(0, 0, 10, 20), rtl::Bounds(0, 80, 200, 20)},
      {alLeft, rtl::Bounds(0, 0, 30, 10), rtl::Bounds(0, 25, 30, 55)},
      {alTop, rtl::Bounds(0, 0, 10, 10), rtl::Bounds(0, 0, 200, 10)},  // above the other top control
      {alRight, rtl::Bounds(0, 0, 40, 10), rtl::Bounds(160, 25, 40, 55)},
  };
  std::vector<TControl*> made;
  // Disabling nests: two calls need two EnableAlign calls before any layout happens. Until then
  // the controls keep the bounds they were made with.
  panel->DisableAlign();
  panel->DisableAlign();
  for (const Item& it : items) {
    auto* c = Make<TTestPanel>(panel, it.start.Left, it.start.Top, it.start.Width(), it.start.Height());
    c->SetAlign(it.align);
    made.push_back(c);
  }
  panel->EnableAlign();
  EXPECT_EQ(made[0]->BoundsRect(), items[0].start);  // still disabled once
  panel->EnableAlign();
  for (std::size_t i = 0; i < made.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(made[i]->BoundsRect(), items[i].expected);
  }
  // A hidden control gives its room back.
  made[3]->SetVisible(false);
  // made[3] is the left control, 30 wide, so the client one now starts at 0 and grows from 130 to
  // 160.
  EXPECT_EQ(made[0]->BoundsRect(), rtl::Bounds(0, 25, 160, 55));
}

// Shrinks the area offered to aligned children by five pixels on each side, as a panel with a
// border would.
class InsetPanel : public TTestPanel {
 public:
  using TTestPanel::TTestPanel;
 protected:
  void AdjustClientRect(rtl::TRect& r) override { r = rtl::Rect(r.Left + 5, r.Top + 5, r.Right - 5, r.Bottom - 5); }
};

TEST_F(FormsTest, AlignmentUsesTheAdjustedClientRect) {
  TForm* f = MakeForm();
  auto* panel = Make<InsetPanel>(f, 0, 0, 100, 60);
  auto* c = Make<TTestPanel>(panel, 0, 0, 10, 10);
  c->SetAlign(alClient);
  // The panel is 100 by 60, so a client-aligned child runs from 5,5 to 95,55 and not over the
  // whole panel.
  EXPECT_EQ(c->BoundsRect(), rtl::Rect(5, 5, 95, 55));
}

// A limit of 0 means no limit, so the first row has only minimums, the second only maximums, and
// the last allows even an empty size.
TEST_F(FormsTest, ConstraintsClampEverySizeChange) {
  struct Case {
    int minW, minH, maxW, maxH;
    int w, h;
    int ew, eh;
  } cases[] = {
      {50, 20, 0, 0, 10, 10, 50, 20},
      {0, 0, 80, 30, 200, 100, 80, 30},
      {50, 20, 80, 30, 60, 25, 60, 25},
      {0, 0, 0, 0, 0, 0, 0, 0},
  };
  TForm* f = MakeForm();
  for (const Case& c : cases) {
    auto* p = Make<TTestPanel>(f, 0, 0, 60, 25);
    p->Constraints()->SetMinWidth(c.minW);
    p->Constraints()->SetMinHeight(c.minH);
    p->Constraints()->SetMaxWidth(c.maxW);
    p->Constraints()->SetMaxHeight(c.maxH);
    p->SetBounds(3, 4, c.w, c.h);
    EXPECT_EQ(p->Width(), c.ew);
    EXPECT_EQ(p->Height(), c.eh);
    // Clamping changes the size alone; the position asked for is kept.
    EXPECT_EQ(p->Left(), 3);
  }
  // Aligned controls obey them too.
  auto* p = Make<TTestPanel>(f, 0, 0, 60, 25);
  p->Constraints()->SetMaxHeight(40);
  p->SetAlign(alClient);
  // Client alignment would stretch the panel to the form's client height, but the maximum of 40
  // wins.
  EXPECT_EQ(p->Height(), 40);
}

// The parent grows by 100 across and 50 down, and each child shows what its anchors make of that.
TEST_F(FormsTest, AnchorsFollowTheParentsSize) {
  TForm* f = MakeForm(500, 400);
  auto* panel = Make<TTestPanel>(f, 0, 0, 200, 100);
  auto* br = Make<TTestPanel>(panel, 150, 70, 40, 20);
  br->SetAnchors({akRight, akBottom});
  auto* stretch = Make<TTestPanel>(panel, 10, 10, 100, 20);
  stretch->SetAnchors({akLeft, akTop, akRight});
  auto* fixed = Make<TTestPanel>(panel, 10, 40, 30, 20);
  panel->SetBounds(0, 0, 300, 150);
  // Anchored right and bottom only, so it keeps its size and moves by the full growth: 150+100 and
  // 70+50.
  EXPECT_EQ(br->BoundsRect(), rtl::Bounds(250, 120, 40, 20));
  // Held on both the left and the right, so it stays in place and its width takes up the growth,
  // from 100 to 200.
  EXPECT_EQ(stretch->BoundsRect(), rtl::Bounds(10, 10, 200, 20));
  EXPECT_EQ(fixed->BoundsRect(), rtl::Bounds(10, 40, 30, 20));
}

TEST_F(FormsTest, AFormResizedByTheWindowSystemLaysOutItsControls) {
  TForm* f = MakeForm(300, 200);
  int resized = 0;
  f->OnResize = [&](rtl::TObject*) { ++resized; };
  auto* status = Make<TTestPanel>(f, 0, 0, 10, 20);
  status->SetAlign(alBottom);
  auto* ok = Make<TTestButton>(f, 200, 100, 75, 25);
  ok->SetAnchors({akRight, akBottom});
  rtl::TRect before = ok->BoundsRect();
  // As a border drag or the window manager would: through the window, not the control.
  SetWindowPos(f->Handle(), nullptr, 100, 100, 400, 260, SWP_NOZORDER | SWP_NOACTIVATE);
  Pump();
  EXPECT_EQ(f->Width(), 400);
  EXPECT_EQ(f->Height(), 260);
  // One change of size gives one event, even though position and size are set in the same call.
  EXPECT_EQ(resized, 1);
  // Measured against the client area, because the window's frame takes a part of the 400 by 260.
  EXPECT_EQ(status->BoundsRect(), rtl::Bounds(0, f->ClientHeight() - 20, f->ClientWidth(), 20));
  // The growth, 100 across and 60 down, is added to the position noted before the resize.
  EXPECT_EQ(ok->BoundsRect(), rtl::Bounds(before.Left + 100, before.Top + 60, 75, 25));
}

TEST_F(FormsTest, AControlReleasedOrFreedInItsOwnClickIsGoneSafely) {
  TForm* f = MakeForm();
  auto* released = Make<TTestButton>(f, 10, 10, 75, 25);
  auto* freed = Make<TTestButton>(f, 100, 10, 75, 25);
  // The liveness handles are taken while both buttons exist; afterwards the button pointers may
  // dangle, and only these handles can be asked.
  TLiveness releasedLive = released->Liveness(), freedLive = freed->Liveness();
  // Release posts the deletion for later, while Free in the handler below deletes the button at
  // once, in the middle of its own click.
  released->OnClick = [&](rtl::TObject* s) { static_cast<TControl*>(s)->Release(); };
  freed->OnClick = [&](rtl::TObject* s) { static_cast<TControl*>(s)->Free(); };
  headless::Click(Scr(released, 5, 5));
  // The release is queued behind the click: the button still answers now.
  win::MSG m;
  // Handles messages one by one and stops with CM_DEFERFREE still queued, since PM_NOREMOVE only
  // looks. That is the moment when the click is over but the button has not been deleted.
  while (PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE) && m.message != CM_DEFERFREE) {
    PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE);
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  EXPECT_TRUE(releasedLive.Alive());
  Pump();
  EXPECT_FALSE(releasedLive.Alive());
  Click(freed);
  EXPECT_FALSE(freedLive.Alive());
  EXPECT_EQ(f->ControlCount(), 0);
  // The press had captured the mouse for a button that is now gone, so the capture must not go on
  // naming it.
  EXPECT_EQ(CaptureControl(), nullptr);
}

// One label has no owner and one button is made on the panel. Freeing the panel must take both,
// because being its child is enough.
TEST_F(FormsTest, ChildrenDieWithTheirParentWhoeverOwnsThem) {
  TForm* f = MakeForm();
  auto* panel = Make<TTestPanel>(f, 0, 0, 100, 100);
  auto* orphan = new TTestLabel(nullptr);  // owned by nobody
  orphan->SetParent(panel);
  auto* owned = Make<TTestButton>(panel, 5, 5, 20, 20);
  TLiveness a = orphan->Liveness(), b = owned->Liveness();
  panel->Free();
  EXPECT_FALSE(a.Alive());
  EXPECT_FALSE(b.Alive());
  EXPECT_EQ(f->ComponentCount(), 0);
}

// Notes each painting in a log shared with the form's OnPaint, so the order of the two can be
// compared. The log is not owned and must outlive the label.
class PaintLog : public TTestLabel {
 public:
  PaintLog(rtl::TComponent* o, std::vector<std::string>* log) : TTestLabel(o), log_(log) {}
 protected:
  void Paint() override {
    log_->push_back("label");
    TTestLabel::Paint();
  }
 private:
  std::vector<std::string>* log_;
};

TEST_F(FormsTest, GraphicChildrenPaintAfterTheirParentAndIntoAnyCanvas) {
  TForm* f = MakeForm();
  f->OnPaint = Logger("form");
  auto* l = new PaintLog(f, &log);
  l->SetBounds(20, 20, 40, 15);
  l->Transparent = false;
  l->SetColor(gdi::clRed);
  l->SetParent(f);
  Pump();
  // Discards the first painting of the new label, so only the repaint asked for next is counted.
  log.clear();
  f->Invalidate();
  Pump();
  EXPECT_EQ(log, (std::vector<std::string>{"form", "label"}));
  // A graphic control's Invalidate repaints its parent's area under it.
  log.clear();
  l->Invalidate();
  Pump();
  EXPECT_EQ(log, (std::vector<std::string>{"form", "label"}));

  // PaintTo draws the control and its children at a viewport origin.
  auto* panel = Make<TTestPanel>(f, 100, 50, 60, 40);
  auto* inner = Make<TTestLabel>(panel, 10, 10, 20, 10);
  inner->Transparent = false;
  inner->SetColor(gdi::clBlue);
  gdi::TBitmap bmp(100, 100);
  bmp.Canvas()->Brush()->SetColor(gdi::clWhite);
  bmp.Canvas()->FillRect(rtl::Rect(0, 0, 100, 100));
  // With the origin at 30,40 the 60 by 40 panel covers 30 to 90 across and 40 to 80 down, and the
  // label inside starts at 40,50. The points checked below follow from this.
  panel->PaintTo(bmp.Canvas()->Handle(), 30, 40);
  EXPECT_EQ(bmp.Canvas()->Pixels(45, 55), gdi::clBlue);       // inner label
  // clBtnFace names a system colour and not an RGB value, so it has to be resolved before it can
  // equal a pixel.
  EXPECT_EQ(bmp.Canvas()->Pixels(35, 45), gdi::ColorToRGB(gdi::clBtnFace));  // panel
  EXPECT_EQ(bmp.Canvas()->Pixels(20, 20), gdi::clWhite);      // outside
  EXPECT_EQ(bmp.Canvas()->Pixels(95, 85), gdi::clWhite);      // clipped to the panel
}

TEST_F(FormsTest, PerformGoesThroughAReplacedWindowProc) {
  TForm* f = MakeForm();
  auto* g = Make<TTestLabel>(f, 0, 0, 10, 10);
  auto* w = Make<TTestButton>(f, 0, 20, 10, 10);
  for (TControl* c : std::initializer_list<TControl*>{g, w}) {
    int seen = 0;
    auto inner = c->WindowProc;
    // Holds a reference to seen, which lives for one pass of the loop; that is why the procedure
    // is removed at the end of the pass.
    c->WindowProc = [&, c](TMessage& m) {
      if (m.Msg == WM_USER + 260) {
        ++seen;
        m.Result = 42;
        return;
      }
      c->WndProc(m);
    };
    EXPECT_EQ(c->Perform(WM_USER + 260, 1, 2), 42);
    // Only a windowed control has a handle to send to. It must answer the same through its window
    // as through Perform, hence two sightings against one for the label.
    if (auto* wc = dynamic_cast<TWinControl*>(c)) {
      EXPECT_EQ(SendMessageW(wc->Handle(), WM_USER + 260, 0, 0), 42);
    }
    EXPECT_EQ(seen, dynamic_cast<TWinControl*>(c) ? 2 : 1);
    c->WindowProc = nullptr;
  }
}

TEST_F(FormsTest, ParentFontAndColorFlowToChildrenUntilSetThemselves) {
  TForm* f = MakeForm();
  auto* panel = Make<TTestPanel>(f, 0, 0, 100, 100);
  auto* a = Make<TTestLabel>(panel, 0, 0, 10, 10);
  auto* b = Make<TTestLabel>(panel, 0, 20, 10, 10);
  // Changing any part of its own font detaches b from the parent's font, so the name set on the
  // panel below does not reach it either.
  b->Font()->SetHeight(-20);
  // Following the parent's colour is switched on for a only, so b keeps its own when the panel
  // turns yellow.
  a->SetParentColor(true);
  panel->Font()->SetName(u"Liberation Serif");
  panel->SetColor(gdi::clYellow);
  EXPECT_EQ(a->Font()->Name(), u"Liberation Serif");
  EXPECT_TRUE(a->ParentFont());
  EXPECT_FALSE(b->ParentFont());
  EXPECT_NE(b->Font()->Name(), u"Liberation Serif");
  EXPECT_EQ(a->Color(), gdi::clYellow);
  EXPECT_NE(b->Color(), gdi::clYellow);
}

// Sizes itself to its caption: ten pixels a character.
class SizedToText : public TTestLabel {
 public:
  using TTestLabel::TTestLabel;
  // The base call comes first because the size is worked out from the caption, which must already
  // be the new one.
  void SetText(const rtl::String& v) override {
    TTestLabel::SetText(v);
    AdjustSize();
  }
 protected:
  // Ignores the size passed in and puts its own in place; returning true tells the caller to use
  // it.
  bool CanAutoSize(int& w, int& h) override {
    w = int(Caption().size()) * 10;
    h = 16;
    return true;
  }
};

TEST_F(FormsTest, AutoSizeAsksTheControlForItsSize) {
  TForm* f = MakeForm();
  auto* l = Make<SizedToText>(f, 5, 5, 100, 30, u"abc");
  EXPECT_EQ(l->Width(), 100);  // not yet auto-sized
  l->SetAutoSize(true);
  // Three characters make 30 by 16. Turning auto-size on applies this at once and leaves the
  // position alone.
  EXPECT_EQ(l->BoundsRect(), rtl::Bounds(5, 5, 30, 16));
  l->SetCaption(u"abcdef");
  EXPECT_EQ(l->Width(), 60);
  l->SetWidth(500);  // any size asked for goes through it
  EXPECT_EQ(l->Width(), 60);
}

// Recreating the panel's window also destroys the edit's window inside it, so the test checks that
// the edit gets a new one under the new parent and has the focus again.
TEST_F(FormsTest, RecreatingAWindowKeepsTheControlsAndFocus) {
  TForm* f = MakeForm();
  auto* panel = Make<TTestPanel>(f, 0, 0, 100, 100);
  auto* e = Make<TTestEdit>(panel, 5, 5, 50, 20);
  e->SetFocus();
  Pump();
  // Kept to prove that the old window is really destroyed and not left behind next to the new one.
  HWND before = panel->Handle();
  panel->RecreateWnd();
  EXPECT_NE(panel->Handle(), before);
  EXPECT_FALSE(IsWindow(before));
  EXPECT_TRUE(e->HandleAllocated());
  EXPECT_EQ(GetParent(e->Handle()), panel->Handle());
  EXPECT_TRUE(e->Focused());
}

}  // namespace
}  // namespace formstest
