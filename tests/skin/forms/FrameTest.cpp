// The frame component, its window procedure, geometry and painting against
// a made-up skin and without a skin.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "FrameTestUtil.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/Strings.h"
#include "platform/forms/FormRender.h"
#include "platform/forms/ImgList.h"
#include "skin/data/bsCompressedSkinList.h"
#include "skin/controls/bsSkinCtrls.h"

namespace frametest {
namespace {

using forms::TMessage;

// Puts the frame component on a form, calls it directly or sends window messages, and compares
// rectangles, hit codes, pixels and logged events with exact values. Most skinned numbers come
// from a made-up skin with a 400 by 300 picture and the client rectangle (5, 30, 395, 295), spread
// over a 600 by 500 window at (100, 100). The plain ones come from 3-pixel borders and a caption
// 19 high, or 15 for tool windows. Order matters throughout: some tests set skin or icons before
// the window exists, others after. The last tests load real stored skins and follow a skin change
// through forms and controls.
TEST_F(FrameTest, ConstructionDefaultsAndOwnerCheck) {
  auto* bsf = MakeFrame(nullptr, false);
  EXPECT_EQ(bsf->AlphaBlendValue(), 200);
  EXPECT_EQ(bsf->MagneticSize, 5);
  EXPECT_TRUE(bsf->BorderIcons().Contains(biRollUp));
  EXPECT_FALSE(bsf->BorderIcons().Contains(biMinimizeToTray));
  EXPECT_EQ(bsf->DefCaptionFont()->Name(), u"Arial");
  EXPECT_EQ(bsf->DefCaptionFont()->Height(), 14);
  EXPECT_TRUE(bsf->DefCaptionFont()->Style().Contains(gdi::fsBold));
  EXPECT_EQ(bsf->DefInActiveCaptionFont()->Color(), gdi::clBtnShadow);
  // The frame draws its own caption buttons, so the form's own icons are emptied.
  EXPECT_TRUE(form->BorderIcons().Empty());
  EXPECT_EQ(TbsBusinessSkinForm::GetProductVersion(), u"7.81");
  EXPECT_EQ(FindSkinFormComponent(form), bsf);

  rtl::TComponent plain(nullptr);
  // The owner has to be a form; any other component is refused while the frame is being
  // constructed.
  EXPECT_THROW(TbsBusinessSkinForm bad(&plain), EInvalidCast);

  bsf->SetMaxMenuItemsInWindow(7);
  // A negative count is ignored and the 7 stays.
  bsf->SetMaxMenuItemsInWindow(-1);
  EXPECT_EQ(bsf->MaxMenuItemsInWindow(), 7);
  // Zero is ignored as well, and the default of 20 stays.
  bsf->SetDefMenuItemHeight(0);
  EXPECT_EQ(bsf->DefMenuItemHeight(), 20);
  bsf->SetFormStyle(forms::fsMDIChild);
  bsf->SetFormStyle(forms::fsMDIForm);
  // Neither MDI style given to the frame reaches the form.
  EXPECT_EQ(form->FormStyle(), forms::fsNormal);
}

// Freeing the skin data of a shown frame: the messages that follow see no
// skin and the frame falls back to its default look at once.
TEST_F(FrameTest, FreedSkinDataIsForgotten) {
  form->SetBorderStyle(forms::bsSizeable);
  auto* bsf = MakeFrame();
  ShowForm();
  EXPECT_TRUE(bsf->SkinSupport());
  // Row 28 lies just above the client area, which begins at 30, so this pixel belongs to the top
  // strip.
  EXPECT_EQ(FramePixel(300, 28), Rgb(kFrame));
  sd.reset();
  EXPECT_EQ(bsf->SkinData(), nullptr);
  EXPECT_FALSE(bsf->SkinSupport());
  win::RECT wr;
  win::GetWindowRect(form->Handle(), &wr);
  // WM_NCHITTEST takes screen coordinates packed into one value, so window positions are shifted
  // by the window's corner.
  auto at = [&](int x, int y) { return win::MAKELPARAM(wr.Left + x, wr.Top + y); };
  EXPECT_EQ(form->Perform(win::WM_NCHITTEST, 0, at(1, 1)), win::HTTOPLEFT);
  EXPECT_EQ(form->Perform(win::WM_NCHITTEST, 0, at(300, 10)), win::HTCAPTION);
  EXPECT_EQ(form->Perform(win::WM_NCHITTEST, 0, at(300, 250)), win::HTCLIENT);
  win::MINMAXINFO mmi{};
  form->Perform(win::WM_GETMINMAXINFO, 0, win::LPARAM(&mmi));
  EXPECT_EQ(mmi.ptMinTrackSize.X, 120);
  // The plain frame's least height: caption 19 plus a 3-pixel border above and below, 25.
  EXPECT_EQ(mmi.ptMinTrackSize.Y, 19 + 6);
  form->Perform(win::WM_NCPAINT, 0, 0);
  form->Invalidate();
  auto rgb = [](rtl::TColor c) { return Rgb(gdi::ColorToRGB(c)); };
  EXPECT_EQ(FramePixel(0, 0), rgb(gdi::cl3DLight));
  EXPECT_EQ(FramePixel(300, 250), rgb(gdi::clBtnFace)) << "the client is erased in the default look";
  // The client has already moved to the plain borders, 3 pixels on each side, where the skin left
  // 590.
  EXPECT_EQ(form->ClientWidth(), 600 - 6);
  // A skin assigned again takes over as before.
  sd = std::make_unique<TbsSkinData>(nullptr);
  MakeFrameSkin(*sd);
  bsf->SetSkinData(sd.get());
  EXPECT_TRUE(bsf->SkinSupport());
  EXPECT_EQ(FramePixel(300, 28), Rgb(kFrame));
}

// Minimize to tray needs a tray icon: without one nothing happens.
TEST_F(FrameTest, MinimizeToTrayWithoutATrayIconDoesNothing) {
  auto* bsf = MakeFrame();
  bsf->SetBorderIcons({biMinimize, biMinimizeToTray});
  ShowForm();
  int events = 0;
  // Both handlers raise the same counter, so a zero at the end rules out either event.
  bsf->OnMinimizeToTray = [&](rtl::TObject*) { ++events; };
  bsf->OnMinimize = [&](rtl::TObject*) { ++events; };
  const TRect before = form->BoundsRect();
  bsf->MinimizeToTray();
  bsf->SystemMenuMinimizeToTray();
  // Turns the ordinary minimize command into the tray one, which must then do nothing either.
  bsf->AlwaysMinimizeToTray = true;
  bsf->SystemMenuMinimize();
  Pump();
  EXPECT_EQ(bsf->WindowState(), forms::wsNormal);
  EXPECT_EQ(form->BoundsRect(), before);
  EXPECT_TRUE(form->Visible());
  EXPECT_EQ(events, 0);
}

TEST_F(FrameTest, SizeLimits) {
  auto* bsf = MakeFrame(nullptr, false);
  EXPECT_EQ(bsf->GetMinWidth(), 120);
  bsf->MinWidth = 300;
  EXPECT_EQ(bsf->GetMinWidth(), 300);
  // The caption is 19 high with a 3-pixel border above and below, 25; a tool window's caption is
  // 15, which gives 21.
  EXPECT_EQ(bsf->GetMinHeight(), 19 + 6);
  form->SetBorderStyle(forms::bsToolWindow);
  EXPECT_EQ(bsf->GetMinHeight(), 15 + 6);
  form->SetBorderStyle(forms::bsSizeable);
  bsf->MinWidth = 0;

  // Skinned: picture 400 wide, 300 - 265 = 35 high around the client.
  sd = std::make_unique<TbsSkinData>(nullptr);
  MakeFrameSkin(*sd);
  bsf->SetSkinData(sd.get());
  struct Case {
    // The skin's FormMinWidth replaces the picture's width even when it is smaller: 150 wins over
    // 400. A larger MinWidth of the frame raises the result: 180 over 150, and 450 over the
    // picture's 400.
    int formMin, minWidth, want;
  } cases[] = {{0, 0, 400}, {150, 0, 150}, {150, 180, 180}, {0, 450, 450}};
  for (auto& c : cases) {
    sd->FormMinWidth = c.formMin;
    bsf->MinWidth = c.minWidth;
    EXPECT_EQ(bsf->GetMinWidth(), c.want) << c.formMin << " " << c.minWidth;
  }
  // The two limits are set apart, 150 and 180, so the result for the minimized bar tells which one
  // was used.
  sd->FormMinWidth = 150;
  bsf->MinWidth = 180;
  bsf->SetWindowState(forms::wsMinimized);
  EXPECT_EQ(bsf->GetMinWidth(), 150);  // a minimized bar ignores MinWidth
  bsf->SetWindowState(forms::wsNormal);
  sd->FormMinWidth = 0;
  bsf->MinWidth = 0;
  EXPECT_EQ(bsf->GetMinHeight(), 35);
  bsf->MinHeight = 100;
  EXPECT_EQ(bsf->GetMinHeight(), 100);
  bsf->SetBorderIcons({biRollUp});
  ShowForm();
  bsf->SetRollUpState(true);
  EXPECT_EQ(bsf->GetMinHeight(), 35);  // the caption only, whatever MinHeight says

  // Maximum: the work area of the form's monitor, or the whole monitor.
  EXPECT_EQ(bsf->GetMaxWidth(), 1280);
  // The monitor is 1024 high and its work area 40 less.
  EXPECT_EQ(bsf->GetMaxHeight(), 984);
  bsf->MaximizeOnFullScreen = true;
  EXPECT_EQ(bsf->GetMaxHeight(), 1024);
  bsf->MaxWidth = 700;
  EXPECT_EQ(bsf->GetMaxWidth(), 700);
}

TEST_F(FrameTest, SkinGeometryFollowsTheFrameSize) {
  auto* bsf = MakeFrame();
  ShowForm();
  // The numbers below hold only for this width, so the test stops if it differs.
  ASSERT_EQ(form->Width(), 600);
  // The frame is 200 wider and 200 higher than the picture. Corner points on the right move by 200
  // in x, those at the bottom by 200 in y: the right top point goes from 380 to 580.
  EXPECT_EQ(bsf->NewRTPoint, (TPoint{580, 30}));
  EXPECT_EQ(bsf->NewLBPoint, (TPoint{20, 480}));
  EXPECT_EQ(bsf->NewRBPoint, (TPoint{580, 480}));
  // Left and top stay at 5 and 30, while right and bottom move with their edges: 395 + 200 = 595
  // and 295 + 200 = 495.
  EXPECT_EQ(bsf->NewClRect, rtl::Rect(5, 30, 595, 495));
  // The client area of the window is the frame's client rectangle.
  EXPECT_EQ(form->ClientWidth(), 590);
  EXPECT_EQ(form->ClientHeight(), 465);
  // The form stands at (100, 100) and the client begins at (5, 30) inside it.
  EXPECT_EQ(form->ClientOrigin(), (TPoint{105, 130}));

  // Buttons right to left from the caption's right end, 2 pixels apart;
  // the caption object ends where they begin; the system button leads it.
  auto rectOf = [&](const char16_t* n) { return bsf->Objects(bsf->GetIndex(n))->ObjectRect; };
  // The buttons are 20 wide, so each left edge is 22 less than the one before: 560, 538, 516, 494.
  // The caption fills what is left between the system button's end at 40 and 494.
  EXPECT_EQ(rectOf(u"closebutton"), rtl::Rect(560, 5, 580, 25));
  EXPECT_EQ(rectOf(u"maxbutton"), rtl::Rect(538, 5, 558, 25));
  EXPECT_EQ(rectOf(u"minbutton"), rtl::Rect(516, 5, 536, 25));
  EXPECT_EQ(rectOf(u"rollupbutton"), rtl::Rect(494, 5, 514, 25));
  EXPECT_EQ(rectOf(u"sysmenubutton"), rtl::Rect(20, 5, 40, 25));
  EXPECT_EQ(rectOf(u"caption"), rtl::Rect(40, 5, 494, 25));

  // A buttons rectangle right of the middle moves with the right edge.
  for (auto [left, moves] : {std::pair{250, true}, {10, false}, {200, false}}) {
    // The middle of the picture is 200. A left edge of 250 moves to 450, while 200 itself does not
    // count as right of the middle and stays.
    sd->ButtonsRect = rtl::Rect(left, 5, left + 60, 25);
    // The skin data was changed behind the frame's back, so the rectangles have to be worked out
    // again by hand.
    bsf->CalcSkinRects();
    EXPECT_EQ(bsf->NewButtonsRect.Left, moves ? left + 200 : left) << left;
  }
  sd->ButtonsRect = {};
  bsf->CalcSkinRects();
  // Zone mapping: inside the RT zone moves; from LT to RT grows.
  EXPECT_EQ(bsf->MapSkinRectToFrame(rtl::Rect(385, 5, 395, 15)), rtl::Rect(585, 5, 595, 15));
  // The left edge stays at 5 and only the right one moves, 390 + 200 = 590.
  EXPECT_EQ(bsf->MapSkinRectToFrame(rtl::Rect(5, 5, 390, 15)), rtl::Rect(5, 5, 590, 15));
  // At the bottom left only y moves: 285 becomes 485, and x stays.
  EXPECT_EQ(bsf->MapSkinRectToFrame(rtl::Rect(5, 285, 10, 290)), rtl::Rect(5, 485, 10, 490));
}

TEST_F(FrameTest, SkinHitTestTable) {
  auto* bsf = MakeFrame();
  form->SetBorderStyle(forms::bsSizeable);
  ShowForm();
  struct Case {
    // The border codes are tried 2 to 3 pixels from the edges. x = 8 is already past the client's
    // left edge at 5, and (570, 15) lies on the close button, which answers as an object.
    int x, y, code;
  } sizeable[] = {{300, 15, win::HTCAPTION}, {570, 15, HTOBJECT},   {300, 250, win::HTCLIENT},
                  {2, 2, win::HTTOPLEFT},    {597, 2, win::HTTOPRIGHT}, {2, 497, win::HTBOTTOMLEFT},
                  {597, 497, win::HTBOTTOMRIGHT}, {300, 2, win::HTTOP}, {300, 497, win::HTBOTTOM},
                  {2, 250, win::HTLEFT},     {597, 250, win::HTRIGHT}, {8, 250, win::HTCLIENT}};
  for (auto& c : sizeable) EXPECT_EQ(bsf->SkinHitTest({c.x, c.y}), c.code) << c.x << "," << c.y;

  // Through the window procedure, from screen coordinates.
  win::POINT p = Scr(300, 2);
  EXPECT_EQ(win::SendMessageW(form->Handle(), win::WM_NCHITTEST, 0, win::MAKELPARAM(p.X, p.Y)), win::HTTOP);

  // A single-border frame does not size: its borders are objects.
  form->SetBorderStyle(forms::bsSingle);
  Pump();
  // The same point gave HTLEFT while the frame could be sized.
  EXPECT_EQ(bsf->SkinHitTest({2, 250}), HTOBJECT);
  EXPECT_EQ(bsf->SkinHitTest({300, 15}), win::HTCAPTION);
  // Rolled up: caption text moves the window, everything else is an object.
  bsf->SetBorderIcons({biRollUp});
  bsf->SetRollUpState(true);
  EXPECT_EQ(bsf->SkinHitTest({300, 15}), win::HTCAPTION);
  EXPECT_EQ(bsf->SkinHitTest({300, 30}), HTOBJECT);
  EXPECT_EQ(bsf->SkinHitTest({2, 2}), HTOBJECT);
}

TEST_F(FrameTest, WindowRegionIsTheSkinMask) {
  MakeFrame();
  EXPECT_FALSE(form->HandleAllocated());  // the region comes with the window made later
  ShowForm();
  // GetWindowRgn copies into a region that must already exist, so an empty one is made first. The
  // call returns 0 if the window has no region.
  gdi::HRGN rgn = gdi::CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(win::GetWindowRgn(form->Handle(), rgn), 0);
  // The corners are cut: (2, 2) is outside, while (6, 0) on the very top row is inside.
  struct Case {
    int x, y;
    bool in;
  } cases[] = {{0, 0, false}, {2, 2, false}, {6, 0, true},     {300, 0, true},   {599, 0, false},
               {599, 499, false}, {0, 499, false}, {593, 499, true}, {300, 250, true}, {0, 250, true}};
  for (auto& c : cases) EXPECT_EQ(gdi::PtInRegion(rgn, c.x, c.y) != 0, c.in) << c.x << "," << c.y;
  // The copy belongs to the test, not to the window, and has to be deleted here.
  gdi::DeleteObject(rgn);

  // Without a skin the region is the frame's rectangle.
  auto* bsf = FindSkinFormComponent(form);
  // The frame must replace the skin's mask at once; the corner points that were outside before are
  // now inside.
  bsf->SetSkinData(nullptr);
  rgn = gdi::CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(win::GetWindowRgn(form->Handle(), rgn), 0);
  EXPECT_TRUE(gdi::PtInRegion(rgn, 0, 0));
  EXPECT_TRUE(gdi::PtInRegion(rgn, 599, 499));
  gdi::DeleteObject(rgn);
}

TEST_F(FrameTest, PointInFrameMaskReadsTheStrips) {
  auto* bsf = MakeFrame();
  ShowForm();
  EXPECT_TRUE(bsf->PointInFrameMask({300, 250}));
  EXPECT_FALSE(bsf->PointInFrameMask({1, 1}));
  // Row 1 again, but at x = 8 the cut corner has ended.
  EXPECT_TRUE(bsf->PointInFrameMask({8, 1}));
  EXPECT_FALSE(bsf->PointInFrameMask({598, 498}));
  // A point left of the frame counts as outside instead of being looked up in a strip.
  EXPECT_FALSE(bsf->PointInFrameMask({-3, 250}));
  EXPECT_TRUE(bsf->PointInFrameMask({2, 250}));
}

TEST_F(FrameTest, SkinnedPaintingLeavesTheClientToTheForm) {
  MakeFrame();
  ShowForm();
  EXPECT_EQ(FramePixel(300, 28), Rgb(kFrame));   // top strip
  EXPECT_EQ(FramePixel(2, 250), Rgb(kFrame));    // left strip
  EXPECT_EQ(FramePixel(300, 497), Rgb(kFrame));  // bottom strip
  // The client background is the tile of the skin's client rectangle.
  EXPECT_EQ(FramePixel(300, 250), Rgb(kClient));
  // The close button shows its normal look (automatic buttons come from the active picture).
  EXPECT_EQ(FramePixel(570, 15), Rgb(kNormal));
}

TEST_F(FrameTest, InactivePictureAndEffect) {
  auto* bsf = MakeFrame();
  ShowForm();
  // Showing a second form takes the activation away, which is the only way this test makes the
  // first one inactive.
  TForm* other = new TForm(forms::Application);
  other->SetBounds(900, 600, 200, 100);
  other->AfterConstruction();
  other->Show();
  Pump();
  ASSERT_FALSE(form->Active());
  // No inactive picture and no effect: unchanged.
  EXPECT_EQ(FramePixel(300, 28), Rgb(kFrame));
  sd->AutoRenderingInActiveImage = true;
  sd->InActiveEffect = ieInvert;
  // The two switches were set directly in the skin data, so a repaint of the border has to be
  // asked for.
  win::SendMessageW(form->Handle(), win::WM_NCPAINT, 0, 0);
  // Inverting flips all 24 colour bits, which is the exclusive or with 0xFFFFFF.
  EXPECT_EQ(FramePixel(300, 28), Rgb(kFrame) ^ 0xFFFFFF);
  (void)bsf;
}

TEST_F(FrameTest, DefaultFrameGeometry) {
  form->SetBounds(100, 100, 300, 200);
  auto* bsf = MakeFrame(nullptr, false);
  bsf->SetBorderIcons({biSystemMenu, biMinimize, biMaximize});
  ShowForm();
  // An object exists also for an icon that was not asked for, such as the roll-up button below; it
  // is only made invisible.
  ASSERT_EQ(bsf->ObjectCount(), 6);
  // The caption fills the gap between the system button's right edge at 20 and the minimize
  // button's left edge at 246.
  EXPECT_EQ(bsf->GetDefCaptionRect(), rtl::Rect(20, 3, 246, 19));
  auto rectOf = [&](const char16_t* n) { return bsf->Objects(bsf->GetIndex(n))->ObjectRect; };
  // The plain buttons are 17 wide without a gap, counted from the right border at 297: 280, 263,
  // 246.
  EXPECT_EQ(rectOf(u"closebutton"), rtl::Rect(280, 4, 297, 21));
  EXPECT_EQ(rectOf(u"maxbutton"), rtl::Rect(263, 4, 280, 21));
  EXPECT_EQ(rectOf(u"minbutton"), rtl::Rect(246, 4, 263, 21));
  EXPECT_EQ(rectOf(u"sysmenubutton"), rtl::Rect(3, 4, 20, 21));
  EXPECT_FALSE(bsf->Objects(bsf->GetIndex(u"rollupbutton"))->Visible);
  // Client area: 3 pixels each side, caption 19 + 3 at the top.
  EXPECT_EQ(form->ClientWidth(), 294);
  EXPECT_EQ(form->ClientHeight(), 200 - 22 - 3);

  form->SetBorderStyle(forms::bsToolWindow);
  Pump();
  EXPECT_EQ(bsf->GetDefCaptionRect().Bottom, 15);
  // Tool window buttons are 13 square, so the left edge is 297 - 13 = 284 and the bottom 4 + 13 =
  // 17.
  EXPECT_EQ(rectOf(u"closebutton"), rtl::Rect(284, 4, 297, 17));
}

TEST_F(FrameTest, DefaultFramePixels) {
  form->SetBounds(100, 100, 300, 200);
  // An empty caption keeps text off the stripes sampled below.
  form->SetCaption(u"");
  MakeFrame(nullptr, false);
  ShowForm();
  auto rgb = [](rtl::TColor c) { return Rgb(gdi::ColorToRGB(c)); };
  // The border has three rings, each sampled from the outside in: light and dark shadow on the
  // edge, highlight and shadow next, then the plain face.
  EXPECT_EQ(FramePixel(0, 0), rgb(gdi::cl3DLight));
  EXPECT_EQ(FramePixel(299, 199), rgb(gdi::cl3DDkShadow));
  EXPECT_EQ(FramePixel(1, 1), rgb(gdi::clBtnHighlight));
  EXPECT_EQ(FramePixel(298, 198), rgb(gdi::clBtnShadow));
  EXPECT_EQ(FramePixel(2, 2), rgb(gdi::clBtnFace));
  // Stripes from band row 2: highlight, then shadow.
  EXPECT_EQ(FramePixel(120, 5), rgb(gdi::clBtnHighlight));
  // The caption band starts at y = 3, so its row 2 is y = 5 and the stripe below it y = 6.
  EXPECT_EQ(FramePixel(120, 6), rgb(gdi::clBtnShadow));
  // Client background.
  EXPECT_EQ(FramePixel(150, 100), rgb(gdi::clBtnFace));
}

TEST_F(FrameTest, DefaultHitTest) {
  form->SetBounds(100, 100, 300, 200);
  form->SetBorderStyle(forms::bsSizeable);
  auto* bsf = MakeFrame(nullptr, false);
  ShowForm();
  struct Case {
    // The borders are 3 pixels wide, so 1 and 298 lie on them. (289, 10) falls on the close
    // button, which spans 280 to 297.
    int x, y, code;
  } cases[] = {{1, 1, win::HTTOPLEFT},    {298, 1, win::HTTOPRIGHT}, {1, 198, win::HTBOTTOMLEFT},
               {298, 198, win::HTBOTTOMRIGHT}, {1, 100, win::HTLEFT}, {100, 1, win::HTTOP},
               {298, 100, win::HTRIGHT},  {100, 198, win::HTBOTTOM}, {100, 10, win::HTCAPTION},
               {100, 100, win::HTCLIENT}, {289, 10, HTOBJECT}};
  for (auto& c : cases) EXPECT_EQ(bsf->DefaultHitTest({c.x, c.y}), c.code) << c.x << "," << c.y;
  form->SetBorderStyle(forms::bsSingle);
  Pump();
  // With a border that cannot be sized, the left edge no longer answers HTLEFT.
  EXPECT_EQ(bsf->DefaultHitTest({1, 100}), HTOBJECT);
}

// A skinned control that records what the frame's walks tell it.
class Recorder : public TbsSkinControl {
 public:
  Recorder(rtl::TComponent* owner, std::vector<std::string>* l) : TbsSkinControl(owner), log_(l) {}
  void BeforeChangeSkinData() override {
    // Logged before the base class acts, so the log shows the order in which the calls arrive.
    log_->push_back("control before");
    TbsSkinControl::BeforeChangeSkinData();
  }
  void ChangeSkinData() override {
    log_->push_back("control change");
    TbsSkinControl::ChangeSkinData();
  }

