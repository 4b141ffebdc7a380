// The real program under openbox on a private Xvfb (skips without one), toured
// as a user does on a desktop where a card has stopped answering: the card
// (a FUSE card mounted in a mount namespace of the test's own, its daemon then
// stopped) holds a source of the queue, and in some rows the output folder or
// the snapshot folder too. Each row is a fresh program on a fresh card: the
// card's clip and a local clip are added while the card answers, the card
// hangs, the row's command is done, and then the window must answer each of
// a fixed number of window manager pings and F1 presses, and Alt+F4 must take
// the window away, all while the card still hangs. The card answers again only
// after that, so a window that waited on it answers none of them however long
// the test waits; how long each answer took is printed, never bounded.
// The screen after each command is written as a picture (TVL_TEST_PICTURES,
// else the working folder).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/app/mainform/MainFormX11Util.h"
#include "tests/support/FuseDisk.h"
#include "tests/support/PrivateMounts.h"

namespace {

using namespace mainformx11;
namespace fs = std::filesystem;

// Places of the main window the tour clicks (client coordinates, from the
// form's layout).
constexpr int kTourLowerTop = kQueueTop + kQueueH + kMargin;
// The queue's side buttons: 上移, 下移, 重命名.
constexpr int kTourSideX = kMargin + (kClientW - 2 * kMargin) - 6 - 15;
inline int TourSideY(int ARow) { return kQueueTop + 6 + ARow * 36 + 15; }
// The output panel's 浏览 and 打开.
constexpr int kTourBrowseX = kMargin + 382 + 31, kTourOpenFolderX = kMargin + 449 + 31, kTourFolderRowY = kTourLowerTop + 70 + 12;
// The pickers' middles.
constexpr int kTourPickerY = kPickerTop + kPickerH / 2;
constexpr int kTourCategoryX = kCategoryLeft + kCategoryW / 2, kTourFormatX = kFormatLeft + kFormatW / 2;
// The first preset picker ("视频分辨率").
constexpr int kTourPresetX = kMargin + 10 + 80 + 60, kTourPresetY = kTourLowerTop + 132 + 6 + 28 + 12;
// The preview: its screen, slider and buttons (播放, 暂停, 停止, 静音, 快照, 设置).
constexpr int kTourScreenLeft = kMargin + 521 + kMargin + 30, kTourScreenTop = kTourLowerTop + 28, kTourScreenW = 200;
constexpr int kTourSliderY = kTourScreenTop + 150 + 8 + 10;
constexpr int kTourPlayerY = kTourScreenTop + 150 + 36 + 14;
inline int TourPlayerX(int ASlot) { return kTourScreenLeft + ASlot * 34 + 15; }
// The menus on the bar, by the middles of their captions.
enum TTourMenu { tmFile = 0, tmEdit = 1, tmAction = 2, tmTools = 3, tmHelp = 4 };
inline int TourMenuX(TTourMenu AMenu) { return kMenuFileX + AMenu * 40; }
inline int TourRowY(int ARow) { return kQueueListTop + kQueueHeaderH + ARow * kQueueRowH + kQueueRowH / 2; }

// What the card holds besides the queue's first source (chSettings: the
// settings folder, option.ini with it).
enum TCardHolds { chSources = 0, chOutput = 1, chSnapshots = 2, chSettings = 3 };

struct TTourRow {
  const char* Name;
  TCardHolds Holds;
  // The command, as the user does it (with the hung card); false where the
  // command could not be done at all (its window did not show).
  std::function<bool(TProgram&)> Command;
  // The command ends the program: its window goes within 2 s instead.
  bool Ends = false;
};

void PrintTo(const TTourRow& ARow, std::ostream* AOut) { *AOut << ARow.Name; }

// How many times the program has asked for its help (F1): the openings the
// opener has recorded, and the openers it started that are not yet done (an
// opener may itself wait for the card in its start, where it closes what it
// was handed of the program's: the window has answered the key once it
// started one). Such an opener is known as a child of the program's alone:
// until its start is done it bears the program's name, and a look at its
// arguments or state waits as long as it does.
int TourHelpOpenings(TProgram& AProgram) {
  const std::string opened = AProgram.Opened();
  int n = 0;
  for (std::size_t at = opened.find("help.html"); at != std::string::npos; at = opened.find("help.html", at + 1)) ++n;
  std::error_code ec;
  const fs::path tasks = fs::path("/proc") / std::to_string(AProgram.Pid()) / "task";
  for (const auto& t : fs::directory_iterator(tasks, ec)) {
    std::istringstream children(FileText(t.path() / "children"));
    for (std::string child; children >> child;) ++n;
  }
  return n;
}

// Opens a menu of the bar and chooses its item AItem (separators not counted;
// the menu opens with its first item chosen).
bool TourMenu(TProgram& a, TTourMenu AMenu, int AItem) {
  if (!a.OpenPopup([&] { a.Click(TourMenuX(AMenu), kMenuBarItemY); })) return false;
  std::string keys;
  for (int i = 0; i < AItem; ++i) keys += "Down ";
  a.Keys(keys + "Return");
  return true;
}

// Does AOpen, waits for the window it shows (a dialog, a menu, a list), then
// types AKeys into it and waits for it to go.
bool TourWindowThen(TProgram& a, const std::function<void()>& AOpen, const std::string& AKeys) {
  TPlaced shown;
  if (!a.OpenPopup(AOpen, &shown)) return false;
  Sleep(400);
  a.Keys(AKeys);
  return WaitFor([&] {
    for (const TPlaced& w : a.Shown())
      if (w.Id == shown.Id) return false;
    return true;
  });
}

// Renames a row's output "renamed": a double click on the row, or the row
// chosen and the rename button beside the queue.
bool TourRename(TProgram& a, int ARow, bool AByButton) {
  if (AByButton) {
    a.Click(kQueueListLeft + 60, TourRowY(ARow));
    Sleep(300);
    a.Click(kTourSideX, TourSideY(2));
  } else {
    Shell(a.Env() + "xdotool mousemove " + std::to_string(a.X(kQueueListLeft + 60)) + " " +
          std::to_string(a.Y(TourRowY(ARow))) + " click --repeat 2 --delay 80 1");
  }
  Sleep(500);
  a.Keys("ctrl+a");
  Shell(a.Env() + "xdotool type --delay 30 renamed");
  a.Keys("Return");
  return true;
}

// Plays row ARow in the preview, pauses, seeks to its middle and stops.
bool TourPlayPauseSeekStop(TProgram& a, int ARow) {
  a.Click(kQueueListLeft + 60, TourRowY(ARow));
  Sleep(500);
  a.Click(TourPlayerX(0), kTourPlayerY);
  Sleep(800);
  a.Click(TourPlayerX(1), kTourPlayerY);
  Sleep(300);
  a.Click(kTourScreenLeft + kTourScreenW / 2, kTourSliderY);
  Sleep(300);
  a.Click(TourPlayerX(2), kTourPlayerY);
  return true;
}

// Starts the queue and gives its rows a moment to begin.
bool TourStart(TProgram& a) {
  a.Tool(tsStart);
  Sleep(1500);
  return true;
}

// 选项 as shown ("选项" found, drawn), then "较低优先级进行" (Thread_Priority
// 2) and 确定; false where the dialog did not show or go.
bool TourOptionsLowerPriority(TProgram& a) {
  const std::string dlg = a.WaitForWindow("选项");
  if (dlg.empty()) return false;
  int ox = 0, oy = 0;
  a.DialogOrigin(dlg, kOptionsClientW, kOptionsClientH, ox, oy);
  WaitFor([&] {
    const TPixels face = a.Grab(ox + kOptionsThreadsLeft, oy + kOptionsThreadsTop, kOptionsThreadsW, kOptionsThreadsH);
    return std::any_of(face.begin(), face.end(), [&](unsigned long p) { return p != face.front(); });
  });
  // "较低优先级进行": the priority group's third box (group at 10, 246; box at 16, 54).
  a.ScreenClick(ox + 10 + 16 + 40, oy + 246 + 54 + 10);
  Sleep(300);
  a.ScreenClick(ox + kOptionsOkLeft + kOptionsButtonW / 2, oy + kOptionsButtonTop + kOptionsButtonH / 2);
  return a.WaitForWindowGone("选项");
}

// Whether AText holds ALine as a line of its own.
bool HasLine(const std::string& AText, const std::string& ALine) {
  std::istringstream in(AText);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == ALine) return true;
  }
  return false;
}

