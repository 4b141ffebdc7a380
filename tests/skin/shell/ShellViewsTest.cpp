// The shell folder list view, tree view and combo box on fixture trees:
// enumeration, masks, sorting, columns, navigation, linking, errors.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Exceptions.h"
#include "tests/skin/shell/ShellViewsFixture.h"
#include "tests/support/FuseDisk.h"
#include "tests/support/PrivateMounts.h"

namespace shellctltest {
namespace {

// Runs the mask matcher on a table of names, then drives the list view, tree view and combo box
// over real files in a temporary tree. Most tests build the disk state first, create the controls
// on the fixture's form, and then change the disk or navigate and compare rows, nodes or entries
// with what should follow. Changes on disk are followed by a refresh, a reopened folder or a new
// path before the view is checked. Linked views are checked in both directions, since a move in
// one must reach the others. The last suite needs a mount namespace and a FUSE card, and skips
// itself with the reason where it cannot get them.
TEST(FileMask, Table) {
  struct Case {
    const char16_t* Name;
    // Patterns are separated by ';' or '|' and one hit is enough. Case is ignored (A.AVI hits
    // *.avi), an empty mask hits nothing, and *.* wants a real dot, so README passes * but not
    // *.*.
    const char16_t* Mask;
    bool Hit;
  } cases[] = {
      {u"a.avi", u"*.*|*.*", true},       {u"README", u"*.*|*.*", false},  {u"README", u"*", true},
      {u"a.avi", u"", false},             {u"A.AVI", u"*.avi;*.mp4", true}, {u"b.mp4", u"*.avi;*.mp4", true},
      {u"c.mkv", u"*.avi;*.mp4", false},  {u"x.ZIP", u"*.zip", true},       {u"ab.txt", u"?b.txt", true},
      {u"b.txt", u"?b.txt", false},       {u"f3.log", u"f[0-4].log", true}, {u"f7.log", u"f[0-4].log", false},
      {u"f7.log", u"f[!0-4].log", true},  {u"视频 1.mp4", u"视频*.mp4", true},
      // A dialog's whole filter text: the description piece matches nothing ordinary.
      {u"clip.mp4", u"视频文件 (*.mp4)|*.mp4", true}, {u"clip.avi", u"视频文件 (*.mp4)|*.mp4", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MatchesFileMask(c.Name, c.Mask), c.Hit) << rtl::StringToUtf8(c.Name) << " / " << rtl::StringToUtf8(c.Mask);
}

TEST_F(ShellViewsTest, ListShowsFixtureFoldersFirstInNaturalOrderWithoutHiddenItems) {
  tree.Dir("d/文件夹 2");
  tree.Dir("d/文件夹 10");
  tree.Dir("d/.hidden dir");
  tree.File("d/视频 片段.mp4");
  tree.File("d/b 2.avi");
  tree.File("d/b 10.avi");
  tree.File("d/.secret.txt");
  tree.File("d/NODOT");
  auto* lv = Make<TTestListView>(8, 8, 400, 300);
  lv->SetRoot(U(tree.Path("d")));
  // Numbers inside names compare by value, so "文件夹 2" comes before "文件夹 10". NODOT is missing
  // because the mask in force at the start wants a dot.
  EXPECT_EQ(Names(lv), (std::vector<String>{u"文件夹 2", u"文件夹 10", u"b 2.avi", u"b 10.avi", u"视频 片段.mp4"}));
  EXPECT_EQ(lv->Items()->Count(), 5);

  // Hidden items join the five: ".hidden dir" and ".secret.txt" make seven. The mask * then lets
  // NODOT in for eight, and the empty mask leaves the three folders, as masks do not apply to
  // folders.
  lv->SetObjectTypes(lv->ObjectTypes() | shell::Bit(shell::otHidden));
  EXPECT_EQ(lv->FolderCount(), 7);
  lv->SetMask(u"*");
  EXPECT_EQ(lv->FolderCount(), 8);
  lv->SetMask(u"");
  EXPECT_EQ(lv->FolderCount(), 3) << "folders only";

  lv->SetMask(u"*.avi");
  // The hidden bit is gone again, so two folders and two .avi files remain. Unsorted, only their
  // number is checked, since the order is then whatever the reading gives.
  lv->SetObjectTypes(shell::Bit(shell::otFolders) | shell::Bit(shell::otNonFolders));
  lv->SetSorted(false);
  EXPECT_EQ(lv->FolderCount(), 4);
  lv->SetSorted(true);
  EXPECT_EQ(Names(lv), (std::vector<String>{u"文件夹 2", u"文件夹 10", u"b 2.avi", u"b 10.avi"}));

  int refused = 0;
  // The hook sees an item before it becomes a row and can refuse it. The count of one after
  // Refresh shows that a reload asks once about this file.
  lv->OnAddFolder = [&](rtl::TObject*, TbsShellFolder* f, bool& can) {
    if (f->DisplayName() == u"b 2.avi") can = false, ++refused;
  };
  lv->Refresh();
  EXPECT_EQ(refused, 1);
  EXPECT_EQ(lv->FolderCount(), 3);
}

TEST_F(ShellViewsTest, VanishedFolderGivesItsErrorAndNoRows) {
  tree.Dir("gone/sub");
  tree.File("gone/f.mp4");
  auto* lv = Make<TTestListView>(8, 8, 400, 300);
  lv->SetRoot(U(tree.Path("gone")));
  EXPECT_EQ(lv->FolderCount(), 2);
  // Row 1 is f.mp4, after the folder. The file is removed while its row stays listed, and the
  // switch to report style then makes the view draw details for a file that is gone.
  lv->SetItemIndex(1);
  ::unlink(tree.Path("gone/f.mp4").c_str());
  lv->SetViewStyle(forms::vsReport);
  Pump();  // the row of the removed file paints with its name alone
  ::rmdir(tree.Path("gone/sub").c_str());
  ::rmdir(tree.Path("gone").c_str());
  lv->Refresh();
  EXPECT_EQ(lv->FolderCount(), 0);
  // Refresh does not raise for a folder that is gone: the view empties and keeps the errno in
  // LoadError.
  EXPECT_EQ(lv->LoadError(), ENOENT);
  Pump();
}

// Permissions do not bind the superuser: run as root, the reads that must
// fail are made with the effective user "nobody" (the saved user id keeps
// root, so the guard can switch back).
struct TAsOrdinaryUser {
  // True only when the constructor really changed the user, so the destructor does nothing in a
  // run that was unprivileged from the start.
  bool switched = false;
  TAsOrdinaryUser() {
    if (::geteuid() == 0) switched = ::seteuid(65534) == 0;
  }
  ~TAsOrdinaryUser() {
    if (switched) (void)::seteuid(0);
  }
};

TEST_F(ShellViewsTest, UnreadableFolderGivesItsErrorAndNoRows) {
  tree.Dir("locked");
  tree.File("locked/inside.mp4");
  ::chmod(tree.Path("locked").c_str(), 0);
  auto* lv = Make<TTestListView>(8, 8, 400, 300);
  lv->SetViewStyle(forms::vsReport);
  // The readable root is opened first, with the normal user. Only the move into "locked" below has
  // to fail.
  lv->SetRoot(U(tree.Root()));
  {
    TAsOrdinaryUser user;
    // If the switch had failed, root would read the folder in spite of mode 0 and the checks below
    // would fail for the wrong reason.
    ASSERT_TRUE(::geteuid() != 0);
    lv->SetPath(U(tree.Path("locked")));
  }
  EXPECT_EQ(lv->FolderCount(), 0);
  EXPECT_EQ(lv->LoadError(), EACCES);
  EXPECT_NE(lv->LoadErrorText().find(U(tree.Path("locked"))), String::npos);
  Pump();  // paints with no rows

  auto* tv = Make<TTestTreeView>(420, 8, 250, 300);
  tv->SetRoot(U(tree.Root()));
  forms::TTreeNode* root = tv->Items()->GetFirstNode();
  // "locked" is the only child the tree shows here, so Item(0) is certain to be it.
  ASSERT_EQ(root->Count(), 1);
  forms::TTreeNode* locked = root->Item(0);
  {
    TAsOrdinaryUser user;
    // The button is there before this: the tree learns that the folder cannot be read when it
    // first tries to open it, so the expansion has to happen under the ordinary user.
    locked->Expand(false);
  }
  EXPECT_EQ(locked->Count(), 0);
  EXPECT_FALSE(locked->HasChildren()) << "a folder that refuses reading loses its button";
}

TEST_F(ShellViewsTest, SymlinkLoopListsAndExpandsWithoutEnd) {
  tree.Dir("loop/sub");
  tree.Link("loop/again", ".");
  auto* lv = Make<TTestListView>(8, 8, 400, 300);
  lv->SetRoot(U(tree.Path("loop")));
  // The link to a folder is sorted among the folders, which puts "again" in row 0, where the loop
  // below opens it over and over.
  EXPECT_EQ(Names(lv), (std::vector<String>{u"again", u"sub"}));
  for (int i = 0; i < 5; ++i) {
    lv->SetItemIndex(0);
    lv->DblClick();
  }
  // The path grows by one name for each step and is not resolved to its target. Resolving it would
  // leave the path at "loop" after five double clicks.
  EXPECT_NE(lv->Path().find(u"again/again/again/again/again"), String::npos);
  EXPECT_EQ(lv->FolderCount(), 2);

  auto* tv = Make<TTestTreeView>(420, 8, 250, 300);
  tv->SetRoot(U(tree.Path("loop")));
  forms::TTreeNode* n = tv->Items()->GetFirstNode();
  // The root is level 0 and already open. Each round goes down into "again" and opens it, so that
  // the next round finds children; six rounds end at level 6.
  for (int depth = 0; depth < 6; ++depth) {
    ASSERT_GE(n->Count(), 1);
    n = n->Item(0);
    n->Expand(false);
  }
  EXPECT_EQ(n->Level(), 6);
}

TEST_F(ShellViewsTest, TenThousandFilesAreAllListedInOrder) {
  const std::string dir = tree.Dir("many");
  for (int i = 0; i < 10000; ++i) tree.File("many/clip " + std::to_string(i) + ".mp4", "");
  auto* lv = Make<TTestListView>(8, 8, 400, 300);
  lv->SetViewStyle(forms::vsReport);
  lv->SetRoot(U(dir));
  // A folder this large may take longer than the window waits: its rows
  // come when the reading does.
  ASSERT_TRUE(PumpUntil([&] { return !lv->Reading(); }));
  ASSERT_EQ(lv->FolderCount(), 10000);
  EXPECT_EQ(lv->FolderAt(0)->DisplayName(), u"clip 0.mp4");
  // Rows 9 and 10 tell natural order from plain text order, where "clip 10.mp4" would come right
  // after "clip 1.mp4".
  EXPECT_EQ(lv->FolderAt(9)->DisplayName(), u"clip 9.mp4");
  EXPECT_EQ(lv->FolderAt(10)->DisplayName(), u"clip 10.mp4");
  EXPECT_EQ(lv->FolderAt(9999)->DisplayName(), u"clip 9999.mp4");
  Pump();
  EXPECT_EQ(lv->Items()->Items(0)->Caption(), u"clip 0.mp4");
}

TEST_F(ShellViewsTest, ReportColumnsDetailsAndColumnSorts) {
  tree.Dir("c");
  tree.File("c/small.mp4", "1");
  tree.File("c/large.mp4", std::string(3000, 'x'));
  tree.File("c/middle.mp3", std::string(200, 'x'));
  tree.Dir("c/folder");
  auto* lv = Make<TTestListView>(8, 8, 500, 300);
  lv->SetRoot(U(tree.Path("c")));
  EXPECT_EQ(lv->Columns()->Count(), 0) << "icon style has no columns";
  lv->SetViewStyle(forms::vsReport);
  ASSERT_EQ(lv->Columns()->Count(), 4);
  EXPECT_EQ(lv->Columns()->Items(0)->Caption(), u"Name");
  EXPECT_EQ(lv->Columns()->Items(1)->Caption(), u"Size");
  EXPECT_EQ(lv->Columns()->Items(1)->Alignment(), forms::taRightJustify);
  EXPECT_EQ(lv->Columns()->Items(3)->Caption(), u"Modified");

  // Row of "large.mp4": caption, size, type, date.
  int large = -1;
  for (int i = 0; i < lv->FolderCount(); ++i)
    if (lv->FolderAt(i)->DisplayName() == u"large.mp4") large = i;
  ASSERT_GE(large, 0);
  forms::TListItem* it = lv->Items()->Items(large);
  EXPECT_EQ(it->Caption(), u"large.mp4");
  // The caption is column 0 and is not among the subitems, so subitem i belongs to column i + 1: 0
  // is the size, 1 the type and 2 the date.
  ASSERT_EQ(it->SubItems()->Count(), 3);
  EXPECT_FALSE(it->SubItems()->Get(0).empty());
  EXPECT_NE(it->SubItems()->Get(2).find(u':'), String::npos) << rtl::StringToUtf8(it->SubItems()->Get(2));
  EXPECT_EQ(it->ImageIndex(), shell::ikVideo);

  // Row 1 is large.mp4 now and small.mp4 after the sort. The index is kept and not the file, so a
  // caller that needs the same file must look it up again after a sort.
  lv->SetItemIndex(1);
  lv->ColClick(lv->Columns()->Items(1));  // size, ascending, folders first
  EXPECT_EQ(lv->ItemIndex(), 1) << "the selection stays on its row position";
  EXPECT_EQ(Names(lv), (std::vector<String>{u"folder", u"small.mp4", u"middle.mp3", u"large.mp4"}));
  lv->ColClick(lv->Columns()->Items(1));  // the same column again: reversed, folders last
  EXPECT_EQ(Names(lv), (std::vector<String>{u"large.mp4", u"middle.mp3", u"small.mp4", u"folder"}));
  lv->ColClick(lv->Columns()->Items(0));  // another column: ascending by name
  EXPECT_EQ(Names(lv), (std::vector<String>{u"folder", u"large.mp4", u"middle.mp3", u"small.mp4"}));
  lv->Refresh();  // a reload returns to the shell order
  EXPECT_EQ(Names(lv), (std::vector<String>{u"folder", u"large.mp4", u"middle.mp3", u"small.mp4"}));

  for (forms::TViewStyle s : {forms::vsIcon, forms::vsSmallIcon, forms::vsList, forms::vsReport}) {
    lv->SetViewStyle(s);
    Pump();
    // Row 1 is large.mp4, since the reload above restored the name order. Its icon index must not
    // depend on the view style.
    EXPECT_EQ(lv->Items()->Items(1)->ImageIndex(), shell::ikVideo);
  }
}

TEST_F(ShellViewsTest, ListNavigationBackKeysAndSelection) {
  tree.Dir("n/a/b");
  tree.File("n/a/f1.mp4");
  tree.File("n/a/f2.mp4");
  auto* lv = Make<TTestListView>(8, 8, 400, 300);
  lv->SetMultiSelect(true);
  int moved = 0;
  // Set before SetRoot on purpose for the count: it is still 1 after the Enter below, so setting
  // the root does not report a path change while entering a folder does.
  lv->OnPathChanged = [&](rtl::TObject*) { ++moved; };
  lv->SetRoot(U(tree.Path("n")));
  lv->SetItemIndex(0);
  // KeyDown takes the key by reference and may change it, so it needs a variable and a fresh value
  // for each press.
  rtl::Word enter = win::VK_RETURN;
  lv->KeyDown(enter, {});
  EXPECT_EQ(lv->Path(), U(tree.Path("n/a")));
  EXPECT_EQ(moved, 1);
  // The rows of n/a are b, f1.mp4 and f2.mp4, so index 1 is a file and the double click has no
  // folder to enter.
  lv->SetItemIndex(1);
  lv->DblClick();  // a file: the view stays
  EXPECT_EQ(lv->Path(), U(tree.Path("n/a")));
  EXPECT_EQ(lv->GetSelectedFile(), U(tree.Path("n/a/f1.mp4")));
  lv->SelectAll();
  rtl::TStringList files;
  lv->GetSelectedFiles(&files);
  // All three rows are selected, but the folder b is left out of the file list; f2.mp4 is
  // therefore entry 1 and not 2.
  ASSERT_EQ(files.Count(), 2);
  EXPECT_EQ(files.Get(1), U(tree.Path("n/a/f2.mp4")));
  rtl::Word back = win::VK_BACK;
  lv->KeyDown(back, {});
  EXPECT_EQ(lv->Path(), U(tree.Path("n")));

  // Refresh keeps the selected position; a bad path changes nothing.
  lv->SetPath(U(tree.Path("n/a")));
  lv->SetItemIndex(2);
  lv->Refresh();
  EXPECT_EQ(lv->ItemIndex(), 2);
  // The path is checked before the view gives up what it shows. The old path and its three rows
  // must survive both failures, for SetPath and for SetRoot.
  EXPECT_THROW(lv->SetPath(u"/no/such/folder"), shell::EInvalidPath);
  EXPECT_EQ(lv->Path(), U(tree.Path("n/a")));
  EXPECT_THROW(lv->SetRoot(u"/no/such/root"), rtl::Exception);
  EXPECT_EQ(lv->Path(), U(tree.Path("n/a")));
  EXPECT_EQ(lv->FolderCount(), 3);

  // Typing finds the first row from the start whose name begins with the text.
  int found = -1;
  // The arguments after the text are the row to start from and whether to wrap. "F2" finds f2.mp4
  // regardless of case. "b" sits in row 0, so a search from row 1 finds it when wrapping and gives
  // -1 otherwise.
  lv->OnDataFind(lv, u"F2", 0, true, found);
  EXPECT_EQ(found, 2);
  lv->OnDataFind(lv, u"b", 1, true, found);
  EXPECT_EQ(found, 0) << "wraps to the top";
  lv->OnDataFind(lv, u"b", 1, false, found);
  EXPECT_EQ(found, -1);
}

TEST_F(ShellViewsTest, RenameInTheListMovesTheFileAndRefusalRaises) {
  tree.Dir("r");
  tree.File("r/old name.mp4");
  tree.File("r/taken.mp4");
  auto* lv = Make<TTestListView>(8, 8, 400, 300);
  lv->SetRoot(U(tree.Path("r")));
  forms::TListItem* it = lv->Items()->Items(0);
  // Edit is called directly with the text a user would have typed, without opening an editor.
  String name = u"新 名字.mp4";
  lv->Edit(it, name);
  EXPECT_EQ(::access(tree.Path("r/新 名字.mp4").c_str(), F_OK), 0);
  // Latin names sort before Chinese ones, as the first list test shows, so the new name belongs
  // after taken.mp4. It is still in row 0: a rename in the list changes the row in place and does
  // not sort again.
  EXPECT_EQ(lv->FolderAt(0)->DisplayName(), u"新 名字.mp4");
  EXPECT_EQ(lv->Items()->Items(0)->Caption(), u"新 名字.mp4");
  // A slash separates folders and cannot be part of a file name, so the rename is refused and the
  // row must keep its last good name.
  String bad = u"a/b";
  EXPECT_THROW(lv->Edit(lv->Items()->Items(0), bad), rtl::Exception);
  EXPECT_EQ(lv->FolderAt(0)->DisplayName(), u"新 名字.mp4");
}

TEST_F(ShellViewsTest, TreeExpandsLazilyAndSelectsAPathWithItsLinkedViews) {
  tree.Dir("t/一/二/三");
  tree.Dir("t/一/旁边");
  tree.Dir("t/empty");
  tree.File("t/一/file.mp4");
  auto* tv = Make<TTestTreeView>(8, 8, 250, 300);
  auto* lv = Make<TTestListView>(270, 40, 400, 260);
  auto* cb = Make<TbsSkinShellComboBox>(270, 8, 400, 24);
  tv->SetRoot(U(tree.Path("t")));
  // Linking hands the tree's root to the other controls, which were given none of their own. The
  // list and the combo are linked to each other too, so one move can reach a control by two ways
  // and must not go round in circles.
  tv->SetShellListView(lv);
  tv->SetShellComboBox(cb);
  lv->SetShellComboBox(cb);
  EXPECT_EQ(lv->Root(), tv->Root());
  EXPECT_EQ(cb->Root(), tv->Root());

  forms::TTreeNode* root = tv->Items()->GetFirstNode();
  ASSERT_TRUE(root);
  EXPECT_TRUE(root->Expanded());
  EXPECT_TRUE(root->Selected());
  EXPECT_EQ(ChildTexts(root), (std::vector<String>{u"empty", u"一"}));
  // Whether a folder gets a button is found out without reading its children into the tree: "一"
  // has a button and still no child nodes.
  EXPECT_FALSE(root->Item(0)->HasChildren());
  EXPECT_TRUE(root->Item(1)->HasChildren());
  EXPECT_EQ(root->Item(1)->Count(), 0) << "children are read on the first expansion";

  // The tree opens each folder on the way down, reading its children as it goes, then selects the
  // last one. With t at level 0, "三" is at level 3.
  tv->SetPath(U(tree.Path("t/一/二/三")));
  ASSERT_TRUE(tv->Selected());
  EXPECT_EQ(tv->Selected()->Text(), u"三");
  EXPECT_EQ(tv->Selected()->Level(), 3);
  EXPECT_EQ(tv->Path(), U(tree.Path("t/一/二/三")));
  EXPECT_EQ(lv->Path(), tv->Path());
  EXPECT_EQ(cb->Path(), tv->Path());
  // The root's own subfolders are listed, and the chain to the current folder is put in below its
  // first step. "旁边" lies beside the chain and is not included.
  ASSERT_EQ(cb->ItemsEx()->Count(), 5);  // t, empty, 一, 二, 三
  EXPECT_EQ(cb->ItemsEx()->GetItem(cb->ItemIndex())->Caption, u"三");
  EXPECT_EQ(cb->ItemsEx()->GetItem(cb->ItemIndex())->Indent, 3);

  // The list moves up: the tree and the combo follow, without echo.
  rtl::Word back = win::VK_BACK;
  lv->KeyDown(back, {});
  EXPECT_EQ(tv->Selected()->Text(), u"二");
  EXPECT_EQ(cb->Path(), U(tree.Path("t/一/二")));

  // A pick in the combo moves both views.
  cb->SetItemIndex(0);
  EXPECT_EQ(tv->Selected(), root);
  EXPECT_EQ(lv->Path(), U(tree.Path("t")));

  // A path outside the root clears the selection without an error.
  tv->SetPath(U(tree.Root()));
  EXPECT_EQ(tv->Selected(), nullptr);
  // Unlike the existing folder outside the root above, which just clears the selection, a path
  // that does not exist raises.
  EXPECT_THROW(tv->SetPath(u"/no/such/folder"), shell::EInvalidPath);

  // A root that cannot be resolved keeps the old tree and text.
  EXPECT_THROW(tv->SetRoot(u"/no/such/root"), rtl::Exception);
  EXPECT_EQ(tv->Root(), U(tree.Path("t")));
  EXPECT_EQ(tv->Items()->GetFirstNode()->Text(), u"t");

  // Destroying a linked control clears the links.
  delete lv;
  // Both controls that pointed at the list must forget it, or their next move would call into a
  // deleted object.
  EXPECT_EQ(tv->ShellListView(), nullptr);
  EXPECT_EQ(cb->ShellListView(), nullptr);
  delete cb;
  EXPECT_EQ(tv->ShellComboBox(), nullptr);
}

TEST_F(ShellViewsTest, TreeRefreshKeepsOpenFoldersAndSelectionAndRenameResorts) {
  tree.Dir("rt/a/a1");
  tree.Dir("rt/b/b1");
  tree.Dir("rt/c");
  auto* tv = Make<TTestTreeView>(8, 8, 250, 300);
  tv->SetRoot(U(tree.Path("rt")));
  tv->SetPath(U(tree.Path("rt/b/b1")));
  // This folder is open when it disappears, so Refresh has to drop a remembered open folder
  // without failing on it.
  tv->Items()->GetFirstNode()->Item(0)->Expand(false);  // a
  ::rmdir(tree.Path("rt/a/a1").c_str());
  ::rmdir(tree.Path("rt/a").c_str());
  tree.Dir("rt/new");
  // Open folders and the selection are found again by what they stand for: "b" was opened by the
  // path set above and has to come back open, with b1 selected.
  tv->Refresh(tv->Items()->GetFirstNode());
  forms::TTreeNode* root = tv->Items()->GetFirstNode();
  EXPECT_EQ(ChildTexts(root), (std::vector<String>{u"b", u"c", u"new"}));
  EXPECT_TRUE(root->Item(0)->Expanded());
  ASSERT_TRUE(tv->Selected());
  EXPECT_EQ(tv->Path(), U(tree.Path("rt/b/b1")));

  // Renaming "c" to "a-c" re-reads the parent: the node takes its sorted place.
  forms::TTreeNode* c = root->Item(1);
  String name = u"a-c";
  tv->Edit(c, name);
  // The parent was read again, so the root is fetched anew and the node pointer c from before the
  // edit is not used any more.
  root = tv->Items()->GetFirstNode();
  EXPECT_EQ(ChildTexts(root), (std::vector<String>{u"a-c", u"b", u"new"}));
  EXPECT_EQ(::access(tree.Path("rt/a-c").c_str(), F_OK), 0);

  // With files in the tree, a folder holding only files gets a button.
  tree.File("rt/new/f.mp4");
  // Changing the object types makes files count as children. "new" holds just f.mp4, so it would
  // have no button with folders alone; it is the third child, after a-c and b.
  tv->SetObjectTypes(shell::Bit(shell::otFolders) | shell::Bit(shell::otNonFolders));
  root = tv->Items()->GetFirstNode();
  forms::TTreeNode* nw = root->Item(2);
  EXPECT_EQ(nw->Text(), u"new");
  EXPECT_TRUE(nw->HasChildren());
}

// A folder read before is read again as it opens: a folder made while the
// tree shows (the select-folder dialog's new folder, or another program's)
// shows after its parent is closed and opened again, a removed one goes, and
// the folders that stay keep their open subtrees.
TEST_F(ShellViewsTest, TreeRereadsAFolderAsItOpensAgain) {
  tree.Dir("rt/b/b1/x");
  tree.Dir("rt/c");
  tree.Dir("rt/d");
  auto* tv = Make<TTestTreeView>(8, 8, 250, 300);
  tv->SetRoot(U(tree.Path("rt")));
  tv->SetPath(U(tree.Path("rt/b/b1")));
  // b1 must be open, not merely selected, for the later check that its subtree survives when its
  // parent is read again.
  tv->Selected()->Expand(false);
  forms::TTreeNode* root = tv->Items()->GetFirstNode();
  ASSERT_EQ(ChildTexts(root), (std::vector<String>{u"b", u"c", u"d"}));
  // These two pointers are used again after the folders were reread, which works only because a
  // folder that stays keeps its node.
  forms::TTreeNode* b = root->Item(0);
  forms::TTreeNode* c = root->Item(1);
  EXPECT_FALSE(c->HasChildren());
  // The disk changes at three places while the tree is open: a new folder under the root, one in
  // the open "b", and one in "c", which has not been read.
  tree.Dir("rt/a");
  tree.Dir("rt/b/b0");
  tree.Dir("rt/c/c1");
  ::rmdir(tree.Path("rt/d").c_str());
  // This rereads "b" alone. The root's children, with the new "a" and the removed "d", are
  // compared after the root itself is closed and opened.
  b->Collapse(false);
  b->Expand(false);
  EXPECT_EQ(ChildTexts(b), (std::vector<String>{u"b0", u"b1"})) << "the new folder, in its sorted place";
  EXPECT_TRUE(b->Item(1)->Expanded()) << "b1 kept its open subtree";
  root->Collapse(false);
  root->Expand(false);
  EXPECT_EQ(ChildTexts(root), (std::vector<String>{u"a", u"b", u"c"}));
  EXPECT_EQ(root->Item(1), b) << "a folder that stays keeps its node";
  EXPECT_TRUE(c->HasChildren()) << "a folder not read yet shows its new subfolder's button";
  c->Expand(false);
  EXPECT_EQ(ChildTexts(c), (std::vector<String>{u"c1"}));
}

TEST_F(ShellViewsTest, DesktopTreeOpensTheComputer) {
  tree.Dir("视频");
  // No root is set, so the tree starts at the desktop. Its node exists and is selected but is not
  // drawn, which is what ShowRoot tells.
  auto* tv = Make<TTestTreeView>(8, 8, 250, 300);
  forms::TTreeNode* root = tv->Items()->GetFirstNode();
  ASSERT_TRUE(root);
  EXPECT_TRUE(root->Selected());
  EXPECT_FALSE(tv->ShowRoot());
  const std::vector<String> top = ChildTexts(root);
  ASSERT_GE(top.size(), 3u);
  EXPECT_EQ(top.front(), u"主文件夹");
  EXPECT_EQ(top.back(), u"文件系统");
  // Selects the computer and opens it in one call. At least one drive is expected below it, as the
  // mount at / exists on any running system.
  tv->ExpandMyComputer();
  ASSERT_TRUE(tv->Selected());
  EXPECT_EQ(tv->Selected()->Text(), u"计算机");
  EXPECT_TRUE(tv->Selected()->Expanded());
  ASSERT_GE(tv->Selected()->Count(), 1);
  EXPECT_EQ(tv->Selected()->Item(0)->ImageIndex(), shell::ikDrive);
  // A path is reached along the way its parse takes, down from the desktop.
  tv->SetPath(U(tree.Path("视频")));
  ASSERT_TRUE(tv->Selected());
  EXPECT_EQ(tv->Selected()->Text(), u"视频");
  EXPECT_EQ(tv->Path(), U(tree.Path("视频")));
}

TEST_F(ShellViewsTest, TreeWithoutShellImagesOrWithItsOwnImages) {
  tree.Dir("i/x");
  auto* tv = Make<TTestTreeView>(8, 8, 250, 300);
  tv->SetRoot(U(tree.Path("i")));
  EXPECT_EQ(tv->Images(), ShellSmallImages());
  EXPECT_EQ(tv->Items()->GetFirstNode()->Item(0)->ImageIndex(), shell::ikFolder);
  // The selected folder has an image of its own, so both indexes must be set on the node.
  EXPECT_EQ(tv->Items()->GetFirstNode()->Item(0)->SelectedIndex(), shell::ikFolderOpen);
  tv->SetUseShellImages(false);
  EXPECT_EQ(tv->Images(), nullptr);
}

TEST_F(ShellViewsTest, ComboListsDesktopComputerAndTheChainToAFolder) {
  tree.Dir("视频/2024/旅行");
  auto* cb = Make<TbsSkinShellComboBox>(8, 8, 300, 24);
  Pump();
  ASSERT_GT(cb->ItemsEx()->Count(), 2);
  EXPECT_EQ(cb->ItemIndex(), 0);
  EXPECT_EQ(cb->ItemsEx()->GetItem(0)->Indent, 0);
  EXPECT_EQ(cb->Items()->Count(), cb->ItemsEx()->Count());
  // "计算机" is followed by its mounts, one level deeper.
  int computer = -1;
  // The entry is looked up by its caption, because the number of entries before it is not fixed by
  // the test.
  for (int i = 0; i < cb->ItemsEx()->Count(); ++i)
    if (cb->ItemsEx()->GetItem(i)->Caption == u"计算机") computer = i;
  ASSERT_GE(computer, 0);
  ASSERT_LT(computer + 1, cb->ItemsEx()->Count());
  EXPECT_EQ(cb->ItemsEx()->GetItem(computer + 1)->Indent, 2);
  EXPECT_EQ(cb->ItemsEx()->GetItem(computer + 1)->ImageIndex, shell::ikDrive);

  // A folder three levels below the home folder: the missing levels come in
  // under the home entry, deeper by one each, the last one selected.
  TItemList id;
  // A return value of 0 means success, and id then holds the item list from the desktop down. The
  // combo is told of the folder by that list and not by a path text.
  ASSERT_EQ(shell::GetDesktopShellFolder()->ParseDisplayName(U(tree.Path("视频/2024/旅行")), id), 0);
  const int before = cb->ItemsEx()->Count();
  cb->ViewFolderChanged(id.get());
  EXPECT_EQ(cb->Path(), U(tree.Path("视频/2024/旅行")));
  // The chain is checked backwards from the selection: "视频", "2024" and "旅行" lie in consecutive
  // entries, so the last is indented two steps more than the first.
  const int sel = cb->ItemIndex();
  EXPECT_EQ(cb->ItemsEx()->GetItem(sel)->Caption, u"旅行");
  EXPECT_EQ(cb->ItemsEx()->GetItem(sel - 1)->Caption, u"2024");
  EXPECT_EQ(cb->ItemsEx()->GetItem(sel - 2)->Caption, u"视频");
  EXPECT_EQ(cb->ItemsEx()->GetItem(sel)->Indent, cb->ItemsEx()->GetItem(sel - 2)->Indent + 2);
  EXPECT_GE(cb->ItemsEx()->Count(), before + 2);
  cb->ViewFolderChanged(id.get());  // the folder shown: nothing changes
  EXPECT_EQ(cb->ItemIndex(), sel);

  EXPECT_THROW(cb->SetPath(u"/no/such/folder"), shell::EInvalidPath);
  // EXPECT_THROW does not hand over the exception, so a second call catches it to read the
  // message. The check above already fails if nothing is raised.
  try {
    cb->SetPath(u"/no/such/folder");
  } catch (const shell::EInvalidPath& e) {
    EXPECT_NE(e.Message().find(u"\"/no/such/folder\""), String::npos);
  }

  // With the root written in capitals the computer is not opened.
  cb->SetRoot(u"RFDESKTOP");
  EXPECT_EQ(cb->Root(), u"rfDesktop") << "same text without regard to case: nothing";
  // A path root outside of which a folder is reported keeps the root level.
  cb->SetRoot(U(tree.Path("视频")));
  // The root "视频" and its one subfolder "2024". The desktop entries are gone.
  EXPECT_EQ(cb->ItemsEx()->Count(), 2);
  TItemList outside;
  ASSERT_EQ(shell::GetDesktopShellFolder()->ParseDisplayName(u"/", outside), 0);
  cb->ViewFolderChanged(outside.get());
  EXPECT_EQ(cb->ItemIndex(), 0);
  EXPECT_EQ(cb->ItemsEx()->Count(), 2);
  // The index is held within the list: with two entries, 99 gives the same folder as 1.
  EXPECT_EQ(cb->GetFolder(99), cb->GetFolder(1)) << "past the end: the last entry";
}

TEST_F(ShellViewsTest, ContextMenuRunsVerbsThroughTheViewsHook) {
  tree.Dir("m");
  tree.File("m/gone.mp4");
  tree.File("m/stay.mp4");
  auto* lv = Make<TTestListView>(8, 8, 400, 300);
  lv->SetRoot(U(tree.Path("m")));
  lv->SetItemIndex(0);
  // A right click, button 1, on the first row. gone.mp4 is there because it sorts before stay.mp4.
  win::headless::MouseDown(lv->ClientToScreen({40, 20}), 1);
  win::headless::MouseUp(lv->ClientToScreen({40, 20}), 1);
  Pump();
  ASSERT_TRUE(LastShellContextMenu());
  forms::TMenuItem* del = LastShellContextMenu()->Items()->Find(u"删除");
  ASSERT_TRUE(del);
  // The command asks before it deletes. The fixture's Confirm records the question and returns
  // answer, which is true unless a test changes it.
  del->Click();
  EXPECT_NE(::access(tree.Path("m/gone.mp4").c_str(), F_OK), 0);
  EXPECT_EQ(Names(lv), (std::vector<String>{u"stay.mp4"})) << "a delete refreshes the view";
}

TEST_F(ShellViewsTest, TreeCommandsAndRefusedFolders) {
  tree.Dir("tc/keep");
  tree.Dir("tc/drop");
  tree.Dir("tc/skip");
  auto* tv = Make<TTestTreeView>(8, 8, 250, 300);
  // Set before the root, so that the very first reading of the folder already goes through it. Set
  // later, "skip" would stay until the next reading.
  tv->OnAddFolder = [](rtl::TObject*, TbsShellFolder* f, bool& can) { can = f->DisplayName() != u"skip"; };
  tv->SetRoot(U(tree.Path("tc")));
  forms::TTreeNode* root = tv->Items()->GetFirstNode();
  EXPECT_EQ(ChildTexts(root), (std::vector<String>{u"drop", u"keep"}));
  tv->SetSelected(root->Item(0));
  // The point is worked out from the node's own rectangle, 4 pixels inside its corner, so it does
  // not depend on row heights or indents. Press and release must use the same place.
  win::headless::MouseDown(tv->ClientToScreen({tv->NodeRect(root->Item(0), true).Left + 4, tv->NodeRect(root->Item(0), true).Top + 4}), 1);
  win::headless::MouseUp(tv->ClientToScreen({tv->NodeRect(root->Item(0), true).Left + 4, tv->NodeRect(root->Item(0), true).Top + 4}), 1);
  Pump();
  ASSERT_TRUE(LastShellContextMenu());
  forms::TMenuItem* del = LastShellContextMenu()->Items()->Find(u"删除");
  ASSERT_TRUE(del);
  del->Click();
  EXPECT_NE(::access(tree.Path("tc/drop").c_str(), F_OK), 0);
  // The root is fetched again, as the delete makes the tree read the folder once more. "skip"
  // stays refused in that reading too.
  EXPECT_EQ(ChildTexts(tv->Items()->GetFirstNode()), (std::vector<String>{u"keep"}));
  bool handled = false;
  tv->SetSelected(tv->Items()->GetFirstNode()->Item(0));
  // The verb is given directly, without a menu. handled starts as false and must be set by the
  // tree, which answers by opening the node's text for editing.
  tv->ExecuteCommand(u"RENAME", handled);
  EXPECT_TRUE(handled);
  EXPECT_TRUE(tv->IsEditing());
}

// The list over a folder holding a link into a card that does not answer: a
// FUSE card mounted in a mount namespace of the test's own (entered before
// anything starts a thread), its daemon stopped.
class ShellListHungLinkTest : public ShellViewsTest {
 protected:
  void SetUp() override {
    // The base SetUp comes second and runs only on success. TearDown uses the same test, as it is
    // called even for a skipped test and must not take down what was not started.
    why = testsupport::EnterPrivateMounts();
    if (why.empty()) ShellViewsTest::SetUp();
  }
  void TearDown() override {
    if (why.empty()) ShellViewsTest::TearDown();
  }
  // Empty means the namespace was entered; otherwise it holds the reason, which the test gives
  // when it skips.
  std::string why;
};

TEST_F(ShellListHungLinkTest, ALinkIntoAHungCardShowsNotAnsweringInItsRow) {
  if (!why.empty()) GTEST_SKIP() << why;
  tree.Dir("disk");
  // With both timeouts at 0 the kernel keeps no answers, so each look at the card goes to its
  // daemon. Cached attributes could otherwise hide that it is stopped.
  testsupport::FuseDisk card(testsupport::TFuseKind::ExFat, tree.Path("disk"), "attr_timeout=0,entry_timeout=0");
  if (!card.Mounted()) GTEST_SKIP() << card.Why();
  const std::string videos = card.Folder() + "/Videos";
  // The target folder and the link to it are made while the card still answers; after Hang this
  // call would wait for the stopped daemon.
  std::filesystem::create_directories(videos);
  tree.Dir("h/local");
  tree.File("h/clip.mp4", "12345");
  ASSERT_EQ(::symlink(videos.c_str(), tree.Path("h/Videos").c_str()), 0);
  ASSERT_TRUE(card.Hang());
  // Makes sure that looking at the card really waits. If it did not, the listing below would pass
  // without having met a hanging link.
  ASSERT_TRUE(testsupport::CardLooksWait(videos));

  auto* lv = Make<TTestListView>(8, 8, 500, 300);
  lv->SetRoot(U(tree.Path("h")));
  ASSERT_TRUE(PumpUntil([&] { return !lv->Reading(); })) << "the folder did not list while the card hangs";
  Pump();  // its rows drawn as icons first: the report rows are asked again
  lv->SetViewStyle(forms::vsReport);
  ASSERT_EQ(lv->Columns()->Count(), 4);
  // Size, type and time of each row.
  auto details = [&](const String& name) {
    std::vector<String> r;
    for (int i = 0; i < lv->FolderCount(); ++i)
      if (lv->FolderAt(i)->DisplayName() == name) {
        rtl::TStrings* sub = lv->Items()->Items(i)->SubItems();
        for (int c = 0; c < sub->Count(); ++c) r.push_back(sub->Get(c));
      }
    return r;
  };
  // The link is listed among the files, after clip.mp4, since it is not known to lead to a folder.
  // In the loop test, where the target answers, a link to a folder is sorted with the folders.
  ASSERT_EQ(Names(lv), (std::vector<String>{u"local", u"clip.mp4", u"Videos"}));
  const std::vector<String> link = details(u"Videos");
  // Size and time stay empty and the notice takes the place of the type, so the row says why it
  // has no details.
  EXPECT_EQ(link, (std::vector<String>{u"", kNotAnsweringText, u""})) << "what the link leads to is not known";
  const std::vector<String> clip = details(u"clip.mp4");
  ASSERT_EQ(clip.size(), 3u);
  // The other rows are not held up by the link: clip.mp4 shows its 5 bytes and its type, and the
  // local folder has no notice.
  EXPECT_EQ(clip[0], u"5");
  EXPECT_EQ(clip[1], u".mp4");
  EXPECT_NE(details(u"local").at(1), kNotAnsweringText);

  // Once the card answers, the link is the folder it leads to.
  card.Resume();
  ASSERT_TRUE(PumpUntil([&] {
    // No new reading is started while one is under way. When a finished one still does not show
    // the link as a folder, the view is refreshed and looked at again, until PumpUntil's time runs
    // out.
    if (lv->Reading()) return false;
    for (int i = 0; i < lv->FolderCount(); ++i)
      if (lv->FolderAt(i)->DisplayName() == u"Videos" && lv->FolderAt(i)->IsFolder()) return true;
    lv->Refresh();
    return false;
  })) << "the link does not lead to its folder once the card answers";
  EXPECT_EQ(details(u"Videos").at(1), u"") << "a folder has no type text";
}

}  // namespace
}  // namespace shellctltest
