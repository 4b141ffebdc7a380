// The popups of the main window, headless: every skin popup menu of the
// window opens through its frame's menu engine, and each one (the "添加"
// drop-down, the snapshot settings menu, a menu of the menu bar, an edit's
// context menu) closes when the window is deactivated, on Escape and on a
// click outside, with its button released.
#include <functional>

#include "skin/controls/bsSkinMenuIntf.h"
#include "skin/menus/bsSkinFrameMenus.h"
#include "skin/menus/bsSkinMenus.h"
#include "tests/app/mainform/MainFormTestUtil.h"

namespace mainformtest {
namespace {

class MainFormMenusTest : public MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    Create();
    Show();
    win::SetForegroundWindow(form->Handle());
    Pump();
    engine = skin::FindFrameMenuHost(form->bsBusinessSkinForm1);
  }
  void Click(win::POINT p) {
    win::headless::AdvanceClock(1000);  // a click of its own, never a double click
    win::headless::MouseMove(p);
    win::headless::MouseDown(p);
    win::headless::MouseUp(p);
    Pump();
  }
  win::POINT At(forms::TControl* c, int x, int y) {
    const rtl::TPoint p = c->ClientToScreen({x, y});
    return {p.X, p.Y};
  }
  // The application's loop too: an open menu watches its messages.
  void Pump() {
    for (int i = 0; i < 3; ++i) {
      forms::Application->ProcessMessages();
      win::headless::Pump();
    }
  }
  bool Open() const { return engine->SkinMenu()->Visible() && engine->SkinMenu()->WindowCount() > 0; }

  skin::TbsFrameMenuHost* engine = nullptr;
};

// One lookup for every popup menu of the window: the frame's engine, and the
// window holds no engine of its own beside it.
TEST_F(MainFormMenusTest, EveryPopupMenuOfTheWindowOpensThroughTheFramesEngine) {
  ASSERT_NE(engine, nullptr);
  int menus = 0;
  for (int i = 0; i < form->ComponentCount(); ++i) {
    rtl::TComponent* c = form->Components(i);
    if (auto* m = dynamic_cast<skin::TbsSkinPopupMenu*>(c)) {
      ++menus;
      EXPECT_EQ(skin::FindSkinMenuEngine(m), engine) << rtl::U8(m->Name());
    }
    if (auto* e = dynamic_cast<skin::TbsSkinMenuEngine*>(c)) {
      EXPECT_EQ(e, engine) << rtl::U8(c->Name());
    }
  }
  EXPECT_GE(menus, 2) << "the add drop-down and the snapshot menu";
}

// Each popup, each way of leaving it: the menu is gone, the frame out of its
// menu mode, and the button that opened it up.
TEST_F(MainFormMenusTest, EachPopupClosesOnDeactivationEscapeAndAClickOutside) {
  auto* other = new forms::TForm(forms::Application);
  other->SetBounds(900, 700, 200, 150);
  other->AfterConstruction();
  struct Opener {
    const char* name;
    std::function<void()> open;
  };
  const Opener openers[] = {
      {"添加", [&] { Click(At(form->bsSkinMenuSpeedButton1, 20, 20)); }},
      {"snapshot settings", [&] { Click(At(form->bsSkinButton23, 5, 5)); }},
      {"snapshot context", [&] {
         const win::POINT p = At(form->bsSkinButton23, 5, 5);
         win::headless::AdvanceClock(1000);
         win::headless::MouseMove(p);
         win::headless::MouseDown(p, 1);
         win::headless::MouseUp(p, 1);
         Pump();
       }},
      {"文件", [&] { Click(At(form, 26, 12)); }},
      {"output folder edit", [&] {
         const win::POINT p = At(form->Video_OutPut_Folder_Edit, 20, 8);
         win::headless::AdvanceClock(1000);
         win::headless::MouseMove(p);
         win::headless::MouseDown(p, 1);
         win::headless::MouseUp(p, 1);
         Pump();
       }},
  };
  struct Closer {
    const char* name;
    std::function<void()> close;
  };
  const Closer closers[] = {
      {"deactivated", [&] {
         other->Show();
         win::SetForegroundWindow(other->Handle());
         Pump();
       }},
      {"Escape", [&] {
         for (int i = 0; i < 2 && Open(); ++i) {
           win::headless::PressKey(win::VK_ESCAPE);
           Pump();
         }
       }},
      {"click outside", [&] { Click(At(form->lvFiles, 200, 100)); }},
  };
  for (const Opener& o : openers)
    for (const Closer& c : closers) {
      SCOPED_TRACE(std::string(o.name) + ", " + c.name);
      other->Hide();
      win::SetForegroundWindow(form->Handle());
      Pump();
      o.open();
      ASSERT_TRUE(Open());
      c.close();
      EXPECT_FALSE(engine->SkinMenu()->Visible());
      EXPECT_FALSE(form->bsBusinessSkinForm1->InMenu);
      EXPECT_FALSE(form->bsSkinMenuSpeedButton1->Down());
      EXPECT_FALSE(form->bsSkinButton23->Down());
      if (form->bsBusinessSkinForm1->InMainMenu) {
        // Escape leaves the bar in its keyboard mode; a second one ends it.
        win::headless::PressKey(win::VK_ESCAPE);
        Pump();
      }
      EXPECT_FALSE(form->bsBusinessSkinForm1->InMainMenu);
    }
  delete other;
}

}  // namespace
}  // namespace mainformtest
