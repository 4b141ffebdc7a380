// The standard controls driven through the headless window system: keys and
// mouse as a user gives them, events in the order the controls promise.
#include "platform/forms/StdCtrls.h"

#include <algorithm>
#include <functional>
#include <random>

#include "platform/forms/ExtCtrls.h"
#include "platform/forms/FormRender.h"
#include "platform/forms/ListView.h"
#include "platform/forms/ScrollBars.h"
#include "platform/forms/TreeView.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"
#include "tests/platform/forms/FormsTestUtil.h"

namespace formstest {
namespace {

using namespace win;

class StdCtrls : public FormsTest {
 protected:
  TForm* form = nullptr;
  void SetUp() override {
    FormsTest::SetUp();
    form = MakeForm(400, 300);
  }
  void Chord(int modifier, int vk, const std::u16string& text = {}) {
    headless::KeyDown(modifier);
    headless::PressKey(vk, text);
    headless::KeyUp(modifier);
    Pump();
  }
  void Chord2(int m1, int m2, int vk) {
    headless::KeyDown(m1);
    headless::KeyDown(m2);
    headless::PressKey(vk);
    headless::KeyUp(m2);
    headless::KeyUp(m1);
    Pump();
  }
  void Type(const std::u16string& s) {
    headless::TypeText(s);
    Pump();
  }
  void Press(TControl* c, int x, int y, int button = 0) {
    headless::MouseDown(Scr(c, x, y), button);
    Pump();
  }
  void Release(TControl* c, int x, int y, int button = 0) {
    headless::MouseUp(Scr(c, x, y), button);
    Pump();
  }
  void Move(TControl* c, int x, int y) {
    headless::MouseMove(Scr(c, x, y));
    Pump();
  }
};

// ------------------------------------------------------------------ edit
struct EditKeyCase {
  const char* name;
  std::u16string start;
  int selStart, selLength;
  std::vector<std::pair<int, int>> keys;  // (modifier or 0, vk)
  std::u16string typed;                   // typed after the keys
  std::u16string text;
  int expStart, expLength;
};

TEST_F(StdCtrls, EditKeysAndSelection) {
  const std::u16string pair = u"\U00020000";  // one character, two units
  const EditKeyCase cases[] = {
      {"type at end", u"ab", 2, 0, {}, u"cd", u"abcd", 4, 0},
      {"type replaces selection", u"hello", 1, 3, {}, u"X", u"hXo", 2, 0},
      {"left right", u"abc", 3, 0, {{0, VK_LEFT}, {0, VK_LEFT}, {0, VK_RIGHT}}, u"", u"abc", 2, 0},
      {"shift home selects to start", u"abc def", 5, 0, {{VK_SHIFT, VK_HOME}}, u"", u"abc def", 0, 5},
      {"shift end from middle", u"abc def", 2, 0, {{VK_SHIFT, VK_END}}, u"", u"abc def", 2, 5},
      {"ctrl left by words", u"one two three", 13, 0, {{VK_CONTROL, VK_LEFT}, {VK_CONTROL, VK_LEFT}}, u"", u"one two three", 4, 0},
      {"backspace", u"abc", 3, 0, {{0, VK_BACK}}, u"", u"ab", 2, 0},
      {"delete", u"abc", 0, 0, {{0, VK_DELETE}}, u"", u"bc", 0, 0},
      {"backspace takes a pair whole", u"a" + pair, 3, 0, {{0, VK_BACK}}, u"", u"a", 1, 0},
      {"left steps over a pair", u"a" + pair + u"b", 4, 0, {{0, VK_LEFT}, {0, VK_LEFT}}, u"", u"a" + pair + u"b", 1, 0},
      {"cjk typed", u"", 0, 0, {}, u"中文文件名", u"中文文件名", 5, 0},
      {"pair typed unit by unit", u"x", 1, 0, {}, pair, u"x" + pair, 3, 0},
      {"ctrl a selects all", u"abc", 1, 0, {{VK_CONTROL, 'A'}}, u"", u"abc", 0, 3},
  };
  for (const EditKeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto* e = Make<TEdit>(form, 10, 10, 200, 21);
    e->SetText(c.start);
    e->SetFocus();
    Pump();
    e->SetSelStart(c.selStart);
    e->SetSelLength(c.selLength);
    for (auto [mod, vk] : c.keys) {
      if (mod) Chord(mod, vk);
      else Key(vk, vk == VK_BACK ? u"\b" : u"");
    }
    if (!c.typed.empty()) Type(c.typed);
    EXPECT_EQ(e->Text(), c.text);
    EXPECT_EQ(e->SelStart(), c.expStart);
    EXPECT_EQ(e->SelLength(), c.expLength);
    e->Free();
  }
}

TEST_F(StdCtrls, EditLimitsReadOnlyCaseAndPassword) {
  auto* e = Make<TEdit>(form, 10, 10, 200, 21);
  e->SetMaxLength(4);
  e->SetFocus();
  Pump();
  Type(u"abcdef");
  EXPECT_EQ(e->Text(), u"abcd");
  e->SetReadOnly(true);
  Type(u"z");
  Key(VK_BACK, u"\b");
  EXPECT_EQ(e->Text(), u"abcd");
  e->SetReadOnly(false);
  e->SetMaxLength(0);
  e->SetCharCase(TEditCharCase::UpperCase);
  EXPECT_EQ(e->Text(), u"ABCD");
  e->SetSelStart(4);
  Type(u"x");
  EXPECT_EQ(e->Text(), u"ABCDX");
  // A password edit never gives its text to the clipboard.
  e->SetPasswordChar(u'*');
  e->SelectAll();
  OpenClipboard(e->Handle());
  EmptyClipboard();
  SetClipboardText(u"before");
  CloseClipboard();
  Chord(VK_CONTROL, 'C', u"\x03");
  String clip;
  OpenClipboard(e->Handle());
  GetClipboardText(&clip);
  CloseClipboard();
  EXPECT_EQ(clip, u"before");
}

TEST_F(StdCtrls, EditChangeEventsUndoAndClipboardRoundTrip) {
  auto* a = Make<TEdit>(form, 10, 10, 200, 21);
  auto* b = Make<TEdit>(form, 10, 40, 200, 21);
  int changes = 0;
  a->OnChange = [&](TObject*) { ++changes; };
  a->SetText(u"same");
  a->SetText(u"same");
  EXPECT_EQ(changes, 1);  // only a different value fires
  a->SetFocus();
  Pump();
  a->SetSelStart(4);
  Type(u"!");
  EXPECT_EQ(changes, 2);
  EXPECT_TRUE(a->CanUndo());
  Chord(VK_CONTROL, 'Z', u"\x1a");
  EXPECT_EQ(a->Text(), u"same");
  Chord(VK_CONTROL, 'Z', u"\x1a");  // a second undo redoes
  EXPECT_EQ(a->Text(), u"same!");
  // Cut, then paste into the other edit (Shift+Insert); line breaks end a single-line paste.
  a->SelectAll();
  Chord(VK_CONTROL, 'X', u"\x18");
  EXPECT_EQ(a->Text(), u"");
  b->SetFocus();
  Pump();
  Chord(VK_SHIFT, VK_INSERT);
  EXPECT_EQ(b->Text(), u"same!");
  OpenClipboard(b->Handle());
  EmptyClipboard();
  SetClipboardText(u"line1\r\nline2");
  CloseClipboard();
  b->SelectAll();
  b->Perform(WM_PASTE);
  EXPECT_EQ(b->Text(), u"line1");
  // EM_ messages the skinned edits send.
  b->Perform(EM_SETSEL, 1, 3);
  DWORD s = 0, e = 0;
  b->Perform(EM_GETSEL, WPARAM(&s), LPARAM(&e));
  EXPECT_EQ(s, 1u);
  EXPECT_EQ(e, 3u);
  b->Perform(EM_REPLACESEL, 1, LPARAM(u"NE"));
  EXPECT_EQ(b->Text(), u"lNEe1");
  EXPECT_TRUE(b->Perform(EM_CANUNDO));
}

TEST_F(StdCtrls, ComposedTextLandsInTheEditAndTheCaretIsReported) {
  auto* e = Make<TEdit>(form, 10, 10, 200, 21);
  e->SetFocus();
  Pump();
  // A 30-character commit from an input method arrives as characters.
  std::u16string thirty;
  for (int i = 0; i < 30; ++i) thirty += char16_t(u'中' + i);
  Type(thirty);
  EXPECT_EQ(e->Text(), thirty);
  e->Perform(WM_IME_CHAR, u'字');
  EXPECT_EQ(e->Text().back(), u'字');
  // The window system's caret (the pre-edit spot) is where the edit draws it.
  POINT p;
  GetCaretPos(&p);
  TPoint cp = e->CaretPoint();
  EXPECT_EQ(p.X, cp.X);
  EXPECT_EQ(p.Y, cp.Y);
  // Long text scrolled so that the caret stays inside the text area.
  EXPECT_GT(e->ScrollX(), 0);
  EXPECT_LE(cp.X, e->FormatRect().Right);
  EXPECT_GE(cp.X, e->FormatRect().Left);
  Key(VK_HOME);
  EXPECT_EQ(e->ScrollX(), 0);
}

TEST_F(StdCtrls, EditMouseClickDoubleClickAndDrag) {
  auto* e = Make<TEdit>(form, 10, 10, 200, 21);
  e->SetText(u"alpha beta gamma");
  Click(e, 3, 10);
  EXPECT_TRUE(e->Focused());
  EXPECT_EQ(e->SelStart(), 0);
  EXPECT_EQ(e->SelLength(), 0);  // a click places the caret, AutoSelect or not
  int xBeta = e->CaretPoint().X + FontTextWidth(e->Font(), u"alpha be");
  headless::Click(Scr(e, xBeta, 10));
  headless::Click(Scr(e, xBeta, 10));
  Pump();
  EXPECT_EQ(e->SelText(), u"beta ");  // the word and the blanks after it, as the native edit selects
  // Drag from the start to past the end selects everything, with the anchor kept.
  headless::AdvanceClock(1000);
  Press(e, 3, 10);
  Move(e, 120, 10);
  Move(e, 199, 10);
  Release(e, 199, 10);
  EXPECT_EQ(e->SelStart(), 0);
  EXPECT_EQ(e->SelLength(), 16);
}

TEST_F(StdCtrls, EditDefaultContextMenuFollowsTheState) {
  auto* e = Make<TEdit>(form, 10, 10, 200, 21);
  e->SetText(u"text");
  std::vector<std::pair<String, bool>> shown;
  TPopupMenu::PopupHandler = [&](TPopupMenu* m, int, int) {
    shown.clear();
    for (int i = 0; i < m->Items()->Count(); ++i)
      shown.push_back({m->Items()->Items(i)->Caption(), m->Items()->Items(i)->Enabled()});
  };
  e->SetFocus();
  Pump();
  e->SetSelStart(4);
  Click(e, 20, 10);
  headless::Click(Scr(e, 20, 10), 1);
  Pump();
  ASSERT_EQ(shown.size(), 8u);
  auto enabled = [&](const char16_t* caption) {
    for (auto& [c, en] : shown)
      if (c == caption) return en;
    ADD_FAILURE() << "no item";
    return false;
  };
  EXPECT_FALSE(enabled(u"复制(&C)"));  // nothing selected
  EXPECT_TRUE(enabled(u"全选(&A)"));
  e->SelectAll();
  Key(VK_APPS);
  EXPECT_TRUE(enabled(u"复制(&C)"));
  EXPECT_FALSE(enabled(u"全选(&A)"));
  e->DefaultMenu()->Items()->Items(3)->Click();  // Copy
  String clip;
  OpenClipboard(nullptr);
  GetClipboardText(&clip);
  CloseClipboard();
  EXPECT_EQ(clip, u"text");
  TPopupMenu::PopupHandler = nullptr;
}

// ------------------------------------------------------------------ memo
// A mask edit: typing fills the positions and skips literals, refused
// characters leave the text, Backspace and Delete blank positions, the
// value leaves blanks as spaces, leaving it incomplete keeps the focus.
TEST_F(StdCtrls, MaskEditTypingDeletingAndValidation) {
  auto* e = Make<TCustomMaskEdit>(form, 10, 10, 200, 21);
  auto* other = Make<TEdit>(form, 10, 40, 200, 21);
  e->SetEditMask(u"000-00;1;_");
  EXPECT_EQ(e->EditText(), u"___-__");
  EXPECT_EQ(e->MaxLength(), 6);
  e->SetFocus();
  Pump();
  e->SetSelStart(0);
  Type(u"12a3");
  EXPECT_EQ(e->EditText(), u"123-__") << "a letter is refused; the caret steps over the literal";
  EXPECT_EQ(e->SelStart(), 4);
  Type(u"45");
  EXPECT_EQ(e->Text(), u"123-45");
  Key(VK_BACK);
  EXPECT_EQ(e->EditText(), u"123-4_");
  Key(VK_HOME);
  Key(VK_DELETE);
  EXPECT_EQ(e->EditText(), u"_23-4_") << "Delete blanks, nothing moves up";
  EXPECT_EQ(e->Text(), u" 23-4 ") << "blanks read as spaces";
  try {
    e->ValidateEdit();
    ADD_FAILURE() << "an incomplete text is an error";
  } catch (const EDBEditError& x) {
    EXPECT_EQ(x.Message(), u"Invalid input value.  Use escape key to abandon changes");
  }
  EXPECT_EQ(e->SelStart(), 0) << "the caret goes to the first blank required position";

  std::vector<std::string> errors;
  Application->OnException = [&](TObject*, const std::exception&) { errors.push_back("error"); };
  other->SetFocus();
  Pump();
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_TRUE(e->Focused()) << "the focus stays until the text is complete";
  Type(u"9");
  EXPECT_EQ(e->EditText(), u"923-4_");
  other->SetFocus();
  Pump();
  EXPECT_EQ(errors.size(), 2u) << "the last position is required too";
  EXPECT_FALSE(other->Focused());
  e->SetSelStart(5);
  Type(u"0");
  other->SetFocus();
  Pump();
  EXPECT_TRUE(other->Focused());
  EXPECT_EQ(errors.size(), 2u) << "complete: no error";
  Application->OnException = nullptr;

  e->SetFocus();
  Pump();
  e->SelectAll();
  Key(VK_DELETE);
  EXPECT_EQ(e->EditText(), u"___-__") << "a cleared selection keeps the literals";
  e->SetText(u"987-65");
  EXPECT_EQ(e->EditText(), u"987-65");
  e->SetEditMask(u"");
  EXPECT_EQ(e->Text(), u"987-65") << "without a mask a plain edit";
}

// Whatever a program did to a mask edit's text first (a selection replaced
// by SetSelText, a MaxLength below the mask's, a longer text written past
// it), typing, Backspace, Delete and paste work on the text laid back onto
// the mask's positions and never reach past it.
TEST_F(StdCtrls, MaskEditKeysAfterTheTextLostItsShape) {
  struct Case {
    const char* name;
    std::function<void(TCustomMaskEdit*)> before;
    std::function<void()> keys;
    std::u16string editText;
  };
  auto cutSeven = [](TCustomMaskEdit* e) {  // "123-4567" -> "7", the caret after it
    e->SetSelStart(0);
    e->SetSelLength(7);
    e->SetSelText(u"");
    e->SetSelStart(1);
  };
  auto paste = [this](const std::u16string& text) {
    return [this, text] {
      OpenClipboard(form->Handle());
      EmptyClipboard();
      SetClipboardText(text);
      CloseClipboard();
      Chord(VK_CONTROL, 'V', u"\x16");
    };
  };
  const Case cases[] = {
      {"typed after seven cut", cutSeven, [this] { Type(u"9"); }, u"79_-____"},
      {"typed twice after seven cut", cutSeven, [this] { Type(u"98"); }, u"798-____"},
      {"backspace after seven cut", cutSeven, [this] { Key(VK_BACK); }, u"___-____"},
      {"delete at the end after seven cut", cutSeven, [this] { Key(VK_DELETE); }, u"7__-____"},
      {"pasted after seven cut", cutSeven, paste(u"123456"), u"712-3456"},
      {"typed into a longer text",
       [](TCustomMaskEdit* e) {
         e->SetMaxLength(0);
         e->SelectAll();
         e->SetSelText(u"123-45678901");
         e->SetSelStart(0);
       },
       [this] { Type(u"9"); }, u"923-4567"},
      {"delete past a smaller MaxLength",
       [](TCustomMaskEdit* e) {
         e->SetMaxLength(3);
         e->SetSelStart(0);
         e->SetSelLength(8);
         e->SetSelText(u"12");
       },
       [this] { Key(VK_DELETE); }, u"12_"},
      {"everything cut, then typed",
       [](TCustomMaskEdit* e) {
         e->SelectAll();
         e->SetSelText(u"");
       },
       [this] { Type(u"4"); }, u"4__-____"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* e = Make<TCustomMaskEdit>(form, 10, 10, 200, 21);
    e->SetEditMask(u"000-0000;1;_");
    e->SetText(u"123-4567");
    e->SetFocus();
    Pump();
    c.before(e);
    c.keys();
    EXPECT_EQ(e->EditText(), c.editText);
    e->Free();
    Pump();
  }
}

// A key or mouse handler may free the control it came from: the control's
// own handling stops there (the ASan run sees any access to what is gone)
// and the form goes on, for each kind of control that handles keys itself.
TEST_F(StdCtrls, KeyAndMouseHandlersThatFreeTheirControl) {
  enum TEvent { eKeyDown, eKeyPress, eMouseDown };
  struct Case {
    const char* name;
    std::function<TWinControl*()> make;
    TEvent event;
    int vk;
    std::u16string text;
  };
  auto edit = [this] { return Make<TEdit>(form, 10, 10, 150, 21); };
  auto mask = [this]() -> TWinControl* {
    auto* e = Make<TCustomMaskEdit>(form, 10, 10, 150, 21);
    e->SetEditMask(u"000-00;1;_");
    return e;
  };
  auto list = [this]() -> TWinControl* {
    auto* l = Make<TListBox>(form, 10, 10, 150, 100);
    for (const char16_t* t : {u"apple", u"banana", u"cherry"}) l->Items()->Add(t);
    return l;
  };
  auto combo = [this]() -> TWinControl* {
    auto* c = Make<TComboBox>(form, 10, 10, 150, 21);
    c->SetStyle(csDropDownList);
    for (const char16_t* t : {u"apple", u"banana", u"cherry"}) c->Items()->Add(t);
    return c;
  };
  auto view = [this]() -> TWinControl* {
    auto* v = Make<TListView>(form, 10, 10, 150, 100);
    v->SetViewStyle(vsReport);
    v->Columns()->Add()->SetWidth(100);
    for (const char16_t* t : {u"apple", u"banana", u"cherry"}) v->Items()->Add()->SetCaption(t);
    return v;
  };
  auto tree = [this]() -> TWinControl* {
    auto* t = Make<TTreeView>(form, 10, 10, 150, 100);
    for (const char16_t* n : {u"apple", u"banana", u"cherry"}) t->Items()->Add(nullptr, n);
    return t;
  };
  auto button = [this]() -> TWinControl* { return Make<TButton>(form, 10, 10, 75, 25); };
  auto bar = [this]() -> TWinControl* { return Make<TScrollBar>(form, 10, 10, 150, 17); };
  const Case cases[] = {
      {"edit, key down", edit, eKeyDown, VK_LEFT, u""},
      {"edit, key press", edit, eKeyPress, 'a', u"a"},
      {"mask edit, key down", mask, eKeyDown, VK_BACK, u""},
      {"mask edit, key press", mask, eKeyPress, '1', u"1"},
      {"list box, key down", list, eKeyDown, VK_DOWN, u""},
      {"list box, key press", list, eKeyPress, 'b', u"b"},
      {"combo box, key down", combo, eKeyDown, VK_DOWN, u""},
      {"combo box, key press", combo, eKeyPress, 'c', u"c"},
      {"list view, key down", view, eKeyDown, VK_DOWN, u""},
      {"list view, key press", view, eKeyPress, 'b', u"b"},
      {"tree view, key down", tree, eKeyDown, VK_DOWN, u""},
      {"tree view, key press", tree, eKeyPress, 'c', u"c"},
      {"button, key up", button, eKeyDown, VK_SPACE, u" "},
      {"scroll bar, key down", bar, eKeyDown, VK_RIGHT, u""},
      {"list view, mouse down", view, eMouseDown, 0, u""},
  };
  auto* other = Make<TEdit>(form, 10, 200, 150, 21);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TWinControl* control = c.make();
    control->SetFocus();
    Pump();
    bool freed = false;
    auto freeIt = [&] {
      TWinControl* self = control;
      control = nullptr;
      freed = true;
      self->Free();  // last: the handler goes with it
    };
    if (c.event == eKeyDown && c.vk == VK_SPACE)
      control->OnKeyUp = [&](TObject*, rtl::Word&, TShiftState) { freeIt(); };
    else if (c.event == eKeyDown)
      control->OnKeyDown = [&](TObject*, rtl::Word&, TShiftState) { freeIt(); };
    else if (c.event == eKeyPress)
      control->OnKeyPress = [&](TObject*, char16_t&) { freeIt(); };
    else
      control->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { freeIt(); };
    if (c.event == eMouseDown) {
      Press(control, 20, 30);
      Release(form, 20, 40);
    } else {
      Key(c.vk, c.text);
    }
    EXPECT_TRUE(freed);
    other->SetFocus();
    Pump();
    Type(u"x");
    EXPECT_EQ(other->Text().substr(other->Text().size() - 1), u"x") << "the form still takes keys";
  }
}

TEST_F(StdCtrls, MemoLinesEnterArrowsAndLineBreaks) {
  auto* m = Make<TMemo>(form, 10, 10, 200, 120);
  m->Lines()->Add(u"first");
  m->Lines()->Add(u"second");
  EXPECT_EQ(m->Text(), u"first\r\nsecond");
  m->SetFocus();
  Pump();
  m->SetSelStart(5);
  Key(VK_RETURN, u"\r");
  Type(u"x");
  EXPECT_EQ(m->Lines()->Count(), 3);
  EXPECT_EQ(m->Lines()->Get(1), u"x");
  Key(VK_DOWN);
  EXPECT_EQ(m->SelStart(), 11);  // about the same x on the next line ("s|econd")
  Key(VK_HOME);
  Key(VK_BACK, u"\b");  // CR LF removed whole
  EXPECT_EQ(m->Text(), u"first\r\nxsecond");
  Key(VK_LEFT);
  EXPECT_EQ(m->SelStart(), 7);
  Key(VK_LEFT);
  EXPECT_EQ(m->SelStart(), 5);  // never between CR and LF
  EXPECT_EQ(m->Perform(EM_GETLINECOUNT), 2);
  EXPECT_EQ(m->Perform(EM_LINEINDEX, 1), 7);
}

TEST_F(StdCtrls, MemoWordWrapAndVerticalScroll) {
  auto* m = Make<TMemo>(form, 10, 10, 120, 60);
  m->SetScrollBars(ssVertical);
  m->SetText(u"one two three four five six seven eight nine ten eleven twelve");
  int wrapped = int(m->Perform(EM_GETLINECOUNT));
  EXPECT_GT(wrapped, 2);
  m->SetWordWrap(false);
  EXPECT_EQ(m->Perform(EM_GETLINECOUNT), 1);
  String many;
  for (int i = 0; i < 20; ++i) many += u"line\r\n";
  m->SetWordWrap(true);
  m->SetText(many);
  m->SetFocus();
  Pump();
  m->SetSelStart(0);
  Key(VK_NEXT);
  EXPECT_GT(m->TopLine(), 0);
  SCROLLINFO si;
  si.fMask = SIF_ALL;
  GetScrollInfo(m->Handle(), SB_VERT, &si);
  EXPECT_EQ(si.nMax, 20);  // 21 rows: the text ends with a line break
  EXPECT_EQ(si.nPos, m->TopLine());
  m->Perform(WM_VSCROLL, SB_TOP);
  EXPECT_EQ(m->TopLine(), 0);
  headless::Wheel(Scr(m, 20, 20), -120);
  Pump();
  EXPECT_EQ(m->TopLine(), 3);
  // Without wrapping, long lines scroll sideways.
  m->SetWordWrap(false);
  m->SetScrollBars(ssBoth);
  m->SetText(u"a very long line that certainly does not fit in the memo's width at all");
  m->Perform(WM_HSCROLL, SB_LINERIGHT);
  EXPECT_GT(m->ScrollX(), 0);
  m->Perform(WM_HSCROLL, SB_RIGHT);
  int right = m->ScrollX();
  m->Perform(WM_HSCROLL, SB_LEFT);
  EXPECT_EQ(m->ScrollX(), 0);
  EXPECT_EQ(right + m->FormatRect().Width() - 1, FontTextWidth(m->Font(), m->Text()));
}

// ------------------------------------------------------------------ memo lines and text
// The lines a memo's text makes: split at CR LF, LF or CR; a final break adds
// no line. And the text its lines make.
std::vector<String> SplitLikeAMemo(const String& t) {
  std::vector<String> lines;
  std::size_t start = 0;
  while (start < t.size()) {
    std::size_t e = t.find_first_of(u"\r\n", start);
    if (e == String::npos) e = t.size();
    lines.push_back(t.substr(start, e - start));
    if (e == t.size()) break;
    start = e + (t[e] == u'\r' && e + 1 < t.size() && t[e + 1] == u'\n' ? 2 : 1);
  }
  return lines;
}

String JoinLikeAMemo(const std::vector<String>& lines) {
  String t;
  for (std::size_t i = 0; i < lines.size(); ++i) t += (i ? u"\r\n" : u"") + lines[i];
  return t;
}

// A line of 0 to 40 letters and blanks, now and then with a break inside.
String RandomLine(std::mt19937& rng) {
  static const char16_t kChars[] = u"abcdefghij klmnop WXYZ 0123";
  String s(std::size_t(rng() % 41), u' ');
  for (char16_t& c : s) c = kChars[rng() % (sizeof kChars / sizeof kChars[0] - 1)];
  if (rng() % 12 == 0 && !s.empty()) s[rng() % s.size()] = rng() % 2 ? u'\n' : u'\r';
  return s;
}

// Whatever is done to a memo's lines, its text is their join, OnChange comes
// once for each change of the text (once for a BeginUpdate..EndUpdate that
// changed it) and its window's text is its text; whatever is done to its
// text, its lines are the text's. Generated changes of every kind, against a
// model of the lines: added at the end, taken from the front (as a bounded
// log does), inserted, deleted and replaced anywhere, cleared, brackets of
// them, SetText with every kind of break, a program's typing, a maximum
// length that cuts the text.
TEST_F(StdCtrls, MemoTextFollowsItsLinesThroughEveryKindOfChange) {
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    auto* m = Make<TMemo>(form, 10, 10, 200, 120);
    m->SetScrollBars(ssVertical);
    std::vector<String> model;
    String text;  // the text the memo is to have
    int maxLength = 0, changes = 0, expectedChanges = 0;
    auto clamp = [&](String t) { return maxLength > 0 && int(t.size()) > maxLength ? t.substr(0, maxLength) : t; };
    m->OnChange = [&](TObject*) { ++changes; };
    auto check = [&](const char* what) {
      SCOPED_TRACE(what);
      ASSERT_EQ(m->Lines()->Count(), int(model.size()));
      for (int i = 0; i < int(model.size()); ++i) ASSERT_EQ(m->Lines()->Get(i), model[std::size_t(i)]) << i;
      ASSERT_EQ(m->Text(), text);
      ASSERT_EQ(GetWindowText(m->Handle()), text);
      ASSERT_EQ(changes, expectedChanges);
    };
    // A change of the lines: the text becomes their join.
    auto linesChanged = [&] {
      String t = clamp(JoinLikeAMemo(model));
      if (t != text) ++expectedChanges;
      text = t;
    };
    // A change of the text: the lines become its lines.
    auto textChanged = [&](const String& t) {
      if (t == text) return;
      ++expectedChanges;
      text = t;
      model = SplitLikeAMemo(t);
    };
    for (int step = 0; step < 300; ++step) {
      const int n = int(model.size());
      const unsigned kind = rng() % 20;
      if (kind < 6) {
        String s = RandomLine(rng);
        model.push_back(s);
        m->Lines()->Add(s);
        linesChanged();
        check("add");
      } else if (kind < 9 && n > 0) {
        model.erase(model.begin());
        m->Lines()->Delete(0);
        linesChanged();
        check("delete the first");
      } else if (kind < 11) {
        // A bracket of changes, mostly at the ends: the text follows at its end.
        m->Lines()->BeginUpdate();
        for (int k = int(rng() % 8); k >= 0; --k) {
          const unsigned what = rng() % 6;
          if (what < 3) {
            String s = RandomLine(rng);
            model.push_back(s);
            m->Lines()->Add(s);
          } else if (what < 5 && !model.empty()) {
            model.erase(model.begin());
            m->Lines()->Delete(0);
          } else if (!model.empty()) {
            const int i = int(rng() % model.size());
            model[std::size_t(i)] = RandomLine(rng);
            m->Lines()->Put(i, model[std::size_t(i)]);
          }
        }
        ASSERT_EQ(changes, expectedChanges) << "nothing follows before the end of the bracket";
        m->Lines()->EndUpdate();
        linesChanged();
        check("bracket");
      } else if (kind < 12) {
        const int i = int(rng() % (n + 1));
        String s = RandomLine(rng);
        model.insert(model.begin() + i, s);
        m->Lines()->Insert(i, s);
        linesChanged();
        check("insert");
      } else if (kind < 13 && n > 0) {
        const int i = int(rng() % n);
        model.erase(model.begin() + i);
        m->Lines()->Delete(i);
        linesChanged();
        check("delete");
      } else if (kind < 14 && n > 0) {
        const int i = int(rng() % n);
        model[std::size_t(i)] = RandomLine(rng);
        m->Lines()->Put(i, model[std::size_t(i)]);
        linesChanged();
        check("put");
      } else if (kind < 15) {
        if (rng() % 4 == 0) {
          model.clear();
          m->Lines()->Clear();
          linesChanged();
          check("clear");
        }
      } else if (kind < 17) {
        static const char16_t* const kBreaks[] = {u"\r\n", u"\n", u"\r", u"\r\n"};
        String t;
        for (int k = int(rng() % 6); k > 0; --k) t += RandomLine(rng) + kBreaks[rng() % 4];
        if (rng() % 2) t += RandomLine(rng);
        t = clamp(t);
        m->SetText(t);
        textChanged(t);
        check("set text");
      } else if (kind < 19) {
        // A program types at a place that is not inside a CR LF.
        int pos = int(rng() % (text.size() + 1));
        if (pos > 0 && pos < int(text.size()) && text[std::size_t(pos - 1)] == u'\r' && text[std::size_t(pos)] == u'\n')
          --pos;
        const String typed = rng() % 3 ? u"q" : u"\r\nq";
        // What a maximum length leaves room for goes in.
        const std::size_t room = maxLength > 0 ? std::size_t(std::max(0, maxLength - int(text.size()))) : typed.size();
        String t = text;
        t.insert(std::size_t(pos), typed.substr(0, room));
        m->SetSelStart(pos);
        m->SetSelText(typed);
        textChanged(t);
        check("typed");
      } else {
        // A maximum length cuts what comes later, not the text there is.
        maxLength = maxLength ? 0 : int(text.size() / 2 + 1);
        m->SetMaxLength(maxLength);
        check("maximum length");
      }
    }
    delete m;
  }
}

// Rows, caret, view and scroll bars of a memo whose text grew at its ends
// are those of a memo given that text whole: generated lines added at the end
// and taken from the front (one at a time and in brackets), with and without
// word wrap, the memo shown, hidden or beyond its parent's edge, painted now
// and then. (The text whole scrolls its caret, at the end, into view: so does
// every change at the ends.)
TEST_F(StdCtrls, MemoLaysOutTheTextItGrewLikeTheTextGivenWhole) {
  enum TWhere { wShown, wHidden, wBeyondEdge };
  auto* panel = Make<TPanel>(form, 500, 10, 200, 150);  // beyond the form's right edge
  for (bool wrap : {true, false}) {
    for (TWhere where : {wShown, wHidden, wBeyondEdge}) {
      SCOPED_TRACE(std::string(wrap ? "wrap " : "no wrap ") + std::to_string(int(where)));
      std::mt19937 rng(unsigned(where) * 2 + wrap);
      TWinControl* parent = where == wBeyondEdge ? static_cast<TWinControl*>(panel) : form;
      auto* m = Make<TMemo>(parent, 10, 10, 150, 100);
      auto* whole = Make<TMemo>(form, 200, 10, 150, 100);
      for (TMemo* x : {m, whole}) {
        x->SetWordWrap(wrap);
        x->SetScrollBars(ssBoth);
      }
      if (where == wHidden) m->Hide();
      Pump();
      auto same = [&](const char* what) {
        SCOPED_TRACE(what);
        whole->SetText(u"");  // from the top, as a memo given its text whole for the first time
        whole->SetText(m->Text());
        const int rows = int(m->Perform(EM_GETLINECOUNT));
        ASSERT_EQ(rows, int(whole->Perform(EM_GETLINECOUNT)));
        for (int r = 0; r < rows; ++r) ASSERT_EQ(m->Perform(EM_LINEINDEX, r), whole->Perform(EM_LINEINDEX, r)) << r;
        EXPECT_EQ(m->CaretPos(), whole->CaretPos());
        EXPECT_EQ(m->TopLine(), whole->TopLine());
        EXPECT_EQ(m->ScrollX(), whole->ScrollX());
        for (int bar : {SB_VERT, SB_HORZ}) {
          SCROLLINFO a{}, b{};
          a.fMask = b.fMask = SIF_ALL;
          GetScrollInfo(m->Handle(), bar, &a);
          GetScrollInfo(whole->Handle(), bar, &b);
          EXPECT_EQ(a.nMax, b.nMax) << bar;
          EXPECT_EQ(a.nPage, b.nPage) << bar;
          EXPECT_EQ(a.nPos, b.nPos) << bar;
        }
      };
      if (rng() % 2) m->SetText(JoinLikeAMemo({u"a first line", u"and a second, longer than the memo is wide"}));
      for (int step = 0; step < 120; ++step) {
        const unsigned kind = rng() % 10;
        if (kind < 6) {
          String s = RandomLine(rng);
          if (rng() % 4 == 0) s += u" and a tail that makes the line wider than the memo";
          m->Lines()->Add(s);
        } else if (kind < 8) {
          if (m->Lines()->Count() > 0) m->Lines()->Delete(0);
        } else {
          m->Lines()->BeginUpdate();
          for (int k = int(rng() % 12); k > 0; --k) {
            if (rng() % 3 && m->Lines()->Count() > 0)
              m->Lines()->Delete(0);
            else
              m->Lines()->Add(RandomLine(rng));
          }
          m->Lines()->EndUpdate();
        }
        if (rng() % 3 == 0) Pump();
        if (rng() % 4 == 0) same("after a change");
      }
      same("at the end");
      delete m;
      delete whole;
    }
  }
}

// A memo beyond the edge of its parent (as the main window's log lies) lays
// nothing out for the lines it is given, painted or not, until something
// asks where its rows are; then they are where they belong.
TEST_F(StdCtrls, AMemoOffTheScreenLaysOutNothingUntilAsked) {
  auto* panel = Make<TPanel>(form, 500, 10, 200, 150);
  auto* m = Make<TMemo>(panel, 10, 10, 150, 100);
  m->SetScrollBars(ssVertical);
  Pump();
  SCROLLINFO si{};
  si.fMask = SIF_ALL;
  for (int i = 0; i < 200; ++i) {
    m->Lines()->Add(u"line " + rtl::IntToStr(i));
    Pump();
  }
  GetScrollInfo(m->Handle(), SB_VERT, &si);
  EXPECT_EQ(si.nMax, 0) << "the scroll bar was worked out for a memo nobody sees";
  const int top = m->TopLine();  // asked: laid out, and scrolled to its end
  GetScrollInfo(m->Handle(), SB_VERT, &si);
  EXPECT_EQ(si.nMax, 199);
  EXPECT_EQ(si.nPos, top);
  EXPECT_EQ(top, 200 - int(si.nPage));
  // Moved onto the screen, it paints its last lines.
  m->SetParent(form);
  Pump();
  EXPECT_EQ(m->TopLine(), top);
}

// A shown memo given its lines one at a time, a GUI turn after each, looks
// exactly like one given the same text whole.
TEST_F(StdCtrls, AShownMemoGrownLineByLineLooksLikeOneGivenItsTextWhole) {
  auto* m = Make<TMemo>(form, 10, 10, 180, 120);
  auto* whole = Make<TMemo>(form, 200, 10, 180, 120);
  for (TMemo* x : {m, whole}) x->SetScrollBars(ssBoth);
  std::vector<String> lines;
  for (int i = 0; i < 60; ++i) {
    lines.push_back(u"line " + rtl::IntToStr(i) + (i % 5 ? u"" : u" that is wider than the memo is"));
    m->Lines()->Add(lines.back());
    Pump();
  }
  whole->SetText(JoinLikeAMemo(lines));
  Pump();
  const gdi::Surface* bb = headless::BackBuffer(form->Handle());
  ASSERT_NE(bb, nullptr);
  RECT wr;
  GetWindowRect(form->Handle(), &wr);
  const POINT a = m->ClientToScreen({0, 0}), b = whole->ClientToScreen({0, 0});
  int differ = 0;
  for (int y = 0; y < m->ClientHeight(); ++y)
    for (int x = 0; x < m->ClientWidth(); ++x)
      differ += bb->Row32(a.Y - wr.Top + y)[a.X - wr.Left + x] != bb->Row32(b.Y - wr.Top + y)[b.X - wr.Left + x];
  EXPECT_EQ(differ, 0);
  EXPECT_GT(m->TopLine(), 0);
}

// ------------------------------------------------------------------ list box
TEST_F(StdCtrls, ListBoxOwnerDrawVariableSizes) {
  auto* lb = Make<TListBox>(form, 10, 10, 150, 100);
  lb->SetBorderStyle(bsNoBorder);
  lb->SetStyle(lbOwnerDrawVariable);
  const int heights[] = {10, 30, 20, 25};
  int measured = 0;
  lb->OnMeasureItem = [&](TWinControl*, int index, int& h) {
    ++measured;
    h = heights[index];
  };
  std::vector<int> drawn;
  lb->OnDrawItem = [&](TWinControl*, int index, TRect r, TOwnerDrawState) { drawn.push_back(r.Height()); };
  for (const char16_t* s : {u"a", u"b", u"c", u"d"}) lb->Items()->Add(s);
  struct {
    int y, row;
  } const hits[] = {{0, 0}, {9, 0}, {10, 1}, {39, 1}, {40, 2}, {60, 3}, {84, 3}, {85, -1}};
  for (auto h : hits) EXPECT_EQ(lb->ItemAtPos({5, h.y}, true), h.row) << h.y;
  EXPECT_EQ(lb->ItemAtPos({5, 90}, false), 4);
  EXPECT_EQ(lb->ItemRect(2), rtl::Rect(0, 40, 150, 60));
  lb->Repaint();
  Pump();
  EXPECT_EQ(drawn, (std::vector<int>{10, 30, 20, 25}));
  EXPECT_EQ(measured, 4);  // asked once per row
}

TEST_F(StdCtrls, ListBoxKeysClickOnlyForTheUser) {
  auto* lb = Make<TListBox>(form, 10, 10, 150, 5 * 17 + 4);
  lb->SetItemHeight(17);
  for (int i = 0; i < 20; ++i) lb->Items()->Add(u"item " + rtl::IntToStr64(i));
  int clicks = 0;
  lb->OnClick = [&](TObject*) { ++clicks; };
  lb->SetItemIndex(3);
  EXPECT_EQ(clicks, 0);
  lb->SetFocus();
  Pump();
  Key(VK_END);
  EXPECT_EQ(lb->ItemIndex(), 19);
  EXPECT_EQ(lb->TopIndex(), 15);
  EXPECT_EQ(clicks, 1);
  Key(VK_PRIOR);
  EXPECT_EQ(lb->ItemIndex(), 15);
  Type(u"item 1");  // prefix search, wrapping after the current row
  EXPECT_EQ(lb->ItemIndex(), 16);
  Click(lb, 10, 2);
  EXPECT_EQ(lb->ItemIndex(), lb->TopIndex());
  EXPECT_EQ(lb->Perform(LB_FINDSTRING, 18, LPARAM(u"ITEM 2")), 2);  // wraps
  EXPECT_EQ(lb->Perform(LB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(u"item 7")), 7);
  SCROLLINFO si;
  si.fMask = SIF_ALL;
  GetScrollInfo(lb->Handle(), SB_VERT, &si);
  EXPECT_EQ(si.nMax, 19);
  EXPECT_EQ(si.nPage, 5u);
}

// Three columns of 100 pixels, four rows of 20 above the horizontal bar (five without it),
// 30 items: eight columns, the view starts at most at column 5.
class MultiColumnListBox : public StdCtrls {
 protected:
  TListBox* lb = nullptr;
  void SetUp() override {
    StdCtrls::SetUp();
    lb = Make<TListBox>(form, 10, 10, 300, 105);
    lb->SetBorderStyle(bsNoBorder);
    lb->SetItemHeight(20);
    for (int i = 0; i < 30; ++i) lb->Items()->Add(u"item " + rtl::IntToStr64(i));
    lb->SetColumns(3);
    Pump();
    ASSERT_EQ(lb->Model().PageRows(), 4);  // laid out again once the bar shows
  }
  SCROLLINFO Horz() {
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    GetScrollInfo(lb->Handle(), SB_HORZ, &si);
    return si;
  }
};

TEST_F(MultiColumnListBox, ItemsFlowDownThenAcrossAndHitTestMatches) {
  EXPECT_LT(lb->ClientHeight(), lb->Height());  // the horizontal bar shows
  SCROLLINFO si = Horz();
  EXPECT_EQ(si.nMin, 0);
  EXPECT_EQ(si.nMax, 7);
  EXPECT_EQ(si.nPage, 3u);
  EXPECT_EQ(si.nPos, 0);
  GetScrollInfo(lb->Handle(), SB_VERT, &si);
  EXPECT_EQ(si.nMax, 0);  // nothing to scroll up and down
  struct Case { int top, item; TRect rect; } cases[] = {
      {0, 0, rtl::Rect(0, 0, 100, 20)},   {0, 3, rtl::Rect(0, 60, 100, 80)},
      {0, 5, rtl::Rect(100, 20, 200, 40)}, {0, 13, rtl::Rect(300, 20, 400, 40)},  // just past the view
      {8, 9, rtl::Rect(0, 20, 100, 40)},   {8, 2, rtl::Rect(-200, 40, -100, 60)},
  };
  for (const Case& c : cases) {
    lb->SetTopIndex(c.top);
    SCOPED_TRACE(testing::Message() << "top " << c.top << " item " << c.item);
    EXPECT_EQ(lb->ItemRect(c.item), c.rect);
    TRect r = c.rect;
    if (r.Left >= 0 && r.Right <= lb->ClientWidth()) {
      EXPECT_EQ(lb->ItemAtPos({r.Left + 1, r.Top + 1}, true), c.item);
      EXPECT_EQ(lb->ItemAtPos({r.Right - 1, r.Bottom - 1}, true), c.item);
    }
  }
  lb->SetTopIndex(20);  // the last columns: 28 and 29 alone in the third
  EXPECT_EQ(lb->ItemAtPos({150, 5}, true), 24);
  EXPECT_EQ(lb->ItemAtPos({250, 25}, true), 29);
  EXPECT_EQ(lb->ItemAtPos({250, 45}, true), -1);  // past the last item
  EXPECT_EQ(lb->ItemAtPos({250, 45}, false), 29);
  lb->SetTopIndex(0);
  EXPECT_EQ(lb->ItemAtPos({50, 81}, true), -1);  // below the rows of a column
  Click(lb, 150, 25);
  EXPECT_EQ(lb->ItemIndex(), 5);
  lb->SetColumns(0);  // back to one column: rows straight down, no horizontal bar
  Pump();
  EXPECT_EQ(lb->ClientHeight(), lb->Height());
  const int top = lb->TopIndex();
  EXPECT_EQ(lb->ItemRect(5), rtl::Rect(0, (5 - top) * 20, lb->ClientWidth(), (6 - top) * 20));
  EXPECT_EQ(lb->Model().VerticalScroll().Max, 29);
}

TEST_F(MultiColumnListBox, KeysMoveByRowsAndColumnsKeepingTheItemVisible) {
  struct Case { int from, vk, to, top; } cases[] = {
      {0, VK_RIGHT, 4, 0},   {9, VK_RIGHT, 13, 4},  {27, VK_RIGHT, 29, 20},  // the last item when no row beside
      {5, VK_LEFT, 1, 0},    {2, VK_LEFT, 2, 0},     {16, VK_LEFT, 12, 8},
      {3, VK_DOWN, 4, 0},    {4, VK_UP, 3, 0},       {11, VK_DOWN, 12, 4},
      {0, VK_NEXT, 12, 4},   {20, VK_PRIOR, 8, 8},   {0, VK_END, 29, 20},
      {29, VK_HOME, 0, 0},
  };
  lb->SetFocus();
  Pump();
  for (const Case& c : cases) {
    lb->SetItemIndex(c.from);
    Key(c.vk);
    SCOPED_TRACE(testing::Message() << "from " << c.from << " key " << c.vk);
    EXPECT_EQ(lb->ItemIndex(), c.to);
    EXPECT_EQ(lb->TopIndex(), c.top);
    EXPECT_EQ(Horz().nPos, c.top / 4);
  }
}

TEST_F(MultiColumnListBox, ScrollsByWholeColumns) {
  struct Case { int startTop; WORD code; int thumb, top; } cases[] = {
      {0, SB_LINEDOWN, 0, 4},  {4, SB_LINEUP, 0, 0},   {0, SB_LINEUP, 0, 0},
      {0, SB_PAGEDOWN, 0, 12}, {12, SB_PAGEDOWN, 0, 20}, {20, SB_PAGEUP, 0, 8},
      {0, SB_THUMBPOSITION, 2, 8}, {0, SB_THUMBTRACK, 7, 20}, {20, SB_TOP, 0, 0},
      {0, SB_BOTTOM, 0, 20},
  };
  for (const Case& c : cases) {
    lb->SetTopIndex(c.startTop);
    lb->Perform(WM_HSCROLL, MAKEWPARAM(c.code, c.thumb), 0);
    SCOPED_TRACE(testing::Message() << "code " << c.code << " from " << c.startTop);
    EXPECT_EQ(lb->TopIndex(), c.top);
    EXPECT_EQ(Horz().nPos, c.top / 4);
  }
  lb->SetTopIndex(6);  // a top row moves to the first row of its column
  EXPECT_EQ(lb->TopIndex(), 4);
  lb->SetItemIndex(27);  // column 6 comes into view as the right one
  EXPECT_EQ(lb->TopIndex(), 16);
  lb->SetItemIndex(1);
  EXPECT_EQ(lb->TopIndex(), 0);
  while (lb->Count() > 6) lb->Items()->Delete(lb->Count() - 1);  // two columns fit: nothing to scroll
  EXPECT_EQ(lb->TopIndex(), 0);
  EXPECT_EQ(Horz().nMax, 1);
}

// Laid out with five rows before its window exists, the list loses a row to
// the bar when it shows: the selection moves a column on and stays in view.
TEST_F(MultiColumnListBox, SelectionStaysInViewWhenTheBarTakesARow) {
  TForm* f = MakeForm(330, 130, false);
  auto* l = Make<TListBox>(f, 0, 0, 300, 105);
  l->SetBorderStyle(bsNoBorder);
  l->SetItemHeight(20);
  for (int i = 0; i < 30; ++i) l->Items()->Add(u"item");
  l->SetColumns(3);
  l->SetItemIndex(14);
  ASSERT_FALSE(l->HandleAllocated());
  EXPECT_EQ(l->TopIndex(), 0);
  f->Show();
  Pump();
  EXPECT_EQ(l->Model().PageRows(), 4);
  EXPECT_EQ(l->TopIndex(), 4);
  EXPECT_EQ(l->ItemRect(14), rtl::Rect(200, 40, 300, 60));
}

// ------------------------------------------------------------------ combo box
TEST_F(StdCtrls, ComboDropDownOpensAndClosesByMouseAndKeys) {
  auto* cb = Make<TComboBox>(form, 10, 10, 150, 21);
  cb->SetStyle(csDropDownList);
  for (const char16_t* s : {u"MP4", u"AVI", u"3GP", u"FLV"}) cb->Items()->Add(s);
  auto* other = Make<TEdit>(form, 10, 100, 100, 21);
  std::vector<std::string> ev;
  cb->OnDropDown = [&](TObject*) { ev.push_back("drop"); };
  cb->OnCloseUp = [&](TObject*) { ev.push_back("close"); };
  cb->OnChange = [&](TObject*) { ev.push_back("change " + rtl::U8(cb->Text())); };
  cb->OnSelect = [&](TObject*) { ev.push_back("select"); };
  TRect button = rtl::Rect(cb->Width() - 10, 5, cb->Width() - 9, 6);
  // Click on the face drops down; the list never takes the focus.
  Click(cb, button.Left, button.Top);
  ASSERT_TRUE(cb->DroppedDown());
  EXPECT_TRUE(cb->Focused());
  HWND list = cb->ListControl()->Handle();
  EXPECT_TRUE(IsWindowVisible(list));
  EXPECT_NE(GetFocus(), list);
  // Click the third row.
  TCustomListBox* lc = cb->ListControl();
  TRect r2 = lc->ItemRect(2);
  headless::Click(lc->ClientToScreen({r2.Left + 5, r2.Top + 3}));
  Pump();
  EXPECT_FALSE(cb->DroppedDown());
  EXPECT_FALSE(IsWindowVisible(list));
  EXPECT_EQ(cb->ItemIndex(), 2);
  EXPECT_EQ(ev, (std::vector<std::string>{"drop", "change 3GP", "select", "close"}));
  ev.clear();
  // F4 opens, Down moves in the list, Escape closes without a choice.
  Key(VK_F4);
  EXPECT_TRUE(cb->DroppedDown());
  Key(VK_DOWN);
  Key(VK_ESCAPE);
  EXPECT_FALSE(cb->DroppedDown());
  EXPECT_EQ(cb->ItemIndex(), 2);
  // Alt+Down opens, Down and Enter choose.
  Chord(VK_MENU, VK_DOWN);
  EXPECT_TRUE(cb->DroppedDown());
  Key(VK_DOWN);
  Key(VK_RETURN, u"\r");
  EXPECT_FALSE(cb->DroppedDown());
  EXPECT_EQ(cb->Text(), u"FLV");
  EXPECT_EQ(ev, (std::vector<std::string>{"drop", "close", "drop", "change FLV", "select", "close"}));
  // Closed: arrows change the item directly; a click outside and focus loss close the list.
  Key(VK_UP);
  EXPECT_EQ(cb->ItemIndex(), 2);
  Key(VK_F4);
  ASSERT_TRUE(cb->DroppedDown());
  headless::Click(Scr(form, 350, 250));
  Pump();
  EXPECT_FALSE(cb->DroppedDown());
  Key(VK_F4);
  ASSERT_TRUE(cb->DroppedDown());
  other->SetFocus();
  Pump();
  EXPECT_FALSE(cb->DroppedDown());
  // Items.Clear keeps the text.
  cb->Items()->Clear();
  EXPECT_EQ(cb->ItemIndex(), -1);
  EXPECT_EQ(cb->Text(), u"3GP");
}

TEST_F(StdCtrls, ComboEditStyleFollowsTypingAndDropsAboveAtTheWorkAreaEnd) {
  auto* cb = Make<TComboBox>(form, 10, 10, 150, 21);
  for (const char16_t* s : {u"1", u"2", u"3"}) cb->Items()->Add(s);
  int changes = 0;
  cb->OnChange = [&](TObject*) { ++changes; };
  cb->SetFocus();
  Pump();
  EXPECT_TRUE(cb->EditControl()->Focused());
  Type(u"2");
  EXPECT_EQ(cb->Text(), u"2");
  EXPECT_EQ(cb->ItemIndex(), 1);
  EXPECT_EQ(changes, 1);
  Key(VK_DOWN);
  EXPECT_EQ(cb->Text(), u"3");
  EXPECT_EQ(changes, 2);
  cb->SetItemIndex(0);  // from code: no event
  EXPECT_EQ(changes, 2);
  form->SetTop(Screen->WorkAreaRect().Bottom - 60);
  Pump();
  cb->SetDroppedDown(true);
  EXPECT_LT(cb->ListControl()->Top(), cb->ClientToScreen({0, 0}).Y);
  cb->SetDroppedDown(false);
}

// ------------------------------------------------------------------ buttons, labels
TEST_F(StdCtrls, ButtonsChecksAndRadios) {
  auto* ok = Make<TButton>(form, 10, 10, 75, 25, u"&OK");
  ok->SetDefault(true);
  ok->SetModalResult(mrOk);
  auto* cancel = Make<TButton>(form, 100, 10, 75, 25, u"Cancel");
  cancel->SetCancel(true);
  auto* edit = Make<TEdit>(form, 10, 50, 100, 21);
  int okClicks = 0, cancelClicks = 0;
  ok->OnClick = [&](TObject*) { ++okClicks; };
  cancel->OnClick = [&](TObject*) { ++cancelClicks; };
  edit->SetFocus();
  Pump();
  Key(VK_RETURN, u"\r");
  Key(VK_ESCAPE, u"\x1b");
  EXPECT_EQ(okClicks, 1);
  EXPECT_EQ(cancelClicks, 1);
  EXPECT_EQ(form->ModalResult(), mrOk);
  for (int modifier : {VK_MENU, VK_CONTROL, VK_SHIFT}) {  // the focused control's keys then
    win::headless::KeyDown(modifier);
    Key(VK_RETURN, u"\r");
    Key(VK_ESCAPE, u"\x1b");
    win::headless::KeyUp(modifier);
    Pump();
  }
  EXPECT_EQ(okClicks, 1) << "Enter with a modifier pressed the default button";
  EXPECT_EQ(cancelClicks, 1) << "Esc with a modifier pressed the cancel button";
  Click(cancel, 10, 10);
  EXPECT_EQ(cancelClicks, 2);
  // A press released outside is no click.
  Press(ok, 10, 10);
  Move(ok, 200, 200);
  Release(ok, 200, 200);
  EXPECT_EQ(okClicks, 1);

  auto* check = Make<TCheckBox>(form, 10, 90, 120, 17, u"Check");
  auto* r1 = Make<TRadioButton>(form, 10, 110, 120, 17, u"One");
  auto* r2 = Make<TRadioButton>(form, 10, 130, 120, 17, u"Two");
  int checkClicks = 0;
  check->OnClick = [&](TObject*) { ++checkClicks; };
  Click(check);
  EXPECT_TRUE(check->Checked());
  Key(VK_SPACE, u" ");
  EXPECT_FALSE(check->Checked());
  EXPECT_EQ(checkClicks, 2);
  check->SetAllowGrayed(true);
  headless::AdvanceClock(1000);  // not a double click
  Click(check);
  EXPECT_EQ(check->State(), cbGrayed);
  Click(r1);
  Click(r2);
  EXPECT_FALSE(r1->Checked());
  EXPECT_TRUE(r2->Checked());
}

TEST_F(StdCtrls, LabelSizesToItsTextAndFocusesItsControl) {
  auto* l = new TLabel(form);
  l->SetParent(form);
  l->SetCaption(u"&Name:");
  int w = l->Width();
  EXPECT_GT(w, 10);
  l->SetCaption(u"&Name, longer:");
  EXPECT_GT(l->Width(), w);
  auto* e = Make<TEdit>(form, 100, 10, 100, 21);
  auto* e2 = Make<TEdit>(form, 100, 40, 100, 21);
  l->SetFocusControl(e);
  e2->SetFocus();
  Pump();
  headless::KeyDown(VK_MENU);
  headless::PressKey('N', u"n");
  headless::KeyUp(VK_MENU);
  Pump();
  EXPECT_TRUE(e->Focused());
}

}  // namespace
}  // namespace formstest