 private:
  // Borrowed from the fixture; the control only appends to it.
  std::vector<std::string>* log_;
};

TEST_F(FrameTest, SkinChangeMessagesInOrder) {
  // Connects the delivery of skin changes to the forms. It is a setting outside the fixture's
  // objects, so it is taken out again at the end of the test.
  InstallFormsSkinRegistry();
  auto* bsf = MakeFrame();
  auto* ctl = new Recorder(form, &log);
  ctl->SetParent(form);
  ctl->SetSkinData(sd.get());
  ShowForm();
  // Drops what the set-up logged, so that only the skin change below is compared.
  log.clear();
  bsf->OnBeforeChangeSkinData = [&](rtl::TObject*) { log.push_back("before"); };
  bsf->OnChangeSkinData = [&](rtl::TObject*) {
    // Looks at the object count during the event: handlers of OnChangeSkinData may rely on the new
    // objects being there.
    log.push_back(bsf->ObjectCount() > 0 ? "change, objects built" : "change, no objects");
  };
  bsf->OnAfterChangeSkinData = [&](rtl::TObject*) { log.push_back("after"); };
  auto stored = StoredFrom(0);
  sd->LoadCompressedStoredSkin(stored.get());
  EXPECT_EQ(log, (std::vector<std::string>{"control before", "before", "change, objects built", "control change",
                                           "after"}));
  EXPECT_TRUE(bsf->SkinSupport());
  // Painting held back during the change must be released again at its end.
  EXPECT_FALSE(bsf->FStopPainting);

  // Another skin's change still walks the form's controls bound to it.
  log.clear();
  TbsSkinData other(nullptr);
  ctl->SetSkinData(&other);
  // Sent by hand with the other skin as its subject. The frame is bound to sd, so its own events
  // stay silent and only the control, now bound to the other skin, is told.
  win::SendMessageW(form->Handle(), MSG_SKIN_CHANGED, reinterpret_cast<win::WPARAM>(&other), 0);
  EXPECT_EQ(log, (std::vector<std::string>{"control change"}));
  // The other skin is a local and dies before the form's control does, so the control lets go of
  // it first.
  ctl->SetSkinData(nullptr);
  SetSkinFormRegistry(nullptr);
}

TEST_F(FrameTest, BorderIconsDecideTheButtons) {
  auto* bsf = MakeFrame();
  auto visible = [&](const char16_t* n) { return bsf->Objects(bsf->GetIndex(n))->Visible; };
  auto enabled = [&](const char16_t* n) { return bsf->Objects(bsf->GetIndex(n))->Enabled; };
  bsf->SetBorderIcons({biMinimize});  // the main window
  EXPECT_TRUE(visible(u"minbutton"));
  // The close button shows although the system menu icon is not in the set.
  EXPECT_TRUE(visible(u"closebutton"));
  EXPECT_FALSE(visible(u"maxbutton"));
  EXPECT_FALSE(visible(u"rollupbutton"));
  EXPECT_FALSE(visible(u"sysmenubutton"));
  EXPECT_EQ(bsf->Objects(bsf->GetIndex(u"minbutton"))->Hint, u"Minimize");
  EXPECT_EQ(bsf->Objects(bsf->GetIndex(u"closebutton"))->Hint, u"Close");

  // A plain field that changes nothing by itself; the following SetBorderIcons works out the
  // buttons again. The same holds for HideCaptionButtons below.
  bsf->DisableSystemMenu = true;
  bsf->SetBorderIcons({biSystemMenu});
  EXPECT_FALSE(enabled(u"sysmenubutton"));
  bsf->HideCaptionButtons = true;
  bsf->SetBorderIcons({biSystemMenu, biMinimize});
  EXPECT_FALSE(visible(u"minbutton"));
  EXPECT_FALSE(enabled(u"closebutton"));

  EXPECT_EQ(bsf->GetIndex(u"closebutton"), 1);
  // Object names are compared with regard to case, and an unknown one gives -1.
  EXPECT_EQ(bsf->GetIndex(u"CloseButton"), -1);
  // Unknown names must simply be ignored; the test passes if the two calls return.
  bsf->SetEnabled(u"nothing", false);
  bsf->LinkMenu(u"nothing", nullptr, false);
}

TEST_F(FrameTest, CustomButtonShownOnlyWhenAsked) {
  sd = std::make_unique<TbsSkinData>(nullptr);
  MakeFrameSkin(*sd);
  auto d = std::make_unique<TbsDataSkinStdButton>(u"helpbutton");
  d->Command = cmDefault;
  d->SkinRectInAPicture = true;
  d->ActivePictureIndex = 0;
  d->SkinRect = {0, 0, 20, 20};
  // The button has to be in the skin's list before SetSkinData, because that is when the frame
  // builds its objects. This is why the frame is put together by hand here.
  sd->ObjectList.push_back(std::move(d));
  auto* bsf = new TbsBusinessSkinForm(form);
  bsf->SetSkinData(sd.get());
  // Nobody has answered for the custom button yet, so it stays hidden.
  EXPECT_FALSE(bsf->Objects(bsf->GetIndex(u"helpbutton"))->Visible);
  bsf->OnActivateCustomObject = [](const String& name, bool& visible) { visible = name == u"helpbutton"; };
  // Giving the frame its own icons again changes no icon but makes it ask the new handler about
  // the custom button.
  bsf->SetBorderIcons(bsf->BorderIcons());
  EXPECT_TRUE(bsf->Objects(bsf->GetIndex(u"helpbutton"))->Visible);
}

TEST_F(FrameTest, NonClientSizeMessage) {
  auto* bsf = MakeFrame(nullptr, false);
  ShowForm();
  win::RECT r = rtl::Rect(0, 0, 300, 200);
  // With a zero wParam the message carries a single rectangle: the window goes in and the client
  // area comes out.
  win::SendMessageW(form->Handle(), win::WM_NCCALCSIZE, 0, reinterpret_cast<win::LPARAM>(&r));
  // Left, right and bottom lose 3 pixels, the top 3 + 19 = 22.
  EXPECT_EQ(r, rtl::Rect(3, 22, 297, 197));
  sd = std::make_unique<TbsSkinData>(nullptr);
  MakeFrameSkin(*sd);
  bsf->SetSkinData(sd.get());
  r = rtl::Rect(0, 0, 600, 500);
  win::SendMessageW(form->Handle(), win::WM_NCCALCSIZE, 0, reinterpret_cast<win::LPARAM>(&r));
  EXPECT_EQ(r, rtl::Rect(5, 30, 595, 495));
  // Too small for the border: an empty client, never a negative one.
  r = rtl::Rect(0, 0, 4, 4);
  win::SendMessageW(form->Handle(), win::WM_NCCALCSIZE, 0, reinterpret_cast<win::LPARAM>(&r));
  // The skin's borders take 5 + 5 across and 35 down, more than the 4 pixels given.
  EXPECT_EQ(r.Width(), 0);
  EXPECT_EQ(r.Height(), 0);
  form->SetBorderStyle(forms::bsNone);
  Pump();
  r = rtl::Rect(0, 0, 600, 500);
  win::SendMessageW(form->Handle(), win::WM_NCCALCSIZE, 0, reinterpret_cast<win::LPARAM>(&r));
  // Without a border style the whole window is client area, even though the skin is still
  // assigned.
  EXPECT_EQ(r, rtl::Rect(0, 0, 600, 500));
}

TEST_F(FrameTest, PaintToDcRequests) {
  auto* bsf = MakeFrame();
  ShowForm();
  gdi::TBitmap b;
  // As large as the whole window, since the border is painted at window coordinates.
  b.SetSize(600, 500);
  auto dc = reinterpret_cast<win::WPARAM>(b.Canvas()->Handle());
  // The request is honoured only with this lParam, and the same number comes back as the answer;
  // with 1 below the answer is 0.
  EXPECT_EQ(win::SendMessageW(form->Handle(), MSG_SKIN_PAINT_NC_TO_DC, dc, 16802), 16802);
  EXPECT_EQ(b.GetSurface()->GetPixel(300, 28) & 0xFFFFFF, Rgb(kFrame));
  EXPECT_EQ(win::SendMessageW(form->Handle(), MSG_SKIN_PAINT_NC_TO_DC, dc, 1), 0);
  EXPECT_EQ(win::SendMessageW(form->Handle(), MSG_SKIN_PAINT_TO_DC, dc, 0), 12851);
  EXPECT_EQ(win::SendMessageW(form->Handle(), MSG_QUERY_SKIN_FRAME, 0, 0), 12853);
  (void)bsf;
}


TEST_F(FrameTest, QuickButtonsLeadTheCaption) {
  auto* bsf = MakeFrame();
  forms::TImageList images(nullptr, 16, 16);
  gdi::TBitmap glyph;
  glyph.SetSize(16, 16);
  // The buttons' size follows the 16-pixel images: each rectangle is 20 wide, and the next one
  // starts 24 further on.
  images.Add(&glyph, nullptr);
  bsf->QuickImageList = &images;
  int clicks = 0;
  for (int i = 0; i < 3; ++i) {
    auto* item = bsf->QuickButtons().Add();
    item->SetImageIndex(0);
    item->FOnClick = [&clicks](rtl::TObject*) { ++clicks; };
  }
  ShowForm();
  auto* cap = dynamic_cast<TbsSkinCaptionObject*>(bsf->Objects(bsf->GetIndex(u"caption")));
  ASSERT_NE(cap, nullptr);
  const TRect o = cap->ObjectRect;
  TRect first = bsf->QuickButtons().Items(0)->ItemRect;
  EXPECT_EQ(first.Width(), 20);
  EXPECT_EQ(first.Height(), 20);
  EXPECT_EQ(first.Left, o.Left);
  EXPECT_EQ(bsf->QuickButtons().Items(1)->ItemRect.Left, o.Left + 24);
  // Three buttons at 24 pixels each push the text 72 to the right.
  EXPECT_EQ(cap->TextRectNow().Left, cap->TextRct.Left + 72);
  // The caption left of the buttons' end is not caption area for moving.
  EXPECT_FALSE(bsf->PointInCaptionObject({o.Left + 10, o.Top + 10}));
  EXPECT_TRUE(bsf->PointInCaptionObject({o.Left + 100, o.Top + 10}));
  // A release over an enabled button clicks it, wherever the press began.
  TRect second = bsf->QuickButtons().Items(1)->ItemRect;
  cap->MouseDown(o.Left + 200, o.Top + 5, forms::mbLeft);
  cap->MouseUp(second.Left + 5, second.Top + 5, forms::mbLeft);
  EXPECT_EQ(clicks, 1);
  // An invisible button takes no place but still widens the text margin.
  bsf->QuickButtons().Items(0)->SetVisible(false);
  ShowForm();
  // The border is painted again before the rectangles are read, so that they reflect the hidden
  // button.
  win::SendMessageW(form->Handle(), win::WM_NCPAINT, 0, 0);
  EXPECT_EQ(bsf->QuickButtons().Items(1)->ItemRect.Left, o.Left);
  EXPECT_EQ(cap->TextRectNow().Left, cap->TextRct.Left + 72);
  // The image list is a local of this test while the frame lives on with the form, so the pointer
  // is cleared first.
  bsf->QuickImageList = nullptr;
}

TEST_F(FrameTest, BackgroundWithoutATileIsThePlainFace) {
  auto* bsf = MakeFrame();
  ShowForm();
  gdi::TBitmap b;
  b.SetSize(590, 465);
  auto face = Rgb(gdi::ColorToRGB(gdi::clBtnFace));
  // An empty client rectangle leaves no part of the picture to tile.
  sd->ClRect = {};
  bsf->PaintBG(b.Canvas()->Handle());
  EXPECT_EQ(b.GetSurface()->GetPixel(10, 10) & 0xFFFFFF, face);
  // A background picture without pixels cannot be tiled: the face instead of a hang.
  sd->ClRect = {5, 30, 395, 295};
  sd->ActivePictures().push_back(std::make_unique<TbsSkinPicture>());
  // Points the background at the empty picture just added, the last in the list.
  sd->BGPictureIndex = int(sd->ActivePictures().size()) - 1;
  // Painted black first, so the face colour found below must come from PaintBG2 and not from the
  // earlier call.
  b.Canvas()->Brush()->SetColor(0x000000);
  b.Canvas()->FillRect(rtl::Rect(0, 0, 590, 465));
  bsf->PaintBG2(b.Canvas()->Handle());
  EXPECT_EQ(b.GetSurface()->GetPixel(10, 10) & 0xFFFFFF, face);
}

TEST_F(FrameTest, PreviewFrameOnAChildForm) {
  ShowForm();
  auto* preview = new TForm(form);
  preview->SetParent(form);
  preview->SetBounds(10, 10, 420, 320);
  preview->SetCaption(u"Preview");
  preview->AfterConstruction();
  auto* bsf = new TbsBusinessSkinForm(preview);
  // Set before the skin and before the preview's window is shown, so the frame is a preview from
  // its first picture on.
  bsf->PreviewMode = true;
  sd = std::make_unique<TbsSkinData>(nullptr);
  MakeFrameSkin(*sd);
  bsf->SetSkinData(sd.get());
  // The preview cannot take input, yet the frame must report itself as active and so show its
  // active look.
  preview->SetEnabled(false);
  preview->Show();
  Pump();
  EXPECT_TRUE(bsf->GetFormActive());
  // The skin's borders as on a top window: 5 + 5 across and 30 + 5 down.
  EXPECT_EQ(preview->ClientWidth(), 420 - 10);
  EXPECT_EQ(preview->ClientHeight(), 320 - 35);
  gdi::HRGN rgn = gdi::CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(win::GetWindowRgn(preview->Handle(), rgn), 0);
  EXPECT_FALSE(gdi::PtInRegion(rgn, 0, 0));
  EXPECT_TRUE(gdi::PtInRegion(rgn, 200, 0));
  gdi::DeleteObject(rgn);
  // Objects do not light up in a preview.
  bsf->TrackActiveObject(400, 15, true);
  // -1 means that no object is lit, although the point lies in the caption row and tracking was
  // asked for.
  EXPECT_EQ(bsf->ActiveObject, -1);
}


TEST_F(FrameTest, UnskinnableFrameLeavesTheNonClientAreaToTheWindow) {
  auto* bsf = MakeFrame();
  bsf->SetBorderIcons({biMinimize, biMaximize});
  ShowForm();
  // Switched off on the frame itself while the window is already showing, so everything the skin
  // set up has to be undone.
  bsf->SetSkinnableForm(false);
  Pump();
  EXPECT_EQ(bsf->ObjectCount(), 0);
  gdi::HRGN rgn = gdi::CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(win::GetWindowRgn(form->Handle(), rgn), 0);  // no region
  gdi::DeleteObject(rgn);
  // The form's own border icons follow the frame's.
  EXPECT_TRUE(form->BorderIcons().Contains(forms::biSystemMenu));
  EXPECT_TRUE(form->BorderIcons().Contains(forms::biMaximize));
  win::POINT p = Scr(300, 250);
  EXPECT_EQ(win::SendMessageW(form->Handle(), win::WM_NCHITTEST, 0, win::MAKELPARAM(p.X, p.Y)), win::HTCLIENT);
  // 590 was the client width between the skin's borders; the window's own borders leave another.
  EXPECT_NE(form->ClientWidth(), 590);
  // The skin data's switch brings the skinned frame back.
  sd->SetSkinnableForm(true);
  // The switch in the skin data alone reaches no frame in this test, so the message is sent by
  // hand with the skin as its subject.
  win::SendMessageW(form->Handle(), MSG_SKINNABLE_FORM_CHANGED, reinterpret_cast<win::WPARAM>(sd.get()), 0);
  Pump();
  EXPECT_GT(bsf->ObjectCount(), 0);
  EXPECT_EQ(form->ClientWidth(), 590);
  EXPECT_TRUE(form->BorderIcons().Empty());
}


TEST_F(FrameTest, FreedFrameGivesTheWindowBack) {
  auto* bsf = MakeFrame();
  ShowForm();
  EXPECT_EQ(form->ClientWidth(), 590);
  // The frame goes before its form, which keeps its window and must work without it.
  delete bsf;
  Pump();
  EXPECT_EQ(FindSkinFormComponent(form), nullptr);
  gdi::HRGN rgn = gdi::CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(win::GetWindowRgn(form->Handle(), rgn), 0);
  gdi::DeleteObject(rgn);
  EXPECT_NE(form->ClientWidth(), 590);
  // A border message after the frame is gone: it must reach the window's own procedure and not the
  // freed component.
  win::SendMessageW(form->Handle(), win::WM_NCPAINT, 0, 0);
  Pump();
}


TEST_F(FrameTest, SkinChangeReachesEachFormOnce) {
  InstallFormsSkinRegistry();
  auto* skin = new TbsSkinData(form);  // owned by the form, as the main window's is
  skin->SetShowLayeredBorders(false);
  auto* bsf = new TbsBusinessSkinForm(form);
  bsf->SetSkinData(skin);
  // Belongs to the application, not to the first form, so the change has to find it as a separate
  // form.
  TForm* second = new TForm(forms::Application);
  second->SetBounds(700, 100, 300, 200);
  second->AfterConstruction();
  auto* bsf2 = new TbsBusinessSkinForm(second);
  bsf2->SetSkinData(skin);
  ShowForm();
  ShowForm(second);
  // One counter for each form: a form reached by two ways would count 2, one passed over 0.
  int first = 0, other = 0;
  bsf->OnBeforeChangeSkinData = [&](rtl::TObject*) { ++first; };
  bsf2->OnBeforeChangeSkinData = [&](rtl::TObject*) { ++other; };
  auto stored = StoredFrom(1);
  skin->LoadCompressedStoredSkin(stored.get());
  EXPECT_EQ(first, 1);
  EXPECT_EQ(other, 1);
  EXPECT_TRUE(bsf->SkinSupport());
  EXPECT_TRUE(bsf2->SkinSupport());
  // Takes the delivery out again, so that the tests that follow start without it.
  SetSkinFormRegistry(nullptr);
}

// Reads in binary so the bytes compare exactly. A file that cannot be opened gives an empty
// string, and two of those would be equal; the pictures are therefore asserted as written before
// they are compared.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The main window picks its skin while it is being built, before its window
// exists, and no one has set up the delivery of skin changes yet: the frame
// must end up with the new skin's objects and look exactly like a frame that
// got the same skin on a window that already existed.
TEST_F(FrameTest, SkinChangedBeforeTheWindowExistsIsTaken) {
  // The cases below go up to index 3, so at least four stored skins are needed.
  ASSERT_GE(resources::StoredSkinCount(), 4);
  SetSkinFormRegistry(nullptr);
  TbsCompressedSkinList list(nullptr);
  for (int i = 0; i < resources::StoredSkinCount(); ++i) {
    const auto& r = resources::StoredSkin(i);
    rtl::TMemoryStream in;
    in.WriteBuffer(r.Data, rtl::Int64(r.Size));
    in.SetPosition(0);
    list.Skins()->AddItem()->ReadSkin(in);
  }
  struct Case {
    const char* name;
    int index;   // SetSkinIndex before the window exists, -1 = none
    int loaded;  // then a stored skin loaded directly, -1 = none
    int expect;  // the skin the frame must show
  };
  // The third case takes both ways in turn, index 3 and then stored skin 2 loaded directly; the
  // later one must win.
  for (Case c : {Case{"index", 2, -1, 2}, Case{"loaded", -1, 0, 0}, Case{"index_then_loaded", 3, 2, 2}}) {
    SCOPED_TRACE(c.name);
    auto skin = std::make_unique<TbsSkinData>(nullptr);
    skin->SetSkinList(&list);
    // The frame first gets skin 1, which no case expects, so a change that is missed cannot pass.
    skin->SetSkinIndex(1);
    auto* f = new TForm(forms::Application);
    f->SetBounds(100, 100, 600, 500);
    f->SetCaption(u"TavrelAndroid手机视频转换器");
    f->AfterConstruction();
    auto* bsf = new TbsBusinessSkinForm(f);
    bsf->SetBorderIcons({biMinimize});
    bsf->SetSkinData(skin.get());
    ASSERT_GT(bsf->ObjectCount(), 0);
    // The whole point of the case: from here to ShowForm(f) the skin changes without a window to
    // send a message to.
    ASSERT_FALSE(f->HandleAllocated());
    if (c.index >= 0) skin->SetSkinIndex(c.index);
    if (c.loaded >= 0) {
      auto stored = StoredFrom(c.loaded);
      skin->LoadCompressedStoredSkin(stored.get());
    }

    // The same skin given to a frame whose window exists.
    auto* ref = new TForm(forms::Application);
    ref->SetBounds(100, 100, 600, 500);
    ref->SetCaption(u"TavrelAndroid手机视频转换器");
    ref->AfterConstruction();
    // Forces the window into being before the reference gets its skin.
    ref->HandleNeeded();
    // Owned by the reference form and freed with it, unlike the tested skin, which the loop holds.
    auto* refSkin = new TbsSkinData(ref);
    auto stored = StoredFrom(c.expect);
    refSkin->LoadCompressedStoredSkin(stored.get());
    auto* refBsf = new TbsBusinessSkinForm(ref);
    refBsf->SetBorderIcons({biMinimize});
    refBsf->SetSkinData(refSkin);
    ShowForm(ref);
    const std::string dir = PictureDir() + "/frame_early_skin_" + c.name;
    ASSERT_TRUE(forms::RenderToPng(ref, dir + "_expected.png"));
    // Both forms use the same place on the screen, so the reference leaves before the other one is
    // shown and drawn.
    ref->Hide();
    Pump();

    ShowForm(f);
    ASSERT_TRUE(bsf->SkinSupport());
    ASSERT_TRUE(forms::RenderToPng(f, dir + ".png"));
    EXPECT_EQ(bsf->NewCaptionRect, refBsf->NewCaptionRect);
    EXPECT_EQ(bsf->NewClRect, refBsf->NewClRect);
    EXPECT_EQ(f->Width(), ref->Width());
    EXPECT_EQ(f->Height(), ref->Height());
    // The loop below reads both lists by the same index, so a difference in length has to stop the
    // test here.
    ASSERT_EQ(bsf->ObjectCount(), refBsf->ObjectCount());
    for (int i = 0; i < bsf->ObjectCount(); ++i) {
      SCOPED_TRACE(rtl::StringToUtf8(refBsf->Objects(i)->IDName));
      EXPECT_EQ(bsf->Objects(i)->IDName, refBsf->Objects(i)->IDName);
      EXPECT_EQ(bsf->Objects(i)->ObjectRect, refBsf->Objects(i)->ObjectRect);
      EXPECT_EQ(bsf->Objects(i)->Visible, refBsf->Objects(i)->Visible);
      EXPECT_EQ(bsf->Objects(i)->Enabled, refBsf->Objects(i)->Enabled);
    }
    // Same picture, frame and client, as the reference.
    EXPECT_TRUE(ReadFile(dir + ".png") == ReadFile(dir + "_expected.png")) << dir << ".png differs";
    // The form and its frame go before the skin they use, which is released at the end of this
    // round.
    delete f;
    delete ref;
    Pump();
  }
}

// A control that frees itself while it takes the new skin (a page closed by
// its own skin change) leaves its place to the next one: the frame's walk
// still reaches the control after it.
class FreedBySkinChange : public TbsSkinControl {
 public:
  FreedBySkinChange(rtl::TComponent* owner, std::vector<std::string>* l) : TbsSkinControl(owner), log_(l) {}
  bool FreeOnChange = false;  // armed once set up
  void ChangeSkinData() override {
    // While not armed it behaves like any other control, so the skin set during the set-up does
    // not free it.
    if (!FreeOnChange) return TbsSkinControl::ChangeSkinData();
    log_->push_back("middle frees itself");
    // Has to be the last step, because no member may be touched afterwards; the log entry is
    // written before it.
    delete this;
  }

