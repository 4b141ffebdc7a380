// The tray icon on the headless window system and the fake clock, over a fake
// notification area that records the shell calls: click recognition, the
// popup at the cursor, icon lists and cycling, tip and balloon limits,
// minimising to the tray with and without a notification area, and the
// frame's restore.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/forms/Forms.h"
#include "platform/win/Backend.h"
#include "platform/win/Headless.h"
#include "platform/win/WinApi.h"
#include "skin/menus/bsTrayIcon.h"
#include "tests/skin/menus/TrayHintTestUtil.h"

namespace skinmenustest {
namespace {

using namespace skin;

// Drives tray icons from both ends: Mouse posts the message a notification area would send, and
// the shell calls the icon makes in return land in a fake host. The icon's events append words to
// log, so a test compares one joined string and checks order as well as content. The shell calls
// are copied into calls, where Last finds the newest of a kind. The fixture owns both lists and
// the present switch, and it also plays the frame for TbsTrayFrameLink, so the link's callbacks
// share the log. The last two tests link a real TbsBusinessSkinForm instead.
struct Call {
  DWORD message;
  NOTIFYICONDATAW data;
};

// Models a notification area with room for one icon: shown_ is the only state, and uID and hWnd
// are not looked at. An add fails while an icon is shown, and a delete or modify fails while none
// is.
class FakeTray : public TbsTrayHost {
 public:
  // Both arguments are references to fixture members, so a test can flip present in the middle of
  // a run and the next call sees it.
  explicit FakeTray(std::vector<Call>& calls, bool& present) : calls_(calls), present_(present) {}
  bool Notify(DWORD m, const NOTIFYICONDATAW& d) override {
    // Recorded before any refusal, so a call that fails is in the list too. Finding NIM_ADD there
    // proves that the icon asked, not that it got in.
    calls_.push_back({m, d});
    // Leaves shown_ as it was: an icon added earlier counts as shown again once present is back to
    // true.
    if (!present_) return false;
    if (m == NIM_ADD) {
      if (shown_) return false;
      shown_ = true;
    } else if (m == NIM_DELETE || m == NIM_MODIFY) {
      if (!shown_) return false;
      if (m == NIM_DELETE) shown_ = false;
    }
    return true;
  }

 private:
  std::vector<Call>& calls_;
  bool& present_;
  bool shown_ = false;
};

class TrayIconTest : public MainFormTest, public TbsTrayFrame {
 protected:
  // The base comes first because it starts the window system and creates main. The popup handler
  // then replaces the real opening of a menu with a log entry, so plain popup menus never show a
  // window here.
  void SetUp() override {
    MainFormTest::SetUp();
    SetTrayHost(std::make_unique<FakeTray>(calls, present));
    forms::TPopupMenu::PopupHandler = [this](forms::TPopupMenu*, int x, int y) {
      log.push_back("popup " + std::to_string(x) + "," + std::to_string(y));
    };
  }
  // The fake host stays until the forms are shut down, so a shell call made during that shutdown
  // still reaches it. The handler captures this and is static, so it must not outlive the test.
  void TearDown() override {
    forms::TPopupMenu::PopupHandler = nullptr;
    MainFormTest::TearDown();
    SetTrayHost(nullptr);
  }
  // The icon belongs to main, so a test deletes it only when its destruction is what is being
  // checked.
  TbsTrayIcon* MakeIcon() {
    auto* t = new TbsTrayIcon(main);
    t->OnClick = [this](rtl::TObject*) { log.push_back("click"); };
    t->OnDblClick = [this](rtl::TObject*) { log.push_back("dblclick"); };
    t->OnMouseDown = [this](rtl::TObject*, forms::TMouseButton b, forms::TShiftState, int, int) {
      log.push_back(b == forms::mbLeft ? "down L" : b == forms::mbRight ? "down R" : "down M");
    };
    t->OnMouseUp = [this](rtl::TObject*, forms::TMouseButton b, forms::TShiftState, int, int) {
      log.push_back(b == forms::mbLeft ? "up L" : b == forms::mbRight ? "up R" : "up M");
    };
    return t;
  }
  // What the notification area sends for a mouse action on the icon.
  void Mouse(TbsTrayIcon* t, win::UINT action) {
    // Posted, not sent, so the handlers run inside the Pump that follows. The first parameter is
    // the icon's id, the same 1 that AddIcon registers as uID; the second carries the mouse
    // message.
    win::PostMessageW(t->Handle(), TbsTrayIcon::MSG_TRAY_ICON_NOTIFY, 1, win::LPARAM(action));
    Pump();
  }
  std::unique_ptr<forms::TImageList> Icons(int count) {
    auto il = std::make_unique<forms::TImageList>(nullptr, 16, 16);
    for (int i = 0; i < count; ++i) {
      gdi::TBitmap b(16, 16);
      // Gives each image its own solid colour, 0x10, 0x20, 0x30 and so on. None of them is the
      // fuchsia mask colour, so no pixel turns transparent. A count of 0 yields a valid but empty
      // list.
      b.Canvas()->Brush()->SetColor(rtl::TColor(0x10 * (i + 1)));
      b.Canvas()->FillRect(rtl::Rect(0, 0, 16, 16));
      il->AddMasked(&b, gdi::clFuchsia);
    }
    return il;
  }
  std::string Joined() const {
    std::string s;
    for (const auto& l : log) s += (s.empty() ? "" : ", ") + l;
    return s;
  }
  // The result points into calls, so it is good only until the next recorded call or a clear;
  // fetch it again after each action.
  const Call* Last(DWORD m) const {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
      if (it->message == m) return &*it;
    return nullptr;
  }

