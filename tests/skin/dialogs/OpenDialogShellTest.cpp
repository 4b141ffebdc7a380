// The open-file dialog's first folder when the remembered ones are gone, the
// extension matched without regard to case, New Folder on 桌面, and the
// list's commands inside the dialog: 删除 asks in the skinned message dialog
// and moves the file to the trash, Alt+Enter shows the properties dialog; a
// name typed after a folder whose read lands later, whatever order the
// click and the keys come in; a file chosen while its disk is busy, acted on
// once the disk answers.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/forms/FormRender.h"
#include "platform/forms/Menus.h"
#include "platform/rtl/FileSys.h"
#include "platform/win/InputSink.h"
#include "skin/dialogs/bsMessages.h"
#include "skin/dialogs/bsOpenDialogs.h"
#include "skin/dialogs/bsShellPrompts.h"
#include "tests/platform/shell/ShellFixture.h"
#include "tests/skin/dialogs/DialogsTestUtil.h"

namespace dlgtest {
namespace {

using forms::TCustomForm;
namespace fs = std::filesystem;

class OpenDialogShellTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    cwd = fs::current_path();
    fs::remove_all(dir);
    fs::create_directories(home / ".config");
    fs::create_directories(dir / "media");
    for (const char* n : {"media/clip.avi", "media/song.mp3"}) std::ofstream(dir / n) << "x";
  }
  void TearDown() override {
    fs::current_path(cwd);
    fs::remove_all(dir);
    DialogsTest::TearDown();
  }
  static String S(const fs::path& p) { return rtl::Utf8ToString(p.string()); }
  int Row(TbsOpenDlgForm* F, const String& name) {
    for (int i = 0; i < F->FileListView->FolderCount(); ++i)
      if (F->FileListView->FolderAt(i)->DisplayName() == name) return i;
    return -1;
  }
  void RightClick(TbsOpenDlgForm* F, const String& name) {
    const rtl::TRect r = F->FileListView->GetItemRect(Row(F, name), forms::drLabel);
    const rtl::TPoint p = F->FileListView->ClientToScreen({(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
    win::headless::MouseDown(p, 1);
    win::headless::MouseUp(p, 1);
    Pump();
  }

  fs::path dir = fs::temp_directory_path() / ("tvl_openshell_" + std::to_string(::getpid()));
  fs::path home = dir / "home";
  fs::path cwd;
  TEnvSetting homeEnv{"HOME", home.string()};
  TEnvSetting config{"XDG_CONFIG_HOME", (home / ".config").string()};
  TEnvSetting data{"XDG_DATA_HOME", (home / ".local/share").string()};
};

// Each rule that names a folder falls through when the folder is gone; the
// last resort is the videos folder when there is one, else home.
TEST_F(OpenDialogShellTest, AVanishedFolderFallsThroughToTheNextRule) {
  const struct {
    const char* file;      // FileName, under dir ("" for none)
    const char* initial;   // InitialDir, under dir ("" for none)
    bool videos;           // home/Videos exists
    const char* expected;  // under dir
  } cases[] = {
      {"media/clip.avi", "", false, "media"},
      {"gone/clip.avi", "media", false, "media"},
      {"gone/clip.avi", "gone too", true, "home/Videos"},
      {"gone/clip.avi", "", false, "home"},
      {"", "", true, "home/Videos"},
  };
  for (const auto& c : cases) {
    if (c.videos) fs::create_directories(home / "Videos");
    else fs::remove_all(home / "Videos");
    TbsSkinOpenDialog d(nullptr);
    d.SetFileName(*c.file ? S(dir / c.file) : String());
    d.InitialDir = *c.initial ? S(dir / c.initial) : String();
    String shown;
    WhenShown([&](TCustomForm* f) {
      shown = d.DlgForm()->FileListView->Path();
      QueueClose(f);
    });
    EXPECT_NO_THROW(d.Execute()) << c.file << " | " << c.initial;
    EXPECT_EQ(shown, S(dir / c.expected)) << c.file << " | " << c.initial;
  }
}

TEST_F(OpenDialogShellTest, ExtensionsMatchWithoutCaseAndNewFolderOnTheDesktopGoesHome) {
  TbsSkinOpenDialog d(nullptr);
  d.InitialDir = S(dir / "media");
  d.Filter = u"AVI|*.AVI";
  WhenShown([&](TCustomForm*) {
    d.DlgForm()->FileNameEdit->SetText(u"clip");
    QueueKey(VK_RETURN);
  });
  EXPECT_TRUE(d.Execute());
  EXPECT_EQ(d.FileName(), S(dir / "media/clip.avi")) << "the file as it is named";

  bool editing = false;
  String path;
  WhenShown([&](TCustomForm* f) {
    auto* F = d.DlgForm();
    F->FileListView->SetRoot(u"rfDesktop");
    F->NewFolderToolButtonClick(nullptr);
    path = F->FileListView->Path();
    const int row = Row(F, u"New Folder");
    editing = row >= 0 && F->FileListView->IsEditing();
    QueueClose(f);
  });
  d.Execute();
  EXPECT_TRUE(fs::is_directory(home / "New Folder"));
  EXPECT_EQ(path, S(home)) << "the list moved to the folder that got it";
  EXPECT_TRUE(editing) << "the new folder is shown, its name open for editing";
}

TEST_F(OpenDialogShellTest, DeleteAsksInTheSkinnedMessageDialogAndMovesToTheTrash) {
  TbsSkinOpenDialog d(nullptr);
  d.InitialDir = S(dir / "media");
  for (bool yes : {false, true}) {
    String question;
    WhenShown([&](TCustomForm* f) {
      auto* F = d.DlgForm();
      RightClick(F, u"clip.avi");
      ASSERT_TRUE(LastShellContextMenu());
      forms::TMenuItem* del = LastShellContextMenu()->Items()->Find(u"删除");
      ASSERT_TRUE(del);
      del->Click();
      Pump();
      QueueClose(f);
    });
    WhenShown([&](TCustomForm* m) {
      auto* M = dynamic_cast<TbsMessageForm*>(m);
      ASSERT_TRUE(M);
      question = M->Message->Caption();
      if (yes) {
        EXPECT_TRUE(forms::RenderToPng(m, PicturePath("opendialog_delete_question")));
      }
      QueueClick(M->Button(yes ? mbYes : mbNo));
    });
    d.Execute();
    EXPECT_NE(question.find(u"“clip.avi”"), String::npos) << rtl::StringToUtf8(question);
    EXPECT_EQ(fs::exists(dir / "media/clip.avi"), !yes);
    EXPECT_EQ(fs::exists(home / ".local/share/Trash/files/clip.avi"), yes);
    EXPECT_EQ(fs::exists(home / ".local/share/Trash/info/clip.avi.trashinfo"), yes);
  }
}

TEST_F(OpenDialogShellTest, AltEnterShowsThePropertiesDialog) {
  std::ofstream(dir / "media/clip.avi") << std::string(5000, 'x');
  ::chmod((dir / "media/clip.avi").c_str(), 0640);
  const std::vector<TbsPropertyRow> rows = ShellItemProperties((dir / "media/clip.avi").string());
  auto value = [&](const char16_t* caption) {
    for (const auto& r : rows)
      if (r.Caption == caption) return r.Value;
    return String(u"(none)");
  };
  EXPECT_EQ(value(u"名称:"), u"clip.avi");
  EXPECT_EQ(value(u"类型:"), u"AVI 视频文件");
  EXPECT_EQ(value(u"位置:"), S(dir / "media"));
  EXPECT_EQ(value(u"大小:"), u"4.88 KB（5,000 字节）");
  EXPECT_EQ(value(u"权限:").substr(0, 9), u"rw-r-----");
  EXPECT_NE(value(u"修改时间:"), u"(none)");
  EXPECT_EQ(ShellItemProperties((dir / "media/gone").string()).back().Caption, u"状态:");

  for (const std::u16string& skin : {std::u16string(), std::u16string(u"OFFICE2007蓝色")}) {
    TbsSkinData* s = skin.empty() ? nullptr : StoredSkin(skin);
    TbsSkinOpenDialog d(nullptr);
    d.SetSkinData(s);
    d.SetCtrlSkinData(s);
    d.InitialDir = S(dir / "media");
    String caption;
    WhenShown([&](TCustomForm* f) {
      auto* F = d.DlgForm();
      F->FileListView->SetItemIndex(Row(F, u"clip.avi"));
      F->FileListView->SetFocus();
      win::headless::KeyDown(win::VK_MENU);
      win::headless::PressKey(VK_RETURN, u"\r");
      win::headless::KeyUp(win::VK_MENU);
      Pump();
      QueueClose(f);
    });
    WhenShown([&](TCustomForm* p) {
      caption = p->Caption();
      auto* P = dynamic_cast<TbsShellPropertiesForm*>(p);
      ASSERT_TRUE(P);
      EXPECT_EQ(P->BSF->SkinData(), s);
      EXPECT_TRUE(forms::RenderToPng(p, PicturePath(std::string("properties_dialog") + (skin.empty() ? "" : "_office"))));
      QueueClick(P->OKButton);
    });
    d.Execute();
    EXPECT_EQ(caption, u"clip.avi 属性");
  }
}

// Properties of an item whose disk does not answer: the window shows at
// once with the item's name and place and says it reads; OK closes it
// while the disk still does not answer. Asked again, the window fills in
// when the disk answers, about the same centre.
TEST_F(OpenDialogShellTest, PropertiesOfAnItemOnADiskThatDoesNotAnswer) {
  std::ofstream(dir / "media/clip.avi") << std::string(5000, 'x');
  BusyDisk disk(dir / "media");
  TbsSkinOpenDialog d(nullptr);
  d.InitialDir = S(dir / "media");
  auto altEnter = [] {
    win::headless::KeyDown(win::VK_MENU);
    win::headless::PressKey(VK_RETURN, u"\r");
    win::headless::KeyUp(win::VK_MENU);
  };
  auto rows = [](TbsShellPropertiesForm* P) {
    std::vector<std::string> r;
    for (std::size_t i = 0; i < P->Captions.size(); ++i)
      r.push_back(rtl::StringToUtf8(P->Captions[i]->Caption() + P->Values[i]->Caption()));
    return r;
  };
  std::vector<std::string> waiting, filled;
  bool closedWhileBusy = false;
  rtl::TPoint centreBefore{}, centreAfter{};
  WhenShown([&](TCustomForm* f) {
    auto* F = d.DlgForm();
    F->FileListView->SetItemIndex(Row(F, u"clip.avi"));
    F->FileListView->SetFocus();
    disk.Hang();
    altEnter();
    Pump();
    closedWhileBusy = shell::DiskBusy((dir / "media").string());
    altEnter();
    Pump();
    QueueClose(f);
  });
  WhenShown([&](TCustomForm* p) {
    auto* P = dynamic_cast<TbsShellPropertiesForm*>(p);
    ASSERT_TRUE(P);
    waiting = rows(P);
    EXPECT_TRUE(forms::RenderToPng(p, PicturePath("properties_dialog_reading")));
    QueueClick(P->OKButton);
  });
  WhenShown([&](TCustomForm* p) {
    auto* P = dynamic_cast<TbsShellPropertiesForm*>(p);
    ASSERT_TRUE(P);
    centreBefore = {P->Left() + P->Width() / 2, P->Top() + P->Height() / 2};
    disk.Answer();
    EXPECT_TRUE(ServeUntil([&] { return P->Captions.size() > 3; }));
    filled = rows(P);
    centreAfter = {P->Left() + P->Width() / 2, P->Top() + P->Height() / 2};
    QueueClick(P->OKButton);
  });
  d.Execute();
  EXPECT_EQ(waiting, (std::vector<std::string>{"名称:clip.avi", "位置:" + (dir / "media").string(), "状态:正在读取…"}));
  EXPECT_TRUE(closedWhileBusy) << "OK closed the window only once the disk answered";
  ASSERT_GT(filled.size(), 3u);
  EXPECT_EQ(filled[3], "大小:4.88 KB（5,000 字节）");
  EXPECT_LE(std::abs(centreAfter.X - centreBefore.X), 1);
  EXPECT_LE(std::abs(centreAfter.Y - centreBefore.Y), 1);
}

// The folder typed into the name field with Enter while its disk does not
// answer, then the name typed as a user does it: a click in the field,
// Ctrl+A, the name. The display stamps each press; a window manager may hold
// the click back while the keys go on, so that the click comes after the
// Ctrl+A it preceded. The name stays as typed,
// also once the folder's read lands, and Enter opens it. A click that comes
// after the keys it followed still places the caret.
TEST_F(OpenDialogShellTest, ANameTypedAfterAFolderIsKeptWhateverTheClickAndTheReadDo) {
  const fs::path media = dir / "media";
  const String folder = S(media) + u"/", name = u"clip.avi";
  enum class TClick { InOrder, AfterCtrlA, LaterThanCtrlA };
  const struct {
    const char* what;
    TClick click;
  } cases[] = {{"the click comes first", TClick::InOrder},
               {"the click held back until after Ctrl+A", TClick::AfterCtrlA},
               {"a click after Ctrl+A places the caret", TClick::LaterThanCtrlA}};
  win::DWORD at = 100000;  // the display's clock, on from case to case
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BusyDisk disk(media);
    TbsSkinOpenDialog d(nullptr);
    d.InitialDir = S(dir);
    bool readHeld = false;
    int clickedAt = -1;
    String typed, afterRead, expected = name;
    WhenShown([&](TCustomForm* f) {
      auto* F = d.DlgForm();
      auto* E = F->FileNameEdit;
      const rtl::TPoint p = E->ClientToScreen({60, E->Height() / 2});
      auto click = [&](win::DWORD t) {
        win::input::MouseMove(p, t);
        win::input::MouseButton(p, 0, true, t);
        win::input::MouseButton(p, 0, false, t);
      };
      auto key = [](int vk, const std::u16string& text, win::DWORD t) {
        win::input::Key(vk, true, text, t);
        win::input::Key(vk, false, {}, t);
      };
      auto ctrlA = [](win::DWORD t) {
        win::input::Key(win::VK_CONTROL, true, {}, t);
        win::input::Key('A', true, {}, t);
        win::input::Key('A', false, {}, t);
        win::input::Key(win::VK_CONTROL, false, {}, t);
      };
      click(at += 1000);
      ctrlA(at += 10);
      win::headless::TypeText(folder);
      Pump();
      disk.Hang();
      key(VK_RETURN, u"\r", at += 10);
      Pump();
      readHeld = F->FileListView->Reading() && F->FileListView->Path() == S(media);
      const win::DWORD clickAt = at += 1000;
      switch (c.click) {
        case TClick::InOrder:
          click(clickAt);
          ctrlA(at += 10);
          win::headless::TypeText(name);
          break;
        case TClick::AfterCtrlA:
          ctrlA(at += 10);
          click(clickAt);
          win::headless::TypeText(name);
          break;
        case TClick::LaterThanCtrlA:
          ctrlA(at += 10);
          click(at += 10);
          Pump();
          clickedAt = E->SelLength() == 0 ? E->SelStart() : -1;
          win::headless::TypeText(name);
          expected = clickedAt < 0 ? String() : folder.substr(0, clickedAt) + name + folder.substr(clickedAt);
          break;
      }
      Pump();
      typed = E->Text();
      EXPECT_TRUE(disk.AnswerAndDrain());
      Pump();
      afterRead = E->Text();
      // A name mixed into the folder's path would only bring the box that
      // says its file is not there.
      if (c.click == TClick::LaterThanCtrlA || afterRead != expected) {
        QueueClose(f);
        return;
      }
      key(VK_RETURN, u"\r", at += 10);
      Pump();
      if (F->ModalResult() == forms::mrNone) QueueClose(f);  // not taken: the case fails
    });
    const bool taken = d.Execute();
    EXPECT_TRUE(readHeld) << "the folder's read was not held";
    EXPECT_EQ(rtl::StringToUtf8(typed), rtl::StringToUtf8(expected));
    EXPECT_EQ(rtl::StringToUtf8(afterRead), rtl::StringToUtf8(expected)) << "the read that landed changed the field";
    if (c.click == TClick::LaterThanCtrlA) {
      EXPECT_GT(clickedAt, 0) << "the click did not place the caret";
    } else {
      EXPECT_TRUE(taken);
      EXPECT_EQ(d.FileName(), S(media / "clip.avi"));
    }
  }
}

// A file chosen (its name typed, Enter) while its folder's disk is still
// busy with earlier work (a list still reading a slow card): the dialog
// stays, the name's label saying that it reads, and the choice is acted on
// once the disk answers, as it is when the disk answers at once: the file
// is taken, a typed path that names no file is told so, the save dialog
// asks before it overwrites. A second Enter meanwhile asks nothing more.
// 取消 meanwhile drops the choice: nothing is taken, and the late answer
// leaves the dialog shown next alone.
TEST_F(OpenDialogShellTest, AFileChosenWhileItsDiskIsBusyIsActedOnOnceItAnswers) {
  const fs::path media = dir / "media";
  const struct {
    const char* what;
    bool save;             // the save dialog, asking before it overwrites
    const char16_t* typed;
    bool cancel;           // 取消 while the choice waits
    const char* chosen;    // under media; "" for nothing
    const char16_t* told;  // the caption of the box shown after the answer; nullptr for none
  } cases[] = {
      {"a file that is there is taken", false, u"clip.avi", false, "clip.avi", nullptr},
      {"取消 drops the choice", false, u"clip.avi", true, "", nullptr},
      {"a typed path to no file is told so", false, u"sub/none.avi", false, "", u"Error"},
      {"saving over a file asks first", true, u"clip.avi", false, "clip.avi", u"Warning"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BusyDisk disk(media);
    TbsSkinOpenDialog d(nullptr);
    d.InitialDir = S(media);
    std::unique_ptr<TbsOpenDlgForm, rtl::TComponentFree> saveForm;
    if (c.save) {
      saveForm.reset(new TbsOpenDlgForm(forms::Application, true, nullptr, false));
      saveForm->FileListView->SetRoot(S(media));
      saveForm->OverwritePromt = true;
    }
    bool waitingShown = false, answered = false, toldAfterAnswer = false;
    std::vector<String> told;
    WhenShown([&](TCustomForm* f) {
      auto* F = c.save ? saveForm.get() : d.DlgForm();
      ServeUntil([&] { return Row(F, u"clip.avi") >= 0; });
      disk.Hang();
      F->FileNameEdit->SetFocus();
      F->FileNameEdit->SetText(c.typed);
      for (int enter = 0; enter < 2; ++enter) {
        win::headless::PressKey(VK_RETURN, u"\r");
        Pump();
      }
      waitingShown = f->Visible() && F->ModalResult() == forms::mrNone && F->ChoiceWaiting() &&
                     F->WaitLabel->Visible() && F->WaitLabel->Caption() == kReadingText;
      if (c.save) {
        EXPECT_TRUE(forms::RenderToPng(f, PicturePath("savedialog_choice_waiting")));
      }
      if (c.cancel) {
        QueueClick(F->CancelButton);
        return;
      }
      answered = true;
      disk.Answer();
      ServeUntil([&] { return F->ModalResult() != forms::mrNone || !told.empty(); });
      if (F->ModalResult() == forms::mrNone) QueueClose(f);
    });
    // A box shown twice (the choice acted on twice) is answered too.
    for (int box = 0; c.told && box < 2; ++box)
      WhenShown([&](TCustomForm* m) {
        told.push_back(m->Caption());
        toldAfterAnswer = answered;
        QueueKey(VK_RETURN);
      });
    const bool ok = c.save ? saveForm->ShowModal() == forms::mrOk : d.Execute();
    EXPECT_TRUE(waitingShown) << "the dialog did not wait for the disk, saying so";
    EXPECT_EQ(ok, *c.chosen != 0);
    if (ok) {
      EXPECT_EQ(c.save ? saveForm->FileName : d.FileName(), S(media / c.chosen));
    }
    EXPECT_EQ(told, c.told ? std::vector<String>{c.told} : std::vector<String>{});
    if (c.told) {
      EXPECT_TRUE(toldAfterAnswer) << "the box came before the disk answered";
    }
    if (c.cancel) {
      // The disk answers while the dialog is open again.
      bool stayedOpen = false;
      WhenShown([&](TCustomForm* f) {
        EXPECT_TRUE(disk.AnswerAndDrain());
        stayedOpen = f->Visible() && d.DlgForm()->ModalResult() == forms::mrNone;
        QueueClose(f);
      });
      EXPECT_FALSE(d.Execute());
      EXPECT_TRUE(stayedOpen) << "the dropped choice's late answer closed the next dialog";
      EXPECT_TRUE(d.FileName().empty());
    }
    forms::Screen->OnActiveFormChange = nullptr;
    scripts.clear();
  }
}

// A new folder asked for while its disk is busy is made once the disk
// answers, the name's label saying that it reads meanwhile, and the list then
// shows it; asked again meanwhile, nothing more is made. A dialog closed
// meanwhile leaves it to be made.
TEST_F(OpenDialogShellTest, ANewFolderAskedWhileItsDiskIsBusyIsMadeOnceItAnswers) {
  const fs::path media = dir / "media";
  for (const bool closed : {false, true}) {
    SCOPED_TRACE(closed ? "the dialog closed meanwhile" : "the dialog open");
    fs::remove_all(media / "New Folder");
    BusyDisk disk(media);
    TbsSkinOpenDialog d(nullptr);
    d.InitialDir = S(media);
    bool waitingShown = false, madeLater = false, listed = false, labelBack = false;
    WhenShown([&](TCustomForm* f) {
      auto* F = d.DlgForm();
      ServeUntil([&] { return Row(F, u"clip.avi") >= 0; });
      disk.Hang();
      F->NewFolderToolButtonClick(nullptr);
      F->NewFolderToolButtonClick(nullptr);  // still being made: nothing more
      Pump();
      waitingShown = F->FolderWaiting() && F->WaitLabel->Visible() && F->WaitLabel->Caption() == kReadingText &&
                     !F->OpenFileLabel->Visible();
      madeLater = !fs::exists(media / "New Folder");
      if (closed) {
        QueueClose(f);
        return;
      }
      disk.Answer();
      listed = ServeUntil([&] { return !F->FolderWaiting() && Row(F, u"New Folder") >= 0; });
      labelBack = !F->WaitLabel->Visible() && F->OpenFileLabel->Visible();
      QueueClose(f);
    });
    EXPECT_FALSE(d.Execute());
    if (closed) {
      EXPECT_TRUE(disk.AnswerAndDrain());
    } else {
      EXPECT_TRUE(listed) << "the folder made late is not in the list";
      EXPECT_TRUE(labelBack);
    }
    EXPECT_TRUE(waitingShown) << "the dialog did not say that it waits for the disk";
    EXPECT_TRUE(madeLater) << "the folder was made while its disk was busy";
    EXPECT_TRUE(fs::is_directory(media / "New Folder"));
    EXPECT_FALSE(fs::exists(media / "New Folder(2)"));
    forms::Screen->OnActiveFormChange = nullptr;
    scripts.clear();
  }
}

}  // namespace
}  // namespace dlgtest
