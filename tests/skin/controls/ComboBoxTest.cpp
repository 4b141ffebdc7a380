// The skinned combo box: the ItemIndex-write events, the drop-down by mouse,
// keys and wheel, incremental search and the closing rules.
#include "tests/skin/controls/ListsCombosTestUtil.h"

namespace skinctltest {
namespace {

// Records the Change hook in the same log as the events.
class TLoggedCombo : public TbsSkinComboBox {
 public:
  explicit TLoggedCombo(TComponent* o) : TbsSkinComboBox(o) {}
  std::vector<std::string>* Log = nullptr;
  // The override does not call the inherited Change, yet the expected logs still hold "change" and
  // "click" ahead of "Change", so neither event depends on this hook.
  void Change() override {
    if (Log) Log->push_back("Change");
  }
};

class ComboBoxTest : public ListsTest {
 protected:
  // Items are filled before Log is set, so a Change call during filling would go unrecorded and a
  // test starts with the log as the fixture left it.
  TLoggedCombo* Combo(int n = 12) {
    auto* c = MakeCombo<TLoggedCombo>();
    Fill(c->Items(), n);
    c->Log = &log;
    Events(c);
    return c;
  }
};

// The rows run in order on one combo, and each starts from the state the row before left. Row four
// expects "item 3" at index -1 because row three put that text there, so reordering or removing a
// row changes what the later ones must expect.
TEST_F(ComboBoxTest, ItemIndexWriteFiresChangeOnlyWhenTheShownTextChanges) {
  auto* c = Combo(5);
  struct Case {
    const char* what;
    std::function<void()> act;
    int index;
    const char16_t* text;
    std::vector<std::string> events;
  } cases[] = {
      {"first write", [&] { c->SetItemIndex(2); }, 2, u"item 2", {"change", "click", "Change"}},
      {"same index again", [&] { c->SetItemIndex(2); }, 2, u"item 2", {"click", "Change"}},
      {"another index", [&] { c->SetItemIndex(3); }, 3, u"item 3", {"change", "click", "Change"}},
      {"-1 keeps the text", [&] { c->SetItemIndex(-1); }, -1, u"item 3", {"click", "Change"}},
      {"past the end selects nothing new", [&] { c->SetItemIndex(9); }, -1, u"item 3", {"click", "Change"}},
      {"after Clear the old text stays",
       [&] {
         // The refilled list has the same captions, so choosing index 3 yields "item 3", the text
         // still shown since before Clear. The index moves from -1 to 3, but with equal text no
         // "change" is expected.
         c->Items()->Clear();
         Fill(c->Items(), 5);
         c->SetItemIndex(3);
       },
       3, u"item 3", {"click", "Change"}},
  };
  for (auto& k : cases) {
    log.clear();
    k.act();
    EXPECT_EQ(c->ItemIndex(), k.index) << k.what;
    EXPECT_EQ(c->Text(), k.text) << k.what;
    EXPECT_EQ(log, k.events) << k.what;
  }
}

TEST_F(ComboBoxTest, MouseOpensTheListAndAClickOnAnEntryChoosesIt) {
  auto* c = Combo();
  // A choice made beforehand gives the face a text that differs from the hovered row, so a hover
  // that leaked into the face would show.
  c->SetItemIndex(1);
  log.clear();
  Click(ButtonPoint(c));
  ASSERT_TRUE(c->IsPopupVisible());
  EXPECT_TRUE(c->Focused());
  EXPECT_EQ(log, (std::vector<std::string>{"dropdown"}));
  // The list lies below the face, as wide as the face, DropDownCount rows.
  win::RECT lr;
  win::GetWindowRect(c->ListBox()->Handle(), &lr);
  // Both sides are screen coordinates: the list's top edge must equal the first row of pixels
  // below the face.
  EXPECT_EQ(lr.Top, Scr(c, 0, c->Height()).Y);
  EXPECT_EQ(lr.Right - lr.Left, c->Width());
  EXPECT_EQ(c->ListBox()->RowCount(), 8);
  // Hovering moves the list's highlight only; the face keeps the old entry.
  win::headless::MouseMove(RowPoint(c, 4));
  Pump();
  EXPECT_EQ(c->ListBox()->ItemIndex(), 4);
  EXPECT_EQ(c->Text(), u"item 1");
  EXPECT_EQ(log, (std::vector<std::string>{"dropdown"}));
  Click(RowPoint(c, 4));
  EXPECT_FALSE(c->IsPopupVisible());
  EXPECT_EQ(c->ItemIndex(), 4);
  EXPECT_EQ(c->Text(), u"item 4");
  // "closeup" comes last: by the time it fires, the new choice has already been reported.
  EXPECT_EQ(log, (std::vector<std::string>{"dropdown", "change", "click", "Change", "closeup"}));
  EXPECT_TRUE(c->Focused()) << "the popup never takes the focus";
}

// One unbroken gesture: the button goes down on the face and comes up on row 3, with no release in
// between. The click test covers the other way, with two separate clicks.
TEST_F(ComboBoxTest, PressDragAndReleaseOnAnEntryChooses) {
  auto* c = Combo();
  win::POINT b = ButtonPoint(c);
  win::headless::MouseMove(b);
  Pump();
  win::headless::MouseDown(b);
  Pump();
  ASSERT_TRUE(c->IsPopupVisible());
  win::headless::MouseMove(RowPoint(c, 3));
  Pump();
  win::headless::MouseUp(RowPoint(c, 3));
  Pump();
  EXPECT_FALSE(c->IsPopupVisible());
  EXPECT_EQ(c->ItemIndex(), 3);
}

TEST_F(ComboBoxTest, DraggingBelowTheListScrollsItEvery25Ms) {
  // Twenty entries exceed the eight visible rows, so the list gets a scroll bar and has room to
  // scroll.
  auto* c = Combo(20);
  win::POINT b = ButtonPoint(c);
  win::headless::MouseMove(b);
  Pump();
  win::headless::MouseDown(b);
  Pump();
  ASSERT_NE(c->ListBox()->ScrollBar, nullptr);
  // The pointer visits row 2 first, which gives the scrolling a known starting highlight.
  win::headless::MouseMove(RowPoint(c, 2));
  Pump();
  EXPECT_EQ(c->ListBox()->ItemIndex(), 2);
  win::RECT lr;
  win::GetWindowRect(c->ListBox()->Handle(), &lr);
  win::headless::MouseMove({lr.Left + 10, lr.Bottom + 30});
  Pump();
  EXPECT_EQ(c->TimerModeValue(), 2);
  // At one step per 25 ms, 100 ms allows four steps, from row 2 to row 6. The bound of 5 below
  // tolerates one tick fewer.
  Advance(100);
  EXPECT_GE(c->ListBox()->ItemIndex(), 5);
  // During this drag the combo's own index reads the same as the list's highlight, although
  // nothing has been chosen yet; the release below must bring it back to -1.
  EXPECT_EQ(c->ItemIndex(), c->ListBox()->ItemIndex());
  EXPECT_TRUE(log.size() == 1 && log[0] == "dropdown") << "scrolling fires nothing";
  win::headless::MouseUp({lr.Left + 10, lr.Bottom + 30});
  Pump();
  EXPECT_FALSE(c->IsPopupVisible());
  EXPECT_EQ(c->TimerModeValue(), 0);
  EXPECT_EQ(c->ItemIndex(), -1) << "released outside: the old (empty) choice";
}

TEST_F(ComboBoxTest, ReleaseOutsideAfterVisitingTheListCancels) {
  auto* c = Combo();
  c->SetItemIndex(2);
  log.clear();
  win::POINT b = ButtonPoint(c);
  win::headless::MouseMove(b);
  Pump();
  win::headless::MouseDown(b);
  Pump();
  win::headless::MouseMove(RowPoint(c, 5));
  Pump();
  EXPECT_EQ(c->ListBox()->ItemIndex(), 5);
  // This point lies beside both the face and the list, so the release lands on neither.
  win::POINT out = form->ClientToScreen({390, 10});
  win::headless::MouseMove(out);
  Pump();
  win::headless::MouseUp(out);
  Pump();
  EXPECT_FALSE(c->IsPopupVisible());
  EXPECT_EQ(c->ItemIndex(), 2) << "the old choice comes back";
  // Closing without a choice is silent: "dropdown" has no matching "closeup", so a handler can't
  // count on the two coming in pairs.
  EXPECT_EQ(log, (std::vector<std::string>{"dropdown"}));
}

TEST_F(ComboBoxTest, ClickOutsideEscapeFocusLossAndMovingTheFormClose) {
  auto* c = Combo();
  auto* other = Make<forms::TButton>(form, 20, 200, 80, 25, u"x");
  Pump();
  // Index 1 is the choice that each way of closing has to leave in place.
  c->SetItemIndex(1);
  const struct {
    const char* what;
    std::function<void()> close;
  } closers[] = {
      {"click elsewhere in the form", [&] { Click(form->ClientToScreen({300, 250})); }},
      {"click on another control", [&] { Click(Scr(other, 10, 10)); }},
      {"escape", [&] { Key(win::VK_ESCAPE); }},
      {"focus to another control", [&] { other->SetFocus(); Pump(); }},
      {"the form moves", [&] { form->SetBounds(form->Left() + 30, form->Top() + 10, form->Width(), form->Height()); Pump(); }},
  };
  for (auto& k : closers) {
    // Some closers move the focus away, so each round takes it back before opening the list.
    c->SetFocus();
    Pump();
    c->DropDown();
    Pump();
    ASSERT_TRUE(c->IsPopupVisible()) << k.what;
    // Moving the highlight to 6 makes a wrongly committed choice visible: the index would then
    // read 6 instead of 1.
    c->ListBox()->ListBox->SetItemIndex(6);
    // Clearing after the list is open drops the "dropdown" entry, so the empty log expected below
    // speaks for the closing alone.
    log.clear();
    k.close();
    EXPECT_FALSE(c->IsPopupVisible()) << k.what;
    EXPECT_EQ(c->ItemIndex(), 1) << k.what;
    EXPECT_EQ(log, std::vector<std::string>{}) << k.what;
  }
}

TEST_F(ComboBoxTest, KeysOpenCloseAndStep) {
  auto* c = Combo();
  c->SetFocus();
  Pump();
  c->SetItemIndex(3);
  log.clear();
  AltKey(win::VK_DOWN);
  EXPECT_TRUE(c->IsPopupVisible());
  Key(win::VK_DOWN);  // steps through the setter even while open
  EXPECT_EQ(c->ItemIndex(), 4);
  EXPECT_EQ(c->Text(), u"item 4");
  Key(win::VK_RETURN);
  EXPECT_FALSE(c->IsPopupVisible());
  // Alt+Down gives "dropdown", and Down gives "change", "click", "Change". Return chooses entry 4
  // again: the text is the same, so it adds "click" and "Change" without "change", then "closeup".
  EXPECT_EQ(log, (std::vector<std::string>{"dropdown", "change", "click", "Change", "click", "Change", "closeup"}));
  Key(win::VK_F4);
  EXPECT_TRUE(c->IsPopupVisible());
  // The highlight goes to 9 while the choice is 4, so Escape has something to discard.
  c->ListBox()->ListBox->SetItemIndex(9);
  Key(win::VK_ESCAPE);
  EXPECT_FALSE(c->IsPopupVisible());
  EXPECT_EQ(c->ItemIndex(), 4);
  Key(win::VK_F4);
  AltKey(win::VK_UP);
  EXPECT_FALSE(c->IsPopupVisible());

  // Page keys step DropDownCount + 1 rows up and DropDownCount - 1 down.
  const struct {
    // With eight rows, Page Up from 10 goes 9 back to 1, and Page Down goes 7 on, from 0 to 7 and
    // from -1 to 6. Home and End leave the choice alone, and Up at 0 and Down at 11 stop at the
    // ends of the twelve entries.
    int from, vk, to;
  } steps[] = {{10, win::VK_PRIOR, 1}, {0, win::VK_NEXT, 7}, {-1, win::VK_NEXT, 6}, {5, win::VK_HOME, 5},
               {5, win::VK_END, 5},    {0, win::VK_UP, 0},    {11, win::VK_DOWN, 11}};
  for (auto& s : steps) {
    c->SetItemIndex(s.from);
    Key(s.vk);
    EXPECT_EQ(c->ItemIndex(), s.to) << s.from << " key " << s.vk;
  }
}

TEST_F(ComboBoxTest, WheelStepsTheChoiceOrOnlyTheOpenList) {
  auto* c = Combo();
  c->SetFocus();
  c->SetItemIndex(3);
  Pump();
  log.clear();
  // A delta of -120 is one notch towards the user and steps to the next entry, 3 to 4. It fires
  // the same events as a write to ItemIndex.
  win::headless::Wheel(Scr(c, 5, 5), -120);
  Pump();
  EXPECT_EQ(c->ItemIndex(), 4);
  EXPECT_EQ(log, (std::vector<std::string>{"change", "click", "Change"}));
  c->DropDown();
  log.clear();
  // With the list open, a notch the other way moves the highlight from 4 to 3, while the face
  // keeps "item 4" and no event fires.
  win::headless::Wheel(Scr(c, 5, 5), 120);
  Pump();
  EXPECT_EQ(c->ListBox()->ItemIndex(), 3);
  EXPECT_EQ(c->Text(), u"item 4");
  EXPECT_EQ(log, std::vector<std::string>{});
}

TEST_F(ComboBoxTest, TypeAheadFindsByPrefixAndRestartsAfterAPause) {
  auto* c = MakeCombo<TbsSkinComboBox>();
  for (const char16_t* s : {u"apple", u"banana", u"avocado", u"blueberry", u"apricot"}) c->Items()->Add(s);
  c->SetFocus();
  Pump();
  Type(u'a');
  EXPECT_EQ(c->ItemIndex(), 0);
  // 600 ms exceeds the 500 ms window, so the next letter begins a new prefix instead of making
  // "aa", which no entry starts with.
  Advance(600);
  Type(u'a');  // one letter after a pause searches on from the choice
  EXPECT_EQ(c->ItemIndex(), 2);
  Advance(600);
  Type(u'a');
  EXPECT_EQ(c->ItemIndex(), 4);
  Advance(600);
  Type(u'b');
  Type(u'l');  // within 500 ms: "bl" from the start
  EXPECT_EQ(c->Text(), u"blueberry");
  // No pause comes before the next letter. A prefix still being collected would become "blb" and
  // match nothing, so reaching "banana" shows that the letter was searched alone.
  c->AutoComplete = false;
  Type(u'b');  // without auto-completion each letter alone
  EXPECT_EQ(c->Text(), u"banana");
}

TEST_F(ComboBoxTest, CancelModeFromAnotherControlCloses) {
  auto* c = Combo();
  c->DropDown();
  // The message carries the control it concerns in its LPARAM. The combo's own inner list must not
  // close the drop-down; the form, passed next, must.
  c->Perform(forms::CM_CANCELMODE, 0, win::LPARAM(reinterpret_cast<std::intptr_t>(c->ListBox()->ListBox)));
  EXPECT_TRUE(c->IsPopupVisible());
  c->Perform(forms::CM_CANCELMODE, 0, win::LPARAM(reinterpret_cast<std::intptr_t>(form)));
  EXPECT_FALSE(c->IsPopupVisible());
}

TEST_F(ComboBoxTest, DropDownFlipsAboveAtTheBottomOfTheWorkArea) {
  win::RECT wa;
  win::SystemParametersInfoW(win::SPI_GETWORKAREA, 0, &wa, 0);
  // The form's bottom edge ends up 20 pixels above the end of the work area, too little for eight
  // rows below the face. It has to be moved before the list opens, as the side is checked right
  // after DropDown.
  form->SetBounds(100, wa.Bottom - 120, 400, 100);
  Pump();
  auto* c = Combo();
  c->DropDown();
  win::RECT lr;
  win::GetWindowRect(c->ListBox()->Handle(), &lr);
  // When flipped, the list's bottom edge meets the face's top edge without a gap.
  EXPECT_EQ(lr.Bottom, Scr(c, 0, 0).Y);
  EXPECT_EQ(c->ListBox()->RowCount(), 8);
  c->CloseUp(false);
  c->Items()->Clear();
  // Three entries are fewer than the usual eight rows, so reopening must size the list to the
  // entries.
  Fill(c->Items(), 3);
  c->DropDown();
  EXPECT_EQ(c->ListBox()->RowCount(), 3);
}

TEST_F(ComboBoxTest, SkinnedFaceAndListFollowTheSkin) {
  TbsSkinData& s = ListSkin();
  auto* c = Combo();
  c->SetSkinData(&s);
  Pump();
  EXPECT_NE(c->SkinIndex(), -1);
  EXPECT_EQ(c->ListBox()->SkinDataName(), u"listbox");
  c->DropDown();
  Pump();
  EXPECT_EQ(c->ListBox()->ListBox->ItemHeight(), 20) << "rows take the skin's item height";
  c->CloseUp(false);
  c->SetSkinData(nullptr);
  c->ChangeSkinData();
  EXPECT_EQ(c->ListBox()->SkinDataName(), u"");
}

}  // namespace
}  // namespace skinctltest