namespace formstest {
namespace {

// Window scroll bars: drawn in the frame, clicks and holds and thumb drags
// arrive as WM_VSCROLL.
TEST_F(StdCtrls, WindowScrollBarsSendScrollMessages) {
  auto* lb = Make<TListBox>(form, 10, 10, 150, 10 * 16 + 4);
  lb->SetItemHeight(16);
  for (int i = 0; i < 100; ++i) lb->Items()->Add(u"row " + rtl::IntToStr64(i));
  Pump();
  ASSERT_TRUE(GetWindowLongPtrW(lb->Handle(), GWL_STYLE) & WS_VSCROLL);  // shown when needed
  EXPECT_EQ(lb->ClientWidth(), 150 - GetSystemMetrics(SM_CXVSCROLL));
  TWindowScrollBars bars(lb);
  auto partPoint = [&](TWindowScrollBars::TPart part) {
    TRect r = bars.PartRect(SB_VERT, part);
    RECT wr;
    GetWindowRect(lb->Handle(), &wr);
    return POINT{wr.Left + (r.Left + r.Right) / 2, wr.Top + (r.Top + r.Bottom) / 2};
  };
  // A click on the down arrow: one line.
  headless::Click(partPoint(TWindowScrollBars::spLineDown));
  Pump();
  EXPECT_EQ(lb->TopIndex(), 1);
  // Held: repeats after the first delay, then at the repeat rate.
  headless::AdvanceClock(1000);
  headless::MouseDown(partPoint(TWindowScrollBars::spLineDown));
  Pump();
  EXPECT_EQ(lb->TopIndex(), 2);
  headless::AdvanceClock(kScrollFirstDelay);
  Pump();
  EXPECT_EQ(lb->TopIndex(), 3);
  for (int i = 0; i < 3; ++i) {
    headless::AdvanceClock(kScrollRepeat);
    Pump();
  }
  EXPECT_EQ(lb->TopIndex(), 6);
  headless::MouseUp(partPoint(TWindowScrollBars::spLineDown));
  Pump();
  headless::AdvanceClock(1000);
  Pump();
  EXPECT_EQ(lb->TopIndex(), 6);
  // A page click below the thumb.
  headless::AdvanceClock(1000);
  headless::Click(partPoint(TWindowScrollBars::spPageDown));
  Pump();
  EXPECT_EQ(lb->TopIndex(), 16);
  // Dragging the thumb to the bottom of the track.
  POINT t = partPoint(TWindowScrollBars::spThumb);
  TRect bar = bars.BarRect(SB_VERT);
  headless::AdvanceClock(1000);
  headless::MouseDown(t);
  headless::MouseMove({t.X, t.Y + 40});
  Pump();
  int during = lb->TopIndex();
  EXPECT_GT(during, 16);
  headless::MouseMove({t.X, t.Y + bar.Height()});
  headless::MouseUp({t.X, t.Y + bar.Height()});
  Pump();
  EXPECT_EQ(lb->TopIndex(), 90);
}

TEST_F(StdCtrls, ScrollBarControlStepsAndReportsToItsParent) {
  auto* sb = Make<TScrollBar>(form, 10, 10, 200, 17);
  sb->SetParams(0, 0, 100);
  sb->SetLargeChange(10);
  std::vector<int> positions;
  sb->OnScroll = [&](TObject*, TScrollCode code, int& pos) {
    if (code != scEndScroll) positions.push_back(pos);
  };
  int changes = 0;
  sb->OnChange = [&](TObject*) { ++changes; };
  Click(sb, 200 - 5, 8);  // right arrow
  headless::AdvanceClock(1000);
  Click(sb, 150, 8);  // page right
  sb->SetFocus();
  Pump();
  Key(VK_END);
  Key(VK_LEFT);
  EXPECT_EQ(positions, (std::vector<int>{1, 11, 100, 99}));
  EXPECT_EQ(changes, 4);
  EXPECT_THROW(sb->SetParams(0, 10, 5), rtl::Exception);
}

}  // namespace
}  // namespace formstest

namespace formstest {
namespace {

TEST_F(StdCtrls, ComboOwnerDrawVariableListTakesTheMeasuredHeights) {
  auto* cb = Make<TComboBox>(form, 10, 10, 150, 21);
  cb->SetStyle(csOwnerDrawVariable);
  for (const char16_t* s : {u"a", u"b", u"c"}) cb->Items()->Add(s);
  cb->OnMeasureItem = [](TWinControl*, int index, int& h) { h = 10 * (index + 1); };
  std::vector<int> drawn;
  cb->OnDrawItem = [&](TWinControl*, int index, TRect r, TOwnerDrawState st) {
    if (!st.Contains(odComboBoxEdit)) drawn.push_back(r.Height());
  };
  cb->SetDroppedDown(true);
  Pump();
  EXPECT_EQ(cb->ListControl()->Height(), 10 + 20 + 30 + 2);
  EXPECT_EQ(drawn, (std::vector<int>{10, 20, 30}));
  cb->SetDroppedDown(false);
}

}  // namespace
}  // namespace formstest