class TourSceneX11Test : public ProgramX11Test {
 protected:
  TourSceneX11Test() : ProgramX11Test("mainform-tour-x11", true) {}
  ~TourSceneX11Test() override { program.reset(); }
  // The program and the card go before the home folder that holds them;
  // the card answers first, for a row that ended early leaves it hung, and
  // the program's end may wait for it.
  void TearDown() override {
    if (card) card->Resume();
    program.reset();
    card.reset();
    ProgramX11Test::TearDown();
  }

  // The card in this test's own mount namespace with a clip of picture and
  // sound; a local clip; option.ini with the output and snapshot folders
  // where the row puts them; the program started, both clips added while
  // the card answers, then the card hung (a look at its clip waits). Empty,
  // or why there is no card.
  std::string Scene(TCardHolds AHolds) {
    if (std::string why = testsupport::EnterPrivateMounts(); !why.empty()) return why;
    card = std::make_unique<testsupport::FuseDisk>(testsupport::TFuseKind::ExFat, home.string(),
                                                   "attr_timeout=0,entry_timeout=0");
    if (!card->Mounted()) return card->Why();
    const fs::path in = home / "in", cardFolder = card->Folder();
    out = AHolds == chOutput ? cardFolder / "out" : home / "out";
    const fs::path snapshots = AHolds == chSnapshots ? cardFolder / "shots" : home / "shots";
    for (const fs::path& d : {in, out, snapshots}) fs::create_directories(d);
    onCard = cardFolder / "oncard.avi";
    auto clip = [](const fs::path& AFile, const char* AVideo) {
      return testsupport::RunCommand(std::string("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i ") +
                                     AVideo + "=size=320x240:rate=25:duration=3 -f lavfi -i sine=duration=3 " +
                                     "-c:v mpeg4 -q:v 3 -c:a mp3 '" + AFile.string() + "' >/dev/null 2>&1") == 0;
    };
    EXPECT_TRUE(clip(onCard, "testsrc"));
    EXPECT_TRUE(clip(in / "local.avi", "testsrc2"));
    const fs::path config = AHolds == chSettings ? cardFolder / "config" : home / ".config";
    settings = config / "tavrel" / "option.ini";
    fs::create_directories(settings.parent_path());
    std::ofstream(settings, std::ios::trunc)
        << "[Options]\nOverwrite_File=0\nAfter_Done=3\n[OutPath]\nOutPath=" << out.string()
        << "\n[SnapShot]\nDir=" << snapshots.string() << "\n";
    // A desktop session has its runtime folder on the machine's own disk:
    // without one the sound system keeps its sockets in the settings folder,
    // which here is the card.
    const fs::path runtime = home / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    program = AHolds == chSettings
                  ? std::make_unique<TProgram>(x, home, "tavrel-converter",
                                               std::vector<std::pair<std::string, std::string>>{
                                                   {"XDG_CONFIG_HOME", config.string()},
                                                   {"XDG_RUNTIME_DIR", runtime.string()}})
                  : std::make_unique<TProgram>(x, home);
    EXPECT_NE(program->Dpy(), nullptr);
    EXPECT_TRUE(program->Find({}, 0, 0));
    EXPECT_TRUE(program->AddFile(onCard));
    EXPECT_TRUE(program->AddFile(in / "local.avi"));
    EXPECT_TRUE(card->Hang());
    // Hung once a look at its clip is kept waiting (until then the kernel
    // may answer from what the card said last).
    EXPECT_TRUE(testsupport::CardLooksWait(onCard.string()));
    return {};
  }