namespace skinctltest {
namespace {

class ComboFaceTest : public ListsTest {};

TEST_F(ComboFaceTest, PlainFaceShowsTheFocusAndTheSkinnedBodyTheHover) {
  auto* c = MakeCombo<TbsSkinComboBox>();
  Fill(c->Items(), 4);
  c->SetItemIndex(1);
  auto* other = Make<forms::TButton>(form, 20, 200, 80, 25, u"x");
  other->SetFocus();
  Pump();
  // The sample point is near the right end of the item area, clear of the short text, so it reads
  // the background.
  const int x = c->CBItem.R.Right - 4, y = (c->CBItem.R.Top + c->CBItem.R.Bottom) / 2;
  EXPECT_EQ(PixelAt(c, x, y), Rgb(gdi::ColorToRGB(gdi::clWindow))) << "DefaultColor without the focus";
  c->SetFocus();
  Pump();
  EXPECT_EQ(PixelAt(c, x, y), Rgb(gdi::ColorToRGB(gdi::clHighlight))) << "highlighted with the focus";
  // The face keeps the old entry while the open list follows the pointer.
  c->DropDown();
  // The highlight is put on entry 3 while the face holds "item 1", so Text() below would reveal a
  // mix-up of the two.
  c->ListBox()->ListBox->SetItemIndex(3);
  log.clear();
  // The handler is attached after the setup, so what it logs can come from the painting alone.
  c->OnChange = Logger("change");
  gdi::TBitmap open(c->Width(), c->Height());
  c->PaintSkinTo(open.Canvas(), 0, 0, u"other text");
  EXPECT_EQ(c->Text(), u"item 1");
  EXPECT_TRUE(log.empty()) << "painting a text into a canvas fires no change";
  c->CloseUp(false);

  TbsSkinData& s = ListSkin();
  c->SetSkinData(&s);
  // Focus and pointer both have to be off the combo before the normal body can be sampled.
  other->SetFocus();
  Leave();
  EXPECT_EQ(PixelAt(c, 2, 2), Rgb(kNormal));
  Enter(c);
  EXPECT_EQ(PixelAt(c, 2, 2), Rgb(kHot)) << "the hot body under the pointer";
}

// Tab stops set on the combo place the columns of the face's text: each
// tab goes to the next stop, counted from the left of the item area.
TEST_F(ComboFaceTest, TabStopsPlaceTheColumnsOfTheFaceText) {
  auto* c = MakeCombo<TbsSkinComboBox>();
  c->TabWidths()->Add(u"70");
  c->TabWidths()->Add(u"100");
  gdi::TBitmap b(c->Width(), c->Height());
  // "I" is a single upright stroke, so each column should give one run of ink and three columns
  // three runs.
  c->PaintSkinTo(b.Canvas(), 0, 0, u"I\tI\tI");
  // The first column of each run of inked columns of the item area (pixels
  // far from the item's background, taken at its right end).
  const auto px = [&](int x, int y) { return b.GetSurface()->GetPixel(x, y) & 0xFFFFFF; };
  const int mid = (c->CBItem.R.Top + c->CBItem.R.Bottom) / 2;
  const std::uint32_t back = px(c->CBItem.R.Right - 2, mid);
  std::vector<int> starts;
  bool inRun = false;
  // The scan stays one pixel inside the item area on each side, so its edges are not taken for
  // ink.
  for (int x = c->CBItem.R.Left + 1; x < c->CBItem.R.Right - 1; ++x) {
    bool ink = false;
    for (int y = c->CBItem.R.Top + 1; y < c->CBItem.R.Bottom - 1 && !ink; ++y) {
      int d = 0;
      // The distance is the sum of the differences of the three colour channels, from 0 to 765.
      // The threshold of 200 ignores the faint edges of smoothed glyphs.
      for (int s = 0; s < 24; s += 8) d += std::abs(int((px(x, y) >> s) & 0xFF) - int((back >> s) & 0xFF));
      ink = d > 200;
    }
    if (ink && !inRun) starts.push_back(x);
    inRun = ink;
  }
  ASSERT_EQ(starts.size(), 3u) << testing::PrintToString(starts);
  EXPECT_LT(starts[0], 20);
  // The item area begins a few pixels into the face.
  EXPECT_GE(starts[1], 70);
  EXPECT_LE(starts[1], 76);
  // The stops are 70 and 100, so the second and third columns lie 30 apart. The difference cancels
  // out the offset of the item area, hence the exact comparison here and the range above.
  EXPECT_EQ(starts[2] - starts[1], 30) << "the second stop, not the first one again";
}

}  // namespace
}  // namespace skinctltest

