/*
 * Tests panels, group boxes, status bars, bevels and tool bars through their sizes, the state of
 * their children and the pixels they paint. Controls are put on the fixture's form, properties are
 * changed step by step, and later checks often build on the state left by earlier ones, so the
 * order of statements matters. Some tests add their own entries to the skin's list before binding
 * a control to it. Tests with mouse input call Pump before checking the result, and Advance where
 * timer ticks are needed.
 */
#include "platform/forms/ExtCtrls.h"
#include "skin/controls/bsSkinPanels.h"
#include "tests/skin/controls/SkinControlsTestUtil.h"
#include "tests/skin/controls/SkinChangeTestUtil.h"

namespace skinctltest {
namespace {

// A TColor keeps red in its low byte, while a surface pixel keeps it in the third, so red and blue
// change places: 0x102030 becomes 0x302010. System colours are resolved to real ones first.
std::uint32_t SysPx(rtl::TColor c) {  // a system colour as a surface pixel
  const auto v = gdi::ColorToRGB(c);
  return (v & 0xFF) << 16 | (v & 0xFF00) | (v >> 16 & 0xFF);
}

// ---------------------------------------------------------------- panel
TEST_F(SkinControlsTest, PanelRollsUpToItsCaptionAndBack) {
  auto* p = Make<TbsSkinPanel>(form, 10, 10, 200, 150, u"Group");
  auto* child = Make<forms::TCustomControl>(p, 10, 30, 50, 20);
  p->SetCaptionMode(true);
  p->SetRollUpMode(true);
  // 400 is well above the height of 150, so the limit never clips the panel and only shows whether
  // constraints are saved and restored.
  p->Constraints()->SetMaxHeight(400);
  p->SetRollUpState(true);
  // 23 is the row where the client part starts in a plain panel with a caption, so just the
  // caption stays in view.
  EXPECT_EQ(p->Height(), 23);
  EXPECT_EQ(p->RealHeight, 150);
  EXPECT_FALSE(child->Visible());
  EXPECT_EQ(p->Constraints()->MaxHeight(), 0) << "constraints are put aside while rolled";
  // Calls the worker directly while already rolled up. Were it to run again, it could save 23 as
  // the height to return to; the 150 expected below shows it does not.
  p->DoRollUp(true);
  EXPECT_EQ(p->Height(), 23) << "a second roll-up changes nothing";
  p->SetRollUpState(false);
  EXPECT_EQ(p->Height(), 150);
  EXPECT_EQ(p->RealHeight, -1);
  EXPECT_TRUE(child->Visible());
  EXPECT_EQ(p->Constraints()->MaxHeight(), 400) << "and come back when rolled down";

  p->SetRollUpMode(false);
  p->SetRollUpState(true);
  EXPECT_FALSE(p->RollUpState());
  EXPECT_EQ(p->Height(), 150);
  EXPECT_EQ(p->Constraints()->MaxHeight(), 400) << "roll-up mode off: the saved constraints come back";
}

TEST_F(SkinControlsTest, PanelCaptionClickChecksThenRolls) {
  auto* p = Make<TbsSkinPanel>(form, 10, 10, 200, 150, u"Group");
  auto* child = Make<forms::TCustomControl>(p, 10, 30, 50, 20);
  p->SetCaptionMode(true);
  p->SetCheckedMode(true);
  p->SetRollUpMode(true);
  // Logs the roll-up state at the moment of the call, so "checked 0" proves that the check event
  // comes before the panel rolls.
  p->OnChecked = [&](rtl::TObject*) { log.push_back("checked " + std::to_string(p->RollUpState())); };
  p->OnChangeRollUpState = Logger("rolled");
  win::headless::Click(Scr(p, 50, 10), 1);  // right button: nothing
  Pump();
  EXPECT_TRUE(log.empty());
  win::headless::Click(Scr(p, 50, 10));
  Pump();
  EXPECT_EQ(log, (std::vector<std::string>{"checked 0", "rolled"}));
  EXPECT_TRUE(p->Checked());
  EXPECT_TRUE(child->Enabled());
  p->SetChecked(false);
  EXPECT_FALSE(child->Enabled()) << "checked mode drives the children";
  // With this off the children keep the state they had. The child was disabled just above, so
  // checking the panel again leaves it disabled.
  p->AutoEnabledControls = false;
  p->SetChecked(true);
  EXPECT_FALSE(child->Enabled());
}

TEST_F(SkinControlsTest, PanelLooksPlainAndSkinned) {
  auto& s = Skin();
  auto* p = Make<TbsSkinPanel>(form, 10, 10, 120, 80);
  EXPECT_EQ(PixelAt(p, 0, 0), SysPx(gdi::clBtnShadow));
  EXPECT_EQ(PixelAt(p, 40, 40), SysPx(gdi::clBtnFace));
  // The plain frame is one pixel wide: 120 by 80 leaves 1 to 119 and 1 to 79. A caption moves only
  // the top, to 23.
  EXPECT_EQ(p->GetSkinClientRect(), (rtl::TRect{1, 1, 119, 79}));
  p->SetCaptionMode(true);
  EXPECT_EQ(p->GetSkinClientRect(), (rtl::TRect{1, 23, 119, 79}));
  p->SetCaptionMode(false);
  p->SetSkinData(&s);
  EXPECT_EQ(PixelAt(p, 0, 0), Rgb(kPanelBorder));
  EXPECT_EQ(PixelAt(p, 119, 79), Rgb(kPanelBorder));
  EXPECT_EQ(PixelAt(p, 60, 40), Rgb(kPanel)) << "the client part is tiled";
  // The test skin's frame is three pixels wide on each side, so the right edge is 120 - 3 = 117
  // and the bottom 80 - 3 = 77.
  EXPECT_EQ(p->GetSkinClientRect(), (rtl::TRect{3, 3, 117, 77}));
  // Frame only: the client part is left to what lies under it.
  p->DrawbackGround = false;
  form->SetColor(0x00FFFF);
  EXPECT_EQ(PixelAt(p, 0, 0), Rgb(kPanelBorder));
  EXPECT_EQ(PixelAt(p, 60, 40), Rgb(0x00FFFF)) << "the form shows through the client part";
  p->DrawbackGround = true;
  // Transparent: the parent shows through inside a one-pixel outline.
  form->SetColor(0x00FFFF);
  p->SetTransparentMode(true);
  EXPECT_EQ(PixelAt(p, 60, 40), Rgb(0x00FFFF));
}

TEST_F(SkinControlsTest, PanelSkinChangeWhileRolledKeepsTheOldHeight) {
  auto& s = Skin();
  auto* p = Make<TbsSkinPanel>(form, 10, 10, 120, 150, u"x");
  p->SetCaptionMode(true);
  p->SetRollUpMode(true);
  p->SetRollUpState(true);
  EXPECT_EQ(p->Height(), 23);
  p->SetSkinData(&s);
  // Three pixels of frame at the top and three at the bottom make 6. The rolled height follows the
  // skin, but the saved 150 must survive the change or rolling down would restore the wrong
  // height.
  EXPECT_EQ(p->Height(), 6) << "collapsed to the new skin's frame";
  EXPECT_EQ(p->RealHeight, 150);
  p->SetRollUpState(false);
  EXPECT_EQ(p->Height(), 150);
}

TEST_F(SkinControlsTest, PaintPanelGroupBoxAndStatusBar) {
  auto* pp = Make<TbsSkinPaintPanel>(form, 0, 0, 100, 60);
  rtl::TRect got{};
  pp->OnPanelPaint = [&](gdi::TCanvas* c, rtl::TRect r) {
    got = r;
    c->Brush()->SetColor(0xFF00FF);
    c->FillRect({r.Left, r.Top, r.Left + 4, r.Top + 4});
  };
  // Reading the pixel makes the panel paint, which runs the handler, so this has to precede the
  // check of the rectangle. Point (2, 2) lies in the 4 by 4 square that starts at (1, 1), and
  // 0xFF00FF reads the same in both byte orders.
  EXPECT_EQ(PixelAt(pp, 2, 2), 0xFF00FFu);
  EXPECT_EQ(got, (rtl::TRect{1, 1, 99, 59}));

  auto* g = Make<TbsSkinGroupBox>(form, 120, 0, 100, 60);
  EXPECT_EQ(g->SkinDataName(), u"groupbox");
  EXPECT_TRUE(g->CaptionMode());

  auto* sb = Make<TbsSkinStatusBar>(form, 0, 0, 300, 21);
  EXPECT_EQ(sb->Align(), forms::alBottom);
  // Read back rather than taken as 300, because bottom alignment can change the width.
  const int w = sb->Width();
  EXPECT_EQ(sb->GetSkinClientRect().Right, w);
  sb->SetSizeGrip(true);
  EXPECT_EQ(sb->GetSkinClientRect().Right, w - 21) << "a grip square as wide as the client height";
  auto hit = [&](int x, int y) {
    const auto p = Scr(sb, x, y);
    // WM_NCHITTEST carries screen coordinates, x in the low word and y in the high word. The masks
    // keep a negative coordinate from spilling into the other half.
    return sb->Perform(win::WM_NCHITTEST, 0, win::LPARAM((p.Y & 0xFFFF) << 16 | (p.X & 0xFFFF)));
  };
  EXPECT_EQ(hit(w - 5, 15), win::HTBOTTOMRIGHT);
  EXPECT_EQ(hit(10, 10), win::HTCLIENT);
  // The size grip setting stays on; hiding the grip alone gives the client part its full width
  // back and ends the resize hit in the corner.
  sb->SetShowGrip(false);
  EXPECT_EQ(sb->GetSkinClientRect().Right, w);
  EXPECT_NE(hit(w - 5, 15), win::HTBOTTOMRIGHT);
}

// A group box whose skin has a background picture shows that picture, its
// frame left out, unless its caption lies under the client part: then the
// whole skin image is stretched over it.
TEST_F(SkinControlsTest, GroupBoxShowsItsBackgroundPictureUnlessTheCaptionIsBelowTheClientPart) {
  constexpr rtl::TColor kBackground = 0x10E010;
  const struct {
    rtl::TRect caption;
    rtl::TColor client;
  } cases[] = {
      {{3, 0, 17, 3}, kBackground},  // above the client part
      {{3, 17, 17, 20}, kPanel},     // below it
  };
  for (const auto& c : cases) {
    auto& s = Skin();
    AddSquares(s, {kBackground}, kBackground);
    // Registered as "groupbox", the name a group box reports as its skin data name, so the box
    // uses this entry and not the panel's.
    auto* d = AddNinePart<TbsDataSkinPanelControl>(s, u"groupbox", 1, 0);
    d->StretchEffect = true;
    d->BGPictureIndex = 2;
    // The caption's place decides the case: one ends at row 3 and the picture is shown, the other
    // starts at row 17 and the panel colour is expected.
    d->CaptionRect = c.caption;
    auto* g = Make<TbsSkinGroupBox>(form, 10, 10, 120, 80);
    g->SetSkinData(&s);
    EXPECT_EQ(PixelAt(g, 60, 50), Rgb(c.client)) << c.caption.Top;
    // Both passes put their box at the same spot on the form, so the first has to be gone before
    // the second is made.
    delete g;
  }
}

TEST_F(SkinControlsTest, StatusBarHandsItsSkinToTheControlsOnIt) {
  auto& s = Skin();
  auto* sb = Make<TbsSkinStatusBar>(form, 0, 0, 300, 21);
  auto* part = Make<TbsSkinPanel>(sb, 2, 2, 100, 17);
  // The panel was put on the bar beforehand and is never given a skin itself. Clearing the bar's
  // skin below reaches it in the same way.
  sb->SetSkinData(&s);
  EXPECT_EQ(part->SkinData(), &s);
  EXPECT_EQ(PixelAt(part, 50, 8), Rgb(kPanel));
  sb->SetSkinData(nullptr);
  EXPECT_EQ(part->SkinData(), nullptr);
}

TEST(SizeGrip, PairsOfDiagonalLines) {
  gdi::TBitmap b(12, 12);
  b.Canvas()->Brush()->SetColor(0xFFFFFF);
  b.Canvas()->FillRect({0, 0, 12, 12});
  // The light colour 0x0000FF is red as a TColor, hence 0xFF0000 in the pixel checks.
  DrawSizeGrip(b.Canvas(), {0, 0, 12, 12}, 0x000000, 0x0000FF);
  auto px = [&](int x, int y) { return b.GetSurface()->GetPixel(x, y) & 0xFFFFFF; };
  EXPECT_EQ(px(11, 4), 0x000000u) << "dark line towards (Right, Top + 3), end excluded";
  EXPECT_EQ(px(11, 5), 0xFF0000u) << "light line one below";
  // The lower end of the first dark line: x + y is 15 here as at (11, 4). The light line has 16
  // and the next dark one 18.
  EXPECT_EQ(px(4, 11), 0x000000u);
  EXPECT_EQ(px(11, 7), 0x000000u) << "the next pair three pixels on";
  EXPECT_EQ(px(0, 0), 0xFFFFFFu);
}

// ---------------------------------------------------------------- bevel
TEST_F(SkinControlsTest, BevelEdgesAndDivider) {
  auto& s = Skin();
  auto bevel = std::make_unique<TbsDataSkinBevel>(u"bevel");
  bevel->LightColor = 0x00FF00;
  bevel->DarkColor = 0x0000FF;
  // The list takes ownership, so the colours are set before the move. The entry must be in place
  // when the bevel is given the skin below.
  s.CtrlList.push_back(std::move(bevel));
  auto* b = Make<TbsSkinBevel>(form, 10, 10, 60, 20);
  b->SetShape(bsTopLine);
  b->SetStyle(bsRaised);
  // Raised puts the light line above the dark one; lowered swaps them, which the same pixel shows
  // further down.
  EXPECT_EQ(PixelAt(b, 5, 0), SysPx(gdi::clBtnHighlight));
  EXPECT_EQ(PixelAt(b, 5, 1), SysPx(gdi::clBtnShadow));
  b->SetSkinData(&s);
  EXPECT_EQ(PixelAt(b, 5, 0), 0x00FF00u);
  EXPECT_EQ(PixelAt(b, 5, 1), 0xFF0000u);
  b->SetStyle(bsLowered);
  EXPECT_EQ(PixelAt(b, 5, 0), 0xFF0000u);
  b->SetShape(bsBox);
  b->SetDividerMode(true);
  // The bevel is 60 wide, so the divider's first column is 60 / 2 - 1 = 29. It is dark because the
  // style is still lowered.
  EXPECT_EQ(PixelAt(b, 29, 10), 0xFF0000u) << "a divider box is a vertical line down the middle";
  EXPECT_EQ(PixelAt(b, 0, 0), PixelAt(b, 5, 5)) << "no box edge";
  b->SetSkinData(nullptr);
  // Dropping the skin must also reset the colour fields, or the bevel would go on drawing in the
  // skin's colours.
  EXPECT_EQ(b->LightColor, gdi::clBtnHighlight);
  EXPECT_EQ(b->DarkColor, gdi::clBtnShadow);
}

// A skin change reaches a bevel through the form's frame, also when the bevel
// sits on a tool bar inside a plain panel; one bound to another skin keeps its colours.
TEST_F(SkinControlsTest, BevelFollowsASkinChangeSentThroughTheFrame) {
  auto& s = Skin();
  auto entry = std::make_unique<TbsDataSkinBevel>(u"bevel");
  // Kept because the list owns the entry after the move, and the test edits its colours in place
  // later on.
  TbsDataSkinBevel* d = entry.get();
  d->LightColor = 0x00FF00;
  d->DarkColor = 0x0000FF;
  s.CtrlList.push_back(std::move(entry));
  auto* panel = Make<forms::TPanel>(form, 0, 0, 300, 100);
  auto* bar = Make<TbsSkinToolBar>(panel, 0, 0, 300, 40);
  // Keeps the bar from centring the bevel, so it stays where it was put.
  bar->AdjustControls = false;
  auto* b = Make<TbsSkinBevel>(bar, 10, 5, 60, 20);
  auto* other = Make<TbsSkinBevel>(form, 10, 150, 60, 20);
  TbsSkinData otherSkin(nullptr);
  MakeTestSkin(otherSkin, false);
  auto otherEntry = std::make_unique<TbsDataSkinBevel>(u"bevel");
  TbsDataSkinBevel* od = otherEntry.get();
  od->LightColor = 0x102030;
  od->DarkColor = 0x405060;
  otherSkin.CtrlList.push_back(std::move(otherEntry));
  for (TbsSkinBevel* x : {b, other}) {
    x->SetShape(bsTopLine);
    x->SetStyle(bsRaised);
  }
  b->SetSkinData(&s);
  other->SetSkinData(&otherSkin);
  ASSERT_EQ(PixelAt(b, 5, 0), 0x00FF00u);
  ASSERT_EQ(other->LightColor, 0x102030);
  d->LightColor = 0xFFFF00;  // the new skin's colours
  d->DarkColor = 0x00FFFF;
  od->LightColor = 0x708090;  // the other skin's, not announced: the bevel reads them only when told
  od->DarkColor = 0xA0B0C0;
  // Only the first skin is announced. The bevel bound to it reads the edited entry again, while
  // the other one compares as foreign and keeps its fields.
  SendSkinChange(form, &s);
  EXPECT_EQ(b->LightColor, 0xFFFF00);
  // The TColor 0xFFFF00 appears as pixel 0x00FFFF, since red and blue are swapped.
  EXPECT_EQ(PixelAt(b, 5, 0), 0x00FFFFu) << "repainted in the new light colour";
  EXPECT_EQ(PixelAt(b, 5, 1), 0xFFFF00u) << "and the new dark one";
  EXPECT_EQ(other->SkinData(), &otherSkin) << "a bevel of another skin is not touched";
  EXPECT_EQ(other->LightColor, 0x102030) << "it keeps the other skin's colours";
  EXPECT_EQ(other->DarkColor, 0x405060);
}

// ---------------------------------------------------------------- tool bar
TEST_F(SkinControlsTest, ToolBarCentresAndPassesItsSettingsOn) {
  auto* bar = Make<TbsSkinToolBar>(form, 0, 0, 300, 30);
  auto* plain = Make<forms::TCustomControl>(bar, 10, 0, 20, 10);
  auto* bevel = Make<TbsSkinBevel>(bar, 40, 0, 2, 20);
  auto* sbtn = Make<TbsSkinSpeedButton>(bar, 50, 0, 25, 20);
  auto* wbtn = Make<TbsSkinButton>(bar, 90, 0, 60, 20);
  // Growing the bar from 30 to 40 makes it centre its children: (40 - 20) / 2 = 10 for those 20
  // high and (40 - 10) / 2 = 15 for the one 10 high.
  bar->SetBounds(0, 0, 300, 40);
  EXPECT_EQ(wbtn->Top(), 10) << "a skinned windowed control centres itself";
  EXPECT_EQ(plain->Top(), 15);
  EXPECT_EQ(bevel->Top(), 10);
  EXPECT_EQ(sbtn->Top(), 10);
  // From here a child keeps the position it is given; otherwise the 3 set next would be centred
  // away.
  bar->AdjustControls = false;
  bevel->SetTop(3);
  EXPECT_EQ(bevel->Top(), 3);
  bar->SetFlat(true);
  EXPECT_TRUE(sbtn->Flat());
  auto& s = Skin();
  bar->SetSkinData(&s);
  EXPECT_EQ(sbtn->SkinData(), &s);
  EXPECT_EQ(bevel->SkinData(), &s);
  sbtn->WidthWithCaption = 60;
  sbtn->WidthWithoutCaption = 25;
  // With this on, switching captions gives the button one of its two stored widths, 25 without a
  // caption and 60 with one.
  bar->AutoShowHideCaptions = true;
  bar->SetShowCaptions(true);
  bar->SetShowCaptions(false);
  EXPECT_EQ(sbtn->Width(), 25);
  bar->SetShowCaptions(true);
  EXPECT_EQ(sbtn->Width(), 60);
}

TEST_F(SkinControlsTest, ToolBarScrollsWithItsNonClientButtons) {
  // Created by hand instead of with Make, so that the scroll settings are in place before the bar
  // gets its parent.
  auto* bar = new TbsSkinToolBar(form);
  bar->CanScroll = true;
  bar->SetScrollOffset(30);
  // A negative offset is refused and 30 stays. An interval of 0 is not taken over either; it reads
  // back as 50.
  bar->SetScrollOffset(-1);
  bar->SetScrollTimerInterval(0);
  EXPECT_EQ(bar->ScrollOffset(), 30);
  EXPECT_EQ(bar->ScrollTimerInterval(), 50);
  bar->SetBounds(0, 0, 200, 30);
  bar->SetParent(form);
  // Eight children, 50 apart and 45 wide, end at 395, far beyond the bar's 200, so the scroll
  // buttons must appear.
  for (int i = 0; i < 8; ++i) Make<forms::TCustomControl>(bar, i * 50, 5, 45, 20);
  bar->UpdateScrollRange();
  ASSERT_TRUE(bar->ScrollButtonsVisible());
  EXPECT_EQ(bar->ClientWidth(), 176) << "12 pixels at each end";
  EXPECT_EQ(bar->ScrollPosition(), 0);
  auto* first = bar->Controls(0);
  const int left0 = first->Left();

  auto press = [&](int x) {
    win::headless::MouseMove(Scr(bar, x, 10));
    win::headless::MouseDown(Scr(bar, x, 10));
    Pump();
  };
  auto release = [&](int x) {
    win::headless::MouseUp(Scr(bar, x, 10));
    Pump();
  };
  // Client coordinates that lie outside the client area: the button strip is 12 wide, so 6 past
  // the client edge is its middle.
  const int right = bar->ClientWidth() + 6, leftB = -6;
  press(right);
  EXPECT_EQ(bar->TimerMode(), 2);
  release(right);
  EXPECT_EQ(bar->ScrollPosition(), 30) << "a press and release step once";
  EXPECT_EQ(first->Left(), left0 - 30);
  EXPECT_EQ(bar->TimerMode(), 0);

  press(right);
  // 100 milliseconds at an interval of 50 give two ticks. With the release the position goes from
  // 30 to 30 + 60 + 30 = 120.
  Advance(100);
  release(right);
  EXPECT_EQ(bar->ScrollPosition(), 30 + 2 * 30 + 30) << "held: one step per tick and one on release";
  // Twenty steps of 30 are more than the range holds, so the stop at the end is reached. As with
  // Windows scroll bars, the last position is the maximum less the page plus one.
  for (int i = 0; i < 20; ++i) bar->ScrollStep(1);
  EXPECT_EQ(bar->ScrollPosition(), bar->ScrollMax() - 176 + 1) << "never past the end";
  for (int i = 0; i < 20; ++i) bar->ScrollStep(0);
  EXPECT_EQ(bar->ScrollPosition(), 0);
  EXPECT_EQ(first->Left(), left0);

  bar->HotScroll = true;
  win::headless::MouseMove(Scr(bar, 47, 10));  // between two children: the bar's own client area
  Pump();
  win::headless::MouseMove(Scr(bar, right, 10));
  Pump();
  // Two ticks of 30 bring it to 60. No button was pressed, so there is no extra step for a
  // release.
  Advance(100);
  EXPECT_EQ(bar->ScrollPosition(), 60) << "hot scroll while resting on the button";
  // After the shift the second child ends at 35 and the third starts at 40, so 37 is in the gap
  // between them, over the bar itself.
  win::headless::MouseMove(Scr(bar, 37, 10));  // the children moved 60 to the left
  Pump();
  Advance(100);
  EXPECT_EQ(bar->ScrollPosition(), 60) << "and stops when the pointer leaves it";

  // At 600 the children, which end at 395, fit. The range update must then hide the buttons and
  // also scroll back to 0, or the first child would stay out of view.
  bar->SetBounds(0, 0, 600, 30);
  bar->UpdateScrollRange();
  EXPECT_FALSE(bar->ScrollButtonsVisible()) << "everything fits again";
  EXPECT_EQ(bar->ScrollPosition(), 0);
  EXPECT_EQ(first->Left(), left0);
  (void)leftB;
}

}  // namespace
}  // namespace skinctltest
