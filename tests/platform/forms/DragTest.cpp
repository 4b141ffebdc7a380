// Drag and drop between controls: the threshold of an automatic drag, the
// order of the events, the cursor over accepting and refusing targets, the
// picture under the pointer, and the ways a drag is cancelled.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/WinApi.h"
#include "tests/platform/forms/FormsTestUtil.h"

namespace formstest {
namespace {

using namespace win;

// A control that gives a drag picture: a 10 x 8 block held at (3, 2).
class TPictureSource : public TTestPanel {
 public:
  using TTestPanel::TTestPanel;
  // Each call hands out a new bitmap. The hot spot is the point of the bitmap that sits under the
  // pointer, so the picture's top left corner lands at the pointer minus (3, 2).
  bool GetDragImage(TDragImage& Image) override {
    Image.Bitmap = std::make_shared<gdi::TBitmap>(10, 8);
    Image.HotSpot = {3, 2};
    return true;
  }
};

// Shared stage for the drag tests. The handlers write one line per event into the log, so a test
// proves the order of events by comparing the whole log, and clears it to look at one phase only.
class DragTest : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    f = MakeForm(400, 200);
    // The three controls lie side by side with gaps: x 10 to 110, 200 to 300 and 320 to 380, all
    // with their top at 10. The coordinates expected in the tests follow from these numbers.
    source = Make<TPictureSource>(f, 10, 10, 100, 100);
    target = Make<TTestPanel>(f, 200, 10, 100, 100);
    refusing = Make<TTestPanel>(f, 320, 10, 60, 100);
    source->SetDragMode(dmAutomatic);
    source->OnStartDrag = [this](TObject* s, TDragObject*&) { Log(Name(s) + " start"); };
    source->OnEndDrag = [this](TObject* s, TObject* t, int x, int y) {
      Log(Name(s) + " end " + Name(t) + " " + std::to_string(x) + "," + std::to_string(y));
    };
    source->OnClick = [this](TObject*) { Log("click"); };
    target->OnDragOver = [this](TObject* s, TObject* src, int x, int y, TDragState st, bool& accept) {
      // Indexed by the TDragState value, so the names must stay in the order of that enum.
      static const char* kStates[] = {"enter", "leave", "move"};
      Log(Name(s) + " " + kStates[st] + " " + Name(src) + " " + std::to_string(x) + "," + std::to_string(y));
      accept = true;
    };
    target->OnDragDrop = [this](TObject* s, TObject* src, int x, int y) {
      Log(Name(s) + " drop " + Name(src) + " " + std::to_string(x) + "," + std::to_string(y));
    };
    refusing->OnDragOver = [this](TObject*, TObject*, int, int, TDragState st, bool& accept) {
      // Only the enter is logged; moves over this control and the leave add nothing to the
      // expected logs.
      if (st == dsDragEnter) Log("refusing enter");
      accept = false;
    };
  }
  std::string Name(TObject* o) {
    // The null check comes first because a test may have set source or target to null, and a null
    // argument would then match that field. The rest compares addresses and never looks into the
    // object.
    if (!o) return "none";
    return o == source ? "source" : o == target ? "target" : o == refusing ? "refusing" : "other";
  }
  void Move(TControl* c, int x, int y) {
    headless::MouseMove(Scr(c, x, y));
    Pump();
  }
  void Press(TControl* c, int x, int y) {
    headless::MouseMove(Scr(c, x, y));
    headless::MouseDown(Scr(c, x, y));
    Pump();
  }
  // Unlike Press, this does not move the pointer first; callers have already moved it to the same
  // point.
  void Release(TControl* c, int x, int y) {
    headless::MouseUp(Scr(c, x, y));
    Pump();
  }
  // The visible top-level window other than the form, if any.
  HWND PictureWindow() {
    // Walks the top-level windows from the top of the z-order down and returns the first match, so
    // a null result also serves as proof that no picture is left.
    for (HWND h = GetTopWindow(nullptr); h; h = GetWindow(h, GW_HWNDNEXT))
      if (h != f->Handle() && IsWindowVisible(h)) return h;
    return nullptr;
  }

  TForm* f = nullptr;
  // Set anew by SetUp. A test that frees one of these controls must null its pointer as well.
  TPictureSource* source = nullptr;
  TTestPanel *target = nullptr, *refusing = nullptr;
};

