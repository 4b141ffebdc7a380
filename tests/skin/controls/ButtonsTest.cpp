/*
 * Drives the skinned push, speed and menu buttons and their base class through a headless window
 * system, then checks the event log, the control state and single pixels. Tests build controls on
 * the fixture's form, simulate pointer, keys and clock, and pump the messages before looking at
 * the result. Time moves only when a test advances the clock, so morphs, repeats and animations
 * can be checked step by step. The menu tests also install a fake menu engine through a global
 * hook; it is a local of the test, so the hook has to be cleared before the test returns.
 */
#include <climits>

#include "platform/forms/Actions.h"
#include "platform/forms/ImgList.h"
#include "skin/controls/bsSkinButtons.h"
#include "skin/controls/bsSkinMenuIntf.h"
#include "skin/controls/bsSkinPanels.h"
#include "tests/skin/controls/SkinControlsTestUtil.h"
#include "tests/skin/controls/SkinChangeTestUtil.h"
#include "tests/support/Looks.h"

namespace skinctltest {
namespace {

constexpr int VK_RETURN = 13, VK_SPACE = 32, VK_ESCAPE = 27, VK_TAB = 9;

// A plain focusable control, for the focus resting on something that is not a skinned button.
class TPlainFocus : public forms::TCustomControl {
 public:
  explicit TPlainFocus(rtl::TComponent* o) : TCustomControl(o) { SetTabStop(true); }
};

// ---------------------------------------------------------------- bases
class TFixedControl : public TbsSkinCustomControl {
 public:
  // The name is set in the constructor, so the first SetSkinData already looks up "fixed".
  explicit TFixedControl(rtl::TComponent* o) : TbsSkinCustomControl(o) { FSkinDataName = u"fixed"; }
};

TEST_F(SkinControlsTest, BasesFitTheirSizeToTheSkinAndFallBackToThePlainLook) {
  auto& s = Skin();
  // The 50 x 40 asked for here does not last: without a skin the default size replaces it, and
  // with one the skin's 20 x 20 does.
  auto* fixed = Make<TFixedControl>(form, 10, 10, 50, 40);
  fixed->SetDefaultWidth(33);
  fixed->SetDefaultHeight(22);
  EXPECT_EQ(fixed->Width(), 33) << "unskinned: the default size is taken";
  fixed->SetSkinData(&s);
  EXPECT_EQ(fixed->GetResizeModeValue(), 0);
  EXPECT_EQ(fixed->Width(), 20);
  fixed->SetBounds(10, 10, 70, 70);
  EXPECT_EQ(fixed->Width(), 20) << "a fixed-size control keeps the skin's size";
  EXPECT_EQ(PixelAt(fixed, 10, 10), Rgb(kNormal));

  auto* wide = Make<TFixedControl>(form, 10, 60, 50, 40);
  wide->SetSkinDataName(u"wide");
  wide->SetSkinData(&s);
  // Mode 2 lets the width follow SetBounds while the height comes from the skin, so asking for 90
  // x 50 gives 90 x 20. Mode 0, above, ignores both.
  EXPECT_EQ(wide->GetResizeModeValue(), 2);
  wide->SetBounds(10, 60, 90, 50);
  EXPECT_EQ(wide->Width(), 90);
  EXPECT_EQ(wide->Height(), 20) << "width-only: the skin's height stays";

  // The index found by the last lookup is kept, so 3 still stands after the rename. ChangeSkinData
  // does the new lookup, finds no such name, sets -1 and brings back the default width and the
  // plain face.
  fixed->SetSkinDataName(u"absent");
  EXPECT_EQ(fixed->SkinIndex(), 3) << "the name alone changes nothing until the next skin change";
  fixed->ChangeSkinData();
  EXPECT_EQ(fixed->SkinIndex(), -1);
  EXPECT_EQ(fixed->Width(), 33);
  EXPECT_EQ(PixelAt(fixed, 10, 10), Rgb(gdi::ColorToRGB(gdi::clBtnFace)));
}

TEST_F(SkinControlsTest, RemovingTheSkinLeavesControlsUnskinned) {
  auto* b = Make<TbsSkinButton>(form, 10, 10, 75, 25);
  // The fixture's skin is replaced by one this test can destroy while the button still points at
  // it.
  sd = std::make_unique<TbsSkinData>(form);
  MakeTestSkin(*sd, false);
  b->SetSkinData(sd.get());
  EXPECT_EQ(b->SkinIndex(), 0);
  // Destroying the skin data has to clear the button's pointer to it; the forced repaint then
  // shows that drawing copes with the missing skin and leaves the index at -1.
  sd.reset();
  EXPECT_EQ(b->SkinData(), nullptr);
  form->Repaint();
  EXPECT_EQ(b->SkinIndex(), -1);
}

TEST_F(SkinControlsTest, TranslatedSkinRectanglesFollowTheSize) {
  auto& s = Skin();
  struct TProbe : TbsSkinCustomControl {
    using TbsSkinCustomControl::TbsSkinCustomControl;
  };
  auto* c = Make<TProbe>(form, 0, 0, 20, 20);
  c->SetSkinDataName(u"panel");
  c->SetSkinData(&s);
  // Against the 20 x 20 skin picture the control is 100 wider and 40 higher. A coordinate near the
  // right edge moves by 100 and one near the bottom by 40: 18 becomes 118 across and 58 down.
  c->SetBounds(0, 0, 120, 60);
  struct Case {
    rtl::TRect in, out;
  } cases[] = {
      {{0, 0, 2, 2}, {0, 0, 2, 2}},         // top-left corner: fixed
      {{18, 0, 19, 2}, {118, 0, 119, 2}},   // top-right corner: moves right
      {{0, 18, 2, 19}, {0, 58, 2, 59}},     // bottom-left corner: moves down
      {{18, 18, 19, 19}, {118, 58, 119, 59}},
      {{1, 1, 19, 2}, {1, 1, 119, 2}},      // spans the top: grows
      {{1, 1, 19, 19}, {1, 1, 119, 59}},    // spans everything
  };
  for (const auto& k : cases) EXPECT_EQ(c->TranslateSkinRect(k.in), k.out) << k.in.Left << "," << k.in.Top;
  // 103 + 14 is 117 and 43 + 14 is 57, so the client part keeps a distance of 3 from each edge of
  // the 120 x 60 control.
  EXPECT_EQ(c->RealClientRect(), (rtl::TRect{3, 3, 103 + 14, 43 + 14}));
}

// ---------------------------------------------------------------- push button
TEST_F(SkinControlsTest, ButtonPointerEventOrder) {
  auto* b = Make<TbsSkinButton>(form, 10, 10, 75, 25, u"OK");
  b->OnClick = Logger("click");
  b->OnMouseDown = MouseLogger("down");
  b->OnMouseUp = MouseLogger("up");
  Down(b);
  Up(b);
  EXPECT_EQ(log, (std::vector<std::string>{"down", "click", "up"}));

  log.clear();
  Down(b);
  EXPECT_TRUE(b->Down());
  Leave();
  EXPECT_FALSE(b->MouseIn());
  // Crossing in and out again during one press must not leave a click behind: what counts is where
  // the pointer is at the release, here far outside the 75 x 25 button.
  Enter(b);
  Leave();
  Up(b, 200, 200);
  EXPECT_EQ(log, (std::vector<std::string>{"down", "up"})) << "released outside: no click";
  EXPECT_FALSE(b->Down());

  log.clear();
  Down(b);
  Leave();
  Enter(b);
  Up(b);
  EXPECT_EQ(log, (std::vector<std::string>{"down", "click", "up"})) << "re-entered before the release";
}

TEST_F(SkinControlsTest, ButtonKeysAndDialogRoles) {
  auto* ok = Make<TbsSkinButton>(form, 10, 10, 75, 25, u"&OK");
  auto* cancel = Make<TbsSkinButton>(form, 100, 10, 75, 25, u"Cancel");
  auto* other = Make<TPlainFocus>(form, 10, 60, 50, 20);
  ok->SetDefault(true);
  cancel->Cancel = true;
  cancel->ModalResult = forms::mrCancel;
  ok->OnClick = Logger("ok");
  // The handler logs the form's modal result as it stands during the click. "cancel 2" therefore
  // shows that the button has passed on mrCancel, which is 2, before its OnClick runs.
  cancel->OnClick = [&](rtl::TObject*) { log.push_back("cancel " + std::to_string(form->ModalResult())); };
  Pump();

  // OK is the default button, yet Enter belongs to the skinned button that has the focus. The log
  // must hold Cancel's click alone, with no second one from the default.
  cancel->SetFocus();
  Pump();
  Key(VK_RETURN);
  EXPECT_EQ(log, (std::vector<std::string>{"cancel 2"})) << "Enter clicks the focused button once";

  log.clear();
  // With the focus on a control that is no button, Enter goes to the default button and Esc to the
  // one marked Cancel, and neither needs the focus.
  other->SetFocus();
  Pump();
  EXPECT_TRUE(ok->MouseIn()) << "the default button is drawn hot while the focus is elsewhere";
  Key(VK_RETURN);
  EXPECT_EQ(log, (std::vector<std::string>{"ok"}));

  log.clear();
  Key(VK_ESCAPE);
  EXPECT_EQ(log, (std::vector<std::string>{"cancel 2"}));

  // With a modifier held the keys are the focused control's (Alt+Enter: an
  // item's properties), not the dialog's.
  log.clear();
  // The log is checked once after all three rounds, so a click from any of the six key presses
  // would show. Each modifier is released before the next is pressed, to test them one at a time.
  for (int modifier : {win::VK_MENU, win::VK_CONTROL, win::VK_SHIFT}) {
    win::headless::KeyDown(modifier);
    Key(VK_RETURN);
    Key(VK_ESCAPE);
    win::headless::KeyUp(modifier);
    Pump();
  }
  EXPECT_EQ(log, std::vector<std::string>{}) << "Enter or Esc with a modifier pressed a dialog button";
  Key(VK_RETURN);
  EXPECT_EQ(log, (std::vector<std::string>{"ok"})) << "alone again, Enter is the default button's";

  log.clear();
  ok->SetFocus();
  Pump();
  // Press and release are sent apart, so the held state can be seen in between: the button is down
  // while Space is held and up again after the click.
  win::headless::KeyDown(VK_SPACE);
  Pump();
  EXPECT_TRUE(ok->Down());
  win::headless::KeyUp(VK_SPACE);
  Pump();
  EXPECT_EQ(log, (std::vector<std::string>{"ok"})) << "Space clicks once, on release";
  EXPECT_FALSE(ok->Down());

  log.clear();
  cancel->SetFocus();
  Pump();
  EXPECT_FALSE(ok->MouseIn()) << "focus on another skinned button: the default is not hot";
}

TEST_F(SkinControlsTest, ButtonRepeatClicksOnTheFakeClock) {
  auto* b = Make<TbsSkinButton>(form, 10, 10, 75, 25);
  b->RepeatMode = true;
  std::vector<int> at;
  int now = 0;
  // Each click records the value of now at the start of the clock step that caused it. 590 stands
  // for the step from 590 to 600 ms after the press; after that one click follows every 100 ms.
  b->OnClick = [&](rtl::TObject*) { at.push_back(now); };
  Down(b);
  for (; now < 1000; now += 10) {
    win::headless::AdvanceClock(10);
    Pump();
  }
  // Clicks fall in the 10 ms step after they are due.
  EXPECT_EQ(at, (std::vector<int>{590, 690, 790, 890, 990}));
  // The button is still held here. From now on only the number of clicks matters, as now no longer
  // changes.
  at.clear();
  Leave();
  EXPECT_FALSE(b->Repeating()) << "leaving stops the repeats";
  Advance(300);
  EXPECT_TRUE(at.empty());
  Enter(b);
  EXPECT_TRUE(b->Repeating()) << "coming back restarts the delay";
  // 400 ms is shorter than the first delay of about 600 ms, so a restarted delay gives no click. A
  // repeat that had gone on at 100 ms would have given several.
  Advance(400);
  EXPECT_TRUE(at.empty());
  Up(b);
  EXPECT_EQ(at.size(), 1u) << "and the release clicks";
  EXPECT_FALSE(b->Repeating());
}

TEST_F(SkinControlsTest, ButtonGroupsLatchWithinOneParent) {
  auto* a = Make<TbsSkinButton>(form, 10, 10, 60, 25, u"A");
  auto* b = Make<TbsSkinButton>(form, 80, 10, 60, 25, u"B");
  auto* panel = Make<forms::TCustomControl>(form, 10, 100, 200, 60);
  auto* c = Make<TbsSkinButton>(panel, 10, 10, 60, 25, u"C");
  // Joining a group takes the button out of the focus and tab order, which the two checks below
  // confirm.
  for (auto* x : {a, b, c}) x->SetGroupIndex(1);
  EXPECT_FALSE(a->CanFocused());
  EXPECT_FALSE(a->TabStop());
  a->OnClick = Logger("a");
  b->OnClick = Logger("b");
  // C is latched beforehand so that the presses on A and B, with the same group index, have
  // something to lift by mistake. It must still be down at the end.
  c->SetDown(true);
  // The log is read before the release: a group button latches and clicks on the press, unlike an
  // ordinary one.
  Down(a);
  EXPECT_EQ(log, (std::vector<std::string>{"a"})) << "a group button clicks on the press";
  Up(a);
  EXPECT_TRUE(a->Down());
  Down(b);
  Up(b);
  EXPECT_TRUE(b->Down());
  EXPECT_FALSE(a->Down());
  EXPECT_TRUE(c->Down()) << "another parent is another group";
  log.clear();
  Down(b);
  Up(b);
  EXPECT_TRUE(log.empty()) << "clicking a down button does nothing without AllowAllUp";
  // With AllowAllUp set, the same click on a latched button lifts it and fires OnClick, which
  // leaves the whole group up.
  b->AllowAllUp = true;
  Down(b);
  Up(b);
  EXPECT_EQ(log, (std::vector<std::string>{"b"}));
  EXPECT_FALSE(b->Down());
}

TEST_F(SkinControlsTest, ButtonLooksBySamplePixels) {
  auto& s = Skin();
  auto* b = Make<TbsSkinButton>(form, 10, 10, 75, 25);
  auto* other = Make<TPlainFocus>(form, 10, 60, 50, 20);
  other->SetFocus();
  Pump();
  // Plain look.
  EXPECT_EQ(PixelAt(b, 0, 0), Rgb(gdi::ColorToRGB(gdi::clBtnShadow)));
  EXPECT_EQ(PixelAt(b, 5, 5), Rgb(gdi::ColorToRGB(gdi::clBtnFace)));
  Enter(b);
  // Under the pointer the plain look changes both the frame, sampled in the corner at 0, 0, and
  // the face, sampled inside at 5, 5.
  EXPECT_EQ(PixelAt(b, 0, 0), 0x000080u);
  EXPECT_EQ(PixelAt(b, 5, 5), 0xB6BDD2u);
  win::headless::MouseDown(Scr(b, 5, 5));
  Pump();
  EXPECT_EQ(PixelAt(b, 5, 5), 0x8593B5u);
  Up(b);
  EXPECT_TRUE(b->Focused()) << "a press takes the focus";
  other->SetFocus();
  // Skinned looks: normal, hot, pressed, disabled.
  b->SetSkinData(&s);
  Leave();
  EXPECT_EQ(PixelAt(b, 5, 5), Rgb(kNormal));
  // The skin's picture is only 20 x 20, so a sample at 70, 20 of the 75 x 25 button can have the
  // normal colour only if the picture was stretched over the whole face.
  EXPECT_EQ(PixelAt(b, 70, 20), Rgb(kNormal)) << "nine-part: the middle stretches";
  Enter(b);
  EXPECT_EQ(PixelAt(b, 5, 5), Rgb(kHot));
  win::headless::MouseDown(Scr(b, 5, 5));
  Pump();
  EXPECT_EQ(PixelAt(b, 5, 5), Rgb(kDown));
  Leave();
  EXPECT_EQ(PixelAt(b, 5, 5), Rgb(kNormal)) << "held but outside: not pressed, and focused but not hot";
  // The release outside ends the press without a click, so the disabled look is tested on a button
  // that is no longer held.
  Up(b, 200, 200);
  b->SetEnabled(false);
  EXPECT_EQ(PixelAt(b, 5, 5), Rgb(kDisabled));
}

// A button is drawn hot only under the pointer, or as the default button
// while the focus rests on a control that is no button: the focus alone (on
// the first button of a form as it starts, or back on the button that
// opened a dialog once the dialog has closed) shows as the skin's focused
// face or a focus frame, and no morph fades the hot face in for it.
TEST_F(SkinControlsTest, ButtonIsHotOnlyUnderThePointerOrAsTheDefault) {
  auto& s = Skin(true);
  auto* first = Make<TbsSkinButton>(form, 10, 10, 75, 25);
  auto* opener = Make<TbsSkinButton>(form, 100, 10, 75, 25);
  auto* plain = Make<TPlainFocus>(form, 10, 60, 50, 20);
  for (auto* b : {first, opener}) b->SetSkinData(&s);
  Leave();
  first->SetFocus();
  // A morph moves by 0.2 every 20 ms and is over after 100 ms. Waiting 200 ms means that a wrongly
  // started one would be seen at its end, as the full hot face.
  Advance(200);
  ASSERT_TRUE(first->Focused());
  EXPECT_FALSE(first->MouseIn());
  EXPECT_EQ(first->MorphKf(), 0.0);
  EXPECT_EQ(PixelAt(first, 5, 5), Rgb(kNormal)) << "focused at start, the pointer elsewhere";
  // The skin's own record for "button" is changed in place, and both buttons share it. Square(4)
  // is the fifth 20 x 20 picture, the one in the focused colour.
  auto* d = static_cast<TbsDataSkinButtonControl*>(s.CtrlList[std::size_t(s.GetControlIndex(u"button"))].get());
  d->FocusedSkinRect = Square(4);
  first->Invalidate();
  EXPECT_EQ(PixelAt(first, 5, 5), Rgb(kFocused)) << "the skin's focused face";
  Enter(first);
  Advance(200);
  EXPECT_EQ(PixelAt(first, 5, 5), Rgb(kHot)) << "focused and under the pointer";
  Leave();
  Advance(200);
  EXPECT_EQ(PixelAt(first, 5, 5), Rgb(kFocused));

  // The button that opened a modal dialog, which took the pointer along.
  opener->OnClick = [&](rtl::TObject*) {
    auto* dlg = new TForm(forms::Application);
    dlg->SetBounds(250, 250, 120, 80);
    dlg->AfterConstruction();
    // The close is posted, not sent, so it waits for the modal loop and OnShow can finish first.
    // The pointer is moved into the dialog before that, so the opener loses it as it would with a
    // real user.
    dlg->OnShow = [dlg](rtl::TObject*) {
      win::headless::MouseMove(dlg->ClientToScreen({20, 20}));
      win::PostMessageW(dlg->Handle(), win::WM_CLOSE, 0, 0);
    };
    dlg->ShowModal();
    // ShowModal returns only after the posted close was handled, so the dialog can be deleted
    // here.
    delete dlg;
  };
  Enter(opener);
  win::headless::Click(Scr(opener, 10, 10));
  Advance(200);
  // The focus is asserted first, as the pixel check means something only if the closing dialog
  // gave the focus back to its opener.
  ASSERT_TRUE(opener->Focused());
  EXPECT_FALSE(opener->MouseIn());
  EXPECT_EQ(PixelAt(opener, 5, 5), Rgb(kFocused)) << "focused after the dialog, the pointer elsewhere";

  // The default button is hot while the focus rests on a control that is no button.
  first->SetDefault(true);
  plain->SetFocus();
  Advance(200);
  EXPECT_TRUE(first->MouseIn());
  EXPECT_EQ(PixelAt(first, 5, 5), Rgb(kHot)) << "the default button";
  // Moving the focus to another skinned button takes the hot look from the default button,
  // although it stays the default.
  opener->SetFocus();
  Advance(200);
  EXPECT_FALSE(first->MouseIn());
  EXPECT_EQ(PixelAt(first, 5, 5), Rgb(kNormal)) << "the focus on another button";
}

// A focused skinned button shows its focus as the skin has it: by the skin's
// focused face, and by a dotted frame inside the face where the skin asks
// for one or has no focused face to show the focus with. The frame's dots
// have the caption's colour (white) along the top of the client part, row 3
// from x 3 to 71 of the 75 x 25 button.
TEST_F(SkinControlsTest, ButtonFocusShowsAsTheSkinHasIt) {
  auto& s = Skin();
  auto* d = static_cast<TbsDataSkinButtonControl*>(s.CtrlList[std::size_t(s.GetControlIndex(u"button"))].get());
  auto* b = Make<TbsSkinButton>(form, 10, 10, 75, 25);
  auto* other = Make<TPlainFocus>(form, 10, 60, 50, 20);
  b->SetSkinData(&s);
  Leave();
  // Counts the white pixels among the 69 from x 3 to 71 in row 3. A line with every second pixel
  // set gives 34 or 35, so the limit of 30 below means a frame is there.
  auto dots = [&] {
    int n = 0;
    for (int x = 3; x < 72; ++x) n += PixelAt(b, x, 3) == 0xFFFFFFu;
    return n;
  };
  // The frame is expected unless the skin has a focused face and does not ask for the frame, so
  // only the third case goes without. The last case shows face and frame together.
  const struct {
    bool face, showFocus;
    rtl::TColor look;
    bool frame;
  } cases[] = {{false, false, kNormal, true},
               {false, true, kNormal, true},
               {true, false, kFocused, false},
               {true, true, kFocused, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.face ? "focused face" : "no focused face") + (c.showFocus ? ", ShowFocus" : ""));
    d->FocusedSkinRect = c.face ? Square(4) : rtl::TRect{};
    d->ShowFocus = c.showFocus;
    // Lets the button take up the changed skin record before it is drawn. The focus then goes away
    // and comes back, so each case is seen both without and with it.
    b->ChangeSkinData();
    other->SetFocus();
    Pump();
    EXPECT_EQ(dots(), 0) << "no frame without the focus";
    EXPECT_EQ(PixelAt(b, 40, 12), Rgb(kNormal));
    b->SetFocus();
    Pump();
    ASSERT_TRUE(b->Focused());
    EXPECT_EQ(dots() >= 30, c.frame) << dots() << " dots";
    EXPECT_EQ(PixelAt(b, 40, 12), Rgb(c.look));
  }
}

TEST_F(SkinControlsTest, ButtonMorphStepsOnTheFakeClock) {
  auto& s = Skin(true);
  auto* b = Make<TbsSkinButton>(form, 10, 10, 75, 25);
  b->SetSkinData(&s);
  Enter(b);
  EXPECT_TRUE(b->Morphing());
  std::vector<double> steps;
  std::uint32_t mid = 0;
  // Stops as soon as the morph ends; the limit of 8 keeps a morph that never ends from hanging the
  // test. The picture taken at i == 1 belongs to the second step, factor 0.4.
  for (int i = 0; i < 8 && b->Morphing(); ++i) {
    win::headless::AdvanceClock(20);
    Pump();
    steps.push_back(b->MorphKf());
    if (i == 1) mid = PixelAt(b, 10, 10);
  }
  ASSERT_GE(steps.size(), 5u);
  EXPECT_NEAR(steps[0], 0.2, 1e-9);
  EXPECT_NEAR(steps[1], 0.4, 1e-9);
  EXPECT_EQ(steps.back(), 1.0);
  EXPECT_FALSE(b->Morphing()) << "pinned at 1 and stopped";
  // A 40 % blend of red (normal) towards green (hot).
  EXPECT_NEAR(int(mid & 0xFF), 0, 2);
  EXPECT_NEAR(int(mid >> 8 & 0xFF), int(0xC0 * 0.4), 3);
  EXPECT_NEAR(int(mid >> 16 & 0xFF), int(0xC0 * 0.6), 3);
  EXPECT_EQ(PixelAt(b, 10, 10), Rgb(kHot));
  Leave();
  Advance(200);
  EXPECT_EQ(b->MorphKf(), 0.0);
  EXPECT_EQ(PixelAt(b, 10, 10), Rgb(kNormal));
  // With effects off the button takes the hot face on the first paint, without any clock step.
  s.EnableSkinEffects = false;
  Enter(b);
  EXPECT_FALSE(b->Morphing()) << "no morph with effects off";
  EXPECT_EQ(PixelAt(b, 10, 10), Rgb(kHot));
}

TEST_F(SkinControlsTest, ButtonSkinChangeProtocol) {
  auto& s = Skin(true);
  FrameOf(form);  // the frame's own look is in place before the pointer enters
  auto* b = Make<TbsSkinButton>(form, 10, 10, 75, 25);
  b->SetSkinData(&s);
  Enter(b);
  Advance(200);
  ASSERT_EQ(b->MorphKf(), 1.0);
  // A skin change has two steps: the first drops the looked-up index, so the old skin's entry
  // cannot be used any more, and the message to the form then makes the controls look theirs up
  // again.
  b->BeforeChangeSkinData();
  EXPECT_EQ(b->SkinIndex(), -1);
  SendSkinChange(form, &s);
  EXPECT_EQ(b->MorphKf(), 1.0) << "hot over a skin change: factor 1 at once";
  EXPECT_FALSE(b->Morphing());
  // RefreshButton clears the hot state and the morph although the pointer has not moved, so the
  // button falls straight back to its normal face.
  b->RefreshButton();
  EXPECT_FALSE(b->MouseIn());
  EXPECT_EQ(b->MorphKf(), 0.0);
  EXPECT_EQ(PixelAt(b, 10, 10), Rgb(kNormal));
}

TEST_F(SkinControlsTest, ButtonGlyphFramesAndMargins) {
  // Frames count from 1. Of four, the first two flags together pick 3, the first flag alone picks
  // 4, and no flag picks 2. With three frames there is no fourth to pick, so the first flag alone
  // falls back to 1, and a single frame serves even with the second flag set.
  EXPECT_EQ(ButtonGlyphNum(4, true, true, true), 3);
  EXPECT_EQ(ButtonGlyphNum(4, true, false, true), 4);
  EXPECT_EQ(ButtonGlyphNum(4, false, false, false), 2);
  EXPECT_EQ(ButtonGlyphNum(3, true, false, true), 1);
  EXPECT_EQ(ButtonGlyphNum(1, false, true, true), 1);
  auto* b = Make<TbsSkinButton>(form, 10, 10, 75, 25);
  b->SetMargin(4);
  // A value below -1 is ignored and the old margin stays, so 4 survives the -5. -1 itself is
  // accepted.
  b->SetMargin(-5);
  EXPECT_EQ(b->Margin(), 4);
  b->SetMargin(-1);
  EXPECT_EQ(b->Margin(), -1);
}

TEST_F(SkinControlsTest, ButtonAnimationFrames) {
  TbsButtonLook look;
  // The strip is 120 x 20 and a frame 30 x 20, so frames lie side by side. Numbers start at 1:
  // frame 2 begins at 30. In the tall strip further down, frame 3 begins at 40 + 2 * 20 = 80.
  look.AnimateSkinRect = {0, 40, 120, 60};
  look.FrameCount = 4;
  EXPECT_EQ(look.AnimateFrameRect({0, 0, 30, 20}, 2), (rtl::TRect{30, 40, 60, 60})) << "side by side";
  look.AnimateSkinRect = {0, 40, 30, 120};
  EXPECT_EQ(look.AnimateFrameRect({0, 0, 30, 20}, 3), (rtl::TRect{0, 80, 30, 100})) << "one above the other";

  auto& s = Skin();
  auto* d = static_cast<TbsDataSkinButtonControl*>(s.CtrlList[0].get());
  d->AnimateSkinRect = {0, 0, 60, 20};  // normal, hot, down as three frames
  d->FrameCount = 3;
  d->AnimateInterval = 50;
  auto* b = Make<TbsSkinButton>(form, 10, 10, 75, 25);
  b->SetSkinData(&s);
  Enter(b);
  EXPECT_TRUE(b->Animating());
  EXPECT_EQ(b->CurrentFrame(), 1);
  win::headless::AdvanceClock(50);
  Pump();
  EXPECT_EQ(b->CurrentFrame(), 2);
  EXPECT_EQ(PixelAt(b, 10, 10), Rgb(kHot)) << "frame 2 of the strip";
  // Three frames of 50 ms are through after 150 ms. The pointer has not left, so this also shows
  // that the animation runs once and then goes back to frame 0, which means none is running.
  Advance(200);
  EXPECT_FALSE(b->Animating());
  EXPECT_EQ(b->CurrentFrame(), 0);
}

// ---------------------------------------------------------------- speed button
TEST_F(SkinControlsTest, SpeedButtonEventsGroupsAndCaptionWidths) {
  auto* a = Make<TbsSkinSpeedButton>(form, 10, 10, 25, 25, u"&A");
  a->OnClick = Logger("click");
  a->OnMouseDown = MouseLogger("down");
  a->OnMouseUp = MouseLogger("up");
  Down(a);
  Up(a);
  EXPECT_EQ(log, (std::vector<std::string>{"down", "up", "click"})) << "OnMouseUp before OnClick";

  auto* b = Make<TbsSkinSpeedButton>(form, 40, 10, 25, 25);
  // In a group the speed button clicks on the press, so its OnClick moves ahead of OnMouseUp, the
  // reverse of the order checked above.
  a->GroupIndex = b->GroupIndex = 3;
  log.clear();
  Down(a);
  Up(a);
  EXPECT_EQ(log, (std::vector<std::string>{"down", "click", "up"}));
  Down(b);
  Up(b);
  EXPECT_TRUE(b->Down());
  EXPECT_FALSE(a->Down());

  log.clear();
  // The character is offered to the form, which passes it on to its controls. A lower-case a
  // matches "&A", and the log shows OnClick alone, without mouse events.
  form->Perform(forms::CM_DIALOGCHAR, 'a');
  EXPECT_EQ(log, (std::vector<std::string>{"click"})) << "accelerator";
  a->SetVisible(false);
  log.clear();
  form->Perform(forms::CM_DIALOGCHAR, 'a');
  EXPECT_TRUE(log.empty()) << "a hidden button ignores its accelerator";

  auto* c = Make<TbsSkinSpeedButton>(form, 80, 10, 80, 25, u"Caption");
  // Both widths are set before the caption is switched, as SetShowCaption picks one of them and
  // resizes the button at once.
  c->WidthWithCaption = 80;
  c->WidthWithoutCaption = 30;
  c->SetShowCaption(false);
  EXPECT_EQ(c->Width(), 30);
  c->SetShowCaption(true);
  EXPECT_EQ(c->Width(), 80);
}

TEST_F(SkinControlsTest, SpeedButtonLooksAndMorph) {
  auto& s = Skin(true);
  auto* panel = Make<forms::TCustomControl>(form, 0, 0, 300, 100);
  // 0x00FFFF is yellow in the TColor order, blue in the high byte. It differs from the plain and
  // skinned looks checked here, so a yellow pixel proves that the button left its ground undrawn.
  panel->SetColor(0x00FFFF);
  auto* b = Make<TbsSkinSpeedButton>(panel, 10, 10, 40, 25);
  // Plain looks: flat shows no frame until hot.
  b->SetFlat(true);
  EXPECT_TRUE(b->Transparent());
  EXPECT_EQ(PixelAt(b, 0, 0), Rgb(0x00FFFF)) << "the parent shows through";
  Enter(b);
  EXPECT_EQ(PixelAt(b, 0, 0), 0x000080u);
  Leave();
  b->SetFlat(false);
  EXPECT_EQ(PixelAt(b, 0, 0), Rgb(gdi::ColorToRGB(gdi::clBtnShadow)));
  // Skinned.
  b->SetSkinData(&s);
  EXPECT_EQ(PixelAt(b, 10, 10), Rgb(kNormal));
  Enter(b);
  EXPECT_TRUE(b->Morphing());
  Advance(200);
  EXPECT_EQ(b->MorphKf(), 1.0);
  EXPECT_EQ(PixelAt(b, 10, 10), Rgb(kHot));
  win::headless::MouseDown(Scr(b, 5, 5));
  Pump();
  EXPECT_EQ(PixelAt(b, 10, 10), Rgb(kDown));
  Up(b);
  // Disabling also drops the hot state while the pointer is still over the button.
  b->SetEnabled(false);
  EXPECT_EQ(PixelAt(b, 10, 10), Rgb(kDisabled));
  EXPECT_FALSE(b->MouseIn());
  b->SetEnabled(true);
  b->SetFlat(true);
  Leave();
  EXPECT_EQ(PixelAt(b, 1, 1), Rgb(0x00FFFF)) << "transparent, neither hot nor pressed: no frame";
  // Effects are on and the button is skinned, as for the morph further up; being transparent is
  // all that keeps it from morphing here.
  Enter(b);
  EXPECT_FALSE(b->Morphing()) << "a transparent button never morphs";
  EXPECT_FALSE(b->Animating());
}

TEST_F(SkinControlsTest, SpeedButtonRepeat) {
  auto* b = Make<TbsSkinSpeedButton>(form, 10, 10, 25, 25);
  b->RepeatMode = true;
  b->RepeatInterval = 50;
  int clicks = 0;
  b->OnClick = [&](rtl::TObject*) { ++clicks; };
  // The first delay of 500 ms passes without a click. After that one comes every 50 ms, so 100 ms
  // give two, and the release adds the third.
  Down(b);
  Advance(500);
  EXPECT_EQ(clicks, 0) << "the first tick only arms the repeat";
  Advance(100);
  EXPECT_EQ(clicks, 2);
  Up(b);
  EXPECT_EQ(clicks, 3);
  EXPECT_FALSE(b->Repeating());
}

// ---------------------------------------------------------------- menu speed button
// A frame's menu engine that records what it is asked and closes on demand.
struct TFakeEngine : TbsSkinMenuEngine {
  std::vector<std::string>* log;
  // The control whose menu counts as open, null when there is none. PopupSkinMenu only notes it
  // and returns at once, so the menu stays open until the test calls End.
  forms::TControl* ctrl = nullptr;
  rtl::TRect rect{};
  void CloseSkinMenu() override { End(); }
  void PopupSkinMenu(TbsSkinPopupMenu*, rtl::TRect R, bool up, forms::TControl* c) override {
    log->push_back(up ? "popup up" : "popup");
    ctrl = c;
    rect = R;
  }
  void End() {
    auto* c = ctrl;
    // Cleared before the owner is told, so a popup opened from within SkinMenuClosed would keep
    // its own entry.
    ctrl = nullptr;
    SkinMenuClosed(c);
  }
};
// Read by the hook's lambda at the time of each call, so a test can take the engine away in the
// middle by setting this to null.
TFakeEngine* gEngine = nullptr;

TEST_F(SkinControlsTest, MenuSpeedButtonOpensItsMenuAndStaysPressedUntilItCloses) {
  TFakeEngine engine;
  engine.log = &log;
  gEngine = &engine;
  FindSkinMenuEngine = [](TbsSkinPopupMenu*) -> TbsSkinMenuEngine* { return gEngine; };
  auto* menu = new TbsSkinPopupMenu(form);
  auto* b = Make<TbsSkinMenuSpeedButton>(form, 10, 10, 60, 25, u"Add");
  b->SetSkinPopupMenu(menu);
  b->OnClick = Logger("click");
  b->OnMouseUp = MouseLogger("up");
  b->OnShowTrackMenu = Logger("show");
  b->OnHideTrackMenu = Logger("hide");
  // The menu opens on the press and the button then keeps itself down. The release that follows
  // must bring neither OnMouseUp nor OnClick.
  Down(b);
  Up(b);
  EXPECT_EQ(log, (std::vector<std::string>{"show", "popup"})) << "no click or mouse-up after the menu opened";
  // The engine gets the button's rectangle in screen coordinates, 60 x 25 from its client origin.
  EXPECT_EQ(engine.rect, (rtl::TRect{b->ClientOrigin().X, b->ClientOrigin().Y, b->ClientOrigin().X + 60,
                                     b->ClientOrigin().Y + 25}));
  EXPECT_TRUE(b->MenuTracked());
  EXPECT_TRUE(b->Down());
  EXPECT_EQ(PixelAt(b, 5, 5), 0x8593B5u) << "drawn pressed while open";
  Leave();
  EXPECT_TRUE(b->Down());
  engine.End();
  EXPECT_EQ(log.back(), "hide");
  EXPECT_EQ(std::count(log.begin(), log.end(), "hide"), 1);
  EXPECT_FALSE(b->Down());
  EXPECT_FALSE(b->MenuTracked());
  EXPECT_EQ(PixelAt(b, 5, 5), Rgb(gdi::ColorToRGB(gdi::clBtnFace)));

  // Track-button mode: only the 15-pixel strip opens the menu.
  b->SetTrackButtonMode(true);
  // The strip is the last 15 of the 60 pixels: 60 - 15 = 45 is its first column, and 44 still
  // belongs to the ordinary button.
  EXPECT_TRUE(b->IsTrackArea(45, 5));
  EXPECT_FALSE(b->IsTrackArea(44, 5));
  log.clear();
  win::headless::Click(Scr(b, 44, 5));
  Pump();
  EXPECT_EQ(log, (std::vector<std::string>{"up", "click"}));

  // Both menus: shown twice; the images menu's close ends the tracking.
  gdi::TBitmap img(16, 16);
  forms::TImageList images(form);
  images.SetWidth(16);
  images.SetHeight(16);
  images.Add(&img, nullptr);
  TbsSkinImagesMenu im(nullptr);
  im.FImages = &images;
  im.Items = {{u"First", 0}};
  b->SetSkinImagesMenu(&im);
  b->SetTrackButtonMode(false);
  log.clear();
  Down(b);
  // OnShowTrackMenu fires once for each menu, but only the popup menu goes through the engine, so
  // there is a single "popup" between the two.
  EXPECT_EQ(log, (std::vector<std::string>{"show", "popup", "show"}));
  EXPECT_TRUE(im.PopupShown());
  im.MenuClosed();
  EXPECT_EQ(log.back(), "hide");
  EXPECT_FALSE(b->MenuTracked());
  // The images menu has already ended the tracking. The fake engine's entry is dropped by hand, so
  // that no second close reaches the button.
  engine.ctrl = nullptr;
  // The images menu is a local and the button belongs to the form, so the link has to be cut
  // before the menu goes out of scope.
  b->SetSkinImagesMenu(nullptr);
  Up(b);

  // Without a frame nothing opens and no close follows.
  gEngine = nullptr;
  log.clear();
  Down(b);
  EXPECT_EQ(log, (std::vector<std::string>{"show"}));
  EXPECT_TRUE(b->MenuTracked());
  FindSkinMenuEngine = nullptr;
}

// The box around the pixels of colour Rgb within R of a shot (empty when none).
rtl::TRect BoxOf(const testsupport::TShot& s, std::uint32_t Rgb, rtl::TRect R) {
  // Starts inside out, so the first match sets all four sides, and an untouched Left means nothing
  // was found. Right and bottom are exclusive: a single pixel at 42, 7 gives {42, 7, 43, 8}.
  rtl::TRect b{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  for (int y = std::max(0, R.Top); y < std::min(s.H, R.Bottom); ++y)
    for (int x = std::max(0, R.Left); x < std::min(s.W, R.Right); ++x)
      if (s.At(x, y) == Rgb) b = {std::min(b.Left, x), std::min(b.Top, y), std::max(b.Right, x + 1), std::max(b.Bottom, y + 1)};
  return b.Left == INT_MAX ? rtl::TRect{} : b;
}

// Without a skin the drop-down marker moves while the button is pressed
// under the pointer; while the menu is open with the pointer elsewhere the
// new style keeps it in place, the classic style moves it for an open menu.
TEST_F(SkinControlsTest, PlainMenuSpeedButtonMarkerMovesOnlyAsItsStyleSays) {
  TFakeEngine engine;
  engine.log = &log;
  gEngine = &engine;
  FindSkinMenuEngine = [](TbsSkinPopupMenu*) -> TbsSkinMenuEngine* { return gEngine; };
  const struct {
    bool newStyle;
    bool movedWhileOpenAway;
  } cases[] = {{true, false}, {false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.newStyle ? "new style" : "classic style");
    auto* menu = new TbsSkinPopupMenu(form);
    // The caption is empty, so the text colour looked for in the right-hand 20 pixels can come
    // only from the marker.
    auto* b = Make<TbsSkinMenuSpeedButton>(form, 10, 10, 60, 40, u"");
    b->SetNewStyle(c.newStyle);
    b->SetSkinPopupMenu(menu);
    const std::uint32_t arrow = Rgb(gdi::ColorToRGB(gdi::clBtnText));
    const rtl::TRect strip{40, 0, 60, 40};
    auto marker = [&] {
      b->Invalidate();  // whatever repaints the button now
      return BoxOf(testsupport::Shot(b), arrow, strip);
    };
    const rtl::TRect idle = marker();
    ASSERT_FALSE(idle.IsEmpty());
    Enter(b);
    EXPECT_EQ(marker(), idle) << "hot";
    Down(b);
    ASSERT_TRUE(b->MenuTracked());
    // Kept for the later comparison: with the pointer away, the classic style must give exactly
    // this box and the new style the idle one.
    const rtl::TRect pressed = marker();
    EXPECT_NE(pressed, idle) << "pressed under the pointer";
    // The new style has a fixed offset of 2 right and 2 down. For the classic style it is enough
    // that the marker moved.
    if (c.newStyle) EXPECT_EQ(pressed, (rtl::TRect{idle.Left + 2, idle.Top + 2, idle.Right + 2, idle.Bottom + 2}));
    Leave();
    ASSERT_TRUE(b->MenuTracked());
    EXPECT_EQ(marker(), c.movedWhileOpenAway ? pressed : idle) << "open, the pointer elsewhere";
    engine.End();
    Up(b);
    EXPECT_EQ(marker(), idle) << "closed";
    // The next round puts its button in the same place, so this one has to go first, and it goes
    // before the menu it refers to.
    delete b;
    delete menu;
  }
  FindSkinMenuEngine = nullptr;
  gEngine = nullptr;
}

// A skinned menu speed button of the tool styles (the program's "add" button
// is "resizetoolbutton"): its body and its marker picture in each state, and
// the marker's place: 15 pixels at the right, 2 lower and 2 further right
// (its strip starting 13 from the right) while pressed or open.
TEST_F(SkinControlsTest, SkinnedMenuSpeedButtonFacesAndMarker) {
  TFakeEngine engine;
  engine.log = &log;
  gEngine = &engine;
  FindSkinMenuEngine = [](TbsSkinPopupMenu*) -> TbsSkinMenuEngine* { return gEngine; };
  auto& s = Skin();
  AddNinePart<TbsDataSkinButtonControl>(s, u"resizetoolbutton", 0, 0);
  // Marker pictures: 5 x 5 pieces of the squares, normal in the focused
  // colour, active in the disabled grey, down in the hot green.
  for (const char16_t* n : {u"toolbutton", u"resizetoolbutton"}) {
    auto* d = static_cast<TbsDataSkinButtonControl*>(s.CtrlList[std::size_t(s.GetControlIndex(n))].get());
    d->ActiveSkinRect = Square(1);
    d->DownSkinRect = Square(2);
    // The pieces are cut from the fifth, fourth and second 20 x 20 squares: x 85, 65 and 25. In
    // each state checked below, marker and body thus have different colours and the marker's box
    // can be found by colour alone.
    d->MenuMarkerRect = {85, 5, 90, 10};
    d->MenuMarkerActiveRect = {65, 5, 70, 10};
    d->MenuMarkerDownRect = {25, 5, 30, 10};
    d->MenuMarkerTransparentColor = 0xFF00FF;
  }
  constexpr int W = 60, H = 40;
  const rtl::TRect strip{W - 15, 0, W, H};
  const rtl::TRect rest{W - 13 - 2, 0, W, H};
  // The marker centred in its strip: (W - 15, 0, W, H), or (W - 13, 2, W, H) moved.
  const rtl::TRect at{W - 15 + 15 / 2 - 2, H / 2 - 2, W - 15 + 15 / 2 + 3, H / 2 + 3};
  const rtl::TRect moved{W - 13 + 13 / 2 - 2, 2 + (H - 2) / 2 - 2, W - 13 + 13 / 2 + 3, 2 + (H - 2) / 2 + 3};
  for (const char16_t* name : {u"toolbutton", u"resizetoolbutton"}) {
    SCOPED_TRACE(rtl::StringToUtf8(name));
    auto* menu = new TbsSkinPopupMenu(form);
    auto* b = Make<TbsSkinMenuSpeedButton>(form, 10, 10, W, H, u"");
    b->SetSkinDataName(name);
    b->SetSkinData(&s);
    b->SetSkinPopupMenu(menu);
    // Repaints the button and checks one shot: the body at two points, one of them just left of
    // the strip, and the exact box of the marker colour in the right-hand part.
    auto look = [&](const char* state, rtl::TColor body, rtl::TColor mark, const rtl::TRect& where) {
      SCOPED_TRACE(state);
      b->Invalidate();
      const testsupport::TShot shot = testsupport::Shot(b);
      EXPECT_EQ(shot.At(5, 5), Rgb(body)) << "body";
      EXPECT_EQ(shot.At(W - 20, H - 5), Rgb(body)) << "body beside the strip";
      EXPECT_EQ(BoxOf(shot, Rgb(mark), rest), where) << "marker";
    };
    look("normal", kNormal, kFocused, at);
    Enter(b);
    look("hot", kHot, kDisabled, at);
    Down(b);
    ASSERT_TRUE(b->MenuTracked());
    look("pressed, menu open", kDown, kHot, moved);
    Leave();
    // Body and marker part ways here: the body follows the pointer and goes back to normal, while
    // the marker follows the open menu and stays down.
    look("menu open, the pointer elsewhere", kNormal, kHot, moved);
    engine.End();
    Up(b);
    look("closed", kNormal, kFocused, at);
    // Looks over the rest of the button, which the box checks leave out, so a marker drawn a
    // second time elsewhere would be found.
    EXPECT_TRUE(BoxOf(testsupport::Shot(b), Rgb(kFocused), {0, 0, W - 15, H}).IsEmpty()) << "no marker outside the strip";
    (void)strip;
    delete b;
    delete menu;
  }
  FindSkinMenuEngine = nullptr;
  gEngine = nullptr;
}

TEST_F(SkinControlsTest, ImagesMenuSelectionShowsOnTheButton) {
  TbsSkinImagesMenu im(nullptr);
  EXPECT_EQ(im.GetSelectedItem(), nullptr);
  im.Items = {{u"One", 0}, {u"Two", 1}};
  auto* b = Make<TbsSkinMenuSpeedButton>(form, 10, 10, 60, 25, u"Btn");
  b->UseImagesMenuImage = b->UseImagesMenuCaption = true;
  b->SetSkinImagesMenu(&im);
  im.SetItemIndex(1);
  EXPECT_EQ(im.GetSelectedItem()->FCaption, u"Two");
  // Two items have the indexes 0 and 1. An index past them selects nothing, just as with the empty
  // list at the start.
  im.SetItemIndex(2);
  EXPECT_EQ(im.GetSelectedItem(), nullptr);
  im.PopupFromRect({0, 0, 10, 10});
  EXPECT_FALSE(im.PopupShown()) << "no images: no window";

  // A choice made in the grid (opened away from the button) repaints the
  // button on the screen with the chosen item's caption; the same choice
  // again leaves it as it is.
  gdi::TBitmap img(16, 16);
  forms::TImageList images(form);
  images.SetWidth(16);
  images.SetHeight(16);
  images.Add(&img, nullptr);
  im.FImages = &images;
  // Opens the grid at an empty rectangle well away from the button and clicks the middle of the
  // item. The item's rectangle is relative to the popup window, so the window's position is added.
  // A failed ASSERT leaves only this lambda, not the test.
  auto choose = [&](int Item) {
    im.PopupFromRect({450, 380, 450, 380});
    Pump();
    ASSERT_TRUE(im.PopupShown());
    const rtl::TRect r = im.Items[std::size_t(Item)].ItemRect;
    auto* w = im.PopupWindow();
    win::headless::Click({w->Left() + (r.Left + r.Right) / 2, w->Top() + (r.Top + r.Bottom) / 2});
    Pump();
    ASSERT_FALSE(im.PopupShown());
  };
  im.SetItemIndex(0);
  b->Repaint();
  const testsupport::TShot one = testsupport::Shot(b);
  choose(0);
  // Neither choice is followed by an Invalidate from the test, so the difference seen after
  // choosing item 1 proves that the button repaints itself.
  EXPECT_EQ(testsupport::Changed(testsupport::Shot(b), one), 0.0);
  choose(1);
  EXPECT_EQ(im.ItemIndex(), 1);
  EXPECT_GT(testsupport::Changed(testsupport::Shot(b), one), 0.0);
  b->SetSkinImagesMenu(nullptr);
}

// An image list of one 16x16 image: a red square on a transparent ground.
std::unique_ptr<forms::TImageList> RedSquareImages() {
  auto images = std::make_unique<forms::TImageList>(nullptr, 16, 16);
  gdi::TBitmap bmp;
  bmp.SetSize(16, 16);
  // Green serves as the mask colour, so AddMasked makes all of it transparent. What remains is the
  // red 8 x 8 square from 4 to 11 in both directions; 0x0000FF is red in the TColor order.
  bmp.Canvas()->Brush()->SetColor(0x00FF00);
  bmp.Canvas()->FillRect({0, 0, 16, 16});
  bmp.Canvas()->Brush()->SetColor(0x0000FF);
  bmp.Canvas()->FillRect({4, 4, 12, 12});
  images->AddMasked(&bmp, 0x00FF00);
  return images;
}

class ButtonActionTest : public SkinControlsTest {
 protected:
  template <class B>
  void CheckActionClicksAndGlyph(B* b);
};

// Works for any button class with an action, a caption, a glyph and an OnClick. The caller's log
// must be empty, as it is compared with exactly one "own" entry.
template <class B>
void ButtonActionTest::CheckActionClicksAndGlyph(B* b) {
  auto images = RedSquareImages();
  forms::TActionList list(nullptr);
  list.SetImages(images.get());
  // Made without an owner, as the test deletes it itself while the button still refers to it.
  auto* act = new forms::TAction(nullptr);
  act->SetActionList(&list);
  act->SetCaption(u"Go");
  act->SetImageIndex(0);
  int executed = 0;
  act->OnExecute = [&](rtl::TObject*) { ++executed; };
  b->SetAction(act);
  EXPECT_EQ(b->Caption(), u"Go");
  // The empty glyph took the action's image on the glyphs' fuchsia.
  ASSERT_EQ(b->Glyph()->Width(), 16);
  ASSERT_EQ(b->Glyph()->Height(), 16);
  // 1, 1 lies in the transparent border and 8, 8 in the red square. The mask drops the top byte,
  // which is no part of the colour.
  EXPECT_EQ(b->Glyph()->GetSurface()->GetPixel(1, 1) & 0xFFFFFF, 0xFF00FFu);
  EXPECT_EQ(b->Glyph()->GetSurface()->GetPixel(8, 8) & 0xFFFFFF, 0xFF0000u);

  auto click = [&] {
    // One second between clicks is well over the usual double-click time, so each press counts as
    // a new single click.
    win::headless::AdvanceClock(1000);
    Down(b);
    Up(b);
  };
  click();
  EXPECT_EQ(executed, 1) << "the action runs once per click";
  b->OnClick = [&](rtl::TObject*) { log.push_back("own"); };
  click();
  EXPECT_EQ(executed, 1) << "an OnClick of its own runs instead";
  EXPECT_EQ(log, std::vector<std::string>{"own"});
  // The button now holds a copy of the action's handler. Running both it and the action would
  // raise the count to 3; the expected 2 shows that they are taken as one.
  b->OnClick = act->OnExecute;
  click();
  EXPECT_EQ(executed, 2) << "OnClick with the action's code: the action, once";

  // The glyph is taken only while empty.
  images->Clear();
  act->SetCaption(u"Again");
  EXPECT_EQ(b->Caption(), u"Again");
  EXPECT_EQ(b->Glyph()->Width(), 16);

  delete act;
  EXPECT_EQ(b->Action(), nullptr);
  // OnClick still holds the copied handler, which would go on counting without the action. It is
  // cleared so that only a leftover link to the freed action could raise the count.
  b->OnClick = nullptr;
  click();
  EXPECT_EQ(executed, 2) << "a freed action is gone from the button";
}

TEST_F(ButtonActionTest, ButtonsRunTheirActionOncePerClickAndTakeItsImage) {
  {
    SCOPED_TRACE("push button");
    CheckActionClicksAndGlyph(Make<TbsSkinButton>(form, 10, 10, 75, 25));
  }
  // The first run left its "own" entry behind, and the second expects to find exactly one.
  log.clear();
  {
    SCOPED_TRACE("speed button");
    CheckActionClicksAndGlyph(Make<TbsSkinSpeedButton>(form, 10, 50, 75, 25));
  }
  // An image index outside the list leaves the glyph empty.
  auto images = RedSquareImages();
  forms::TActionList list(nullptr);
  list.SetImages(images.get());
  forms::TAction act(nullptr);
  act.SetActionList(&list);
  // The list holds one image, so 0 is the only valid index and 1 is the first one outside.
  act.SetImageIndex(1);
  auto* b = Make<TbsSkinSpeedButton>(form, 10, 90, 75, 25);
  b->SetAction(&act);
  EXPECT_TRUE(b->Glyph()->Empty());
}

// A click handler may free the skinned control it came from: a button's
// click, a group button's click on the press, a checked panel's OnChecked.
// Nothing of the control is touched afterwards (the ASan run sees any
// access) and the form goes on.
TEST_F(SkinControlsTest, ClickHandlersThatFreeTheirControl) {
  struct Case {
    const char* name;
    std::function<forms::TControl*(TNotifyEvent)> make;  // the control, its handler set
    rtl::TPoint at;                                        // where it is clicked
  };
  const Case cases[] = {
      {"button",
       [this](TNotifyEvent e) {
         auto* b = Make<TbsSkinButton>(form, 10, 10, 75, 25, u"OK");
         b->OnClick = std::move(e);
         return b;
       },
       {30, 12}},
      {"group button, on the press",
       [this](TNotifyEvent e) {
         auto* b = Make<TbsSkinButton>(form, 10, 10, 75, 25, u"A");
         b->SetGroupIndex(1);
         b->OnClick = std::move(e);
         return b;
       },
       {30, 12}},
      {"group speed button, on the press",
       [this](TNotifyEvent e) {
         auto* b = Make<TbsSkinSpeedButton>(form, 10, 10, 25, 25, u"B");
         b->GroupIndex = 1;
         b->OnClick = std::move(e);
         return b;
       },
       {12, 12}},
      {"checked panel",
       [this](TNotifyEvent e) {
         auto* p = Make<TbsSkinPanel>(form, 10, 10, 150, 80, u"Panel");
         p->SetCaptionMode(true);
         p->SetCheckedMode(true);
         p->OnChecked = std::move(e);
         return p;
       },
       {40, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    forms::TControl* control = nullptr;
    bool freed = false;
    // The handler reaches the control through a captured reference, which is filled only when make
    // returns. That is in time, as no pointer message is sent before then.
    control = c.make([&](rtl::TObject*) {
      forms::TControl* self = control;
      control = nullptr;
      freed = true;
      self->Free();  // last: the handler goes with it
    });
    Pump();
    // Worked out once, while the control exists. In the group cases it is already gone at the
    // release, which still has to be sent to the same point.
    const win::POINT p = Scr(control, c.at.X, c.at.Y);
    win::headless::MouseMove(p);
    win::headless::MouseDown(p);
    Pump();
    win::headless::MouseUp(p);
    Pump();
    EXPECT_TRUE(freed);
    // A press whose control vanished could leave the mouse captured or the form waiting for a
    // release. A full click on a new button shows that neither has happened.
    auto* other = Make<TbsSkinButton>(form, 10, 100, 75, 25, u"Other");
    other->OnClick = Logger("other");
    log.clear();
    Down(other);
    Up(other);
    EXPECT_EQ(log, std::vector<std::string>{"other"}) << "the form still takes clicks";
    other->Free();
  }
}

}  // namespace
}  // namespace skinctltest
