// Forms and the application: modal loops, closing, the framework's event
// order, the loading bracket, timers on the one clock, exceptions, hints,
// the screen, and the main loop with other threads.
#include <atomic>
#include <cstdio>
#include <set>
#include <thread>
#include <filesystem>

#include "platform/forms/FormBuilder.h"
#include "platform/forms/FormRender.h"
#include "platform/forms/Timers.h"
#include "platform/rtl/Threads.h"
#include "tests/platform/forms/FormsTestUtil.h"
#include "tests/support/Looks.h"

namespace formstest {
namespace {

using namespace win;

// A dialog with OK and Cancel, clicked by input queued when it is shown.
struct Dialog {
  // The form owns both buttons, so these are plain references that must not be used once the form
  // is freed.
  TForm* form;
  TTestButton *ok, *cancel;
};

// Each button carries a ModalResult, so clicking it is enough to end the modal loop with that
// value. AfterConstruction is called by hand, last, when the form already has its bounds, border
// and buttons.
Dialog MakeDialog(FormsTest* t, rtl::TComponent* owner) {
  Dialog d;
  d.form = new TForm(owner);
  d.form->SetBounds(200, 200, 200, 100);
  d.form->SetBorderStyle(bsDialog);
  d.ok = new TTestButton(d.form);
  d.ok->SetBounds(10, 10, 75, 25);
  d.ok->ModalResult = mrOk;
  d.ok->SetParent(d.form);
  d.cancel = new TTestButton(d.form);
  d.cancel->SetBounds(100, 10, 75, 25);
  d.cancel->ModalResult = mrCancel;
  d.cancel->SetParent(d.form);
  d.form->AfterConstruction();
  return d;
}

// Only queues the click, at a point 5 pixels inside the control, and does not pump. A caller
// inside OnShow can therefore leave input waiting for the modal loop that is about to start.
void QueueClick(TControl* c) { headless::Click(c->ClientToScreen({5, 5})); }

TEST_F(FormsTest, ShowModalRunsANestedLoopUntilModalResultWithTheOwnerDisabled) {
  TForm* main = MakeForm();
  Dialog d = MakeDialog(this, Application);
  bool mainEnabledDuring = true;
  // ShowModal does not return until the dialog is answered, so the answer has to be arranged
  // beforehand. OnShow runs within ShowModal, when the button has a place on the screen to be
  // clicked.
  d.form->OnShow = [&](rtl::TObject*) { QueueClick(d.ok); };
  // Sampled inside the click, while the nested loop is still running; after ShowModal returns the
  // main form is enabled again and the difference could not be seen.
  d.ok->OnClick = [&](rtl::TObject*) { mainEnabledDuring = IsWindowEnabled(main->Handle()); };
  EXPECT_EQ(d.form->ShowModal(), mrOk);
  EXPECT_FALSE(mainEnabledDuring);
  EXPECT_TRUE(IsWindowEnabled(main->Handle()));
  EXPECT_FALSE(d.form->Visible());
  EXPECT_FALSE(IsWindowVisible(d.form->Handle()));
  EXPECT_EQ(GetActiveWindow(), main->Handle());
  // A shown form cannot become modal.
  main->Show();
  EXPECT_THROW(main->ShowModal(), rtl::EInvalidOperation);
}

TEST_F(FormsTest, ModalLoopsNestAndEndInnermostFirst) {
  MakeForm();
  Dialog outer = MakeDialog(this, Application);
  Dialog inner = MakeDialog(this, Application);
  outer.form->OnShow = [&](rtl::TObject*) { QueueClick(outer.cancel); };
  inner.form->OnShow = [&](rtl::TObject*) { QueueClick(inner.ok); };
  int innerResult = -1;
  inner.ok->OnClick = [&](rtl::TObject*) {
    EXPECT_FALSE(IsWindowEnabled(outer.form->Handle()));  // disabled under the inner dialog
  };
  // The inner dialog runs inside the outer button's click handler. The outer loop cannot act on
  // mrCancel until that handler returns, which is why "inner done" is logged before "outer
  // closed".
  outer.cancel->OnClick = [&](rtl::TObject*) {
    innerResult = inner.form->ShowModal();
    Log("inner done");
  };
  outer.form->OnClose = [&](rtl::TObject*, TCloseAction&) { Log("outer closed"); };
  EXPECT_EQ(outer.form->ShowModal(), mrCancel);
  EXPECT_EQ(innerResult, mrOk);
  EXPECT_EQ(log, (std::vector<std::string>{"inner done", "outer closed"}));
}

TEST_F(FormsTest, CloseQueryAndCaNoneKeepTheModalLoopRunning) {
  MakeForm();
  Dialog d = MakeDialog(this, Application);
  int attempts = 0;
  d.form->OnShow = [&](rtl::TObject*) {
    // Far enough apart in time not to make double clicks.
    QueueClick(d.ok);
    headless::AdvanceClock(1000);
    QueueClick(d.ok);
    headless::AdvanceClock(1000);
    QueueClick(d.cancel);
  };
  // Three clicks make three attempts. The first is refused here, as 1 > 1 is false; the second
  // passes but OnClose answers caNone; the third closes the form. The result is mrCancel from the
  // third click, so the mrOk of the two failed attempts must not linger.
  d.form->OnCloseQuery = [&](rtl::TObject*, bool& can) { can = ++attempts > 1; };
  d.form->OnClose = [&](rtl::TObject*, TCloseAction& a) {
    if (attempts == 2) a = caNone;
  };
  EXPECT_EQ(d.form->ShowModal(), mrCancel);
  EXPECT_EQ(attempts, 3);
}

TEST_F(FormsTest, FormEventsComeInTheFrameworksOrder) {
  auto* f = new TForm(Application);
  f->OnCreate = Logger("create");
  f->OnShow = Logger("show");
  f->OnActivate = Logger("activate");
  f->OnDeactivate = Logger("deactivate");
  // Leaves the bool as it was passed in, and the close goes ahead: a handler that says nothing
  // gives consent.
  f->OnCloseQuery = [&](rtl::TObject*, bool&) { Log("closequery"); };
  f->OnClose = [&](rtl::TObject*, TCloseAction& a) {
    Log("close");
    a = caFree;
  };
  f->OnHide = Logger("hide");
  f->OnDestroy = Logger("destroy");
  // Taken while the form exists. caFree destroys the form, so after Close the test asks this token
  // and must not touch f again.
  TLiveness live = f->Liveness();
  f->AfterConstruction();
  f->AfterConstruction();  // once only
  f->Show();
  Pump();
  f->Close();
  Pump();
  EXPECT_FALSE(live.Alive());
  EXPECT_EQ(log, (std::vector<std::string>{"create", "show", "activate", "closequery", "close", "hide",
                                           "deactivate", "destroy"}));
}

TEST_F(FormsTest, BorderStyleAndIconsGiveTheWindowStyle) {
  struct Case {
    TFormBorderStyle border;
    TBorderIcons icons;
    TFormStyle style;
    // Every bit of has and exHas must be set and every bit of hasNot clear. The comparison is with
    // the whole mask and not with zero because WS_CAPTION is made of two bits, and one of them
    // alone is not a caption.
    DWORD has, hasNot, exHas;
  } cases[] = {
      {bsSizeable, {biSystemMenu, biMinimize, biMaximize}, fsNormal, WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, 0, 0},
      {bsSingle, {biSystemMenu, biMinimize}, fsNormal, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, WS_THICKFRAME | WS_MAXIMIZEBOX, 0},
      {bsDialog, {biSystemMenu, biMinimize}, fsNormal, WS_CAPTION | WS_SYSMENU | WS_POPUP, WS_MINIMIZEBOX, WS_EX_DLGMODALFRAME},
      {bsNone, {}, fsStayOnTop, WS_POPUP, WS_CAPTION, WS_EX_TOPMOST},
      {bsToolWindow, {biSystemMenu}, fsNormal, WS_CAPTION, WS_THICKFRAME, WS_EX_TOOLWINDOW},
      {bsSizeable, {}, fsNormal, WS_CAPTION | WS_THICKFRAME, WS_SYSMENU | WS_MINIMIZEBOX, 0},
  };
  // A shown form stays shown and active when its window is made anew.
  TForm* shown = MakeForm();
  // Gives the form a focused child, so that the test can tell whether the focus, and not just
  // visibility and activation, survives the change of window.
  auto* e = Make<TTestEdit>(shown, 5, 5, 50, 20);
  e->SetFocus();
  Pump();
  shown->SetBorderStyle(bsDialog);
  Pump();
  EXPECT_TRUE(IsWindowVisible(shown->Handle()));
  EXPECT_EQ(GetActiveWindow(), shown->Handle());
  EXPECT_TRUE(e->Focused());
  for (const Case& c : cases) {
    auto* f = new TForm(Application);
    f->SetBorderStyle(c.border);
    f->SetBorderIcons(c.icons);
    f->SetFormStyle(c.style);
    // Asking for the handle creates the window, so border, icons and form style are set before
    // this. The value is kept to show later that the old window is gone once the border changes.
    HWND h = f->Handle();
    DWORD style = DWORD(GetWindowLongPtrW(h, GWL_STYLE)), ex = DWORD(GetWindowLongPtrW(h, GWL_EXSTYLE));
    EXPECT_EQ(style & c.has, c.has) << c.border;
    EXPECT_EQ(style & c.hasNot, 0u) << c.border;
    EXPECT_EQ(ex & c.exHas, c.exHas) << c.border;
    // Changing the border later makes the window anew with the new style.
    bool toNone = c.border != bsNone;
    // The new border has to differ from the case's own for the window to be made anew, so bsNone
    // goes to bsSingle and the others go to bsNone. The caption bits then appear or vanish
    // accordingly.
    f->SetBorderStyle(toNone ? bsNone : bsSingle);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(DWORD(GetWindowLongPtrW(f->Handle(), GWL_STYLE)) & WS_CAPTION, toNone ? 0u : WS_CAPTION);
    f->Free();
  }
}

TEST_F(FormsTest, ClosingTheMainFormEndsTheApplication) {
  auto* main = Application->CreateForm<TForm>();
  // The first form made through CreateForm is the main form, though the second is shown before it.
  // Closing the second merely hides it and the application goes on.
  auto* second = Application->CreateForm<TForm>();
  EXPECT_EQ(Application->MainForm(), main);
  second->Show();
  main->Show();
  Pump();
  second->Close();
  EXPECT_FALSE(Application->Terminated());
  EXPECT_FALSE(second->Visible());
  // Posted and not sent, so that the close is still waiting when Run starts. It is what brings Run
  // to an end; without it the loop would have no reason to return.
  PostMessageW(main->Handle(), WM_CLOSE, 0, 0);
  Application->Run();  // returns once the close has run
  EXPECT_TRUE(Application->Terminated());
}

TEST_F(FormsTest, PositionPlacesAFormOnItsFirstShow) {
  auto* owner = Application->CreateForm<TForm>();  // the main form
  owner->SetBounds(100, 100, 400, 300);
  owner->Show();
  struct Case {
    TPosition pos;
    // For a 200 x 100 form, the middle of the 1280 x 984 work area puts the top left at 540, 442.
    // Over the 400 x 300 main form at 100, 100 it is 200, 200. poDesigned keeps the bounds as set.
    rtl::TPoint expected;
  } cases[] = {
      {poDesigned, {7, 9}},
      {poScreenCenter, {(1280 - 200) / 2, (984 - 100) / 2}},
      {poMainFormCenter, {100 + (400 - 200) / 2, 100 + (300 - 100) / 2}},
  };
  for (const Case& c : cases) {
    // A position is applied on the first show, so each case needs a new form.
    auto* f = new TForm(Application);
    f->SetBounds(7, 9, 200, 100);
    f->SetPosition(c.pos);
    f->Show();
    EXPECT_EQ(f->Left(), c.expected.X);
    EXPECT_EQ(f->Top(), c.expected.Y);
    f->Free();
  }
}

// Components record Loaded, and whether they were loading when a property was set.
class LoadProbe : public TTestPanel {
 public:
  LoadProbe(rtl::TComponent* o) : TTestPanel(o) {}
  // Written through without a null check by Loaded and SetText, so it has to be set before the
  // first caption and before loading ends.
  std::vector<std::string>* log = nullptr;
  void Loaded() override {
    // The suffix would betray a component still marked as reading when Loaded is called. The
    // expected log has no such suffix.
    log->push_back("loaded " + rtl::StringToUtf8(Name()) + (ComponentState().Contains(rtl::csReading) ? " reading" : ""));
    TTestPanel::Loaded();
  }
  // SetCaption ends up here, which lets the probe note the component's state at the moment the
  // property is set.
  void SetText(const rtl::String& v) override {
    log->push_back("caption while " + std::string(ComponentState().Contains(rtl::csLoading) ? "loading" : "live"));
    TTestPanel::SetText(v);
  }
};

class BuiltForm : public TForm {
 public:
  // Builds the form in the order a maintainer must keep: the builder opens the loading bracket,
  // the properties are set inside it, and Finish comes last. OnCreate is assigned before Finish
  // because "create" is already in the log when the constructor returns, after both Loaded calls.
  BuiltForm(rtl::TComponent* owner, std::vector<std::string>* log) : TForm(owner) {
    TFormBuilder b(this);
    SetName(u"Form1");
    OnCreate = [log](rtl::TObject*) { log->push_back("create"); };
    auto* p1 = b.Make<LoadProbe>(u"Panel1", this);
    p1->log = log;
    p1->SetBounds(0, 0, 200, 100);
    p1->SetCaption(u"one");
    auto* p2 = b.Make<LoadProbe>(u"Panel2", p1);
    p2->log = log;
    p2->SetAlign(alClient);  // aligned only once loading ends
    p2->SetCaption(u"two");
    b.Make<TTimer>(u"Timer1");
    // Read before Finish, while alignment is still held back: Panel2 has alClient but has not yet
    // taken its parent's width, so this must come out false.
    alignedDuringBuild = p2->Width() == p1->ClientWidth();
    b.Finish();
  }
  // Starts as true, the value the test rejects, so the check cannot pass unless the constructor
  // really measured the panels.
  bool alignedDuringBuild = true;
};

TEST_F(FormsTest, BuilderSetsPropertiesWhileLoadingThenLoadedInCreationOrder) {
  auto* f = new BuiltForm(Application, &log);
  EXPECT_FALSE(f->alignedDuringBuild);
  EXPECT_EQ(log, (std::vector<std::string>{"caption while loading", "caption while loading", "loaded Panel1",
                                           "loaded Panel2", "create"}));
  // The form finds both panels by name although Panel2's parent is Panel1: the form owns all that
  // the builder makes. The casts hold because both names belong to LoadProbe objects.
  auto* p1 = static_cast<TControl*>(f->FindComponent(u"Panel1"));
  auto* p2 = static_cast<TControl*>(f->FindComponent(u"Panel2"));
  EXPECT_EQ(p2->BoundsRect(), p1->ClientRect());
  // Covers the timer too, which logs nothing: no component may keep a loading or reading flag once
  // the form is built.
  for (int i = 0; i < f->ComponentCount(); ++i) EXPECT_TRUE(f->Components(i)->ComponentState().Empty());
  EXPECT_TRUE(f->ComponentState().Empty());
}

TEST_F(FormsTest, TimersOfBothKindsFireInDueOrderOnTheFakeClock) {
  TForm* f = MakeForm();
  auto* t30 = new TTimer(f);
  t30->SetInterval(30);
  t30->OnTimer = Logger("t30");
  auto* t70 = new TTimer(f);
  t70->SetInterval(70);
  t70->OnTimer = Logger("t70");
  auto inner = f->WindowProc;
  // Replaces the form's window procedure and passes everything on to WndProc. Calling WindowProc
  // from here instead would come straight back to this function.
  f->WindowProc = [&](TMessage& m) {
    if (m.Msg == WM_TIMER && m.WParam == 1) Log("w50");
    f->WndProc(m);
  };
  SetTimer(f->Handle(), 1, 50, nullptr);
  // Ten steps of 10 ms, pumped one by one so that the timers fire singly: t30 at 30, 60 and 90,
  // the window timer at 50 and 100, t70 at 70.
  for (int ms = 0; ms < 100; ms += 10) {
    headless::AdvanceClock(10);
    Pump();
  }
  EXPECT_EQ(log, (std::vector<std::string>{"t30", "w50", "t30", "t70", "t30", "w50"}));
  // Disabled inside its own event, a timer stops; a new interval restarts the count.
  log.clear();
  t30->OnTimer = [&](rtl::TObject* s) {
    Log("t30");
    static_cast<TTimer*>(s)->SetEnabled(false);
  };
  // The clock stands at 100. A new interval counts from now, so t70 is due at 115 and 130, while
  // t30, untouched since 90, is due at 120 and then turns itself off. The next t70, at 145, lies
  // beyond the 140 where the loop stops.
  t70->SetInterval(15);
  KillTimer(f->Handle(), 1);
  for (int ms = 0; ms < 40; ms += 5) {
    headless::AdvanceClock(5);
    Pump();
  }
  EXPECT_EQ(log, (std::vector<std::string>{"t70", "t30", "t70"}));
  // The hook refers to this function's locals and the form outlives them, so it is taken off
  // before they go.
  f->WindowProc = nullptr;
}

TEST_F(FormsTest, AnExceptionFromAnEventHandlerIsReportedAndTheLoopGoesOn) {
  TForm* f = MakeForm();
  auto* b = Make<TTestButton>(f, 10, 10, 75, 25);
  int thrown = 0;
  // Throws on the first click only. The second click reaching the handler is the proof that the
  // loop and the button still work after the exception.
  b->OnClick = [&](rtl::TObject*) {
    if (++thrown == 1) throw rtl::EConvertError("'x' is not a valid integer value");
  };
  std::vector<std::string> reports;
  Application->OnException = [&](rtl::TObject* sender, const std::exception& e) {
    reports.push_back(e.what());
    EXPECT_EQ(sender, b);
  };
  Click(b);
  // A second press at the same spot too soon would count as a double click, so the clock is moved
  // on between clicks.
  headless::AdvanceClock(1000);
  Click(b);
  EXPECT_EQ(thrown, 2);
  EXPECT_EQ(reports, (std::vector<std::string>{"'x' is not a valid integer value"}));
  // EAbort is silent.
  b->OnClick = [](rtl::TObject*) { rtl::Abort(); };
  headless::AdvanceClock(1000);
  Click(b);
  EXPECT_EQ(reports.size(), 1u);
}

TEST_F(FormsTest, WithoutOnExceptionAMessageBoxShowsTheError) {
  TForm* f = MakeForm();
  auto* b = Make<TTestButton>(f, 10, 10, 75, 25);
  b->OnClick = [](rtl::TObject*) { throw rtl::Exception("disk full"); };
  std::string boxTitle;
  bool boxSeen = false;
  // The box is a modal form: find it once it is active and answer it with Enter.
  Screen->OnActiveFormChange = [&](rtl::TObject*) {
    TCustomForm* a = Screen->ActiveForm();
    // The event comes for each change of active form, including the return to f, and there may be
    // no active form at all. The flag limits the answer to a single Enter.
    if (a && a != f && !boxSeen) {
      boxSeen = true;
      boxTitle = rtl::StringToUtf8(a->Caption());
      headless::PressKey(VK_RETURN);
    }
  };
  Application->SetTitle(u"Converter");
  // Does not return until the box is closed, so the key that closes it has to come from the
  // handler above.
  Click(b);
  EXPECT_TRUE(boxSeen);
  EXPECT_EQ(boxTitle, "Converter");
  Screen->OnActiveFormChange = nullptr;
}

// The plain box's question: Yes and No, No the default with MB_DEFBUTTON2,
// so that Enter answers No; the arrows move the default; Escape is No.
TEST_F(FormsTest, AMessageBoxQuestionAnswersNoUnlessYesIsChosen) {
  TForm* f = MakeForm();
  struct Case {
    const char* name;
    unsigned flags;
    std::vector<int> keys;
    int expected;
  };
  const unsigned question = MB_YESNO | MB_ICONQUESTION;
  const Case cases[] = {
      {"Enter on No", question | MB_DEFBUTTON2, {VK_RETURN}, IDNO},
      {"Escape", question | MB_DEFBUTTON2, {VK_ESCAPE}, IDNO},
      {"left to Yes, Enter", question | MB_DEFBUTTON2, {VK_LEFT, VK_RETURN}, IDYES},
      {"Enter on Yes", question, {VK_RETURN}, IDYES},
      {"Enter on OK", MB_OK, {VK_RETURN}, IDOK},
  };
  // The button that takes Enter carries the focus rectangle: the dotted row
  // 3 pixels inside its top edge. Buttons 75 wide, 8 apart, centred, 12
  // above the bottom.
  auto dottedButtons = [](TCustomForm* ABox, int ACount) {
    const testsupport::TShot shot = testsupport::Shot(ABox);
    RECT wr;
    GetWindowRect(ABox->Handle(), &wr);
    const rtl::TPoint origin = ABox->ClientToScreen({0, 0});
    // Converts client positions to positions in the picture, which includes the frame. Two buttons
    // make a row of 2 * 75 + 8 = 158, and the second starts 83 after the first. The button is 24
    // high, hence 12 + 24 up from the bottom and then 3 down.
    const int rowW = ACount * 75 + (ACount - 1) * 8, y = origin.Y - wr.Top + ABox->ClientHeight() - 12 - 24 + 3;
    std::vector<bool> dotted;
    for (int i = 0; i < ACount; ++i) {
      // The 4 pixels added here and the width of 66 below keep the samples clear of the button's
      // left and right edges, whose colours would be mistaken for dots.
      const int x0 = origin.X - wr.Left + (ABox->ClientWidth() - rowW) / 2 + i * 83 + 4;
      std::set<std::uint32_t> colours;
      for (int x = x0; x < x0 + 66; ++x) colours.insert(shot.At(x, y));
      // A dotted row alternates between colours, whereas the same row on a button without the
      // focus rectangle has a single one.
      dotted.push_back(colours.size() > 1);
    }
    return dotted;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool seen = false;
    Screen->OnActiveFormChange = [&](rtl::TObject*) {
      TCustomForm* a = Screen->ActiveForm();
      if (!a || a == f || seen) return;
      seen = true;
      // The picture is checked when Enter is the sole key, since the default has not been moved by
      // an arrow. It happens before any key is queued, while the box still looks as it opened.
      if (c.keys.size() == 1 && c.keys[0] == VK_RETURN) {
        // The mask separates the button set from the icon and default-button bits that share the
        // same flags value.
        const bool question = (c.flags & MB_TYPEMASK) == MB_YESNO;
        const std::vector<bool> expected =
            !question ? std::vector<bool>{true}
                      : std::vector<bool>{!(c.flags & MB_DEFBUTTON2), (c.flags & MB_DEFBUTTON2) != 0};
        EXPECT_EQ(dottedButtons(a, int(expected.size())), expected);
        const std::string dir = std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/gallery/";
        std::filesystem::create_directories(dir);
        // The answer's number goes into the name. The cases drawn answer No, Yes and OK, so none
        // overwrites another's picture.
        RenderToPng(a, dir + "message_box_" + std::to_string(c.expected) + ".png");
      }
      // Enter and Escape come with the character they type; the arrow has none.
      for (int k : c.keys) headless::PressKey(k, k == VK_RETURN ? u"\r" : k == VK_ESCAPE ? u"\x1b" : u"");
    };
    EXPECT_EQ(Application->MessageBox(u"Delete?", u"删除", c.flags), c.expected);
    // Guards against a box that returned the right answer without ever becoming active, in which
    // case the checks in the handler would not have run.
    EXPECT_TRUE(seen);
    Screen->OnActiveFormChange = nullptr;
  }
}

// The skin library's hint window stands in for the plain one.
class RecordingHint : public THintWindow {
 public:
  RecordingHint(rtl::TComponent* o, std::vector<std::string>* log) : THintWindow(o), log_(log) {}
  // Logs the text as it is finally shown, after any change by OnShowHint, and then lets the base
  // class show the window as usual.
  void ActivateHint(rtl::TRect r, const rtl::String& hint) override {
    log_->push_back("show " + rtl::StringToUtf8(hint));
    THintWindow::ActivateHint(r, hint);
  }
 private:
  // Borrowed from the test, not owned; it must outlive the last hint shown.
  std::vector<std::string>* log_;
};

TEST_F(FormsTest, HintsShowAfterThePauseInTheReplaceableHintWindow) {
  TForm* f = MakeForm();
  auto* b = Make<TTestButton>(f, 10, 10, 75, 25);
  b->SetHint(u"Start converting");
  b->SetShowHint(true);
  Application->SetHintWindowClass([this](rtl::TComponent* o) { return new RecordingHint(o, &log); });
  Application->HintPause = 500;
  Application->HintHidePause = 2000;
  headless::MouseMove(Scr(b, 5, 5));
  Pump();
  // Tests the boundary exactly: at 499 ms nothing is shown, and 1 ms more completes the pause of
  // 500.
  headless::AdvanceClock(499);
  Pump();
  EXPECT_TRUE(log.empty());
  headless::AdvanceClock(1);
  Pump();
  ASSERT_EQ(log, (std::vector<std::string>{"show Start converting"}));
  THintWindow* w = Application->HintWindow();
  ASSERT_NE(dynamic_cast<RecordingHint*>(w), nullptr);
  EXPECT_TRUE(IsWindowVisible(w->Handle()));
  // Owned by the application's hidden window, never activated.
  EXPECT_EQ(GetWindow(w->Handle(), GW_OWNER), Application->Handle());
  EXPECT_FALSE(IsWindowVisible(Application->Handle()));
  EXPECT_EQ(GetActiveWindow(), f->Handle());
  headless::AdvanceClock(2000);
  Pump();
  EXPECT_FALSE(IsWindowVisible(w->Handle()));
  // A press cancels a pending hint.
  log.clear();
  // Leaves the button first, so that coming back starts a new pending hint for the press to
  // cancel. The clock is then moved 1000 ms, twice the pause, to show that none is left.
  headless::MouseMove(Scr(f, 200, 150));
  headless::MouseMove(Scr(b, 6, 6));
  headless::MouseDown(Scr(b, 6, 6));
  headless::MouseUp(Scr(b, 6, 6));
  Pump();
  headless::AdvanceClock(1000);
  Pump();
  EXPECT_TRUE(log.empty());
}

TEST_F(FormsTest, HintTextComesFromTheParentsAndMayBeChangedOrRefused) {
  TForm* f = MakeForm();
  auto* panel = Make<TTestPanel>(f, 0, 0, 200, 100);
  panel->SetHint(u"panel hint");
  panel->SetShowHint(true);
  auto* inner = Make<TTestLabel>(panel, 10, 10, 60, 15, u"x");  // no hint of its own; shows its parent's
  auto* refusing = Make<TTestButton>(panel, 100, 10, 60, 25);
  refusing->SetHint(u"never");
  // A nonzero Result for CM_HINTSHOW refuses the hint. The message is answered here and not passed
  // on; everything else goes to WndProc.
  refusing->WindowProc = [refusing](TMessage& m) {
    if (m.Msg == CM_HINTSHOW) {
      m.Result = 1;
      return;
    }
    refusing->WndProc(m);
  };
  Application->SetHintWindowClass([this](rtl::TComponent* o) { return new RecordingHint(o, &log); });
  // The text is passed by reference, so the added "!" appears in the window. It also shows in the
  // log that the hint went through this handler.
  Application->OnShowHint = [](rtl::String& s, bool&, THintInfo& info) {
    s += u"!";
    EXPECT_NE(info.HintControl, nullptr);
  };
  for (TControl* c : std::initializer_list<TControl*>{inner, refusing}) {
    // The pointer rests on the bare form, outside the 200 x 100 panel, long enough for an earlier
    // hint to run out. Each control then starts its own full pause.
    headless::MouseMove(Scr(f, 250, 150));
    Pump();
    headless::AdvanceClock(3000);
    Pump();
    headless::MouseMove(Scr(c, 3, 3));
    Pump();
    headless::AdvanceClock(Application->HintPause);
    Pump();
  }
  // One entry for two controls: the label shows the panel's text, and the button's "never" does
  // not appear.
  EXPECT_EQ(log, (std::vector<std::string>{"show panel hint!"}));
  refusing->WindowProc = nullptr;
  Application->OnShowHint = nullptr;
}

TEST_F(FormsTest, ScreenKnowsFormsTheActiveFormAndTheWorkArea) {
  TForm* a = MakeForm();
  TForm* b = MakeForm();
  EXPECT_EQ(Screen->FormCount(), 2);
  EXPECT_EQ(Screen->ActiveForm(), b);
  // Index 0 is the form made last, which is also the active one, and not the first made.
  EXPECT_EQ(Screen->Forms(0), b);
  a->Show();
  Pump();
  EXPECT_EQ(Screen->ActiveForm(), a);
  EXPECT_EQ(Screen->WorkAreaRect(), rtl::Rect(0, 0, 1280, 984));
  EXPECT_EQ(Screen->Width(), 1280);
  b->Free();
  EXPECT_EQ(Screen->FormCount(), 1);
  EXPECT_GT(Screen->Fonts()->Count(), 0);
  EXPECT_NE(Screen->Cursors(crHourGlass), nullptr);
}

TEST_F(FormsTest, RenderingAFormWritesItsFrameAndClient) {
  TForm* f = MakeForm(240, 160, false);
  f->SetCaption(u"TavrelAndroid手机视频转换器");
  Make<TTestButton>(f, 20, 20, 90, 28, u"&Convert");
  Make<TTestLabel>(f, 20, 60, 120, 17, u"Label");
  std::string dir = ::testing::TempDir();
  std::string whole = dir + "/forms_render_whole.png", client = dir + "/forms_render_client.png";
  ASSERT_TRUE(RenderToPng(f, whole));
  ASSERT_TRUE(RenderClientToPng(f, client));
  // Rendering must work on a form that has not been shown, and must leave it hidden.
  EXPECT_FALSE(f->Visible());
  EXPECT_FALSE(IsWindowVisible(f->Handle()));
  // The picture holds the whole window, frame included, or the client area only.
  auto pngSize = [](const std::string& path) {
    std::FILE* fp = std::fopen(path.c_str(), "rb");
    unsigned char h[24] = {};
    if (fp) {
      std::fread(h, 1, sizeof h, fp);
      std::fclose(fp);
    }
    auto be = [&](int o) { return (h[o] << 24) | (h[o + 1] << 16) | (h[o + 2] << 8) | h[o + 3]; };
    return std::pair<int, int>(be(16), be(20));
  };
  EXPECT_EQ(pngSize(whole), std::make_pair(240, 160));
  EXPECT_EQ(pngSize(client), std::make_pair(f->ClientWidth(), f->ClientHeight()));
  EXPECT_LT(f->ClientWidth(), 240);
}

// A worker hands work to the GUI thread while the main loop runs.
class Worker : public rtl::TThread {
 public:
  // Incremented on the GUI thread and read by the test; atomic, so that neither side needs a lock.
  std::atomic<int> ran{0};
 protected:
  void Execute() override {
    // Synchronize blocks until the main loop has run the method, so all three increments are
    // complete before Terminate is asked for. This is why the count is exactly 3 when Run returns.
    for (int i = 0; i < 3; ++i) Synchronize([this] { ran.fetch_add(1); });
    Synchronize([] { Application->Terminate(); });
  }
};

TEST_F(FormsTest, TheMainLoopRunsSynchronizedMethodsAndEndsOnTerminate) {
  // The worker runs in real time, and nothing here would move the fake clock on while the loop
  // waits.
  headless::UseFakeClock(false);
  MakeForm();
  Worker w;
  w.Start();
  Application->Run();
  w.WaitFor();
  EXPECT_EQ(w.ran.load(), 3);
  EXPECT_TRUE(Application->Terminated());
}

TEST_F(FormsTest, QueuedMethodsRunInTheLoopWithoutTheWorkerWaiting) {
  headless::UseFakeClock(false);
  MakeForm();
  std::atomic<int> queued{0};
  std::thread t([&] {
    // Queue returns at once, so the thread may finish before any of these has run. They run in the
    // order queued; Terminate comes last and leaves the five increments ahead of it. The counter
    // is held by reference and must live until Run has returned.
    for (int i = 0; i < 5; ++i) rtl::TThread::Queue(nullptr, [&] { queued.fetch_add(1); });
    rtl::TThread::Queue(nullptr, [] { Application->Terminate(); });
  });
  Application->Run();
  // A std::thread must be joined before it is destroyed, or the whole program is terminated.
  t.join();
  EXPECT_EQ(queued.load(), 5);
}

TEST_F(FormsTest, OnMessageSeesMessagesBeforeDispatchAndMayKeepThem) {
  TForm* f = MakeForm();
  int reached = 0;
  // Counts what reaches the window, to be compared with what OnMessage saw: two messages seen, one
  // delivered.
  f->WindowProc = [&](TMessage& m) {
    if (m.Msg == WM_USER + 1) ++reached;
    f->WndProc(m);
  };
  std::vector<WPARAM> seen;
  Application->OnMessage = [&](MSG& m, bool& handled) {
    if (m.message != WM_USER + 1) return;
    seen.push_back(m.wParam);
    // Keeps the message whose wParam is 2 from being dispatched; the one with 1 passes on to the
    // form.
    handled = m.wParam == 2;
  };
  // Posted because OnMessage works on the queue; a sent message would go straight to the window
  // procedure.
  PostMessageW(f->Handle(), WM_USER + 1, 1, 0);
  PostMessageW(f->Handle(), WM_USER + 1, 2, 0);
  Application->ProcessMessages();
  EXPECT_EQ(seen, (std::vector<WPARAM>{1, 2}));
  EXPECT_EQ(reached, 1);
  f->WindowProc = nullptr;
  Application->OnMessage = nullptr;
}

TEST_F(FormsTest, MinimizeAndRestoreTheMainForm) {
  auto* main = Application->CreateForm<TForm>();
  main->Show();
  Pump();
  Application->OnMinimize = Logger("minimize");
  Application->OnRestore = Logger("restore");
  Application->Minimize();
  Pump();
  EXPECT_EQ(main->WindowState(), wsMinimized);
  Application->Restore();
  Pump();
  EXPECT_EQ(main->WindowState(), wsNormal);
  EXPECT_EQ(log, (std::vector<std::string>{"minimize", "restore"}));
}

TEST_F(FormsTest, TerminateFromAnotherThreadWakesTheLoop) {
  headless::UseFakeClock(false);
  MakeForm();
  // Nothing orders this call against Run: it may come before the loop starts or while it waits,
  // and Run must return either way.
  std::thread t([] { Application->Terminate(); });
  Application->Run();
  t.join();
  EXPECT_TRUE(Application->Terminated());
}

}  // namespace
}  // namespace formstest