TEST_F(DragTest, AutomaticDragStartsPastTheThresholdAndDropsOnAnAcceptingControl) {
  Press(source, 20, 20);
  Move(source, 24, 23);  // within 5 pixels: still a press
  EXPECT_TRUE(log.empty());
  // 20 pixels to the right passes the threshold. The pointer is still over the source, which has
  // no drag-over handler to accept anything.
  Move(source, 40, 20);
  EXPECT_EQ(log, (std::vector<std::string>{"source start"}));
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_NODROP)) << "nothing under the pointer takes it";

  const HWND picture = PictureWindow();
  ASSERT_NE(picture, nullptr) << "the source's picture follows the pointer";
  RECT pr;
  GetWindowRect(picture, &pr);
  const POINT at = Scr(source, 40, 20);
  EXPECT_EQ(pr.Left, at.X - 3);
  EXPECT_EQ(pr.Top, at.Y - 2);
  EXPECT_EQ(pr.Width(), 10);

  log.clear();
  Move(target, 10, 10);
  Move(target, 30, 40);
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_DRAG));
  // The target's leave is reported in its own coordinates although the pointer is already outside:
  // 320 + 5 - 200 = 125 across, and 5 down since both tops are at 10.
  Move(refusing, 5, 5);
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_NODROP));
  // Coming back counts as a new enter at 50,60, not as a move.
  Move(target, 50, 60);
  // The hot spot lies inside the picture, so the picture covers this very point and would be found
  // here if it took part in hit testing.
  EXPECT_EQ(WindowFromPoint(Scr(target, 50, 60)), target->Handle()) << "the picture lets the pointer through";
  Release(target, 50, 60);
  EXPECT_EQ(log, (std::vector<std::string>{
                     "target enter source 10,10", "target move source 30,40", "target leave source 125,5",
                     "refusing enter", "target enter source 50,60", "target leave source 50,60",
                     "target drop source 50,60", "source end target 50,60"}))
      << "a drag leaves its target, drops, then ends at the source";
  EXPECT_FALSE(source->Dragging());
  EXPECT_EQ(PictureWindow(), nullptr) << "the picture is gone";
  EXPECT_EQ(CaptureControl(), nullptr);
  EXPECT_EQ(std::count(log.begin(), log.end(), "click"), 0) << "a drag is no click";
}

TEST_F(DragTest, APressReleasedWithinTheThresholdIsAClick) {
  Press(source, 20, 20);
  Move(source, 22, 22);
  Release(source, 22, 22);
  EXPECT_EQ(log, (std::vector<std::string>{"click"}));
  EXPECT_FALSE(source->Dragging());
}

// Ways a drag ends without a drop: Escape, the right button, a release over a
// control that refuses, EndDrag(false) from code. The source hears of it with
// no target; the target never gets a drop.
TEST_F(DragTest, CancelledDragsEndWithoutATarget) {
  struct Case {
    const char* name;
    std::function<void()> end;
  };
  std::vector<Case> cases = {
      {"escape", [&] { Key(VK_ESCAPE); }},
      {"right button", [&] {
         headless::MouseDown(Scr(target, 30, 30), 1);
         Pump();
       }},
      {"refused", [&] {
         // Going to the other control logs a leave and an enter before the end, which is why the
         // checks below look at the last entry and not at the whole log.
         Move(refusing, 10, 10);
         Release(refusing, 10, 10);
       }},
      {"from code", [&] { source->EndDrag(false); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    source->SetFocus();
    Press(source, 20, 20);
    Move(source, 40, 40);
    Move(target, 30, 30);
    ASSERT_TRUE(source->Dragging());
    // Drops the start and enter entries, so what follows is only what the ending itself logs.
    log.clear();
    c.end();
    EXPECT_FALSE(source->Dragging());
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& s) { return s.find("drop") != s.npos; }),
              0);
    // Stops here on an empty log, since back() on an empty vector is undefined.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "source end none 0,0");
    EXPECT_EQ(PictureWindow(), nullptr);
    // Escape, the right button and EndDrag leave the left button held from Press, and the right
    // button case leaves that one down too. Both go up so the next case starts with none pressed.
    headless::MouseUp(Scr(target, 30, 30));
    headless::MouseUp(Scr(target, 30, 30), 1);
    headless::AdvanceClock(1000);  // the next press is no double click
    Pump();
  }
}

