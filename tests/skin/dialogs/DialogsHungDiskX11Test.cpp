// The file and folder dialogs on X11 (a private Xvfb) while a card that no
// dialog was asked to show stops answering: its FUSE daemon is stopped, in a
// mount namespace of the test's own (the test program runs itself again
// inside `unshare -m`, so nothing outside ever sees the hung card). Each
// dialog opens, answers keys and closes on Esc while the card still hangs;
// browsing into the card shows that it does not answer, Esc still closes
// the dialog, and a card that answers again is listed in full. A local
// folder lists as before. The home folder on the card: the look-in box drops
// at once and says where it waits. 删除 and 打开 on a card that stops
// answering return while it still hangs and finish when it answers. The picture
// dialog's preview of a picture on the hung card says it reads while the
// dialog takes keys. The card is resumed only by a watchdog that stops
// a broken run: a dialog that waited for the card shows only after that,
// which the checks catch. Times are recorded as figures, never asserted.
// Screens go to TVL_TEST_PICTURES, else the working folder.
// Skips without Xvfb, xdotool, unshare or a usable /dev/fuse.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/forms/Forms.h"
#include "platform/rtl/Strings.h"
#include "platform/win/Backend.h"
#include "platform/shell/SystemServices.h"
#include "platform/win/WinApi.h"
#include "skin/controls/bsSkinMenuIntf.h"
#include "skin/dialogs/bsDialogs.h"
#include "skin/dialogs/bsMessages.h"
#include "skin/dialogs/bsOpenDialogs.h"
#include "skin/dialogs/bsPictureDialogs.h"
#include "tests/support/FuseDisk.h"
#include "tests/support/PrivateMounts.h"
#include "tests/support/ScreenPicture.h"
#include "tests/support/Wait.h"
#include "tests/support/WindowManager.h"
#include "tests/support/XdoTool.h"
#include "tests/support/Xvfb.h"

namespace {

namespace fs = std::filesystem;
using testsupport::XdoTool;
using testsupport::Xvfb;
using rtl::String;

// --- The private mount namespace ------------------------------------------------------

enum class THungRun { Inside, Passed, Failed, Skipped };

// Outside the namespace: runs this one test again inside a private mount
// namespace and reports what it did there. Inside: Inside.
THungRun RunInPrivateMounts(std::string& AOutput) {
  if (getenv("TVL_PRIVATE_MOUNTS")) {
    testsupport::DropOtherTestsMounts();
    return THungRun::Inside;
  }
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  char exe[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) {
    AOutput = "the test program cannot be found";
    return THungRun::Skipped;
  }
  if (std::system("unshare -m --propagation private true >/dev/null 2>&1") != 0) {
    AOutput = "no private mount namespace (unshare -m)";
    return THungRun::Skipped;
  }
  const std::string log = (fs::temp_directory_path() / ("tvl_hungdisk_" + std::to_string(getpid()) + ".log")).string();
  const std::string cmd = "TVL_PRIVATE_MOUNTS=1 unshare -m --propagation private '" + std::string(exe) +
                          "' --gtest_filter='" + info->test_suite_name() + "." + info->name() + "' >'" + log +
                          "' 2>&1";
  const int rc = std::system(cmd.c_str());
  std::ifstream in(log);
  std::stringstream ss;
  ss << in.rdbuf();
  AOutput = ss.str();
  fs::remove(log);
  if (rc == 0 && AOutput.find("[  SKIPPED ]") != std::string::npos) return THungRun::Skipped;
  return rc == 0 ? THungRun::Passed : THungRun::Failed;
}

#define TVL_RUN_IN_PRIVATE_MOUNTS()                                                \
  do {                                                                             \
    std::string output_;                                                           \
    switch (RunInPrivateMounts(output_)) {                                         \
      case THungRun::Inside: break;                                                \
      case THungRun::Skipped: GTEST_SKIP() << output_;                             \
      case THungRun::Passed: std::fputs(output_.c_str(), stdout); return;          \
      case THungRun::Failed: FAIL() << "inside the private mount namespace:\n" << output_; \
    }                                                                              \
  } while (0)

// --- The scene: a screen, a main window, a local folder and a hung card ----------------

// When the window's thread last came back to its queue while a dialog runs
// (RunDialog), in milliseconds of the steady clock; 0 while none runs.
std::atomic<std::int64_t> gWindowTurnMs{0};

std::int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct TSceneOptions {
  bool Hang = true;      // the card hangs from the start
  bool Openbox = false;  // under a window manager
  // Run once the card holds its files, before it hangs (Card, Root).
  std::function<void(const fs::path&, const fs::path&)> Prepare;
};

class HungDiskScene {
 public:
  // False (with Why) when the scene cannot be had here.
  bool Start(std::string& Why, const TSceneOptions& AOptions = {}) {
    if (!x_.Start("1024x768x24")) return Why = "Xvfb is not available", false;
    if (!XdoTool::Available()) return Why = "xdotool is not available", false;
    if (AOptions.Openbox && !wm_.Start(x_.Display())) return Why = "openbox is not available", false;
    setenv("DISPLAY", x_.Display().c_str(), 1);
    root_ = fs::temp_directory_path() / ("tvl_hungdisk_" + std::to_string(getpid()));
    fs::create_directories(root_ / "home");
    setenv("HOME", (root_ / "home").c_str(), 1);
    // The X clients the test starts (xdotool) read no ~/.Xauthority: a home
    // on the hung card would hold them.
    setenv("XAUTHORITY", (root_ / "Xauthority").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / "home" / ".config").c_str(), 1);
    local_ = root_ / "本地视频";
    fs::create_directories(local_ / "子目录");
    for (const char* n : {"a.mp4", "b.avi", "片段.mkv"}) std::ofstream(local_ / n) << "x";
    card_ = std::make_unique<testsupport::FuseDisk>(testsupport::TFuseKind::ExFat, root_.string(),
                                                    "attr_timeout=0,entry_timeout=0");
    if (!card_->Mounted()) return Why = card_->Why(), false;
    fs::create_directories(fs::path(card_->Folder()) / "DCIM");
    for (const char* n : {"clip1.mp4", "clip2.mp4", "clip3.avi"}) std::ofstream(fs::path(card_->Folder()) / n) << "x";
    if (AOptions.Prepare) AOptions.Prepare(card_->Folder(), root_);
    if (AOptions.Hang && !Hang()) return Why = "the card's daemon cannot be stopped", false;
    if (!win::InitWindowSystem(win::BackendKind::X11)) return Why = "no X11 window system", false;
    forms::InitForms();
    main_ = new forms::TForm(forms::Application);
    main_->SetBounds(10, 10, 200, 100);
    main_->AfterConstruction();
    main_->Show();
    testsupport::PumpUntil([] { forms::Application->ProcessMessages(); }, [&] { return main_->Active(); });
    watchdog_ = std::thread([this] {
      // Stops a broken run only: a dialog whose window's thread does not
      // come back to its queue waits on the card, which is let go at once
      // (the checks then see it was); any other wait is ended far later
      // than any live window needs.
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::kEventWaitMs);
      while (!done_ && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::int64_t turn = gWindowTurnMs.load();
        if (turn != 0 && SteadyMs() - turn > testsupport::kWindowAnswerMs && !resumed_.exchange(true)) {
          ADD_FAILURE() << "the window's thread did not come back to its queue for "
                        << testsupport::kWindowAnswerMs / 1000 << " s while the card hung: it waited for the card";
          card_->Resume();
        }
      }
      if (!done_ && !resumed_.exchange(true)) card_->Resume();
    });
    return true;
  }
  ~HungDiskScene() {
    done_ = true;
    if (watchdog_.joinable()) watchdog_.join();
    if (main_) {
      forms::Application->OnIdle = nullptr;
      forms::Screen->OnActiveFormChange = nullptr;
      delete main_;
      forms::DoneForms();
      win::ShutdownWindowSystem();
    }
    card_.reset();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // The card stops answering (a step of the test's own).
  bool Hang() { return card_->Hang(); }
  // The card answers again (the test's own step, not the watchdog's).
  void Resume() {
    resumed_ = true;
    card_->Resume();
  }
  // Whether the card was still hung (the watchdog had not let it go).
  bool StillHung() const { return !resumed_; }
  std::string CardFolder() const { return card_->Folder(); }
  // The window manager (a scene started with Openbox).
  testsupport::WindowManager& Manager() { return wm_; }
  const fs::path& Local() const { return local_; }
  const fs::path& Root() const { return root_; }

  void Screenshot(const std::string& AName) {
    const char* dir = getenv("TVL_TEST_PICTURES");
    const fs::path to = fs::path(dir ? dir : ".") / AName;
    // The whole screen, as `import -window root` takes it.
    testsupport::SaveScreenPicture(x_.Display(), to.string());
  }

 private:
  Xvfb x_;
  testsupport::WindowManager wm_;
  fs::path root_, local_;
  std::unique_ptr<testsupport::FuseDisk> card_;
  forms::TForm* main_ = nullptr;
  std::thread watchdog_;
  std::atomic<bool> done_{false}, resumed_{false};
};