  std::unique_ptr<testsupport::FuseDisk> card;
  std::unique_ptr<TProgram> program;
  fs::path out, onCard, settings;
};

class TourX11Test : public TourSceneX11Test, public ::testing::WithParamInterface<TTourRow> {};

// The row's command with the card hung; then pings and F1, each answered;
// then Alt+F4 takes the window away, and the program ends once the card
// answers again. The card hangs throughout, so each answer shows the window
// did not wait on it.
TEST_P(TourX11Test, TheWindowAnswersAndClosesAfterTheCommand) {
  const TTourRow& row = GetParam();
  if (const std::string why = Scene(row.Holds); !why.empty()) GTEST_SKIP() << why;
  ASSERT_FALSE(HasFailure());
  TProgram& a = *program;
  const Window main = Window(std::stoul(a.MainWindow()));
  const auto began = std::chrono::steady_clock::now();
  const bool done = row.Command(a);
  const double commandSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  EXPECT_TRUE(done) << row.Name << ": the command's window did not show or go";
  if (row.Ends) {
    const bool gone = WaitFor([&] { return ProgramTitledWindows(x.Display()) == 0; });
    std::printf("%s: the window went %.2f s after the command began\n", row.Name,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
    EXPECT_TRUE(gone) << row.Name << ": the window did not go while the card hung: it waited for the card";
    card->Resume();
    EXPECT_TRUE(a.Exited(testsupport::kEventWaitMs));
    return;
  }
  Sleep(300);
  a.Screenshot(std::string("mainform_x11_tour_") + row.Name + ".png");
  constexpr int kProbes = 5;
  int pings = 0, pinged = 0, keys = 0, keyed = 0;
  double longest = 0, longestKey = 0;
  for (Time t = 100; pings < kProbes; ++t) {
    ++pings;
    const auto sent = std::chrono::steady_clock::now();
    const bool answered = PingAnswered(a.Dpy(), main, t, testsupport::kEventWaitMs);
    longest = std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count());
    if (!answered) break;
    ++pinged;
    const int before = TourHelpOpenings(a);
    a.Keys("F1");
    ++keys;
    const auto typed = std::chrono::steady_clock::now();
    // Answered: the help handed to the opener, a program the window starts.
    const bool keyAnswered = WaitFor([&] { return TourHelpOpenings(a) > before; });
    longestKey = std::max(longestKey, std::chrono::duration<double>(std::chrono::steady_clock::now() - typed).count());
    if (!keyAnswered) break;
    ++keyed;
    Sleep(200);
  }
  std::printf("%s: command %.2f s; %d of %d pings (longest %.2f s) and %d of %d F1 answered while the card hung "
              "(longest %.2f s)\n",
              row.Name, commandSeconds, pinged, pings, longest, keyed, keys, longestKey);
  ASSERT_EQ(pinged, pings) << row.Name << ": a ping went unanswered while the card hung: the window waited for the card";
  ASSERT_EQ(keyed, keys) << row.Name << ": F1 went unanswered while the card hung: the window waited for the card";
  a.Keys("alt+F4");
  const auto asked = std::chrono::steady_clock::now();
  const bool closed = WaitFor([&] { return ProgramTitledWindows(x.Display()) == 0; });
  std::printf("%s: Alt+F4 closed the window in %.2f s\n", row.Name,
              std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count());
  EXPECT_TRUE(closed) << row.Name << ": Alt+F4 did not close the window while the card hung: it waited for the card";
  card->Resume();
  if (!closed) a.Close();
  EXPECT_TRUE(a.Exited(testsupport::kEventWaitMs));
}