TEST_F(DragTest, ManualDragFromCodeAndADragObjectOfTheSourcesOwn) {
  source->SetDragMode(dmManual);
  // Set so that the cursor check below means something: the hand must not show once the drag has
  // an object of its own.
  source->SetDragCursor(crHandPoint);
  Press(source, 20, 20);
  Move(source, 60, 20);
  EXPECT_TRUE(log.empty()) << "dmManual: a press drags nothing";
  Release(source, 60, 20);
  log.clear();

  // Lives on the test's stack because OnStartDrag passes on only its address, and Dropped is read
  // after the drag has ended.
  struct TItemDrag : TDragObject {
    std::string Item = "row 3";
  } item;
  source->OnStartDrag = [&](TObject*, TDragObject*& o) { o = &item; };
  std::string dropped;
  target->OnDragDrop = [&](TObject*, TObject* src, int, int) {
    // If the event passed the source control instead of the drag object, the cast would give null
    // and dropped would stay empty.
    if (auto* d = dynamic_cast<TItemDrag*>(src)) dropped = d->Item;
  };
  Move(source, 20, 20);
  // Starts the drag at once, with no button pressed and no threshold to pass.
  source->BeginDrag(true);
  ASSERT_TRUE(source->Dragging());
  Move(target, 20, 20);
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_DRAG)) << "a drag object of its own gives the plain drag cursor";
  // With true the drag ends in a drop on the control under the pointer; the cancel test passes
  // false and gets none.
  source->EndDrag(true);
  EXPECT_EQ(dropped, "row 3") << "the events get the drag object as Source";
  EXPECT_TRUE(item.Dropped);
}

TEST_F(DragTest, ADragCursorOfTheSourceAndASourceFreedWhileDragging) {
  source->SetDragCursor(crHandPoint);
  Press(source, 20, 20);
  Move(source, 40, 20);
  Move(target, 20, 20);
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_HAND));
  delete source;
  source = nullptr;
  // Checked without pumping messages first: the picture must go as part of deleting the source.
  EXPECT_EQ(PictureWindow(), nullptr);
  log.clear();
  Move(target, 30, 30);
  Release(target, 30, 30);
  EXPECT_TRUE(log.empty()) << "nothing happens once the source is gone";
}

// A drop or end-drag handler may free the source or the target, also when
// the drag ends because another window took the mouse; the drag ends
// without touching what is gone (the ASan run sees any access), and the
// form goes on taking the pointer.
TEST_F(DragTest, HandlersThatFreeTheSourceOrTheTarget) {
  struct Case {
    const char* name;
    bool inDrop;      // the drop handler frees, else the end-drag handler
    bool freeSource;  // else the target
    bool captureTaken = false;  // the drag ends as another window takes the mouse
  };
  const Case cases[] = {
      {"drop frees the source", true, true},
      {"end-drag frees the source", false, true},
      {"drop frees the target", true, false},
      {"end-drag frees the target", false, false},
      {"capture taken, end-drag frees the source", false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before freed one of the controls, so each case builds the whole stage again. The
    // log is not assumed to be emptied by that.
    TearDown();
    log.clear();
    SetUp();
    std::vector<std::string> events;
    TControl* victim = c.freeSource ? static_cast<TControl*>(source) : target;
    auto freeIt = [this, victim] {
      // The field is nulled before the control is freed, so it never dangles; the captured copy in
      // victim still reaches the control.
      if (victim == source) source = nullptr;
      else target = nullptr;
      victim->Free();
    };
    target->OnDragDrop = [&, c](TObject*, TObject*, int, int) {
      events.push_back("drop");
      // Freeing is the handler's last step, since in one case the handler belongs to the very
      // control that goes away.
      if (c.inDrop) freeIt();
    };
    source->OnEndDrag = [&, c](TObject*, TObject*, int, int) {
      events.push_back("end");
      if (!c.inDrop) freeIt();
    };
    Press(source, 20, 20);
    Move(source, 40, 20);
    Move(target, 20, 20);
    if (c.captureTaken) {
      // Another window takes the capture while the button is still down, which ends the drag with
      // no drop. The capture and the button are then given back so the click below starts from a
      // clean state.
      SetCapture(refusing->Handle());
      Pump();
      ReleaseCapture();
      headless::MouseUp(Scr(target, 20, 20));
      Pump();
    } else {
      Release(target, 20, 20);
    }
    // Only a source freed in the drop loses its end event. With the target freed in the drop the
    // source still hears the end, so that row expects both.
    const std::vector<std::string> expected = c.captureTaken                ? std::vector<std::string>{"end"}
                                              : c.inDrop && c.freeSource ? std::vector<std::string>{"drop"}
                                                                         : std::vector<std::string>{"drop", "end"};
    EXPECT_EQ(events, expected)
        << "a source freed by the drop hears no end; otherwise drop, then end";
    EXPECT_EQ(CaptureControl(), nullptr);
    // The field is null only if the freeing handler really ran.
    EXPECT_EQ(c.freeSource ? static_cast<TControl*>(source) : target, nullptr);
    log.clear();
    // This control is never the one freed, so a full press and release on it shows whether the
    // form still handles the mouse.
    refusing->OnClick = [this](TObject*) { Log("refusing click"); };
    Press(refusing, 5, 5);
    Release(refusing, 5, 5);
    EXPECT_EQ(log, std::vector<std::string>{"refusing click"}) << "the form still takes clicks";
  }
}

}  // namespace
}  // namespace formstest