std::string CentreOf(forms::TControl* C) {
  const rtl::TPoint p = C->ClientToScreen({C->Width() / 2, C->Height() / 2});
  return std::to_string(p.X) + " " + std::to_string(p.Y);
}

double SecondsSince(std::chrono::steady_clock::time_point AFrom) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - AFrom).count();
}

// Steps run from the dialog's message loop: each is typed with xdotool,
// then its effect awaited (typed again when it does not show: typing under
// load can lose a key) before the next.
struct TStep {
  TStep(std::string AKeys, std::function<bool()> AShows, std::function<void()> AThen)
      : Keys(std::move(AKeys)), Shows(std::move(AShows)), Then(std::move(AThen)) {}
  // Keys made when the step comes, where they depend on what the steps
  // before waited for.
  TStep(std::function<std::string()> AMakeKeys, std::function<bool()> AShows, std::function<void()> AThen)
      : MakeKeys(std::move(AMakeKeys)), Shows(std::move(AShows)), Then(std::move(AThen)) {}
  std::string Keys;             // xdotool arguments, separated by spaces
  std::function<std::string()> MakeKeys;
  std::function<bool()> Shows;  // empty: nothing to wait for
  std::function<void()> Then;   // run once it shows
};

class StepRunner {
 public:
  void Begin(std::vector<TStep> ASteps) {
    steps_ = std::move(ASteps);
    at_ = 0;
    begun_ = std::chrono::steady_clock::now();
    Type();
  }
  // From OnIdle.
  void Poll() {
    if (!typing_ || !typing_->Done() || at_ >= steps_.size()) return;
    const auto now = std::chrono::steady_clock::now();
    if (typed_ == std::chrono::steady_clock::time_point{}) typed_ = now;
    if (steps_[at_].Shows && !steps_[at_].Shows()) {
      // What a step waits for is the window's answer to its keys, or to
      // the card's answer: it comes within the window's own bound.
      if (now - begun_ < testsupport::kWindowAnswer) {
        if (now - typed_ > std::chrono::milliseconds(1500)) Type();
        return;
      }
      // A bound for a broken run: the step never showed; the steps are
      // given up, and the dialog is closed (RunDialog).
      ADD_FAILURE() << "step " << at_ << " (" << steps_[at_].Keys << ") did not show within "
                    << testsupport::kWindowAnswerMs / 1000 << " s: the window waits for something";
      at_ = steps_.size();
      givenUp_ = true;
      return;
    }
    if (steps_[at_].Then) steps_[at_].Then();
    if (++at_ < steps_.size()) {
      begun_ = now;
      Type();
    }
  }
  bool Finished() const { return at_ >= steps_.size(); }
  // A step did not show within its bound.
  bool GivenUp() const { return givenUp_; }
  // Lets the last xdotool end on its own: a key whose press closed the
  // dialog still has its release to send, and an xdotool ended between the
  // two leaves the key held in the server, which then takes the next press
  // of that key for a repeat and never sends it.
  void Settle() {
    while (typing_ && !typing_->Done()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Esc presses the dialog's message loop took while the dialog was active.
  int EscapesTaken() const { return escapes_; }
  void TookEscape() { ++escapes_; }
  // When the last step was typed.
  std::chrono::steady_clock::time_point LastTyped() const { return sent_; }

 private:
  void Type() {
    typed_ = {};
    sent_ = std::chrono::steady_clock::now();
    std::vector<std::string> args;
    std::istringstream in(steps_[at_].MakeKeys ? steps_[at_].MakeKeys() : steps_[at_].Keys);
    for (std::string w; in >> w;) args.push_back(w);
    typing_ = std::make_unique<XdoTool>(args);
  }
  std::vector<TStep> steps_;
  std::size_t at_ = 0;
  int escapes_ = 0;
  bool givenUp_ = false;
  std::unique_ptr<XdoTool> typing_;
  std::chrono::steady_clock::time_point typed_{}, sent_{}, begun_{};
};

// Runs Execute, with Steps begun once the dialog Form() is the active form.
// Returns Execute's result; Shown gets the seconds from the call to then.
template <class Dialog>
bool RunDialog(Dialog& D, StepRunner& Runner, std::function<std::vector<TStep>()> Steps, double& Shown) {
  const auto asked = std::chrono::steady_clock::now();
  Shown = -1;
  forms::Screen->OnActiveFormChange = [&](rtl::TObject*) {
    if (Shown >= 0 || !D.DlgForm() || forms::Screen->ActiveForm() != D.DlgForm()) return;
    Shown = SecondsSince(asked);
    Runner.Begin(Steps());
  };
  std::atomic<win::HWND> dialog{nullptr};
  std::atomic<bool> finished{false};
  std::set<forms::TCustomForm*> told;
  std::chrono::steady_clock::time_point finishedAt{};
  bool closeTold = false;
  gWindowTurnMs = SteadyMs();
  forms::Application->OnIdle = [&](rtl::TObject*, bool& Done) {
    gWindowTurnMs = SteadyMs();
    Done = false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (D.DlgForm() && D.DlgForm()->HandleAllocated()) dialog = D.DlgForm()->Handle();
    Runner.Poll();
    if (!Runner.Finished()) return;
    // Every step done: a message shown now is one nobody answers, which
    // would hold the dialog's loop for ever. The test fails saying what
    // it was told, and the message is closed.
    for (int i = 0; i < forms::Screen->FormCount(); ++i) {
      auto* box = dynamic_cast<skin::TbsMessageForm*>(forms::Screen->Forms(i));
      if (!box || !box->Visible() || !box->HandleAllocated() || told.count(box)) continue;
      told.insert(box);
      ADD_FAILURE() << "a message nobody answers: " << rtl::StringToUtf8(box->Message ? box->Message->Caption() : String());
      win::PostMessageW(box->Handle(), win::WM_CLOSE, 0, 0);
    }
    // The last step closes the dialog (its keys taken at once, as every
    // key is while the card hangs): a dialog still open after the window's
    // own bound waits for something, maybe a message it has yet to show.
    // The test says so and closes it.
    const auto now = std::chrono::steady_clock::now();
    if (finishedAt == std::chrono::steady_clock::time_point{}) finishedAt = now;
    if (!closeTold && dialog.load() && (Runner.GivenUp() || now - finishedAt > testsupport::kWindowAnswer)) {
      closeTold = true;
      if (!Runner.GivenUp())
        ADD_FAILURE() << "the dialog was still open " << testsupport::kWindowAnswerMs / 1000
                      << " s after its last step: it waits for something";
      win::PostMessageW(dialog.load(), win::WM_CLOSE, 0, 0);
    }
  };
  forms::Application->OnMessage = [&](win::MSG& Msg, bool&) {
    gWindowTurnMs = SteadyMs();
    if (Msg.message == win::WM_KEYDOWN && Msg.wParam == win::VK_ESCAPE && D.DlgForm() &&
        forms::Screen->ActiveForm() == D.DlgForm())
      Runner.TookEscape();
  };
  // A bound for a broken run (a dialog that never became active, a key that
  // never came): the dialog is closed; the checks then fail.
  std::thread guard([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::kEventWaitMs);
    while (!finished && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!finished && dialog.load()) win::PostMessageW(dialog.load(), win::WM_CLOSE, 0, 0);
  });
  bool r = false;
  try {
    r = D.Execute();
  } catch (...) {
    gWindowTurnMs = 0;
    forms::Application->OnMessage = nullptr;
    finished = true;
    guard.join();
    throw;
  }
  gWindowTurnMs = 0;
  finished = true;
  guard.join();
  Runner.Settle();
  forms::Screen->OnActiveFormChange = nullptr;
  forms::Application->OnIdle = nullptr;
  forms::Application->OnMessage = nullptr;
  return r;
}

std::vector<std::string> ListedNames(skin::TbsSkinFileListView* L) {
  std::vector<std::string> r;
  for (int i = 0; i < L->FolderCount(); ++i) r.push_back(rtl::StringToUtf8(L->FolderAt(i)->DisplayName()));
  return r;
}

// 添加一个文件 and 添加多个文件: the open-file dialog, single and several
// files, opens on a local folder while the card hangs and lists it whole
// (also the folder that holds the card's mount point); the name field takes
// keys; Esc closes it.
TEST(DialogsHungDiskX11, OpenDialogsShowAndAnswerWhileACardHangs) {
  TVL_RUN_IN_PRIVATE_MOUNTS();
  HungDiskScene scene;
  std::string why;
  if (!scene.Start(why)) GTEST_SKIP() << why;
  const fs::path holder = fs::path(scene.CardFolder()).parent_path();
  const struct {
    bool several;
    fs::path folder;
    std::vector<std::string> listed;
  } cases[] = {{false, scene.Local(), {"子目录", "a.mp4", "b.avi", "片段.mkv"}},
               {true, scene.Local(), {"子目录", "a.mp4", "b.avi", "片段.mkv"}},
               {false, holder, {"exfat-card", "home", "本地视频", "exfat.img"}}};
  for (const auto& c : cases) {
    const bool several = c.several;
    SCOPED_TRACE((several ? "添加多个文件 in " : "添加一个文件 in ") + c.folder.string());
    skin::TbsSkinOpenDialog d(nullptr);
    d.Title = u"打开文件";
    d.Filter = u"所有文件|*.*";
    d.MultiSelection = several;
    d.InitialDir = rtl::Utf8ToString(c.folder.string());
    StepRunner steps;
    std::vector<std::string> listed;
    std::atomic<bool> keysAnswered{false};
    double shown = -1;
    const bool ok = RunDialog(d, steps, [&]() -> std::vector<TStep> {
      auto* F = d.DlgForm();
      auto* L = F->FileListView;
      // A local folder's read may come back after the dialog shows on a busy
      // machine.
      return {{"sleep 0.1", [L] { return !L->Reading(); }, [&, L] { listed = ListedNames(L); }},
              {"mousemove " + CentreOf(F->FileNameEdit) + " click 1 key ctrl+a type --delay 30 xyz",
               [F] { return F->FileNameEdit->Text() == u"xyz"; }, [&] { keysAnswered = true; }},
              // Esc once the dialog holds the keys, typed again until its
              // loop takes it (under load a key can be lost); then it closes.
              {"sleep 0.1", [F] { return F->Active() && F->FileNameEdit->Focused(); }, {}},
              {"key Escape", [&steps] { return steps.EscapesTaken() > 0; }, {}}};
    }, shown);
    RecordProperty(several ? "open_several_shown_seconds" : "open_one_shown_seconds", std::to_string(shown));
    std::printf("figure: %s shown in %.3f s with the card hung; Esc taken %d time(s), closed %.3f s after the "
                "last typed\n",
                several ? "添加多个文件" : "添加一个文件", shown, steps.EscapesTaken(), SecondsSince(steps.LastTyped()));
    EXPECT_FALSE(ok);
    EXPECT_GE(shown, 0) << "the dialog never became active";
    EXPECT_TRUE(keysAnswered) << "the name field did not take keys";
    EXPECT_GT(steps.EscapesTaken(), 0) << "Esc never reached the dialog";
    EXPECT_TRUE(scene.StillHung()) << "the dialog waited for the card";
    EXPECT_EQ(listed, c.listed);
  }
}

// 添加整个目录, 浏览 and 设置快照目录: the folder dialog, opened on the
// computer (no folder given) and on a local folder, shows the card among
// the computer's disks, takes keys in its tree and closes on Esc.
TEST(DialogsHungDiskX11, FolderDialogsShowAndAnswerWhileACardHangs) {
  TVL_RUN_IN_PRIVATE_MOUNTS();
  HungDiskScene scene;
  std::string why;
  if (!scene.Start(why)) GTEST_SKIP() << why;
  const struct {
    const char16_t* title;
    std::string directory;
  } cases[] = {{u"选择目录", ""}, {u"选择输出目录", scene.Local().string()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(rtl::StringToUtf8(c.title));
    skin::TbsSkinSelectDirectoryDialog d(nullptr);
    d.SetTitle(c.title);
    d.Directory = rtl::Utf8ToString(c.directory);
    StepRunner steps;
    std::string selectedAtShow, selectedAfterKey;
    bool cardListed = false;
    double shown = -1;
    const std::string want = c.directory.empty() ? "计算机" : c.directory;
    const bool ok = RunDialog(d, steps, [&]() -> std::vector<TStep> {
      auto* T = d.DlgForm()->DirTreeView;
      // The folder given is selected once the reads of the folders on its way
      // come back (on a busy machine, after the dialog shows).
      return {{"sleep 0.1", [T, want] { return !T->Reading() || rtl::StringToUtf8(T->Path()) == want; },
               [&, T] {
                 selectedAtShow = rtl::StringToUtf8(T->Path());
                 for (forms::TTreeNode* n = T->Items()->GetFirstNode(); n; n = n->GetNext())
                   if (T->FolderOf(n) && T->FolderOf(n)->FileSystemPath() == scene.CardFolder()) cardListed = true;
               }},
              {"mousemove " + CentreOf(T) + " key Home", [T] { return T->Selected() == T->Items()->GetFirstNode(); },
               [&, T] { selectedAfterKey = rtl::StringToUtf8(T->Path()); }},
              {"key Escape", {}, {}}};
    }, shown);
    std::printf("figure: %s shown in %.3f s with the card hung\n", rtl::StringToUtf8(c.title).c_str(), shown);
    EXPECT_FALSE(ok);
    EXPECT_GE(shown, 0) << "the dialog never became active";
    EXPECT_TRUE(scene.StillHung()) << "the dialog waited for the card";
    EXPECT_EQ(selectedAtShow, want);
    if (c.directory.empty()) EXPECT_TRUE(cardListed) << "the card is not among the computer's disks";
    EXPECT_FALSE(selectedAfterKey.empty()) << "the tree did not take keys";
  }
}

// Browsing into the hung card: a path typed into the open dialog's name
// field opens the card's folder, which says it is read (or not answering)
// while the field still takes keys; Esc closes the dialog. The card answers
// again while the next dialog waits on it: it is listed in full.
TEST(DialogsHungDiskX11, BrowsingIntoAHungCardLeavesTheOpenDialogLive) {
  TVL_RUN_IN_PRIVATE_MOUNTS();
  HungDiskScene scene;
  std::string why;
  if (!scene.Start(why)) GTEST_SKIP() << why;
  for (const bool answers : {false, true}) {
    SCOPED_TRACE(answers ? "the card answers again" : "the card hangs");
    skin::TbsSkinOpenDialog d(nullptr);
    d.Title = u"打开文件";
    d.InitialDir = rtl::Utf8ToString(scene.Local().string());
    StepRunner steps;
    std::string waitText;
    std::vector<std::string> listed;
    bool typedAfter = false;
    double shown = -1;
    const std::string card = scene.CardFolder();
    const bool ok = RunDialog(d, steps, [&]() -> std::vector<TStep> {
      auto* F = d.DlgForm();
      auto* L = F->FileListView;
      std::vector<TStep> s = {
          {"mousemove " + CentreOf(F->FileNameEdit) + " click 1 key ctrl+a type --delay 30 " + card,
           [F, card] { return rtl::StringToUtf8(F->FileNameEdit->Text()) == card; }, {}},
          {"key Return", [L, card] { return rtl::StringToUtf8(L->Path()) == card && L->Reading(); },
           [&, L] {
             waitText = rtl::StringToUtf8(L->ReadingText());
             forms::Application->ProcessMessages();
             scene.Screenshot(answers ? "dialogs_x11_open_waits_for_the_card.png" : "dialogs_x11_open_card_hangs.png");
           }},
          {"key ctrl+a type --delay 30 abc", [F] { return F->FileNameEdit->Text() == u"abc"; },
           [&] { typedAfter = true; }}};
      if (answers) {
        s.push_back({"sleep 0.1", {}, [&] { scene.Resume(); }});
        s.push_back({"sleep 0.1", [L] { return !L->Reading(); }, [&, L] {
                       listed = ListedNames(L);
                       forms::Application->ProcessMessages();
                       scene.Screenshot("dialogs_x11_open_card_answers.png");
                     }});
      }
      s.push_back({"key Escape", {}, {}});
      return s;
    }, shown);
    const double closed = SecondsSince(steps.LastTyped());
    std::printf("figure: browsing into the %s card: dialog shown in %.3f s, closed %.3f s after Esc\n",
                answers ? "answering" : "hung", shown, closed);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(typedAfter) << "the name field did not take keys while the card was read";
    if (!answers) {
      EXPECT_TRUE(waitText == "正在读取…" || waitText == "没有响应") << waitText;
      EXPECT_TRUE(scene.StillHung()) << "the dialog waited for the card";
    } else {
      // The card's worker from before has not come back: the list knows it.
      EXPECT_EQ(waitText, "没有响应");
      EXPECT_EQ(listed, (std::vector<std::string>{"DCIM", "clip1.mp4", "clip2.mp4", "clip3.avi"}));
    }
  }
}

// The card's folder typed into the open dialog's name field with Enter
// while the card hangs; then, as AddFile types a name, a click in the field,
// Ctrl+A and the name, while the window manager is held still as on a busy
// machine: it holds the click back while the keys go on, so the click comes
// after the Ctrl+A. The name typed replaces the folder's path all the same,
// and stays so once the card answers and the folder's read lands.
TEST(DialogsHungDiskX11, ANameTypedWhileTheManagerHoldsTheClickReplacesThePath) {
  TVL_RUN_IN_PRIVATE_MOUNTS();
  HungDiskScene scene;
  std::string why;
  TSceneOptions options;
  options.Openbox = true;
  if (!scene.Start(why, options)) GTEST_SKIP() << why;
  skin::TbsSkinOpenDialog d(nullptr);
  d.Title = u"打开文件";
  d.InitialDir = rtl::Utf8ToString(scene.Local().string());
  StepRunner steps;
  const std::string card = scene.CardFolder();
  std::atomic<int> clicks{0};
  bool clickHeld = false;
  std::string typed, afterRead;
  double shown = -1;
  RunDialog(d, steps, [&]() -> std::vector<TStep> {
    auto* F = d.DlgForm();
    auto* E = F->FileNameEdit;
    auto* L = F->FileListView;
    const std::string field = "mousemove " + CentreOf(E) + " click 1 key ctrl+a";
    return {{field + " type --delay 30 " + card, [E, card] { return rtl::StringToUtf8(E->Text()) == card; }, {}},
            {"key Return", [L, card] { return rtl::StringToUtf8(L->Path()) == card && L->Reading(); },
             [&, E] {
               // From now on the presses the field takes are counted.
               auto escapes = forms::Application->OnMessage;
               forms::Application->OnMessage = [&, E, escapes](win::MSG& Msg, bool& Handled) {
                 if (Msg.message == win::WM_LBUTTONDOWN && Msg.hwnd == E->Handle()) ++clicks;
                 if (escapes) escapes(Msg, Handled);
               };
               EXPECT_TRUE(scene.Manager().Pause()) << "the window manager was not held";
             }},
            {field, [E] { return E->SelLength() > 0 && E->SelLength() == int(E->Text().size()); },
             [&] {
               clickHeld = clicks == 0;
               scene.Manager().Resume();
             }},
            {"sleep 0.1", [&] { return clicks > 0; }, {}},
            {"type --delay 30 clip1.mp4", [E] { return E->Text().find(u"clip1.mp4") != String::npos; },
             [&, E] { typed = rtl::StringToUtf8(E->Text()); }},
            {"sleep 0.1", {}, [&] { scene.Resume(); }},
            {"sleep 0.1", [L] { return !L->Reading(); }, [&, E] { afterRead = rtl::StringToUtf8(E->Text()); }},
            {"key Escape", {}, {}}};
  }, shown);
  scene.Manager().Resume();
  EXPECT_TRUE(clickHeld) << "the click came before the Ctrl+A: the manager did not hold it";
  EXPECT_EQ(typed, "clip1.mp4");
  EXPECT_EQ(afterRead, "clip1.mp4") << "the folder's read that landed changed the field";
}

// Browsing into the hung card in the folder dialog: the folder given is on
// the card; the dialog opens with the card's node saying it waits, answers
// keys and closes on Esc. When the card answers again while the next dialog
// waits on it, the tree goes on down to the folder given.
TEST(DialogsHungDiskX11, BrowsingIntoAHungCardLeavesTheFolderDialogLive) {
  TVL_RUN_IN_PRIVATE_MOUNTS();
  HungDiskScene scene;
  std::string why;
  if (!scene.Start(why)) GTEST_SKIP() << why;
  const std::string dcim = scene.CardFolder() + "/DCIM";
  for (const bool answers : {false, true}) {
    SCOPED_TRACE(answers ? "the card answers again" : "the card hangs");
    skin::TbsSkinSelectDirectoryDialog d(nullptr);
    d.SetTitle(u"选择输出目录");
    d.Directory = rtl::Utf8ToString(dcim);
    StepRunner steps;
    std::string waitText, selected, reached;
    bool keys = false;
    double shown = -1;
    const bool ok = RunDialog(d, steps, [&]() -> std::vector<TStep> {
      auto* T = d.DlgForm()->DirTreeView;
      const std::string card = scene.CardFolder();
      // The tree goes down to the card as the local folders on its way are
      // read (on a busy machine, after the dialog shows), and waits there.
      std::vector<TStep> s = {{"sleep 0.1", [T, card] { return rtl::StringToUtf8(T->Path()) == card; }, [&, T] {
                                 selected = rtl::StringToUtf8(T->Path());
                                 if (forms::TTreeNode* n = T->Selected();
                                     n && n->GetFirstChild() && !T->FolderOf(n->GetFirstChild()))
                                   waitText = rtl::StringToUtf8(n->GetFirstChild()->Text());
                                 forms::Application->ProcessMessages();
                                 if (!answers) scene.Screenshot("dialogs_x11_folder_card_hangs.png");
                               }}};
      if (answers) {
        s.push_back({"sleep 0.1", {}, [&] { scene.Resume(); }});
        s.push_back({"sleep 0.1", [T, dcim] { return rtl::StringToUtf8(T->Path()) == dcim; }, [&, T] {
                       reached = rtl::StringToUtf8(T->Path());
                       forms::Application->ProcessMessages();
                       scene.Screenshot("dialogs_x11_folder_card_answers.png");
                     }});
      } else {
        s.push_back({"mousemove " + CentreOf(T) + " key Home",
                     [T] { return T->Selected() == T->Items()->GetFirstNode(); }, [&] { keys = true; }});
      }
      s.push_back({"key Escape", {}, {}});
      return s;
    }, shown);
    std::printf("figure: 选择输出目录 on the %s card shown in %.3f s, closed %.3f s after Esc\n",
                answers ? "answering" : "hung", shown, SecondsSince(steps.LastTyped()));
    EXPECT_FALSE(ok);
    EXPECT_GE(shown, 0) << "the dialog never became active";
    EXPECT_EQ(selected, scene.CardFolder()) << "the card's node is not the one shown";
    if (!answers) {
      EXPECT_TRUE(scene.StillHung()) << "the dialog waited for the card";
      EXPECT_TRUE(waitText == "正在读取…" || waitText == "没有响应") << waitText;
      EXPECT_TRUE(keys) << "the tree did not take keys";
    } else {
      EXPECT_EQ(waitText, "没有响应");
      EXPECT_EQ(reached, dcim) << "the tree did not go on to the folder once the card answered";
    }
  }
}

std::vector<std::string> LookInEntries(skin::TbsSkinShellComboBox* C) {
  std::vector<std::string> r;
  for (int i = 0; i < C->ItemsEx()->Count(); ++i) r.push_back(rtl::StringToUtf8(C->ItemsEx()->GetItem(i)->Caption));
  return r;
}

bool HasEntry(const std::vector<std::string>& AEntries, const std::string& AName) {
  return std::find(AEntries.begin(), AEntries.end(), AName) != AEntries.end();
}

// The user folders of a home: the user-dirs file names Music and Videos
// (VideosAt: elsewhere when given) and a Documents folder that is not there.
void MakeUserHome(const fs::path& AHome, const std::string& AVideosAt = {}) {
  fs::create_directories(AHome / ".config");
  fs::create_directories(AHome / "Music");
  if (AVideosAt.empty()) fs::create_directories(AHome / "Videos");
  std::ofstream(AHome / ".config" / "user-dirs.dirs")
      << "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\nXDG_MUSIC_DIR=\"$HOME/Music\"\nXDG_VIDEOS_DIR=\""
      << (AVideosAt.empty() ? "$HOME/Videos" : AVideosAt) << "\"\n";
}

// The look-in box while the disk of the home folder or of a user folder
// hangs: the open dialog shows at once and takes keys; the box drops, lists
// the user folders it could look at, says so in their place while the home
// disk has not answered (the computer's disks are listed all the same),
// and fills in when the card answers, also while it is down. The ordinary
// home lists its user folders as ever, and a user folder on the hung card
// holds no other disk: the local folder is listed in full.
TEST(DialogsHungDiskX11, TheLookInBoxNeverWaitsForTheHomeDisk) {
  TVL_RUN_IN_PRIVATE_MOUNTS();
  HungDiskScene scene;
  std::string why;
  TSceneOptions options;
  options.Openbox = true;
  options.Prepare = [](const fs::path& Card, const fs::path& Root) {
    MakeUserHome(Card / "home");
    MakeUserHome(Root / "home");
    MakeUserHome(Root / "home2", (Card / "home" / "Videos").string());
  };
  if (!scene.Start(why, options)) GTEST_SKIP() << why;
  const fs::path card = scene.CardFolder();
  enum class TWait { None, Waits, WaitsThenFills };
  const struct {
    const char* name;
    fs::path home;
    std::string initialDir;
    TWait wait;
    const char* picture;
  } cases[] = {
      {"a healthy home", scene.Root() / "home", scene.Local().string(), TWait::None, nullptr},
      {"Videos on the hung card", scene.Root() / "home2", scene.Local().string(), TWait::None, nullptr},
      {"home on the hung card", card / "home", scene.Local().string(), TWait::Waits,
       "dialogs_x11_lookin_home_card_hangs.png"},
      {"home on the hung card, no folder given", card / "home", "", TWait::Waits, nullptr},
      {"home on a card that answers late", card / "home", scene.Local().string(), TWait::WaitsThenFills,
       "dialogs_x11_lookin_home_card_answers.png"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setenv("HOME", c.home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (c.home / ".config").c_str(), 1);
    skin::TbsSkinOpenDialog d(nullptr);
    d.Title = u"打开文件";
    d.InitialDir = rtl::Utf8ToString(c.initialDir);
    StepRunner steps;
    std::vector<std::string> dropped, filled, listed;
    std::string listPath;
    bool keys = false, readingAtDrop = false;
    double shown = -1;
    const bool ok = RunDialog(d, steps, [&]() -> std::vector<TStep> {
      auto* F = d.DlgForm();
      auto* B = F->ShellBox;
      listPath = rtl::StringToUtf8(F->FileListView->Path());
      std::vector<TStep> s = {
          {"mousemove " + CentreOf(F->FileNameEdit) + " click 1 key ctrl+a type --delay 30 xyz",
           [F] { return F->FileNameEdit->Text() == u"xyz"; }, [&] { keys = true; }},
          {"mousemove " + CentreOf(B) + " click 1", [B] { return B->IsPopupVisible(); }, [&, B, F] {
             dropped = LookInEntries(B);
             readingAtDrop = B->Reading();
             listed = ListedNames(F->FileListView);
             forms::Application->ProcessMessages();
             if (c.picture && c.wait == TWait::Waits) scene.Screenshot(c.picture);
           }}};
      if (c.wait == TWait::WaitsThenFills) {
        s.push_back({"sleep 0.1", {}, [&] { scene.Resume(); }});
        s.push_back({"sleep 0.1", [B] { return !B->Reading(); }, [&, B] {
                       filled = LookInEntries(B);
                       EXPECT_TRUE(B->IsPopupVisible()) << "the list went up when the card answered";
                       forms::Application->ProcessMessages();
                       scene.Screenshot(c.picture);
                     }});
      } else if (c.wait == TWait::None) {
        // A user folder whose disk did not answer is listed once the home
        // disk's reading comes back.
        s.push_back({"sleep 0.1", [B] { return !B->Reading(); }, [&, B] { filled = LookInEntries(B); }});
      }
      s.push_back({"key Escape", [B] { return !B->IsPopupVisible(); }, {}});
      s.push_back({"key Escape", {}, {}});
      return s;
    }, shown);
    std::printf("figure: look-in box, %s: dialog shown in %.3f s\n", c.name, shown);
    EXPECT_FALSE(ok);
    EXPECT_GE(shown, 0) << "the dialog never became active";
    EXPECT_TRUE(keys) << "the name field did not take keys";
    ASSERT_FALSE(dropped.empty()) << "the look-in box did not drop";
    EXPECT_EQ(dropped.front(), "桌面");
    EXPECT_TRUE(HasEntry(dropped, "计算机") && HasEntry(dropped, "exfat-card") && HasEntry(dropped, "文件系统"))
        << "the computer's disks are listed whatever the home disk does: " << testing::PrintToString(dropped);
    const bool waitShown = HasEntry(dropped, "正在读取…") || HasEntry(dropped, "没有响应");
    if (c.wait == TWait::None) {
      EXPECT_TRUE(HasEntry(filled, "主文件夹") && HasEntry(filled, "Music") && HasEntry(filled, "Videos"));
      EXPECT_FALSE(HasEntry(filled, "Documents")) << "a user folder that is not there is not listed";
      EXPECT_EQ(listed, (std::vector<std::string>{"子目录", "a.mp4", "b.avi", "片段.mkv"}));
      EXPECT_TRUE(scene.StillHung()) << "the dialog waited for the card";
      if (c.home == scene.Root() / "home") EXPECT_FALSE(waitShown || readingAtDrop) << "a healthy home is read at once";
    } else {
      EXPECT_TRUE(waitShown && readingAtDrop) << "the box does not say the home disk is being read";
      EXPECT_TRUE(HasEntry(dropped, "主文件夹")) << "the home folder is known without its disk";
      EXPECT_FALSE(HasEntry(dropped, "Videos"));
      if (c.wait == TWait::Waits) EXPECT_TRUE(scene.StillHung()) << "the dialog waited for the card";
      if (c.initialDir.empty()) EXPECT_EQ(listPath, c.home.string()) << "no folder given: the home folder";
    }
    if (c.wait == TWait::WaitsThenFills) {
      EXPECT_TRUE(HasEntry(filled, "主文件夹") && HasEntry(filled, "Music") && HasEntry(filled, "Videos"));
      EXPECT_FALSE(HasEntry(filled, "正在读取…") || HasEntry(filled, "没有响应"));
    }
  }
}

// ~/Videos a link onto the hung card (the usual user folders, no user-dirs
// file): the open dialog, given no folder, opens on the home folder and
// lists it, Videos told as not answering, and a local file typed by its full
// path is taken; the folder dialog's desktop lists the home folder. All of
// it while the card still hangs.
TEST(DialogsHungDiskX11, AUserFolderLinkedOntoAHungCardHoldsNoLocalFolder) {
  TVL_RUN_IN_PRIVATE_MOUNTS();
  HungDiskScene scene;
  std::string why;
  TSceneOptions options;
  options.Prepare = [](const fs::path& Card, const fs::path& Root) {
    const fs::path home = Root / "home3";
    fs::create_directories(home / "Music");
    std::ofstream(home / "clip.avi") << "x";
    fs::create_directory_symlink(Card / "DCIM", home / "Videos");
  };
  if (!scene.Start(why, options)) GTEST_SKIP() << why;
  const fs::path home = scene.Root() / "home3";
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
  const std::string typed = (scene.Local() / "b.avi").string();
  {
    SCOPED_TRACE("添加一个文件, no folder given");
    skin::TbsSkinOpenDialog d(nullptr);
    d.Title = u"打开文件";
    d.Filter = u"所有文件|*.*";
    StepRunner steps;
    std::vector<std::string> listed;
    std::string listPath, videosType;
    double shown = -1;
    const bool ok = RunDialog(d, steps, [&]() -> std::vector<TStep> {
      auto* F = d.DlgForm();
      auto* L = F->FileListView;
      return {{"sleep 0.1", [L] { return !L->Reading(); },
               [&, L] {
                 listPath = rtl::StringToUtf8(L->Path());
                 listed = ListedNames(L);
                 forms::Application->ProcessMessages();
                 scene.Screenshot("dialogs_x11_open_home_videos_link_hangs.png");
               }},
              {"mousemove " + CentreOf(F->FileNameEdit) + " click 1 key ctrl+a type --delay 30 " + typed,
               [F, typed] { return rtl::StringToUtf8(F->FileNameEdit->Text()) == typed; }, {}},
              {"key Return", {}, {}}};
    }, shown);
    std::printf("figure: 添加一个文件 with ~/Videos on the hung card: shown in %.3f s, the typed path taken "
                "%.3f s after Enter\n",
                shown, SecondsSince(steps.LastTyped()));
    EXPECT_GE(shown, 0) << "the dialog never became active";
    EXPECT_EQ(listPath, home.string());
    EXPECT_EQ(listed, (std::vector<std::string>{"Music", "clip.avi", "Videos"}));  // a link not answering: after the folders
    EXPECT_TRUE(ok) << "the typed local path was not taken";
    EXPECT_EQ(rtl::StringToUtf8(d.FileName()), typed);
    EXPECT_TRUE(scene.StillHung()) << "the dialog waited for the card";
  }
  {
    SCOPED_TRACE("浏览 on a local folder");
    skin::TbsSkinSelectDirectoryDialog d(nullptr);
    d.SetTitle(u"选择输出目录");
    d.Directory = rtl::Utf8ToString(scene.Local().string());
    StepRunner steps;
    bool homeListed = false;
    double shown = -1;
    const bool ok = RunDialog(d, steps, [&]() -> std::vector<TStep> {
      auto* T = d.DlgForm()->DirTreeView;
      auto homeNode = [T, home] {
        forms::TTreeNode* desktop = T->Items()->GetFirstNode();
        for (forms::TTreeNode* n = desktop ? desktop->GetFirstChild() : nullptr; n; n = n->GetNextSibling())
          if (T->FolderOf(n) && T->FolderOf(n)->FileSystemPath() == home.string()) return true;
        return false;
      };
      return {{"sleep 0.1", homeNode, [&] {
                 homeListed = true;
                 forms::Application->ProcessMessages();
                 scene.Screenshot("dialogs_x11_folder_home_videos_link_hangs.png");
               }},
              {"key Escape", {}, {}}};
    }, shown);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(homeListed) << "the desktop did not list the home folder";
    EXPECT_TRUE(scene.StillHung()) << "the dialog waited for the card";
  }
}

// Runs the first command of the context menu open over Folder of View,
// named Caption; the seconds it took (-1 when the menu had no such command).
double RunMenuCommand(forms::TWinControl* AView, shell::TbsShellFolder* AFolder, const String& ACaption) {
  skin::ShowItemContextMenu(AView, AFolder, 10, 10);
  forms::TPopupMenu* menu = skin::LastShellContextMenu();
  forms::TMenuItem* item = menu ? menu->Items()->Find(ACaption) : nullptr;
  if (!item) return -1;
  // As a click on the item does, the menu goes first: left open, it keeps
  // the keyboard.
  if (auto* frame = skin::FindMenuFrame(static_cast<skin::TbsSkinPopupMenu*>(menu))) frame->CloseSkinMenu();
  const auto from = std::chrono::steady_clock::now();
  item->Click();
  return SecondsSince(from);
}

// 删除 in the folder dialog's tree on a card that stops answering once the
// user said yes: the command returns and the tree takes keys while the card
// still hangs, the node staying; when the card answers the folder is in
// the trash and its node goes.
TEST(DialogsHungDiskX11, DeletingInTheFolderTreeNeverWaitsForTheCard) {
  TVL_RUN_IN_PRIVATE_MOUNTS();
  HungDiskScene scene;
  std::string why;
  TSceneOptions options;
  options.Hang = false;
  options.Prepare = [](const fs::path& Card, const fs::path&) {
    fs::create_directories(Card / "home" / "旧片段");
    std::ofstream(Card / "home" / "旧片段" / "a.mp4") << "x";
  };
  if (!scene.Start(why, options)) GTEST_SKIP() << why;
  const fs::path home = fs::path(scene.CardFolder()) / "home", old = home / "旧片段";
  setenv("HOME", home.c_str(), 1);
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("XDG_DATA_HOME");  // the trash is the home's, on the card
  skin::TbsSkinSelectDirectoryDialog d(nullptr);
  d.SetTitle(u"选择输出目录");
  d.Directory = rtl::Utf8ToString(old.string());
  StepRunner steps;
  double took = -1;
  bool keys = false, keptWhileHung = false, returnedWhileHung = false;
  std::vector<String> errors;
  forms::TTreeNode* node = nullptr;
  double shown = -1;
  const bool ok = RunDialog(d, steps, [&]() -> std::vector<TStep> {
    auto* T = d.DlgForm()->DirTreeView;
    const String folder = rtl::Utf8ToString(old.string());
    // The folder is selected once the reads of the folders on its way come
    // back, on a busy machine after the dialog shows: 删除 waits for that.
    return {{"sleep 0.1", [T, folder] { return T->SelectedFolder() && T->Path() == folder; },
             [&, T] {
               node = T->Selected();
               // The question says yes, and the card stops answering right then.
               skin::SetShellPrompts(
                   {[&](forms::TWinControl*, const String&, const String&) { return scene.Hang(); },
                    [&](forms::TWinControl*, const String&, const String& Text) { errors.push_back(Text); }, nullptr});
               took = RunMenuCommand(T, T->SelectedFolder(), u"删除");
               returnedWhileHung = scene.StillHung();
             }},
            {"mousemove " + CentreOf(T) + " key Home", [T] { return T->Selected() == T->Items()->GetFirstNode(); },
             [&, T] {
               keys = true;
               for (forms::TTreeNode* n = T->Items()->GetFirstNode(); n; n = n->GetNext())
                 if (n == node) keptWhileHung = scene.StillHung();
             }},
            {"sleep 0.1", {}, [&] { scene.Resume(); }},
            {"sleep 0.1",
             [&, T] {
               for (forms::TTreeNode* n = T->Items()->GetFirstNode(); n; n = n->GetNext())
                 if (n == node) return false;
               return true;
             },
             {}},
            {"key Escape", {}, {}}};
  }, shown);
  skin::ResetShellPrompts();
  std::printf("figure: 删除 on the card that stops answering returned in %.3f s\n", took);
  EXPECT_FALSE(ok);
  EXPECT_GE(took, 0) << "no 删除 for the folder";
  EXPECT_TRUE(returnedWhileHung) << "删除 waited for the card";
  EXPECT_TRUE(keys) << "the tree did not take keys while the card hung";
  EXPECT_TRUE(keptWhileHung) << "the node went before its disk answered";
  EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : rtl::StringToUtf8(errors[0]));
  EXPECT_FALSE(fs::exists(old));
  EXPECT_TRUE(fs::exists(home / ".local/share/Trash/files/旧片段/a.mp4"));
}

// Starts Scene with a card that holds DCIM/Name and answers until the test
// hangs it.
bool StartWithAFileOnTheCard(HungDiskScene& Scene, const std::string& Name, std::string& Why) {
  TSceneOptions options;
  options.Hang = false;
  options.Prepare = [Name](const fs::path& Card, const fs::path&) { std::ofstream(Card / "DCIM" / Name) << "x"; };
  return Scene.Start(Why, options);
}

// 打开 in the open dialog's list on a card that stopped answering after it
// was listed: a right click on the file, then 打开; the command returns and
// the dialog takes keys while the card still hangs; once the card answers the file's program
// starts, in the file's folder.
TEST(DialogsHungDiskX11, OpeningAFileOnAHungCardNeverWaitsForIt) {
  TVL_RUN_IN_PRIVATE_MOUNTS();
  HungDiskScene scene;
  std::string why;
  if (!StartWithAFileOnTheCard(scene, "片段.mp4", why)) GTEST_SKIP() << why;
  const fs::path opener = scene.Root() / "opener", record = scene.Root() / "opened.txt";
  std::ofstream(opener) << "#!/bin/sh\necho \"$PWD|$1\" > '" << record.string() << "'\n";
  fs::permissions(opener, fs::perms::owner_all);
  shell::SetOpenCommandForTests(rtl::Utf8ToString(opener.string()));
  const std::string dcim = scene.CardFolder() + "/DCIM", clip = dcim + "/片段.mp4";
  skin::TbsSkinOpenDialog d(nullptr);
  d.Title = u"打开文件";
  d.InitialDir = rtl::Utf8ToString(dcim);
  StepRunner steps;
  double took = -1;
  bool keys = false, openedWhileHung = false, returnedWhileHung = false;
  double shown = -1;
  const bool ok = RunDialog(d, steps, [&]() -> std::vector<TStep> {
    auto* F = d.DlgForm();
    auto* L = F->FileListView;
    int row = -1;
    // The dialog may be shown before its list holds the file.
    testsupport::PumpUntil([] { forms::Application->ProcessMessages(); }, [&] {
      for (int i = 0; i < L->FolderCount(); ++i)
        if (L->FolderAt(i)->FullObjectName() == rtl::Utf8ToString(clip)) row = i;
      return row >= 0;
    });
    if (row < 0 || !scene.Hang()) return {{"key Escape", {}, {}}};
    const rtl::TRect r = L->GetItemRect(row, forms::drLabel);
    const rtl::TPoint p = L->ClientToScreen({(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
    return {{"mousemove " + std::to_string(p.X) + " " + std::to_string(p.Y) + " click 3",
             [L] { return skin::LastShellContextMenu() && L->SelectedFolder(); },
             [&] {
               forms::TMenuItem* item = skin::LastShellContextMenu()->Items()->Find(u"打开");
               const auto from = std::chrono::steady_clock::now();
               if (item) item->Click();
               if (item) took = SecondsSince(from);
               returnedWhileHung = scene.StillHung();
             }},
            {"mousemove " + CentreOf(F->FileNameEdit) + " click 1 key ctrl+a type --delay 30 abc",
             [F] { return F->FileNameEdit->Text() == u"abc"; },
             [&] {
               keys = true;
               openedWhileHung = fs::exists(record);
             }},
            {"sleep 0.1", {}, [&] { scene.Resume(); }},
            {"sleep 0.1", [&] { return fs::exists(record) && fs::file_size(record) > 0; }, {}},
            {"key Escape", {}, {}}};
  }, shown);
  shell::SetOpenCommandForTests(u"");
  std::printf("figure: 打开 on the hung card returned in %.3f s\n", took);
  EXPECT_FALSE(ok);
  EXPECT_GE(took, 0) << "no 打开 for the file";
  EXPECT_TRUE(returnedWhileHung) << "打开 waited for the card";
  EXPECT_TRUE(keys) << "the dialog did not take keys while the card hung";
  EXPECT_FALSE(openedWhileHung);
  std::ifstream in(record);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, dcim + "|" + clip) << "the program starts in the file's folder, with the file";
}

// A file chosen on a card that hangs (its name typed, Return) waits for the
// card: the dialog says that it reads and goes on taking keys, and takes the
// file once the card answers. The name is typed with its extension in
// capitals: its file is then looked for on the card itself, where the name
// as the list read it could be answered from what the kernel keeps of it.
// The card's exFAT finds the file under that name.
TEST(DialogsHungDiskX11, AFileChosenOnAHungCardIsTakenOnceTheCardAnswers) {
  TVL_RUN_IN_PRIVATE_MOUNTS();
  HungDiskScene scene;
  std::string why;
  if (!StartWithAFileOnTheCard(scene, "clip.mp4", why)) GTEST_SKIP() << why;
  const std::string dcim = scene.CardFolder() + "/DCIM", clip = dcim + "/clip.MP4";
  skin::TbsSkinOpenDialog d(nullptr);
  d.Title = u"打开文件";
  d.Filter = u"所有文件|*.*";
  d.InitialDir = rtl::Utf8ToString(dcim);
  StepRunner steps;
  bool hung = false, waitShown = false, keysWhileHung = false;
  double shown = -1;
  const bool ok = RunDialog(d, steps, [&]() -> std::vector<TStep> {
    auto* F = d.DlgForm();
    auto* L = F->FileListView;
    return {{"sleep 0.1", [L] { return !L->Reading() && L->FolderCount() > 0; }, [&] { hung = scene.Hang(); }},
            {"mousemove " + CentreOf(F->FileNameEdit) + " click 1 key ctrl+a type --delay 30 clip.MP4",
             [F] { return F->FileNameEdit->Text() == u"clip.MP4"; }, {}},
            {"key Return", [F] { return F->ChoiceWaiting() && F->WaitLabel->Visible(); },
             [&, F] {
               waitShown = scene.StillHung() && F->WaitLabel->Caption() == skin::kReadingText;
               scene.Screenshot("dialogs_x11_open_choice_waits_for_the_card.png");
             }},
            {"key Tab", [F] { return !F->FileNameEdit->Focused(); },
             [&, F] { keysWhileHung = scene.StillHung() && F->ModalResult() == forms::mrNone; }},
            {"sleep 0.1", {}, [&] { scene.Resume(); }}};
  }, shown);
  EXPECT_TRUE(hung) << "the card did not hang";
  EXPECT_TRUE(waitShown) << "the dialog did not say that it waits for the card";
  EXPECT_TRUE(keysWhileHung) << "the dialog did not take keys while the choice waited";
  EXPECT_TRUE(ok) << "the file chosen while its card hung was not taken once the card answered";
  EXPECT_EQ(rtl::StringToUtf8(d.FileName()), clip);
}

// The screen point of the middle of row Name in the list of View; empty
// when the list does not hold it.
std::string RowPointOf(skin::TbsSkinFileListView* AView, const std::string& AName) {
  for (int i = 0; i < AView->FolderCount(); ++i)
    if (rtl::StringToUtf8(AView->FolderAt(i)->DisplayName()) == AName) {
      const rtl::TRect r = AView->GetItemRect(i, forms::drLabel);
      const rtl::TPoint p = AView->ClientToScreen({(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
      return std::to_string(p.X) + " " + std::to_string(p.Y);
    }
  return {};
}

// The picture dialog with its picture on a card that stops answering: a
// picture chosen in the list once the card hangs, and the dialog opened on
// a picture of the hung card (as the snapshot's picture is chosen). Each
// time the dialog shows and goes on taking keys while its preview says it
// reads; Esc closes it. When the card answers while the dialog is open, the
// preview shows the picture.
TEST(DialogsHungDiskX11, ThePictureDialogNeverWaitsForItsPicturesCard) {
  TVL_RUN_IN_PRIVATE_MOUNTS();
  HungDiskScene scene;
  std::string why;
  TSceneOptions options;
  options.Hang = false;
  options.Openbox = true;
  bool pictureMade = false;
  options.Prepare = [&](const fs::path& Card, const fs::path&) {
    pictureMade = std::system(("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=64x48 -frames:v 1 '" +
                               (Card / "DCIM" / "照片.png").string() + "'")
                                  .c_str()) == 0;
  };
  if (!scene.Start(why, options)) GTEST_SKIP() << why;
  if (!pictureMade) GTEST_SKIP() << "ffmpeg is not available";
  const std::string dcim = scene.CardFolder() + "/DCIM";
  const struct {
    const char* what;
    bool opensOnIt;  // else chosen in the list once the card hangs
    bool answers;    // the card answers while the dialog is open
    const char* shot;
  } cases[] = {{"chosen in the list", false, false, nullptr},
               {"opened on it", true, false, "dialogs_x11_picture_card_hangs.png"},
               {"opened on it, then the card answers", true, true, "dialogs_x11_picture_card_answers.png"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    skin::TbsSkinOpenPictureDialog d(nullptr);
    d.Title = u"选择图片";
    d.Filter = u"图片|*.png;*.jpg;*.bmp|所有文件|*.*";
    if (c.opensOnIt) {
      d.InitialDir = rtl::Utf8ToString(scene.Local().string());
      d.FileName = rtl::Utf8ToString(dcim + "/照片.png");
    } else {
      d.InitialDir = rtl::Utf8ToString(dcim);
    }
    StepRunner steps;
    bool waited = false, typed = false, hungWhileTyped = false, hungAtChoice = c.opensOnIt;
    std::string picture;
    double shown = -1;
    const bool ok = RunDialog(d, steps, [&]() -> std::vector<TStep> {
      auto* F = d.DlgForm();
      auto waiting = [F] {
        return F->PreviewReading() && F->ReadingLabel->Visible() && F->ReadingLabel->Caption() == u"正在读取…";
      };
      std::vector<TStep> s;
      if (!c.opensOnIt) {
        // The list may be read after the dialog shows; the card stops
        // answering once it holds the picture.
        s.push_back({"sleep 0.1", [F] { return !RowPointOf(F->FileListView, "照片.png").empty(); },
                     [&] { hungAtChoice = scene.Hang(); }});
        s.push_back({[F] { return "mousemove " + RowPointOf(F->FileListView, "照片.png") + " click 1"; },
                     [F] { return F->FileNameEdit->Text() == u"照片.png"; }, [&, waiting] { waited = waiting(); }});
      } else {
        waited = waiting();
      }
      s.push_back({"mousemove " + CentreOf(F->FileNameEdit) + " click 1 key ctrl+a type --delay 30 abc",
                   [F] { return F->FileNameEdit->Text() == u"abc"; },
                   [&] {
                     typed = true;
                     hungWhileTyped = scene.StillHung();
                     forms::Application->ProcessMessages();
                     if (c.shot && !c.answers) scene.Screenshot(c.shot);
                   }});
      if (c.answers) {
        s.push_back({"sleep 0.1", {}, [&] { scene.Resume(); }});
        s.push_back({"sleep 0.1", [F] { return !F->PreviewReading(); }, [&, F] {
                       picture = std::to_string(F->Image->Width()) + "x" + std::to_string(F->Image->Height());
                       forms::Application->ProcessMessages();
                       scene.Screenshot(c.shot);
                     }});
      }
      s.push_back({"key Escape", {}, {}});
      return s;
    }, shown);
    std::printf("figure: the picture dialog %s on the hung card: shown in %.3f s\n", c.what, shown);
    EXPECT_FALSE(ok);
    EXPECT_GE(shown, 0) << "the dialog never became active";
    EXPECT_TRUE(hungAtChoice) << "the card did not stop answering";
    EXPECT_TRUE(waited) << "the preview did not say it reads";
    EXPECT_TRUE(typed && hungWhileTyped) << "the dialog did not take keys while the card hung";
    if (c.answers) {
      EXPECT_EQ(picture, "64x48");
    } else {
      EXPECT_TRUE(scene.StillHung()) << "the dialog waited for the card";
    }
  }
}

}  // namespace