// A row's source on the hung card is open in the program: the help's opener
// starts at once all the same (it is started from a process that holds none
// of the program's files, so its exec lets go of nothing on the card).
TEST_F(TourSceneX11Test, TheHelpOpensWhileARowsCardHangs) {
  if (const std::string why = Scene(chSources); !why.empty()) GTEST_SKIP() << why;
  ASSERT_FALSE(HasFailure());
  TProgram& a = *program;
  a.Keys("F1");
  const auto typed = std::chrono::steady_clock::now();
  // Opened while the card still hangs (it answers again only once the window
  // has gone), however long starting the opener takes on a busy machine; how
  // long it took is told.
  const bool opened = WaitFor([&] { return a.Opened().find("help.html") != std::string::npos; });
  std::printf("the help opened %.2f s after F1\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - typed).count());
  EXPECT_TRUE(opened) << "the help's opener waited for the card";
  a.Keys("alt+F4");
  EXPECT_TRUE(WaitFor([&] { return ProgramTitledWindows(x.Display()) == 0; }))
      << "Alt+F4 did not close the window while the card hung: it waited for the card";
  card->Resume();
  EXPECT_TRUE(a.Exited(testsupport::kEventWaitMs));
}

// 选项 → 确定 with option.ini on the hung card: the window says it is saving
// while the card does not answer, and stops saying so once it answers;
// option.ini is then whole, with the dialog's keys beside the user's, and
// nothing else lies in its folder.
TEST_F(TourSceneX11Test, TheSettingsOnAHungCardAreSavedWholeOnceItAnswers) {
  if (const std::string why = Scene(chSettings); !why.empty()) GTEST_SKIP() << why;
  ASSERT_FALSE(HasFailure());
  TProgram& a = *program;
  auto caption = [&] { return a.WindowName(a.MainWindow()); };
  ASSERT_EQ(caption(), "TavrelAndroid手机视频转换器");
  ASSERT_TRUE(TourWindowThen(a, [&] { a.Tool(tsOptions); }, "Return"));
  EXPECT_TRUE(WaitFor([&] { return caption().find("正在保存设置") != std::string::npos; })) << caption();
  card->Resume();
  EXPECT_TRUE(WaitFor([&] { return caption() == "TavrelAndroid手机视频转换器"; })) << caption();
  const std::string after = FileText(settings);
  for (const char* line : {"Overwrite_File=0", "After_Done=3", "Thread_Count=1", "Show_Preview=0",
                           "Thread_Priority=3", "OutPath=", "Dir="})
    EXPECT_NE(after.find(line), std::string::npos) << line << " missing from\n" << after;
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(settings.parent_path())) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"option.ini"});
  EXPECT_TRUE(a.Close());
}