  // The frame side, as the form frame would answer.
  bool AlwaysShowInTray() const override { return alwaysShow; }
  forms::TPopupMenu* SysTrayMenu() override { return trayMenu; }
  void MinimizedToTray() override { log.push_back("OnMinimizeToTray"); }
  void RestoredFromTray() override { log.push_back("OnRestoreFromTray"); }

  std::vector<Call> calls;
  bool present = true;
  bool alwaysShow = false;
  forms::TPopupMenu* trayMenu = nullptr;
  std::vector<std::string> log;
};

TEST_F(TrayIconTest, SingleClickAfterTheDoubleClickTimeDoubleClickWithoutClick) {
  TbsTrayIcon* t = MakeIcon();
  const unsigned dbl = win::GetDoubleClickTime();
  Mouse(t, win::WM_LBUTTONDOWN);
  Mouse(t, win::WM_LBUTTONUP);
  EXPECT_EQ(Joined(), "down L, up L");
  // A click cannot be told from the first half of a double click until the double-click time has
  // run out. The extra 20 ms carry the fake clock, which moves in steps of 10, past that limit.
  Advance(dbl + 20);
  EXPECT_EQ(Joined(), "down L, up L, click");

  log.clear();
  Mouse(t, win::WM_LBUTTONDOWN);
  Mouse(t, win::WM_LBUTTONUP);
  // 100 ms is meant to fall inside the double-click time, so the click is still pending when
  // WM_LBUTTONDBLCLK arrives and must be dropped. The later wait shows that it does not turn up
  // after all.
  Advance(100);
  Mouse(t, win::WM_LBUTTONDBLCLK);
  Mouse(t, win::WM_LBUTTONUP);
  Advance(dbl + 20);
  EXPECT_EQ(Joined(), "down L, up L, dblclick, up L");

  log.clear();  // held longer than the double-click time: the click comes at the release
  Mouse(t, win::WM_LBUTTONDOWN);
  Advance(dbl + 20);
  Mouse(t, win::WM_LBUTTONUP);
  // The waiting time is already over at the release, so the click is reported at once and comes
  // before the up event.
  EXPECT_EQ(Joined(), "down L, click, up L");

  log.clear();
  t->Enabled = false;
  Mouse(t, win::WM_LBUTTONDOWN);
  Mouse(t, win::WM_RBUTTONDOWN);
  Advance(dbl + 20);
  EXPECT_TRUE(log.empty()) << Joined();
}

TEST_F(TrayIconTest, RightPressPopsTheMenuUpAtTheCursorBeforeTheRelease) {
  TbsTrayIcon* t = MakeIcon();
  auto* menu = new forms::TPopupMenu(main);
  t->SetPopupMenu(menu);
  // The tray message holds no coordinates, so the popup position has to come from the cursor,
  // which is placed here first.
  win::headless::MouseMove({700, 500});
  Pump();
  Mouse(t, win::WM_RBUTTONDOWN);
  Mouse(t, win::WM_RBUTTONUP);
  EXPECT_EQ(Joined(), "down R, popup 700,500, up R");
  EXPECT_EQ(menu->PopupComponent(), t);

  log.clear();
  Mouse(t, win::WM_LBUTTONDOWN);
  EXPECT_EQ(Joined(), "down L") << "the left button opens nothing by default";
  t->PopupByLeftButton = true;
  // The log was not cleared after the previous press, so the expected text holds both presses, and
  // only the second is followed by a popup.
  Mouse(t, win::WM_LBUTTONDOWN);
  EXPECT_EQ(Joined(), "down L, down L, popup 700,500");

  // A double click runs the menu's default item (left button not popping up).
  log.clear();
  t->PopupByLeftButton = false;
  auto* item = new forms::TMenuItem(menu);
  item->SetCaption(u"恢复");
  item->SetDefault(true);
  item->OnClick = [this](rtl::TObject*) { log.push_back("default item"); };
  menu->Items()->Add(item);
  Mouse(t, win::WM_LBUTTONDBLCLK);
  EXPECT_EQ(Joined(), "dblclick, default item");
  // The icon must forget a menu that is destroyed elsewhere. The press after it takes the popup
  // path with a null menu.
  delete menu;
  EXPECT_EQ(t->PopupMenu(), nullptr);
  Mouse(t, win::WM_RBUTTONDOWN);  // no menu left: nothing pops up
}

TEST_F(TrayIconTest, IconIndexIsKeptInsideTheList) {
  TbsTrayIcon* t = MakeIcon();
  auto four = Icons(4);
  auto none = Icons(0);
  t->SetIconList(four.get());
  struct Case {
    forms::TImageList* list;
    // The index is clamped to 0..count-1: with four images 10 becomes 3, 2 stays and -5 becomes 0.
    // With an empty list or none there is no last image, and the result is 0.
    int set, want;
  } cases[] = {{four.get(), 10, 3}, {four.get(), 2, 2}, {four.get(), -5, 0}, {none.get(), 3, 0}, {nullptr, 7, 0}};
  for (const auto& c : cases) {
    // The list goes in before the index, because the clamp uses the list that is current when the
    // index is set.
    t->SetIconList(c.list);
    t->SetIconIndex(c.set);
    EXPECT_EQ(t->IconIndex(), c.want) << c.set;
  }
  t->SetIconList(four.get());
  t->SetIconIndex(1);
  EXPECT_FALSE(t->Icon()->Empty());
  four.reset();  // the list goes away: the icon keeps going without it
  EXPECT_EQ(t->IconList(), nullptr);
  t->SetIconIndex(2);
  EXPECT_EQ(t->IconIndex(), 0);
}

TEST_F(TrayIconTest, CyclingReportsTheNextIndexAndShowsIt) {
  TbsTrayIcon* t = MakeIcon();
  auto three = Icons(3);
  std::vector<int> next;
  t->OnCycle = [&next](rtl::TObject*, int n) { next.push_back(n); };
  t->SetIconList(three.get());
  t->SetAnimateTimerInterval(100);
  t->SetCycleIcons(true);
  // Advance rounds 405 up to 41 steps of 10 ms, so the 100 ms timer fires four times. Starting
  // from index 0 in a list of three, the reported values are 1, 2, 0 and 1.
  Advance(405);
  EXPECT_EQ(next, (std::vector<int>{1, 2, 0, 1}));
  EXPECT_EQ(t->IconIndex(), 1);
  t->SetCycleIcons(false);
  Advance(300);
  EXPECT_EQ(next.size(), 4u);

  auto empty = Icons(0);
  t->SetIconList(empty.get());
  t->SetCycleIcons(true);
  Advance(300);
  EXPECT_EQ(next.size(), 4u) << "nothing to cycle through";
}

TEST_F(TrayIconTest, TipAndBalloonTextsAreCutToTheirFields) {
  TbsTrayIcon* t = MakeIcon();
  ASSERT_TRUE(t->AddIcon());
  const Call* add = Last(NIM_ADD);
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add->data.uCallbackMessage, 2048u);
  EXPECT_EQ(add->data.uID, 1u);
  EXPECT_EQ(add->data.uFlags, NIF_MESSAGE | NIF_ICON | NIF_TIP);
  EXPECT_EQ(add->data.hWnd, t->Handle());
  EXPECT_EQ(std::u16string(add->data.szTip), u"");