namespace skinctltest {
namespace {

class ComboFaceTextTest : public ListsTest {
 protected:
  // Pixels of the face's item area painted in colour Want (within a small
  // distance, for the edges of anti-aliased glyphs).
  int CountOf(TbsSkinComboFace* c, rtl::TColor Want) {
    gdi::TBitmap b(c->Width(), c->Height());
    // A fixed text with many strokes is painted off screen, so the count doesn't depend on the
    // chosen entry or on what covers the window.
    c->PaintSkinTo(b.Canvas(), 0, 0, u"MMMM");
    const std::uint32_t w = Rgb(Want);
    int n = 0;
    for (int y = c->CBItem.R.Top; y < c->CBItem.R.Bottom; ++y)
      for (int x = c->CBItem.R.Left; x < c->CBItem.R.Right; ++x) {
        const std::uint32_t p = b.GetSurface()->GetPixel(x, y) & 0xFFFFFF;
        int d = 0;
        for (int s = 0; s < 24; s += 8) d += std::abs(int((p >> s) & 0xFF) - int((w >> s) & 0xFF));
        if (d < 40) ++n;
      }
    return n;
  }
};

// The focused face shows its text in the skin's focus colour on the focus
// picture; while its list is open the face is drawn unfocused, and so is its
// text: the focus colour on the normal picture may be unreadable (white on
// white under several stored skins).
TEST_F(ComboFaceTextTest, OpenListShowsTheFaceTextInTheUnfocusedColour) {
  TbsSkinData& s = ListSkin();
  // Text colours far apart, and room for the text on the face.
  auto* d = dynamic_cast<TbsDataSkinComboBox*>(SkinDescriptionAt(&s, s.GetControlIndex(u"combobox")));
  ASSERT_NE(d, nullptr);
  // The skin's description is changed before either combo receives the skin. Black and 0x00FFFF
  // differ by 510 in CountOf's measure, far above its limit of 40, so one can't be counted as the
  // other.
  d->FontColor = d->ActiveFontColor = 0x000000;
  d->FocusFontColor = 0x00FFFF;
  d->ItemTextRect = {3, 0, 14, 20};
  auto* combo = MakeCombo<TbsSkinComboBox>();
  Fill(combo->Items(), 4);
  combo->SetItemIndex(1);
  combo->SetName(u"combo");
  auto* office = MakeCombo<TbsSkinOfficeComboBox>(20, 60, 200, 41);
  office->SetName(u"office");
  office->Items()->Add()->SetCaption(u"MMMM");
  office->SetItemIndex(0);
  // Both kinds of combo are driven through their shared face base, so one loop checks the same
  // rule for each.
  for (TbsSkinComboFace* c : std::initializer_list<TbsSkinComboFace*>{combo, office}) {
    c->SetSkinData(&s);
    c->SetFocus();
    Pump();
    // This count also proves that the focus colour can be found at all; without it, the zero
    // expected for the open list would mean little.
    EXPECT_GT(CountOf(c, c->FocusFontColor), 0) << "focused, list closed: " << rtl::U8(c->Name());
    c->DropDown();
    Pump();
    ASSERT_TRUE(c->IsPopupVisible());
    EXPECT_EQ(CountOf(c, c->FocusFontColor), 0) << "list open: " << rtl::U8(c->Name());
    c->CloseUp(false);
    Pump();
  }
}

}  // namespace
}  // namespace skinctltest
