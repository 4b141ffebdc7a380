// The select-skin and select-directory dialogs: results for OK, Cancel, Esc,
// closing and double click, the preview following the list, the remembered
// size raised to the frame's least size, the start folder, the tool bar's
// edit and new-folder button, and a gallery in three stored skins.
#include <filesystem>
#include <memory>

#include "platform/rtl/FileSys.h"
#include "platform/rtl/SysUtils.h"
#include "platform/shell/ShellNamespace.h"
#include "platform/forms/FormRender.h"
#include "platform/forms/Menus.h"
#include "skin/dialogs/bsDialogs.h"
#include "skin/dialogs/bsMessages.h"
#include "tests/platform/shell/ShellFixture.h"
#include "tests/skin/dialogs/DialogsTestUtil.h"
#include "tests/support/Looks.h"

namespace dlgtest {
namespace {

using forms::TCustomForm;
namespace fs = std::filesystem;

// Runs the dialogs modally while a callback handed to WhenShown looks at the live form and queues
// the key, click or close that ends the run. The callback copies what it sees into locals of the
// test, which are checked once Execute has returned and the form is gone. WhenShown therefore has
// to come before the Execute it belongs to, and its callback has to queue an ending. The fixture
// lends the tests three stored skins in a list and a folder tree of their own under the temporary
// directory.
class SelectDialogsTest : public DialogsTest {
 protected:
  // The base set-up runs first and its tear-down last, so the list and the folders live inside
  // whatever the base prepares.
  void SetUp() override {
    DialogsTest::SetUp();
    list = std::make_unique<TbsCompressedSkinList>(nullptr);
    for (int i = 0; i < 3; ++i) {
      auto* item = static_cast<TbsSkinListItem*>(list->Skins()->Add());
      const auto& r = resources::StoredSkin(i);
      rtl::TMemoryStream in;
      in.WriteBuffer(r.Data, rtl::Int64(r.Size));
      // Writing leaves the stream at its end, while ReadSkin reads from the current position, so
      // the stream is wound back first.
      in.SetPosition(0);
      item->ReadSkin(in);
      item->Name = u"skin" + rtl::IntToStr(i);
      // Item 1 is left without a description, so one list holds both cases: entries shown by
      // description and one that falls back to its name, "skin1".
      if (i != 1) item->Description = resources::StoredSkinName(i);
    }
    // The process id keeps test processes that run at the same time out of each other's folders.
    dir = fs::temp_directory_path() / ("tvl_seldir_" + std::to_string(::getpid()));
    // Clears what an earlier process with the same id may have left behind.
    fs::remove_all(dir);
    // Makes the root and "a" on the way to "b", so the one call yields all three levels.
    fs::create_directories(dir / "a" / "b");
    fs::create_directories(dir / ".hidden");
  }
  void TearDown() override {
    // The dialogs are locals of the test bodies and already gone here, so none still points at the
    // list.
    list.reset();
    fs::remove_all(dir);
    DialogsTest::TearDown();
  }
  // Gives the path as the UTF-16 string the dialogs use. The empty case is taken apart because
  // joining an empty name to a path would add a trailing separator, and the comparisons with the
  // dialogs' paths would fail.
  String Dir(const std::string& sub = "") { return rtl::Utf8ToString((sub.empty() ? dir : dir / sub).string()); }