  // Each text field keeps one unit for the terminating zero: szTip has 128 and so takes 127 of
  // these 200 characters. In the same way szInfo takes 255 of 300 and szInfoTitle 63 of 80.
  const std::u16string longHint(200, u'提');
  t->SetHint(longHint);
  EXPECT_EQ(std::u16string(Last(NIM_MODIFY)->data.szTip), longHint.substr(0, 127));
  t->SetShowHint(false);
  EXPECT_EQ(std::u16string(Last(NIM_MODIFY)->data.szTip), u"") << "ShowHint off: empty tip";
  t->SetShowHint(true);
  t->SetHint(u"");
  EXPECT_EQ(std::u16string(Last(NIM_MODIFY)->data.szTip), u"");

  const std::u16string text(300, u'x'), title(80, u't');
  // Cleared so that the indexes 0 and 1 below name exactly the two calls of ShowBalloonHint. The
  // first has NIF_INFO with an empty text, which is how the shell is told to remove a balloon.
  calls.clear();
  EXPECT_TRUE(t->ShowBalloonHint(title, text, bsbitWarning));
  ASSERT_EQ(calls.size(), 2u) << "hide the old balloon, then show";
  EXPECT_EQ(std::u16string(calls[0].data.szInfo), u"");
  EXPECT_TRUE(calls[0].data.uFlags & NIF_INFO);
  EXPECT_EQ(std::u16string(calls[1].data.szInfo), text.substr(0, 255));
  EXPECT_EQ(std::u16string(calls[1].data.szInfoTitle), title.substr(0, 63));
  EXPECT_EQ(calls[1].data.dwInfoFlags, NIIF_WARNING);
  // NIF_INFO must not stay in the stored data, or a later tip or icon change would send the
  // balloon again.
  EXPECT_EQ(t->IconData().uFlags, NIF_MESSAGE | NIF_ICON | NIF_TIP);