 private:
  std::vector<std::string>* log_;
};

class NamedRecorder : public TbsSkinControl {
 public:
  NamedRecorder(rtl::TComponent* owner, std::vector<std::string>* l, std::string name)
      : TbsSkinControl(owner), log_(l), name_(std::move(name)) {}
  void ChangeSkinData() override {
    // The name goes in front, so one shared log shows which control was reached and in what order.
    log_->push_back(name_ + " change");
    TbsSkinControl::ChangeSkinData();
  }

 private:
  std::vector<std::string>* log_;
  std::string name_;
};

TEST_F(FrameTest, AControlFreedWhileTakingTheSkinLetsTheNextTakeIt) {
  InstallFormsSkinRegistry();
  MakeFrame();
  auto* first = new NamedRecorder(form, &log, "first");
  auto* middle = new FreedBySkinChange(form, &log);
  auto* third = new NamedRecorder(form, &log, "third");
  // The three have different classes, so the list is given their common base type.
  for (TbsSkinControl* c : std::initializer_list<TbsSkinControl*>{first, middle, third}) {
    c->SetParent(form);
    c->SetSkinData(sd.get());
  }
  ShowForm();
  // Armed only after the skin is set and the form is shown; earlier changes would already have
  // freed it.
  middle->FreeOnChange = true;
  log.clear();
  auto stored = StoredFrom(0);
  sd->LoadCompressedStoredSkin(stored.get());
  // A walk that moved on by index after the middle one was gone would skip the third control, and
  // its entry would be missing.
  EXPECT_EQ(log, (std::vector<std::string>{"first change", "middle frees itself", "third change"}));
  // The freed control has also left its parent's list.
  EXPECT_EQ(form->ControlCount(), 2);
  // Only the two survivors are unbound; the middle pointer is no longer valid here.
  first->SetSkinData(nullptr);
  third->SetSkinData(nullptr);
  SetSkinFormRegistry(nullptr);
}

}  // namespace
}  // namespace frametest
