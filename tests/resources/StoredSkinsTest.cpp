// The eleven stored skins: each loads through the skin data classes with a
// description of every kind the program's windows use, every rectangle it
// names lies inside its picture, and its container round-trips byte for byte.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/rtl/Strings.h"
#include "resources/tvlResources.h"
#include "skin/data/bsCompressedStoredSkin.h"
#include "skin/data/bsSkinData.h"
#include "tools/tvlSkinRects.h"

namespace {

using namespace skin;
using rtl::TRect;

// Unpacks each stored skin from its resource bytes into a TbsCompressedStoredSkin and from there
// into a TbsSkinData, the form whose controls, objects and pictures are examined. The
// parameterised fixture repeats this for one skin index per test, while the plain tests load the
// skins they compare. Checks run from names and kinds, through rectangles and single pixels, back
// to the packed bytes. Skins are known by their position in the list, so its order matters to the
// tests that single out one skin.
std::unique_ptr<TbsCompressedStoredSkin> StoredFrom(const resources::TResource& r) {
  auto stored = std::make_unique<TbsCompressedStoredSkin>(nullptr);
  rtl::TMemoryStream in;
  in.WriteBuffer(r.Data, rtl::Int64(r.Size));
  stored->LoadFromCompressStream(in);
  return stored;
}

// Writes the skin back to its packed form. The bytes are copied out because the stream's memory
// goes with the stream.
std::vector<std::uint8_t> Container(TbsCompressedStoredSkin& stored) {
  rtl::TMemoryStream out;
  stored.SaveToCompressStream(out);
  const auto* p = static_cast<const std::uint8_t*>(out.Memory());
  return {p, p + out.Size()};
}

std::string Name(const rtl::String& s) { return rtl::StringToUtf8(s); }

// Right and Bottom are exclusive, so (0, 0, 16, 16) just fits a 16 x 16 picture. An empty
// rectangle fails wherever it lies, which catches a description that was never filled in.
bool Inside(const TRect& r, int w, int h) {
  return r.Left >= 0 && r.Top >= 0 && r.Right <= w && r.Bottom <= h && !r.IsEmpty();
}

class StoredSkin : public ::testing::TestWithParam<int> {
 protected:
  // Each test gets a freshly loaded skin. The assertions keep a test body from running on one that
  // did not load.
  void SetUp() override {
    stored_ = StoredFrom(resources::StoredSkin(GetParam()));
    ASSERT_FALSE(stored_->Empty());
    data_.LoadCompressedStoredSkin(stored_.get());
    ASSERT_FALSE(data_.Empty);
  }
  // Kept after data_ is filled, because the round-trip test writes this same object out again.
  std::unique_ptr<TbsCompressedStoredSkin> stored_;
  TbsSkinData data_{nullptr};
};

// The positions are relied on further down: index 3 is the Mac skin with the layer frame, and 3
// and 10 are the two whose caption buttons glow.
TEST(StoredSkins, ElevenInTheOrderOfTheSkinChoice) {
  const char* names[] = {"OFFICE2007蓝色", "金属光泽", "银色天地", "Mac风格",   "条纹色调",  "纹理风格",
                         "Ampix效果",      "绿色世界", "深蓝色彩", "OFFICE2007", "Vista皮肤"};
  ASSERT_EQ(resources::StoredSkinCount(), 11);
  for (int i = 0; i < 11; ++i) EXPECT_EQ(Name(resources::StoredSkinName(i)), names[i]) << i;
  // One past the end and one before the start must both throw, not return a neighbour or a null.
  EXPECT_THROW(resources::StoredSkin(11), rtl::EListError);
  EXPECT_THROW(resources::StoredSkinName(-1), rtl::EListError);
}

TEST(StoredSkins, EachLooksItsOwn) {
  // Distinct skins: no two share their control picture.
  std::set<std::vector<std::uint8_t>> controls;
  for (int i = 0; i < resources::StoredSkinCount(); ++i) {
    auto stored = StoredFrom(resources::StoredSkin(i));
    TbsSkinData data(nullptr);
    data.LoadCompressedStoredSkin(stored.get());
    ASSERT_FALSE(data.ActivePictures().empty()) << i;
    // The set drops equal entries, so two skins with the same first picture would leave it with
    // fewer than eleven.
    controls.insert(data.ActivePictures()[0]->Data());
  }
  EXPECT_EQ(controls.size(), 11u);
}

TEST_P(StoredSkin, DescribesEveryKindTheWindowsUse) {
  // Each pair is the name a control looks up and the kind of description it must find there.
  // Several names share a kind: "resizetoolpanel" and "statusbar" are both of kind "panel".
  const std::pair<const char16_t*, const char16_t*> controls[] = {
      {u"button", u"button"},          {u"resizebutton", u"button"},       {u"toolbutton", u"button"},
      {u"resizetoolbutton", u"button"}, {u"toolmenubutton", u"menubutton"}, {u"panel", u"panel"},
      {u"groupbox", u"panel"},         {u"toolpanel", u"panel"},           {u"resizetoolpanel", u"panel"},
      {u"statusbar", u"panel"},        {u"checkbox", u"checkradio"},       {u"radiobox", u"checkradio"},
      {u"stdlabel", u"stdlabel"},      {u"label", u"label"},               {u"menuheader", u"label"},
      {u"edit", u"edit"},              {u"buttonedit", u"edit"},           {u"memo", u"memo"},
      {u"spinedit", u"spinedit"},      {u"combobox", u"combobox"},         {u"listbox", u"listbox"},
      {u"hscrollbar", u"scrollbar"},   {u"vscrollbar", u"scrollbar"},      {u"bothhscrollbar", u"scrollbar"},
      {u"listview", u"listview"},      {u"treeview", u"treeview"},         {u"slider", u"slider"},
      {u"tab", u"tab"},                {u"hupdown", u"updown"},            {u"vupdown", u"updown"},
      {u"vsplitter", u"splitter"},     {u"hsplitter", u"splitter"},        {u"scrollbox", u"scrollbox"},
      {u"mainmenubar", u"mainmenubar"}, {u"gauge", u"gauge"}, {u"resizetoolbuttonheader", u"button"}};
  for (const auto& [name, kind] : controls) {
    const int i = data_.GetControlIndex(name);
    // Has to stop before the list is indexed: a negative result cast to size_t would become a huge
    // index.
    ASSERT_GE(i, 0) << Name(name);
    EXPECT_EQ(SkinControlKind(*data_.CtrlList[size_t(i)]), kind) << Name(name);
  }
  // The same for the parts of the window frame, which live in ObjectList and have a lookup of
  // their own.
  const std::pair<const char16_t*, const char16_t*> objects[] = {
      {u"caption", u"caption"},       {u"closebutton", u"stdbutton"},  {u"maxbutton", u"stdbutton"},
      {u"minbutton", u"stdbutton"},   {u"rollupbutton", u"stdbutton"}, {u"traybutton", u"stdbutton"},
      {u"sysmenubutton", u"stdbutton"}, {u"menuitem", u"menuitem"},   {u"mainmenubaritem", u"mainmenubaritem"}};
  for (const auto& [name, kind] : objects) {
    const int i = data_.GetIndex(name);
    ASSERT_GE(i, 0) << Name(name);
    EXPECT_EQ(SkinObjectKind(*data_.ObjectList[size_t(i)]), kind) << Name(name);
  }
  // -1 stands for no picture, so popup and hint windows must each name one.
  EXPECT_NE(data_.PopupWindow->WindowPictureIndex, -1);
  EXPECT_NE(data_.HintWindow->WindowPictureIndex, -1);
  // Compares two truth values, so the test fails both when skin 3 lacks the frame and when another
  // skin has one.
  EXPECT_EQ(data_.LayerFrame->PictureIndex != -1, GetParam() == 3) << "only Mac风格 has a layer frame";
  EXPECT_FALSE(data_.Picture().Empty());
  EXPECT_FALSE(data_.Mask().Empty());
}

// Mac风格 gives every bordered window a click-through shadow: a picture with
// its mask, no inactive picture, the window's rectangle left clear.
TEST(StoredSkins, MacSkinHasTheShadowLayerFrame) {
  auto stored = StoredFrom(resources::StoredSkin(3));
  TbsSkinData data(nullptr);
  data.LoadCompressedStoredSkin(stored.get());
  const TbsDataSkinLayerFrame& lf = *data.LayerFrame;
  // Both indexes must be real before they are used to fetch the pictures below.
  ASSERT_NE(lf.PictureIndex, -1);
  ASSERT_NE(lf.MaskPictureIndex, -1);
  EXPECT_EQ(lf.InActivePictureIndex, -1);
  EXPECT_EQ(lf.LTPoint, (rtl::TPoint{40, 37}));
  EXPECT_EQ(lf.RTPoint, (rtl::TPoint{152, 37}));
  EXPECT_EQ(lf.LBPoint, (rtl::TPoint{45, 123}));
  EXPECT_EQ(lf.RBPoint, (rtl::TPoint{146, 123}));
  // The window's own rectangle within the shadow picture, 137 wide and 108 high. The points
  // sampled further down are chosen around its edges: left 27, top 24, bottom 132.
  EXPECT_EQ(lf.ClRect, (TRect{27, 24, 164, 132}));
  EXPECT_EQ(lf.AlphaBlendValue, 120);
  EXPECT_EQ(lf.InActiveAlphaBlendValue, 100);
  EXPECT_TRUE(lf.BorderRect.IsEmpty());
  EXPECT_FALSE(lf.HitTestEnable);
  const auto& pics = data.ActivePictures();
  ASSERT_LT(size_t(lf.MaskPictureIndex), pics.size());
  TbsSkinPicture& pic = *pics[size_t(lf.PictureIndex)];
  TbsSkinPicture& mask = *pics[size_t(lf.MaskPictureIndex)];
  ASSERT_EQ(pic.Width(), mask.Width());
  ASSERT_EQ(pic.Height(), mask.Height());
  // The picture has to reach beyond the rectangle to the right and below, or there would be no
  // room for a shadow there.
  EXPECT_GT(pic.Width(), lf.ClRect.Right);
  EXPECT_GT(pic.Height(), lf.ClRect.Bottom);
  const std::vector<std::uint32_t> px = mask.ToPixels();
  // The mask is read as a grey level from its lowest byte: 0 is clear, higher is denser.
  auto grey = [&](int x, int y) { return int(px[size_t(y * mask.Width() + x)] & 0xFF); };
  // Column 95 is the rectangle's middle, (27 + 164) / 2, and row 80 lies well inside.
  EXPECT_EQ(grey(95, 80), 0) << "the window's own rectangle is clear";
  EXPECT_EQ(grey(27, 24), 0);
  // Two pixels left of the rectangle's edge at 27.
  EXPECT_GT(grey(25, 80), 150) << "dark right beside the window";
  // Two pixels outside on either side: 134 is past the bottom at 132, 22 is before the top at 24.
  EXPECT_GT(grey(95, 134), grey(95, 22)) << "heavier below than above";
  EXPECT_LT(grey(1, 1), 10) << "fading out at the picture's corner";
}

// Two skins glow around their caption buttons: each glow names a picture and
// a mask of the same size, clear where the button lies. No skin names a glow
// picture for a button control.
TEST(StoredSkins, MacAndVistaGlowAroundTheirCaptionButtonsOnly) {
  for (int i = 0; i < resources::StoredSkinCount(); ++i) {
    auto stored = StoredFrom(resources::StoredSkin(i));
    TbsSkinData data(nullptr);
    data.LoadCompressedStoredSkin(stored.get());
    // The positions of the Mac and Vista skins in the list.
    const bool glows = i == 3 || i == 10;
    const auto& pics = data.ActivePictures();
    // Checks one glow: p and m are the picture and mask indexes, ox and oy how far the button lies
    // inside them. A failed assertion leaves only this lambda, so the loop goes on with the next
    // button.
    auto checkPair = [&](int p, int m, int ox, int oy, const std::string& who) {
      ASSERT_LT(size_t(p), pics.size()) << who;
      // A mask index of -1 turns into a huge number in the cast, so a glow without a mask fails
      // here too.
      ASSERT_LT(size_t(m), pics.size()) << who;
      TbsSkinPicture& mask = *pics[size_t(m)];
      EXPECT_EQ(pics[size_t(p)]->Width(), mask.Width()) << who;
      const std::vector<std::uint32_t> px = mask.ToPixels();
      auto grey = [&](int x, int y) { return int(px[size_t(y * mask.Width() + x)] & 0xFF); };
      EXPECT_EQ(grey(mask.Width() / 2, mask.Height() / 2), 0) << who << ": the button itself stays clear";
      // Row oy - 1 is the last one above the button: with an offset of 6 that is row 5. It must be
      // denser than row 0 at the outer edge.
      EXPECT_GT(grey(mask.Width() / 2, oy - 1), 100) << who << ": the halo touches the button";
      EXPECT_LT(grey(mask.Width() / 2, 0), grey(mask.Width() / 2, oy - 1)) << who << ": and fades outwards";
      EXPECT_GT(ox, 0) << who;
    };
    int captionGlows = 0;
    for (const auto& o : data.ObjectList)
      if (auto* b = dynamic_cast<const TbsDataSkinStdButton*>(o.get()); b && b->GlowLayerPictureIndex != -1) {
        ++captionGlows;
        checkPair(b->GlowLayerPictureIndex, b->GlowLayerMaskPictureIndex, b->GlowLayerOffsetX, b->GlowLayerOffsetY,
                  std::to_string(i) + " " + Name(b->IDName));
      }
    // Six objects are of the standard button kind: close, maximise, minimise, roll-up, tray and
    // system menu. Taking off the last leaves five.
    EXPECT_EQ(captionGlows, glows ? 5 : 0) << i << ": every caption button but the system button";
    int buttons = 0;
    for (const auto& c : data.CtrlList)
      if (auto* b = dynamic_cast<const TbsDataSkinButtonControl*>(c.get())) {
        ++buttons;
        EXPECT_EQ(b->GlowLayerPictureIndex, -1) << i << " " << Name(b->IDName);
        EXPECT_EQ(b->GlowLayerMaskPictureIndex, -1) << i << " " << Name(b->IDName);
      }
    // Keeps the checks above from passing merely because no button control was found.
    EXPECT_GT(buttons, 0) << i;
  }
}

TEST_P(StoredSkin, StatesAreComplete) {
  // Buttons have every state, each the size of the normal image; caption
  // buttons have hot, pressed, inactive and disabled images.
  for (const auto& c : data_.CtrlList)
    if (auto* b = dynamic_cast<const TbsDataSkinButtonControl*>(c.get()))
      for (const TRect& r : {b->ActiveSkinRect, b->DownSkinRect, b->FocusedSkinRect, b->DisabledSkinRect}) {
        // Sizes are compared, not positions, so one state can be drawn in place of another with
        // the same geometry. A state left empty fails against a normal image that has a width.
        EXPECT_EQ(r.Width(), b->SkinRect.Width()) << Name(b->IDName);
        EXPECT_EQ(r.Height(), b->SkinRect.Height()) << Name(b->IDName);
      }
  for (const auto& o : data_.ObjectList)
    if (auto* b = dynamic_cast<const TbsDataSkinStdButton*>(o.get()))
      for (const TRect& r : {b->ActiveSkinRect, b->DownRect, b->InActiveSkinRect, b->DisableSkinRect}) {
        EXPECT_EQ(r.Width(), b->SkinRect.Width()) << Name(b->IDName);
        EXPECT_EQ(r.Height(), b->SkinRect.Height()) << Name(b->IDName);
      }
}

TEST_P(StoredSkin, EveryRectangleLiesInsideItsPicture) {
  const auto& pics = data_.ActivePictures();
  // Checks one named rectangle against the surface it is measured in. `own` is the normal image of
  // the control or object the rectangle belongs to.
  auto check = [&](const std::string& who, const tools::NamedRect& r, const TRect& own) {
    int w = 0, h = 0;
    // A relative rectangle counts from the corner of its owner's image, so only that image's size
    // limits it. In a 20 x 18 face, (2, 2, 18, 16) passes wherever the face lies in its picture.
    if (r.Picture == tools::kRelative) {
      w = own.Width(), h = own.Height();
    } else if (r.Picture == tools::kFramePicture) {
      // These coordinates refer to the window frame picture, which is held apart from the numbered
      // ones.
      w = data_.Picture().Width(), h = data_.Picture().Height();
    } else {
      // Anything else is an index into the numbered pictures and has to exist before its size is
      // read.
      ASSERT_LT(size_t(r.Picture), pics.size()) << who << " " << r.Key;
      w = pics[size_t(r.Picture)]->Width(), h = pics[size_t(r.Picture)]->Height();
    }
    EXPECT_TRUE(Inside(r.Rect, w, h)) << who << " " << r.Key << " (" << r.Rect.Left << "," << r.Rect.Top << ","
                                      << r.Rect.Right << "," << r.Rect.Bottom << ") in " << w << "x" << h;
  };
  for (const auto& c : data_.CtrlList)
    for (const auto& r : tools::ControlRects(*c)) check(Name(c->IDName), r, c->SkinRect);
  for (const auto& o : data_.ObjectList)
    for (const auto& r : tools::ObjectRects(*o)) check(Name(o->IDName), r, o->SkinRect);
  // The frame geometry.
  const int fw = data_.Picture().Width(), fh = data_.Picture().Height();
  EXPECT_TRUE(Inside(data_.ClRect, fw, fh));
  EXPECT_TRUE(Inside(data_.CaptionRect, fw, fh));
  EXPECT_TRUE(Inside(data_.MaskRectArea, fw, fh));
  // Picture and mask must match in size, since the same coordinates are used in both.
  EXPECT_EQ(data_.Mask().Width(), fw);
  EXPECT_EQ(data_.Mask().Height(), fh);
  // The two windows keep their pictures under different indexes, so the address of the rectangle
  // tells which one to look up.
  for (const auto* window : {&data_.PopupWindow->ItemsRect, &data_.HintWindow->ClRect}) {
    const int index = window == &data_.PopupWindow->ItemsRect ? data_.PopupWindow->WindowPictureIndex
                                                               : data_.HintWindow->WindowPictureIndex;
    EXPECT_TRUE(Inside(*window, pics[size_t(index)]->Width(), pics[size_t(index)]->Height()));
  }
}

TEST_P(StoredSkin, HeaderSectionsShowASeparatorWhereToolFacesStayFlat) {
  // Returns a reader for the normal image of the named control, addressed from the face's own
  // corner. The pixels and the rectangle are captured by value because the locals end when this
  // returns.
  auto face = [&](const char16_t* name) {
    auto* d = dynamic_cast<const TbsDataSkinButtonControl*>(data_.CtrlList[size_t(data_.GetControlIndex(name))].get());
    const auto& pic = *data_.ActivePictures()[size_t(d->PictureIndex)];
    const std::vector<std::uint32_t> px = pic.ToPixels();
    const TRect r = d->SkinRect;
    // For a face at (10, 20) in a picture 100 wide, pixel (3, 2) is index 22 * 100 + 13 = 2213.
    return [px, r, w = pic.Width()](int x, int y) { return px[size_t((r.Top + y) * w + r.Left + x)] & 0xFFFFFF; };
  };
  // A plain sum of the three channels, from 0 to 765, so the thresholds 60 and 30 below are on
  // that scale.
  auto luma = [](std::uint32_t c) { return int(c >> 16 & 0xFF) + int(c >> 8 & 0xFF) + int(c & 0xFF); };
  const auto* header = dynamic_cast<const TbsDataSkinButtonControl*>(
      data_.CtrlList[size_t(data_.GetControlIndex(u"resizetoolbuttonheader"))].get());
  ASSERT_NE(header, nullptr);
  const int w = header->SkinRect.Width(), h = header->SkinRect.Height();
  auto hp = face(u"resizetoolbuttonheader");
  // The right column stands apart from the middle, inside the right part that
  // the nine-part composition keeps unstretched.
  EXPECT_GT(std::abs(luma(hp(w - 1, h / 2)) - luma(hp(w / 2, h / 2))), 60);
  // The right part starts at RTPoint.X, so it must begin at the last column or before it;
  // otherwise the separator would be stretched with the middle.
  EXPECT_LE(header->RTPoint.X, w - 1);
  // The tool face itself keeps no such line.
  const auto* tool = dynamic_cast<const TbsDataSkinButtonControl*>(
      data_.CtrlList[size_t(data_.GetControlIndex(u"resizetoolbutton"))].get());
  auto tp = face(u"resizetoolbutton");
  const int tw = tool->SkinRect.Width(), th = tool->SkinRect.Height();
  // Half the separator's threshold, which leaves a tool face room for shading but not for a line.
  EXPECT_LT(std::abs(luma(tp(tw - 1, th / 2)) - luma(tp(tw / 2, th / 2))), 30);
}

// A flat tool face shows the focus as a ring on its flat look, not raised as
// the hot face is: its middle is the normal face's, its edge differs.
TEST_P(StoredSkin, ToolFacesShowTheFocusOnTheirFlatLook) {
  for (const char16_t* name : {u"toolbutton", u"resizetoolbutton", u"toolmenubutton"}) {
    SCOPED_TRACE(Name(name));
    auto* d = dynamic_cast<const TbsDataSkinButtonControl*>(data_.CtrlList[size_t(data_.GetControlIndex(name))].get());
    ASSERT_NE(d, nullptr);
    const auto& pic = *data_.ActivePictures()[size_t(d->PictureIndex)];
    const std::vector<std::uint32_t> px = pic.ToPixels();
    // Reads a pixel relative to one state's rectangle, so the same (x, y) names the same spot in
    // the focused and the normal look.
    auto at = [&](const TRect& r, int x, int y) { return px[size_t((r.Top + y) * pic.Width() + r.Left + x)] & 0xFFFFFF; };
    const int w = d->SkinRect.Width(), h = d->SkinRect.Height();
    // Three heights down the middle column, 8, 12 and 16 in a face 24 high. They must match
    // exactly, as a raised look would change them.
    for (int y : {h / 3, h / 2, 2 * h / 3})
      EXPECT_EQ(at(d->FocusedSkinRect, w / 2, y), at(d->SkinRect, w / 2, y)) << "the middle at " << y;
    // Column 1 at half height lies in the left edge, where the ring has to show.
    EXPECT_NE(at(d->FocusedSkinRect, 1, h / 2), at(d->SkinRect, 1, h / 2)) << "the ring";
  }
}

TEST_P(StoredSkin, NinePartGeometryIsUsable) {
  for (const auto& c : data_.CtrlList) {
    auto* d = dynamic_cast<const TbsDataSkinCustomControl*>(c.get());
    // Passes over other kinds of description, controls without a normal image, and up-down
    // controls.
    if (!d || d->SkinRect.IsEmpty() || dynamic_cast<const TbsDataSkinUpDownControl*>(d)) continue;
    const int w = d->SkinRect.Width(), h = d->SkinRect.Height();
    const std::string who = Name(d->IDName);
    // The corner points tell how a face stretches. A bottom-right point with both coordinates set
    // means both ways, a top-right point alone means along x, and what remains is taken as along
    // y.
    if (d->RBPoint.X != 0 && d->RBPoint.Y != 0) {  // both ways
      // Strictly less, so that at least one column is left to stretch. With 5 and 15 in a face 20
      // wide, columns 5 to 14 stretch and 5 stay fixed on each side.
      EXPECT_LT(d->LTPoint.X, d->RTPoint.X) << who;
      // Equality is allowed here: the right part then has no width.
      EXPECT_LE(d->RTPoint.X, w) << who;
      EXPECT_LT(d->LTPoint.Y, d->LBPoint.Y) << who;
      EXPECT_LE(d->LBPoint.Y, h) << who;
      EXPECT_FALSE(d->ClRect.IsEmpty()) << who;
    } else if (d->RTPoint.X != 0) {  // along x
      EXPECT_LT(d->LTPoint.X, d->RTPoint.X) << who;
    } else {
      // Reached when neither other form applies, so a face with no points at all fails here: 0 is
      // not less than 0.
      EXPECT_LT(d->LTPoint.Y, d->LBPoint.Y) << who;
    }
  }
}

TEST_P(StoredSkin, ContainerRoundTripsByteForByte) {
  const auto& r = resources::StoredSkin(GetParam());
  const std::vector<std::uint8_t> original(r.Data, r.Data + r.Size);
  // The shorter way round: the container is read and written again without going through data_.
  EXPECT_EQ(Container(*stored_), original);
  // Repacking what the reader loaded gives the same container again: the
  // reader kept every picture and key the writer wrote.
  TbsCompressedStoredSkin repacked(nullptr);
  // The longer way packs the parsed skin data. A field that is read but not written back, or
  // written in another order, shows up as a difference.
  repacked.LoadFromSkinData(&data_);
  EXPECT_EQ(Container(repacked), original);
}

// The range is half open, giving indexes 0 to 10. It is fixed apart from StoredSkinCount(), so a
// further skin needs this number raised along with the list of names.
INSTANTIATE_TEST_SUITE_P(All, StoredSkin, ::testing::Range(0, 11));

}  // namespace