  int balloonClicks = 0;
  t->OnBalloonHintClick = [&](rtl::TObject*) { ++balloonClicks; };
  Mouse(t, NIN_BALLOONUSERCLICK);
  EXPECT_EQ(balloonClicks, 1);
}

TEST_F(TrayIconTest, WithoutANotificationAreaEveryCallFails) {
  // Unlike present = false, this takes the fake itself away, so nothing is recorded and only the
  // return values can be checked.
  SetTrayHost(nullptr);
  TbsTrayIcon* t = MakeIcon();
  EXPECT_FALSE(t->AddIcon());
  EXPECT_TRUE(t->IconVisible()) << "the wish stays; the icon comes when an area appears";
  EXPECT_FALSE(t->ModifyIcon());
  EXPECT_FALSE(t->ShowBalloonHint(u"a", u"b", bsbitInfo));
  EXPECT_FALSE(t->RemoveIcon());
}

TEST_F(TrayIconTest, MinimisingGoesToTheTrayOnlyWhenTheIconIsThere) {
  TbsTrayIcon* t = MakeIcon();
  // Starts with the icon hidden, so the minimise has to add it by itself.
  t->SetIconVisible(false);
  forms::Application->Minimize();
  Pump();
  EXPECT_FALSE(main->Visible()) << "hidden to the tray";
  EXPECT_EQ(main->Tag(), TbsTrayIcon::ShownFromTrayTag);
  EXPECT_TRUE(t->IconVisible());
  EXPECT_NE(Last(NIM_ADD), nullptr);

  t->ShowMainForm();
  Pump();
  EXPECT_TRUE(main->Visible());
  EXPECT_FALSE(win::IsIconic(main->Handle()));
  // Takes the icon out again, so that the next minimise must ask for a new one, which the fake
  // then refuses.
  t->SetIconVisible(false);

  present = false;  // no notification area: a normal minimise, the form stays reachable
  forms::Application->Minimize();
  Pump();
  EXPECT_TRUE(main->Visible());
  EXPECT_TRUE(win::IsIconic(main->Handle()));
  forms::Application->Restore();
  Pump();

  t->MinimizeToTray = false;  // off: minimising leaves the tray alone
  present = true;
  // Without this, Last would find the NIM_ADD calls of the earlier steps.
  calls.clear();
  forms::Application->Minimize();
  Pump();
  EXPECT_TRUE(main->Visible());
  EXPECT_EQ(Last(NIM_ADD), nullptr);
}

TEST_F(TrayIconTest, MinimizedOnStartSendsTheShownMainFormToTheTray) {
  TbsTrayIcon* t = MakeIcon();
  // Set to false so the check after Loaded proves that MinimizedOnStart switches it on.
  t->MinimizeToTray = false;
  t->MinimizedOnStart = true;
  t->Loaded();  // as a form builder would, once the form is read
  EXPECT_TRUE(t->MinimizeToTray);
  Pump();
  EXPECT_FALSE(main->Visible());
  EXPECT_TRUE(t->IconVisible());
  EXPECT_NE(Last(NIM_ADD), nullptr);
}

TEST_F(TrayIconTest, FrameLinkMinimisesAndRestores) {
  TbsTrayIcon* t = MakeIcon();
  // MakeIcon has put a logging handler here. Cleared, the later check can only pass if the link
  // installs its own.
  t->OnDblClick = nullptr;
  trayMenu = new forms::TPopupMenu(main);
  auto* link = new TbsTrayFrameLink(main, *this);
  // Linking hides the icon and switches its own minimise handling off; from here on the link
  // decides when the form goes to the tray.
  link->SetTrayIcon(t);
  EXPECT_FALSE(t->IconVisible());
  EXPECT_FALSE(t->MinimizeToTray);
  EXPECT_EQ(t->PopupMenu(), trayMenu) << "the frame's tray menu";
  ASSERT_TRUE(t->OnDblClick) << "a double click restores";

  link->MinimizeToTray();
  Pump();
  EXPECT_FALSE(main->Visible());
  EXPECT_NE(Last(NIM_ADD), nullptr);
  EXPECT_EQ(log.back(), "OnMinimizeToTray");

  unsigned shownMessages = 0;
  // The old procedure is copied into the lambda before the assignment replaces it, so each message
  // is counted and then handled as before.
  main->WindowProc = [&, old = main->WindowProc](forms::TMessage& m) {
    if (m.Msg == TbsTrayIcon::MSG_SHOWN_FROM_TRAY) ++shownMessages;
    old(m);
  };
  Mouse(t, win::WM_LBUTTONDBLCLK);
  Pump();
  EXPECT_TRUE(main->Visible());
  EXPECT_FALSE(t->IconVisible()) << "the icon leaves with the restore";
  EXPECT_NE(Last(NIM_DELETE), nullptr);
  EXPECT_EQ(log.back(), "OnRestoreFromTray");
  EXPECT_EQ(shownMessages, 1u);

  // The link asks the frame through AlwaysShowInTray, which returns this field, so the change
  // applies without linking again.
  alwaysShow = true;  // the icon stays after the restore
  link->MinimizeToTray();
  Pump();
  link->RestoreFromTray();
  Pump();
  EXPECT_TRUE(t->IconVisible());

  // The link has to drop its pointer when the icon dies; the minimise after it would otherwise use
  // a deleted object.
  delete t;
  link->MinimizeToTray();  // no icon any more: nothing happens
  EXPECT_EQ(link->TrayIcon(), nullptr);
  EXPECT_TRUE(main->Visible());
}

TEST_F(TrayIconTest, DestroyingGivesTheApplicationWindowItsProcedureBack) {
  const win::HWND app = forms::Application->Handle();
  // The icons hook the application window's procedure to hear it minimise. This value is the one
  // that must be back when the last icon is gone.
  const auto before = win::GetWindowLongPtrW(app, win::GWLP_WNDPROC);
  TbsTrayIcon* a = MakeIcon();
  TbsTrayIcon* b = MakeIcon();
  EXPECT_NE(win::GetWindowLongPtrW(app, win::GWLP_WNDPROC), before);
  ASSERT_TRUE(a->AddIcon());
  // The icon created first goes first, so the hook cannot simply be undone in reverse order: b
  // must go on receiving messages after a is deleted.
  delete a;
  EXPECT_NE(Last(NIM_DELETE), nullptr) << "the icon leaves the notification area";
  forms::Application->Minimize();  // b still hears the application
  Pump();
  EXPECT_FALSE(main->Visible());
  delete b;
  EXPECT_EQ(win::GetWindowLongPtrW(app, win::GWLP_WNDPROC), before);
  main->Show();
  Pump();
  // With no icon left nothing catches the minimise, so the form is not hidden to the tray.
  forms::Application->Minimize();
  Pump();
  EXPECT_TRUE(main->Visible());
}

}  // namespace
}  // namespace skinmenustest