namespace formstest {
namespace {

// Pictures to look at: written to gallery/ beside the test program, in the build folder.
TEST_F(FormsTest, GalleryOfPlainForms) {
  // Taken from the running program's own path, so the pictures land in the same folder whatever
  // the current directory is.
  std::string dir = std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/gallery/";
  std::filesystem::create_directories(dir);
  auto* main = new TForm(Application);
  main->SetCaption(u"TavrelAndroid手机视频转换器");
  main->SetBorderStyle(bsSingle);
  main->SetBorderIcons({biSystemMenu, biMinimize});
  // Sets the client area, so the picture comes out larger than 805 x 541 by the frame around it.
  main->SetClientSize(805, 541);
  EXPECT_TRUE(RenderToPng(main, dir + "main_form.png"));

  TForm* d = MakeForm(320, 180, false);
  d->SetCaption(u"选项 Options");
  d->SetBorderStyle(bsDialog);
  auto* label = Make<TTestLabel>(d, 12, 14, 120, 17, u"输出文件夹:");
  auto* edit = Make<TTestEdit>(d, 12, 36, 280, 22);
  edit->typed = u"/home/user/Tavrel视频软件/输出";
  auto* ok = Make<TTestButton>(d, 120, 110, 80, 26, u"确定(&O)");
  Make<TTestButton>(d, 210, 110, 80, 26, u"&Cancel")->SetEnabled(false);
  ok->Default = true;
  (void)label;
  // This form is shown and its button focused before rendering, so that the picture includes the
  // active frame and the focus; the main form above is drawn without being shown.
  d->Show();
  Pump();
  ok->SetFocus();
  Pump();
  EXPECT_TRUE(RenderToPng(d, dir + "dialog.png"));
  EXPECT_TRUE(RenderClientToPng(d, dir + "dialog_client.png"));

  ok->SetHint(u"保存设置并关闭 Save and close");
  ok->SetShowHint(true);
  headless::MouseMove(Scr(ok, 10, 10));
  Pump();
  // The hint window appears after the pause, so the clock is moved by exactly that much before it
  // is drawn.
  headless::AdvanceClock(Application->HintPause);
  Pump();
  ASSERT_NE(Application->HintWindow(), nullptr);
  EXPECT_TRUE(RenderToPng(Application->HintWindow(), dir + "hint.png"));
}

}  // namespace
}  // namespace formstest