// A change made while option.ini's card hangs, then the window closed: the
// window goes at once, and the program ends once the card has taken the
// change, which option.ini then holds beside the user's other choices.
TEST_F(TourSceneX11Test, AChangeMadeWhileTheSettingsCardHangsOutlivesTheClose) {
  if (const std::string why = Scene(chSettings); !why.empty()) GTEST_SKIP() << why;
  ASSERT_FALSE(HasFailure());
  TProgram& a = *program;
  a.Tool(tsOptions);
  ASSERT_TRUE(TourOptionsLowerPriority(a));
  EXPECT_TRUE(WaitFor([&] { return a.WindowName(a.MainWindow()).find("正在保存设置") != std::string::npos; }));
  a.Keys("alt+F4");
  EXPECT_TRUE(WaitFor([&] { return ProgramTitledWindows(x.Display()) == 0; }))
      << "Alt+F4 did not close the window while the card hung: it waited for the card";
  card->Resume();
  EXPECT_TRUE(a.Exited(testsupport::kEventWaitMs));
  const std::string after = FileText(settings);
  for (const char* line : {"Thread_Priority=2", "Overwrite_File=0", "After_Done=3", "OutPath=", "Dir="})
    EXPECT_NE(after.find(line), std::string::npos) << line << " missing from\n" << after;
}