  // Owned by the fixture; the dialogs only get the raw pointer.
  std::unique_ptr<TbsCompressedSkinList> list;
  fs::path dir;
};

TEST_F(SelectDialogsTest, SelectSkinListsNamesAndReturnsTheIndexUnderTheSelection) {
  TbsSelectSkinDialog d(nullptr);
  EXPECT_FALSE(d.Execute(1));  // no skin list: nothing shown
  d.SetSkinList(list.get());
  std::vector<String> names;
  // Starts at a value that is neither an entry nor -1 for "none", so a callback that never ran
  // shows up in the check.
  int previewIndex = -2;
  bool previewSkinned = false;
  WhenShown([&](TCustomForm*) {
    // The form has to be fetched inside the callback, since it exists only while Execute runs.
    auto* F = d.DlgForm();
    for (int i = 0; i < F->SkinsListBox->Items()->Count(); ++i) names.push_back(F->SkinsListBox->Items()->Strings(i));
    previewIndex = F->SkinsListBox->ItemIndex();
    // Both halves count: a skin must be loaded into the preview's data, and the preview's button
    // must be bound to that same data.
    previewSkinned = !F->PreviewSkinData->Empty && F->PreviewButton->SkinData() == F->PreviewSkinData;
    QueueKey(VK_RETURN);
  });
  EXPECT_TRUE(d.Execute(1));
  EXPECT_EQ(d.SelectedSkinIndex(), 1);
  EXPECT_EQ(names, (std::vector<String>{resources::StoredSkinName(0), u"skin1", resources::StoredSkinName(2)}));
  EXPECT_EQ(previewIndex, 1);
  EXPECT_TRUE(previewSkinned);
  EXPECT_EQ(d.DlgForm(), nullptr);

  // Arrow keys move the preview; OK takes what is under the selection.
  WhenShown([&](TCustomForm*) {
    // The run starts at entry 1, so one step down and Enter must return 2.
    QueueKey(win::VK_DOWN);
    QueueKey(VK_RETURN);
  });
  EXPECT_TRUE(d.Execute(1));
  EXPECT_EQ(d.SelectedSkinIndex(), 2);

  // Esc, Cancel and closing give False and -1.
  for (int how = 0; how < 3; ++how) {
    WhenShown([&](TCustomForm* f) {
      if (how == 0) QueueKey(VK_ESCAPE);
      if (how == 1) QueueClick(d.DlgForm()->CancelButton);
      if (how == 2) QueueClose(f);
    });
    EXPECT_FALSE(d.Execute(0)) << how;
    // The runs start at entry 0 and follow one that returned 2, so -1 can be neither the start
    // entry nor a left-over result.
    EXPECT_EQ(d.SelectedSkinIndex(), -1);
  }

  // A double click accepts the entry under it.
  WhenShown([&](TCustomForm*) {
    auto* lb = d.DlgForm()->SkinsListBox;
    // The run starts at entry 0, so a result of 2 can only come from the double click. The point
    // lies 5 and 3 pixels inside the entry's rectangle and is sent to the inner list box.
    const TRect r = lb->ItemRect(2);
    QueueDoubleClick(lb->ListBox, r.Left + 5, r.Top + 3);
  });
  EXPECT_TRUE(d.Execute(0));
  EXPECT_EQ(d.SelectedSkinIndex(), 2);
}

TEST_F(SelectDialogsTest, SelectSkinSizeTextsAndStoredSkinVariant) {
  TbsSelectSkinDialog d(form);  // the main form owns the stored skins
  d.SetSkinList(list.get());
  TSize client{};
  std::vector<String> captions;
  // Shared by two runs: each overwrites client and captions, so the checks after an Execute see
  // that run only. Esc ends it, and the result of Execute is of no interest here.
  auto grab = [&](TCustomForm* f) {
    client = {f->ClientWidth(), f->ClientHeight()};
    captions = {f->Caption(), d.DlgForm()->OpenButton->Caption(), d.DlgForm()->CancelButton->Caption(),
                d.DlgForm()->PreviewForm->Caption()};
    QueueKey(VK_ESCAPE);
  };
  WhenShown(grab);
  d.Execute(0);
  EXPECT_EQ(client.cx, 420);
  EXPECT_EQ(client.cy, 240);
  EXPECT_EQ(captions, (std::vector<String>{u"Select skin", u"OK", u"Cancel", u"Preview"}));

  // A skin with texts that lack a key keeps the built-in words there.
  TbsSkinData* s = StoredSkin(u"金属光泽");
  // Only the OK text is supplied, so the caption list must come back mixed: 确定 from the skin, the
  // other three built in.
  s->SetResourceStrData(Strings({u"MSG_BTN_OK=确定"}));
  d.SetSkinData(s);
  d.SetCtrlSkinData(s);
  WhenShown(grab);
  d.Execute(0);
  EXPECT_EQ(captions, (std::vector<String>{u"Select skin", u"确定", u"Cancel", u"Preview"}));
  // The skinned frame may raise the width to its own least size, so 420 is only a lower bound
  // here.
  EXPECT_GE(client.cx, 420);
  // Takes the texts off again, as the same skin data stays bound to the dialog for the rest of the
  // test.
  s->SetResourceStrData(nullptr);

  // Stored-skin variant: the owner's stored skins, by description or name.
  auto* a = new TbsCompressedStoredSkin(form);
  a->SetName(u"StoredA");
  auto* b = new TbsCompressedStoredSkin(form);
  b->SetName(u"StoredB");
  // Only b gets a description, so a must be listed under its component name.
  b->Description = u"第二个";
  for (auto* st : {a, b}) {
    // The two components get different skins, a the first stored one and b the third.
    const auto& r = resources::StoredSkin(st == a ? 0 : 2);
    rtl::TMemoryStream in;
    in.WriteBuffer(r.Data, rtl::Int64(r.Size));
    in.SetPosition(0);
    st->LoadFromCompressStream(in);
  }
  std::vector<String> names;
  WhenShown([&](TCustomForm*) {
    auto* lb = d.DlgForm()->SkinsListBox;
    for (int i = 0; i < lb->Items()->Count(); ++i) names.push_back(lb->Items()->Strings(i));
    QueueKey(VK_RETURN);
  });
  // The list opens on b, the second entry, so plain Enter returns b.
  EXPECT_TRUE(d.Execute(b));
  EXPECT_EQ(names, (std::vector<String>{u"StoredA", u"第二个"}));
  EXPECT_EQ(d.SelectedSkin(), b);
  WhenShown([&](TCustomForm*) { QueueKey(VK_RETURN); });
  // With no skin to start from, the list opens on its first entry, and Enter returns a.
  EXPECT_TRUE(d.Execute(static_cast<TbsCompressedStoredSkin*>(nullptr)));
  EXPECT_EQ(d.SelectedSkin(), a);
  d.SetSkinData(nullptr);
  d.SetCtrlSkinData(nullptr);
}

TEST_F(SelectDialogsTest, SelectDirectoryStartsAtTheFolderAndReturnsTheChoice) {
  // One dialog object serves all three runs, because the folder and the size it carries from one
  // run to the next are what is tested.
  TbsSkinSelectDirectoryDialog d(nullptr);
  d.Directory = Dir("a");
  String startPath;
  TSize client{};
  bool hiddenShown = false;
  WhenShown([&](TCustomForm* f) {
    auto* F = d.DlgForm();
    // Path and size are read before the callback moves the tree and resizes the form; they are the
    // start values.
    startPath = F->DirTreeView->Path();
    client = {f->ClientWidth(), f->ClientHeight()};
    EXPECT_EQ(f->Caption(), u"Select folder");
    EXPECT_EQ(F->OkButton->Caption(), u"OK");
    // ShowToolBar was not set, so the panel is not even created.
    EXPECT_EQ(F->ToolPanel, nullptr);
    hiddenShown = (F->DirTreeView->ObjectTypes() & shell::Bit(shell::otHidden)) != 0;
    f->SetClientSize(333, 300);  // the user resizes
    F->DirTreeView->SetPath(Dir("a/b"));
    QueueKey(VK_RETURN);
  });
  EXPECT_TRUE(d.Execute());
  EXPECT_EQ(startPath, Dir("a"));
  EXPECT_EQ(client.cx, 280);
  EXPECT_EQ(client.cy, 280);
  EXPECT_TRUE(hiddenShown);
  EXPECT_EQ(d.Directory, Dir("a/b"));
  // The remembered size is the client size, the same measure that SetClientSize took above.
  EXPECT_EQ(d.DialogWidth, 333);
  EXPECT_EQ(d.DialogHeight, 300);

  // Cancel keeps the folder and still remembers the size; the next run opens there.
  WhenShown([&](TCustomForm* f) {
    client = {f->ClientWidth(), f->ClientHeight()};
    startPath = d.DlgForm()->DirTreeView->Path();
    // Moves the selection away from a/b; otherwise a cancelled run that wrongly took the selection
    // would go unnoticed.
    d.DlgForm()->DirTreeView->SetPath(Dir());
    f->SetClientSize(350, 310);
    QueueKey(VK_ESCAPE);
  });
  EXPECT_FALSE(d.Execute());
  EXPECT_EQ(client.cx, 333);
  EXPECT_EQ(startPath, Dir("a/b"));
  EXPECT_EQ(d.Directory, Dir("a/b"));
  EXPECT_EQ(d.DialogWidth, 350);

  // A missing folder starts at the computer; OnShow and OnClose bracket the run.
  std::vector<std::string> events;
  // Each handler notes whether the form exists at that moment. OnShow comes before there is one,
  // OnClose while it is still there.
  d.OnShow = [&](rtl::TObject*) { events.push_back(d.DlgForm() ? "show with form" : "show"); };
  d.OnClose = [&](rtl::TObject*) { events.push_back(d.DlgForm() ? "close with form" : "close"); };
  d.Directory = Dir("gone");
  WhenShown([&](TCustomForm* f) {
    auto* tree = d.DlgForm()->DirTreeView;
    shell::TRoot root = u"rfMyComputer";
    // The expected folder is resolved apart from the tree, and its names are compared with those
    // of the tree's selection.
    std::unique_ptr<shell::TbsShellFolder> computer(shell::ResolveRootFolder(nullptr, root, root));
    // The parent of the missing folder does exist, but the tree must not settle for it.
    EXPECT_NE(tree->Path(), Dir());
    if (tree->SelectedFolder()) {
      EXPECT_EQ(tree->SelectedFolder()->DisplayName(), computer->DisplayName());
      EXPECT_EQ(tree->SelectedFolder()->PathName(), computer->PathName());
      EXPECT_TRUE(tree->Selected()->Expanded());
    } else {
      ADD_FAILURE() << "nothing selected";
    }
    QueueClose(f);
  });
  EXPECT_FALSE(d.Execute());
  EXPECT_EQ(events, (std::vector<std::string>{"show", "close with form"}));
}

// 删除 on a folder of the tree asks in the skinned message dialog with Yes
// and No, No the default and focused, also when no open-file dialog came
// first: Enter keeps the folder, Yes moves it to the trash.
TEST_F(SelectDialogsTest, DeleteInTheTreeAsksYesOrNoBeforeAnyOpenDialog) {
  ResetShellPrompts();  // as at start-up, before any dialog was made
  // The trash lies under XDG_DATA_HOME, so the deleted folder lands in the test's own
  // data/Trash/files and not in the user's trash.
  TEnvSetting data{"XDG_DATA_HOME", (dir / "data").string()};
  TbsSkinSelectDirectoryDialog d(nullptr);
  d.Directory = Dir("a");
  // Enter comes first: the folder survives that pass and the trash is still empty, so the two
  // checks on disk hold in both passes.
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "Yes" : "Enter");
    fs::create_directories(dir / "a/b");
    String question;
    bool yesShown = false, noShown = false, noDefault = false, noFocused = false;
    // Two callbacks are registered for one Execute. This one serves the directory dialog; the next
    // serves the question, which opens while del->Click() below is still running.
    WhenShown([&](TCustomForm* f) {
      auto* tree = d.DlgForm()->DirTreeView;
      tree->SetPath(Dir("a/b"));
      Pump();
      if (!tree->Selected()) {
        ADD_FAILURE() << "nothing selected";
        // Without a node there is no menu and no question, but the dialog still has to be closed
        // or Execute would not return.
        return QueueClose(f);
      }
      const rtl::TRect r = tree->Selected()->DisplayRect(true);
      // The middle of the node's text, turned into screen coordinates for the mouse calls.
      const rtl::TPoint p = tree->ClientToScreen({(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
      win::headless::MouseDown(p, 1);
      win::headless::MouseUp(p, 1);
      Pump();
      forms::TMenuItem* del = LastShellContextMenu() ? LastShellContextMenu()->Items()->Find(u"删除") : nullptr;
      if (del) del->Click();
      else ADD_FAILURE() << "no 删除 in the tree's menu";
      Pump();
      QueueClose(f);
    });
    WhenShown([&](TCustomForm* m) {
      auto* M = dynamic_cast<TbsMessageForm*>(m);
      if (!M) {
        ADD_FAILURE() << "a plain box asked";
        // A box of another kind is closed at once so that it cannot hold up the run.
        QueueClose(m);
        return;
      }
      question = M->Message->Caption();
      yesShown = M->Button(mbYes) != nullptr;
      noShown = M->Button(mbNo) != nullptr;
      // No must be the default and Yes must not be. The tests for presence come first, so a
      // missing button is not followed through a null pointer.
      noDefault = noShown && M->Button(mbNo)->Default() && !(yesShown && M->Button(mbYes)->Default());
      noFocused = noShown && M->ActiveControl() == M->Button(mbNo);
      // Only No looks like the button Enter presses: Yes, the default until
      // the question chose No, keeps no hot face.
      if (yesShown && noShown) {
        const testsupport::TShot y = testsupport::Shot(M->Button(mbYes)), n = testsupport::Shot(M->Button(mbNo));
        EXPECT_NE(y.At(4, 4), n.At(4, 4)) << "Yes is drawn as the default";
      }
      if (!yes) {
        // Inside this block the name dir means the gallery folder beside the test program and
        // hides the fixture's folder.
        const std::string dir =
            std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/gallery/";
        std::filesystem::create_directories(dir);
        forms::RenderToPng(M, dir + "select_dir_delete_question.png");
      }
      // If Yes is missing, Enter still ends the question and the failure is reported below.
      if (yes && yesShown) QueueClick(M->Button(mbYes));
      else QueueKey(VK_RETURN);
    });
    d.Execute();
    EXPECT_NE(question.find(u"确定要将文件夹“b”"), String::npos) << rtl::StringToUtf8(question);
    EXPECT_TRUE(yesShown);
    EXPECT_TRUE(noShown);
    EXPECT_TRUE(noDefault) << "No is the default button";
    EXPECT_TRUE(noFocused) << "No has the focus";
    // The folder is in exactly one place: still in the tree after Enter, in the trash after Yes.
    EXPECT_EQ(fs::is_directory(dir / "a/b"), !yes);
    EXPECT_EQ(fs::is_directory(dir / "data/Trash/files/b"), yes);
  }
}

TEST_F(SelectDialogsTest, SizeIsRaisedToTheSkinnedFramesLeastSize) {
  TbsSkinSelectDirectoryDialog d(nullptr);
  TbsSkinData* s = StoredSkin(u"金属光泽");
  d.SetSkinData(s);
  d.SetCtrlSkinData(s);
  // Far below what a frame needs, so the sizes seen later come from the frame's limits.
  d.DialogWidth = 10;
  d.DialogHeight = 10;
  d.Directory = Dir();
  int minW = 0, minH = 0;
  TSize client{};
  WhenShown([&](TCustomForm* f) {
    minW = d.DlgForm()->BSF->GetMinWidth();
    minH = d.DlgForm()->BSF->GetMinHeight();
    client = {f->ClientWidth(), f->ClientHeight()};
    EXPECT_TRUE(d.DlgForm()->BSF->BorderIcons().Empty());
    QueueKey(VK_ESCAPE);
  });
  d.Execute();
  // Guards the next two checks: with a least width of 10 or less they would prove nothing.
  EXPECT_GT(minW, 10);
  EXPECT_GE(client.cx, minW);
  EXPECT_GE(client.cy, minH);
  d.SetSkinData(nullptr);
  d.SetCtrlSkinData(nullptr);
}

TEST_F(SelectDialogsTest, ToolBarEditFollowsTheTreeAndMakesOneNewFolder) {
  TbsSkinSelectDirectoryDialog d(nullptr);
  d.ShowToolBar = true;
  d.Directory = Dir("a");
  WhenShown([&](TCustomForm*) {
    auto* F = d.DlgForm();
    EXPECT_EQ(F->DirEdit->Text(), Dir("a"));
    // An existing folder typed with Enter is selected; a missing one changes nothing.
    F->DirEdit->SetText(Dir("a/b"));
    char16_t k = 13;
    F->DirEditKeyPress(F->DirEdit, k);
    EXPECT_EQ(F->DirTreeView->Path(), Dir("a/b"));
    F->DirEdit->SetText(Dir("nowhere"));
    F->DirEditKeyPress(F->DirEdit, k);
    EXPECT_EQ(F->DirTreeView->Path(), Dir("a/b"));
    // The tree stands on a/b, so the folder is made in there.
    F->NewFolderToolButtonClick(nullptr);
    F->NewFolderToolButtonClick(nullptr);  // exists now: nothing
    QueueKey(VK_RETURN);
  });
  EXPECT_TRUE(d.Execute());
  EXPECT_TRUE(fs::is_directory(dir / "a" / "b" / "New Folder"));
  // The selection stays on the parent; the new folder does not become the result.
  EXPECT_EQ(d.Directory, Dir("a/b"));

  // Texts that lack the folder name keep the built-in one, which is there
  // already: the button makes nothing more.
  TbsSkinData& s = Skin();
  s.SetResourceStrData(Strings({u"MSG_BTN_OK=OK"}));
  d.SetCtrlSkinData(&s);
  WhenShown([&](TCustomForm*) {
    EXPECT_EQ(d.DlgForm()->CancelButton->Caption(), u"Cancel");
    EXPECT_EQ(d.DlgForm()->NewFolderToolButton->Hint(), u"Create New Folder");
    d.DlgForm()->NewFolderToolButtonClick(nullptr);
    QueueKey(VK_ESCAPE);
  });
  EXPECT_FALSE(d.Execute());
  // Counts the entries of a/b: the one folder from the first run and nothing beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "a" / "b"), fs::directory_iterator()), 1);
  d.SetCtrlSkinData(nullptr);
}

// A new folder asked for while its disk is busy is made once the disk
// answers, the button held down and its hint saying that it reads
// meanwhile; the tree then shows it. Asked again meanwhile, nothing more.
TEST_F(SelectDialogsTest, ANewFolderAskedWhileItsDiskIsBusyIsMadeOnceItAnswers) {
  BusyDisk disk(dir / "a");
  TbsSkinSelectDirectoryDialog d(nullptr);
  d.ShowToolBar = true;
  d.Directory = Dir("a");
  bool waitingShown = false, madeLater = false, made = false, raised = false, shown = false;
  WhenShown([&](TCustomForm*) {
    auto* F = d.DlgForm();
    // Waits until the tree has read and selected "a" while the disk still answers, so that later
    // only the new folder is waiting.
    ServeUntil([&] { return F->DirTreeView->Selected() && F->DirTreeView->Path() == Dir("a"); });
    disk.Hang();
    F->NewFolderToolButtonClick(nullptr);
    F->NewFolderToolButtonClick(nullptr);
    waitingShown = F->FolderWaiting() && F->NewFolderToolButton->Down() && F->NewFolderToolButton->Hint() == kReadingText;
    madeLater = !fs::exists(dir / "a" / "New Folder");
    disk.Answer();
    // ServeUntil tells whether the condition came true, so a wait that never ends becomes a failed
    // check.
    made = ServeUntil([&] { return !F->FolderWaiting(); });
    raised = !F->NewFolderToolButton->Down() && F->NewFolderToolButton->Hint() == u"Create New Folder";
    ServeUntil([&] {
      // The selected node and its children are fetched anew at each try, since the tree takes in
      // the new folder later.
      forms::TTreeNode* N = F->DirTreeView->Selected();
      for (int i = 0; N && i < N->Count(); ++i)
        if (N->Item(i)->Text() == u"New Folder") return shown = true;
      return false;
    });
    QueueKey(VK_RETURN);
  });
  EXPECT_TRUE(d.Execute());
  EXPECT_TRUE(waitingShown) << "the dialog did not say that it waits for the disk";
  EXPECT_TRUE(madeLater) << "the folder was made while its disk was busy";
  EXPECT_TRUE(made);
  EXPECT_TRUE(raised);
  EXPECT_TRUE(shown) << "the folder made late is not in the tree";
  EXPECT_TRUE(fs::is_directory(dir / "a" / "New Folder"));
  // A second request kept in the queue would have produced this numbered folder.
  EXPECT_FALSE(fs::exists(dir / "a" / "New Folder(2)"));
}

TEST_F(SelectDialogsTest, Gallery) {
  const struct {
    std::u16string skin;
    std::string name;
  } looks[] = {{u"", "plain"}, {u"金属光泽", "metal"}, {u"OFFICE2007蓝色", "office2007blue"}, {u"Mac风格", "mac"}};
  for (const auto& l : looks) {
    TbsSkinData* s = l.skin.empty() ? nullptr : StoredSkin(l.skin);
    // Made anew for each look, so no dialog carries a skin or a size over to the next one.
    TbsSelectSkinDialog ss(nullptr);
    ss.SetSkinList(list.get());
    ss.SetSkinData(s);
    ss.SetCtrlSkinData(s);
    WhenShown([&](TCustomForm* f) {
      Pump();
      EXPECT_TRUE(forms::RenderToPng(f, PicturePath("selectskin_" + l.name)));
      CheckDialogLooks(f, "selectskin", l.skin.empty());
      QueueKey(win::VK_UP);  // the preview follows the list
      // Both keys are handled only after the callback has returned, so the picture above still
      // shows entry 2.
      QueueKey(VK_ESCAPE);
      ss.DlgForm()->OnPaint = nullptr;
    });
    ss.Execute(2);
    WhenShown([&](TCustomForm* f) {
      auto* F = ss.DlgForm();
      F->SkinsListBox->SetItemIndex(0);
      // Called by hand so that the preview takes entry 0 before the second picture is drawn.
      F->SLBOnChange(nullptr);
      Pump();
      EXPECT_TRUE(forms::RenderToPng(f, PicturePath("selectskin_changed_" + l.name)));
      CheckDialogLooks(f, "selectskin_changed", l.skin.empty());
      QueueKey(VK_ESCAPE);
    });
    ss.Execute(2);
    TbsSkinSelectDirectoryDialog sd2(nullptr);
    sd2.SetSkinData(s);
    sd2.SetCtrlSkinData(s);
    sd2.ShowToolBar = true;
    sd2.Directory = Dir("a");
    WhenShown([&](TCustomForm* f) {
      Pump();
      EXPECT_TRUE(forms::RenderToPng(f, PicturePath("selectdir_" + l.name)));
      CheckDialogLooks(f, "selectdir", l.skin.empty());
      QueueKey(VK_ESCAPE);
    });
    sd2.Execute();
  }
}

}  // namespace
}  // namespace dlgtest