#include "skin/menus/bsSkinFrameMenus.h"
#include "skin/menus/bsSkinMenus.h"
#include "tests/skin/controls/SkinControlsTestUtil.h"

namespace skinmenustest {
namespace {

// A real frame linked to the icon: its minimize-to-tray command and the
// tray menu's Restore item go through the icon. The frame has no menu bar: it puts the menu support in place itself.
TEST_F(TrayIconTest, FrameMinimizesToItsTrayIconAndRestoresFromTheMenu) {
  TbsTrayIcon* t = MakeIcon();
  t->OnDblClick = nullptr;
  auto* frame = new TbsBusinessSkinForm(main);
  frame->SetBorderIcons({biMinimize, biMinimizeToTray});
  std::vector<std::string> events;
  frame->OnMinimizeToTray = [&](rtl::TObject*) { events.push_back("min"); };
  frame->OnRestoreFromTray = [&](rtl::TObject*) { events.push_back("restore"); };
  // Linking also gives the icon the frame's tray menu of three items: restore, a separator and
  // close.
  SetFrameTrayIcon(frame, t);
  ASSERT_TRUE(t->PopupMenu());
  forms::TMenuItem* items = t->PopupMenu()->Items();
  ASSERT_EQ(items->Count(), 3);
  EXPECT_EQ(items->Items(0)->Name(), u"TRAY_BSF_RESTORE");
  EXPECT_EQ(items->Items(1)->Caption(), u"-");
  EXPECT_EQ(items->Items(2)->Caption(), u"&Close");
  // The system menu offers the tray.
  forms::TMenuItem* sys = frame->GetSystemMenuItems();
  ASSERT_NE(sys, nullptr);
  ASSERT_GE(sys->Count(), 2);
  EXPECT_EQ(sys->Items(1)->Name(), u"BSF_MINTOTRAY");
  // Runs the command as if chosen from the system menu. It passes through the linked icon, which
  // hides the form and adds itself to the tray.
  sys->Items(1)->Click();
  Pump();
  EXPECT_FALSE(main->Visible());
  EXPECT_TRUE(t->MinimizeToTray);
  EXPECT_NE(Last(NIM_ADD), nullptr);
  items->Items(0)->Click();
  Pump();
  EXPECT_TRUE(main->Visible());
  EXPECT_FALSE(t->IconVisible());
  EXPECT_EQ(events, (std::vector<std::string>{"min", "restore"}));
}


// The tray menu shows in the frame's skin: opened once (it then holds that
// skin), it shows in the new skin after the frame's skin changed.
TEST_F(TrayIconTest, TrayMenuDrawsInTheFramesSkinAfterASkinChange) {
  TbsTrayIcon* t = MakeIcon();
  auto* frame = new TbsBusinessSkinForm(main);
  std::unique_ptr<TbsSkinData> skins[2];
  for (int i = 0; i < 2; ++i) {
    // Two different stored skins, 0 and 8; the test relies on their menus not looking alike.
    auto stored = skinctltest::StoredFrom(i == 0 ? 0 : 8);
    skins[i] = std::make_unique<TbsSkinData>(nullptr);
    skins[i]->LoadCompressedStoredSkin(stored.get());
  }
  frame->SetSkinData(skins[0].get());
  SetFrameTrayIcon(frame, t);
  auto* menu = dynamic_cast<TbsSkinPopupMenu*>(t->PopupMenu());
  ASSERT_NE(menu, nullptr);
  TbsSkinMenu* engine = FindFrameMenuHost(frame)->SkinMenu();
  // Opens the tray menu, paints its newest window into a bitmap and returns the pixels row by row,
  // without the top byte. An empty result means that no window opened. Hiding the engine at the
  // end makes the next call open the menu afresh.
  auto shown = [&] {
    menu->Popup(300, 300);
    Pump();
    std::vector<std::uint32_t> px;
    TbsSkinPopupWindow* w = engine->LastWindow();
    if (!w) return px;
    gdi::TBitmap bmp(w->Width(), w->Height());
    w->PaintMenu(bmp.Canvas()->Handle());
    for (int y = 0; y < w->Height(); ++y)
      for (int x = 0; x < w->Width(); ++x) px.push_back(bmp.GetSurface()->GetPixel(x, y) & 0xFFFFFF);
    engine->Hide();
    Pump();
    return px;
  };
  const std::vector<std::uint32_t> first = shown();
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(menu->SkinData, skins[0].get());
  frame->SetSkinData(skins[1].get());
  // The menu gets the new skin at once, while closed. The engine is checked only after the menu
  // has been opened again.
  EXPECT_EQ(menu->SkinData, skins[1].get());
  const std::vector<std::uint32_t> second = shown();
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(engine->SkinData, skins[1].get());
  EXPECT_TRUE(second != first) << "drawn in the new skin";
  // Back to the first skin: the same picture as at first.
  frame->SetSkinData(skins[0].get());
  // Anything kept from the second skin would show up as a differing pixel or a different menu
  // size.
  EXPECT_EQ(shown(), first);
}

}  // namespace
}  // namespace skinmenustest