// option.ini on a card that hangs before the program starts: the window
// opens and answers, its caption saying the settings are being read; 选项
// waits for them and then shows the stored choices; one changed and 确定,
// then 皮肤 → 取消, leave option.ini with every stored value but the one
// changed, and the output folder is the stored one.
TEST_F(TourSceneX11Test, SettingsOnACardHungBeforeTheStartAreReadNotGuessed) {
  if (std::string why = testsupport::EnterPrivateMounts(); !why.empty()) GTEST_SKIP() << why;
  card = std::make_unique<testsupport::FuseDisk>(testsupport::TFuseKind::ExFat, home.string(),
                                                 "attr_timeout=0,entry_timeout=0");
  if (!card->Mounted()) GTEST_SKIP() << card->Why();
  // The settings folder is a link into the card (the rest of the user's
  // settings stay on the home disk).
  const fs::path runtime = home / "runtime";
  out = home / "out";
  settings = fs::path(card->Folder()) / "tavrel" / "option.ini";
  for (const fs::path& d : {out, home / "shots", settings.parent_path(), runtime, home / ".config"})
    fs::create_directories(d);
  fs::permissions(runtime, fs::perms::owner_all);
  fs::create_directory_symlink(settings.parent_path(), home / ".config" / "tavrel");
  const std::string stored[] = {"Thread_Count=2", "After_Done=3", "Thread_Priority=1", "Overwrite_File=0",
                                "Show_Preview=0", "OutPath=" + out.string(), "SetSkin=2",
                                "Dir=" + (home / "shots").string()};
  std::ofstream(settings, std::ios::trunc) << "[Options]\n" << stored[0] << "\n" << stored[1] << "\n" << stored[2]
                                           << "\n" << stored[3] << "\n" << stored[4] << "\n[OutPath]\n" << stored[5]
                                           << "\n[Skin]\n" << stored[6] << "\n[SnapShot]\n" << stored[7] << "\n";
  ASSERT_TRUE(card->Hang());
  ASSERT_TRUE(testsupport::CardLooksWait(settings.string()));
  program = std::make_unique<TProgram>(
      x, home, "tavrel-converter",
      std::vector<std::pair<std::string, std::string>>{{"XDG_RUNTIME_DIR", runtime.string()}});
  TProgram& a = *program;
  ASSERT_TRUE(a.Find({}, 0, 0));
  auto caption = [&] { return a.WindowName(a.MainWindow()); };
  EXPECT_NE(caption().find("设置读取中"), std::string::npos) << caption();
  a.Tool(tsOptions);
  const Window main = Window(std::stoul(a.MainWindow()));
  // The card answers again only after this: a window that waited on it
  // answers no ping.
  EXPECT_TRUE(PingAnswered(a.Dpy(), main, 100, testsupport::kEventWaitMs)) << "the window waited for the card";
  a.Screenshot("mainform_x11_settings_unread.png");
  card->Resume();
  ASSERT_TRUE(TourOptionsLowerPriority(a));
  ASSERT_TRUE(TourWindowThen(a, [&] { a.Tool(tsSkin); }, "Escape"));
  EXPECT_TRUE(WaitFor([&] { return caption() == "TavrelAndroid手机视频转换器"; })) << caption();
  const std::string after = FileText(settings);
  for (const std::string& line : stored)
    if (line != "Thread_Priority=1") EXPECT_TRUE(HasLine(after, line)) << line << " missing from\n" << after;
  EXPECT_TRUE(HasLine(after, "Thread_Priority=2")) << after;
  // The output folder is the stored one: 打开 opens it.
  a.Click(kTourOpenFolderX, kTourFolderRowY);
  EXPECT_TRUE(WaitFor([&] { return a.Opened().find(out.string()) != std::string::npos; })) << a.Opened();
  EXPECT_EQ(a.Opened().find("Tavrel视频软件"), std::string::npos) << a.Opened();
  EXPECT_TRUE(a.Close());
}

// Rows: the queue holds the card's clip (row 0) and a local clip (row 1, the
// one chosen after the adds).
const TTourRow kTourRows[] = {
    // The queue.
    {"select_the_local_row", chSources, [](TProgram& a) { a.Click(kQueueListLeft + 60, TourRowY(1)); return true; }},
    {"select_the_cards_row", chSources, [](TProgram& a) { a.Click(kQueueListLeft + 60, TourRowY(0)); return true; }},
    {"remove_the_local_row", chSources, [](TProgram& a) {
       a.Click(kQueueListLeft + 60, TourRowY(1));
       Sleep(300);
       a.Tool(tsRemove);
       return true;
     }},
    {"clear", chSources, [](TProgram& a) { a.Tool(tsClear); return true; }},
    {"move_up", chSources, [](TProgram& a) {
       a.Click(kQueueListLeft + 60, TourRowY(1));
       Sleep(300);
       a.Click(kTourSideX, TourSideY(0));
       return true;
     }},
    {"move_down", chSources, [](TProgram& a) {
       a.Click(kQueueListLeft + 60, TourRowY(0));
       Sleep(300);
       a.Click(kTourSideX, TourSideY(1));
       return true;
     }},
    {"rename_the_cards_row_by_double_click", chSources, [](TProgram& a) { return TourRename(a, 0, false); }},
    {"rename_the_local_row_by_double_click", chSources, [](TProgram& a) { return TourRename(a, 1, false); }},
    {"pick_another_category", chSources, [](TProgram& a) {
       return TourWindowThen(a, [&] { a.Click(kTourCategoryX, kTourPickerY); }, "Down Return");
     }},
    {"pick_another_format", chSources, [](TProgram& a) {
       return TourWindowThen(a, [&] { a.Click(kTourFormatX, kTourPickerY); }, "Down Return");
     }},
    {"pick_another_preset", chSources, [](TProgram& a) {
       return TourWindowThen(a, [&] { a.Click(kTourPresetX, kTourPresetY); }, "Down Return");
     }},
    // The run.
    {"start", chSources, [](TProgram& a) { return TourStart(a); }},
    {"start_then_stop", chSources, [](TProgram& a) {
       TourStart(a);
       a.Tool(tsStop);
       return true;
     }},
    {"start_then_pause_then_resume", chSources, [](TProgram& a) {
       TourStart(a);
       a.Tool(tsPause);
       Sleep(800);
       a.Tool(tsPause);  // 继续 takes 暂停's place
       return true;
     }},
    // The preview, on the local row and on the card's row.
    {"play_pause_seek_stop_the_local_row", chSources, [](TProgram& a) { return TourPlayPauseSeekStop(a, 1); }},
    {"play_pause_seek_stop_the_cards_row", chSources, [](TProgram& a) { return TourPlayPauseSeekStop(a, 0); }},
    {"snapshot", chSources, [](TProgram& a) {
       a.Click(kQueueListLeft + 60, TourRowY(1));
       Sleep(800);
       a.Click(TourPlayerX(4), kTourPlayerY);
       return true;
     }},
    {"set_the_snapshot_folder_cancelled", chSources, [](TProgram& a) {
       if (!a.OpenPopup([&] { a.Click(TourPlayerX(5), kTourPlayerY); })) return false;
       return TourWindowThen(a, [&] { a.Keys("Down Return"); }, "Escape");
     }},
    {"set_the_snapshot_folder_to_the_hung_card_ok", chSources, [](TProgram& a) {
       if (!a.OpenPopup([&] { a.Click(TourPlayerX(5), kTourPlayerY); })) return false;
       return TourWindowThen(a, [&] { a.Keys("Down Return"); }, "Down Down Return");
     }},
    {"open_the_snapshot_folder", chSources, [](TProgram& a) {
       if (!a.OpenPopup([&] { a.Click(TourPlayerX(5), kTourPlayerY); })) return false;
       a.Keys("Return");
       return true;
     }},
    // The output panel, the tool bar's dialogs, the menus.
    {"browse_cancelled", chSources, [](TProgram& a) {
       return TourWindowThen(a, [&] { a.Click(kTourBrowseX, kTourFolderRowY); }, "Escape");
     }},
    // The folder dialog lists the card under "计算机" (its second entry there,
    // below the root's "文件系统"), chosen with the keys while it hangs; OK.
    {"browse_to_the_hung_card_ok", chSources, [](TProgram& a) {
       return TourWindowThen(a, [&] { a.Click(kTourBrowseX, kTourFolderRowY); }, "Down Down Return");
     }},
    {"open_the_output_folder", chSources, [](TProgram& a) { a.Click(kTourOpenFolderX, kTourFolderRowY); return true; }},
    {"options_cancelled", chSources, [](TProgram& a) {
       return TourWindowThen(a, [&] { a.Tool(tsOptions); }, "Escape");
     }},
    {"options_ok", chSources, [](TProgram& a) {
       return TourWindowThen(a, [&] { a.Tool(tsOptions); }, "Return");
     }},
    {"skins_cancelled", chSources, [](TProgram& a) {
       return TourWindowThen(a, [&] { a.Tool(tsSkin); }, "Escape");
     }},
    {"about", chSources, [](TProgram& a) {
       return TourWindowThen(a, [&] { TourMenu(a, tmHelp, 2); }, "Escape");
     }},
    {"web_site", chSources, [](TProgram& a) { return TourMenu(a, tmHelp, 1); }},
    {"every_menu_opened_and_closed", chSources, [](TProgram& a) {
       for (TTourMenu m : {tmFile, tmEdit, tmAction, tmTools, tmHelp})
         if (!TourWindowThen(a, [&] { a.Click(TourMenuX(m), kMenuBarItemY); }, "Escape")) return false;
       // Esc again leaves the menu bar, which holds the keys until then.
       a.Keys("Escape");
       return true;
     }},
    {"edit_menu_move_up", chSources, [](TProgram& a) { return TourMenu(a, tmEdit, 0); }},
    {"action_menu_start", chSources, [](TProgram& a) { return TourMenu(a, tmAction, 0); }},
    // The output folder on the card.
    {"output_on_card_start", chOutput, [](TProgram& a) { return TourStart(a); }},
    {"output_on_card_start_then_stop", chOutput, [](TProgram& a) {
       TourStart(a);
       a.Tool(tsStop);
       return true;
     }},
    {"output_on_card_rename_by_its_button", chOutput, [](TProgram& a) { return TourRename(a, 1, true); }},
    {"output_on_card_pick_another_format", chOutput, [](TProgram& a) {
       return TourWindowThen(a, [&] { a.Click(kTourFormatX, kTourPickerY); }, "Down Return");
     }},
    {"output_on_card_move_up", chOutput, [](TProgram& a) {
       a.Click(kQueueListLeft + 60, TourRowY(1));
       Sleep(300);
       a.Click(kTourSideX, TourSideY(0));
       return true;
     }},
    {"output_on_card_browse_ok", chOutput, [](TProgram& a) {
       return TourWindowThen(a, [&] { a.Click(kTourBrowseX, kTourFolderRowY); }, "Return");
     }},
    {"output_on_card_open_the_output_folder", chOutput, [](TProgram& a) {
       a.Click(kTourOpenFolderX, kTourFolderRowY);
       return true;
     }},
    {"output_on_card_options_ok", chOutput, [](TProgram& a) {
       return TourWindowThen(a, [&] { a.Tool(tsOptions); }, "Return");
     }},
    // The snapshot folder on the card.
    {"snapshots_on_card_snapshot", chSnapshots, [](TProgram& a) {
       a.Click(kQueueListLeft + 60, TourRowY(1));
       Sleep(800);
       a.Click(TourPlayerX(4), kTourPlayerY);
       return true;
     }},
    {"snapshots_on_card_open_the_snapshot_folder", chSnapshots, [](TProgram& a) {
       if (!a.OpenPopup([&] { a.Click(TourPlayerX(5), kTourPlayerY); })) return false;
       a.Keys("Return");
       return true;
     }},
    {"snapshots_on_card_set_the_snapshot_folder_ok", chSnapshots, [](TProgram& a) {
       if (!a.OpenPopup([&] { a.Click(TourPlayerX(5), kTourPlayerY); })) return false;
       return TourWindowThen(a, [&] { a.Keys("Down Return"); }, "Return");
     }},
    // option.ini on the card: its changes wait for the card beside the window.
    {"settings_on_card_options_ok", chSettings, [](TProgram& a) {
       return TourWindowThen(a, [&] { a.Tool(tsOptions); }, "Return");
     }},
    {"settings_on_card_skin_ok", chSettings, [](TProgram& a) {
       return TourWindowThen(a, [&] { a.Tool(tsSkin); }, "Return");
     }},
    {"settings_on_card_snapshot", chSettings, [](TProgram& a) {
       a.Click(kQueueListLeft + 60, TourRowY(1));
       Sleep(800);
       a.Click(TourPlayerX(4), kTourPlayerY);
       return true;
     }},
    // The program's own way out.
    {"file_menu_exit", chSources, [](TProgram& a) { return TourMenu(a, tmFile, 3); }, true},
};

INSTANTIATE_TEST_SUITE_P(Commands, TourX11Test, ::testing::ValuesIn(kTourRows),
                         [](const ::testing::TestParamInfo<TTourRow>& AInfo) { return std::string(AInfo.param.Name); });

}  // namespace
