// The shell folder tree view, list view and combo box, and the shell
// context menu they share.
#include "skin/shell/bsSkinShellCtrls.h"

#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>

#include "platform/forms/Forms.h"
#include "platform/forms/Menus.h"
#include "platform/gdi/Bitmap.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"
#include "platform/shell/SystemFolders.h"
#include "platform/shell/SystemServices.h"
#include "platform/shell/Trash.h"
#include "skin/controls/bsSkinMenuIntf.h"
#include "skin/data/bsResourceStrData.h"
#include "skin/data/bsSkinData.h"
#include "skin/shell/bsfilectrl.h"

namespace skin {

using forms::TTreeNode;
using shell::ItemListsEqual;
using shell::TItemList;

namespace {

// Sets a flag for the life of the object (also when an exception passes).
class TFlagScope {
 public:
  explicit TFlagScope(bool& Flag) : FFlag(Flag) { FFlag = true; }
  ~TFlagScope() { FFlag = false; }

 private:
  bool& FFlag;
};

template <class F>
class TFinally {
 public:
  explicit TFinally(F f) : FF(std::move(f)) {}
  ~TFinally() { FF(); }

 private:
  F FF;
};

// The hourglass while a folder is read.
class THourGlass {
 public:
  THourGlass() {
    if (forms::Screen) {
      FOld = forms::Screen->Cursor();
      forms::Screen->SetCursor(forms::crHourGlass);
    }
  }
  ~THourGlass() {
    if (forms::Screen) forms::Screen->SetCursor(FOld);
  }

 private:
  forms::TCursor FOld = forms::crDefault;
};

bool IsLoading(const rtl::TComponent* C) { return C->ComponentState().Contains(rtl::csLoading); }

String PathError(const String& Text) { return rtl::Format(u"Error setting path: \"%s\"", {Text}); }

// Parses a path against the desktop, beside the window; EInvalidPath when
// the shell cannot. A path whose disk does not answer is taken as the
// folder the mount table says it is (the view then shows that its disk does
// not answer), so a typed path never holds the window.
TItemList ParsePath(const String& Text) {
  TItemList list;
  const int code = shell::ParsePathBeside(Text, list);
  if (code == EAGAIN) list = TItemList(shell::FolderItemListOfPath(rtl::StringToFileName(Text)));
  else if (code != 0) list = TItemList();
  if (!list) throw shell::EInvalidPath(PathError(Text));
  return list;
}

// The path whose disk a folder's reading goes to: the computer reads the
// mount table alone; the desktop reads the home folder's disk (the
// user-dirs file; each user folder is looked at on its own disk).
std::string ReadPathOf(TbsShellFolder* F) {
  const std::string path = F ? F->FileSystemPath() : std::string();
  if (!path.empty()) return path;
  if (F && shell::GetDesktopShellFolder()->GetDisplayNameOf(F->AbsoluteID(), shell::SHGDN_FORPARSING) ==
               shell::ComputerParsingName)
    return "/proc/self/mountinfo";
  return shell::HomeFolder();
}

// The folder part (up to and including the last '/') of a path.
std::string FolderPart(const std::string& Path) {
  const auto p = Path.rfind('/');
  return p == std::string::npos ? std::string() : Path.substr(0, p + 1);
}

// Sort state shared by the list view's sorts and the combo box's.
TbsShellFolder* SortFolderObject = nullptr;
bool ColumnSortActive = false;
bool ColumnSortDescending = false;
int ColumnSortColumn = 0;

int ShellOrder(TbsShellFolder* A, TbsShellFolder* B) {
  const shell::PShellFolder p = A->ParentShellFolder();
  if (!p) return 0;
  return static_cast<std::int16_t>(p->CompareIDs(0, A->RelativeID(), B->RelativeID()) & 0xFFFF);
}

// What a sort knows of one row, read once before the rows move: a row whose
// file vanished meanwhile keeps what could be read (its name, its kind) and
// sorts as an empty, undated file, so the comparison never fails half-way
// through a sort and never answers differently for the same pair.
struct TSortKey {
  TbsShellFolder* F = nullptr;
  bool Folder = false;
  rtl::Int64 Size = -1;
  rtl::TDateTime Modified = -1.0;
  String Type;
  String Name;
};

TSortKey SortKeyOf(TbsShellFolder* F, bool ColumnSort, bool FileSystem) {
  TSortKey k;
  k.F = F;
  k.Folder = F->IsFolder();
  if (!ColumnSort) return k;
  k.Name = F->DisplayName();
  if (!FileSystem) return k;
  shell::TFindData d;
  try {
    F->GetFindData(d);
    k.Size = shell::FindDataFileSize(d);
    k.Modified = shell::FindDataModified(d);
    if (k.Folder) {
      // A folder's own last write orders it among folders.
      shell::TFindData file = d;
      file.Attributes &= ~std::uint32_t(rtl::faDirectory);
      k.Modified = shell::FindDataModified(file);
    }
  } catch (const rtl::Exception&) {
  }
  if (ColumnSortColumn == 2) {
    try {
      F->LoadColumnDetails(SortFolderObject, 0, 4);
      k.Type = F->ColumnDetail(2);
    } catch (const rtl::Exception&) {
      const String n = rtl::FileNameToString(F->FileSystemPath());
      const auto dot = n.rfind(u'.');
      if (dot != String::npos && n.find(u'/', dot) == String::npos) k.Type = n.substr(dot);
    }
  }
  return k;
}

int CompareSortKeys(const TSortKey& A, const TSortKey& B, bool FileSystem) {
  int r = int(B.Folder) - int(A.Folder);
  if (r == 0) r = ShellOrder(A.F, B.F);
  if (!ColumnSortActive) return r;
  // Columns other than the name sort only in a file-system folder, where
  // the detail texts are there.
  if (ColumnSortColumn == 0 || FileSystem) {
    const bool foldersApart = A.Folder != B.Folder;
    const int ff = A.Folder ? -1 : 1;
    switch (ColumnSortColumn) {
      case 0: r = foldersApart ? ff : rtl::CompareText(A.Name, B.Name); break;
      case 1:
        if (foldersApart) r = ff;
        else if (!A.Folder) r = A.Size == B.Size ? 0 : A.Size > B.Size ? 1 : -1;
        break;
      case 2: r = foldersApart ? ff : rtl::CompareText(A.Type, B.Type); break;
      case 3:
        if (foldersApart) r = ff;
        else r = A.Modified == B.Modified ? 0 : A.Modified > B.Modified ? 1 : -1;
        break;
      default: break;
    }
  }
  return ColumnSortDescending ? -r : r;
}

// Sorts the rows by the sort state above; moves only the row references.
void SortRows(std::vector<std::unique_ptr<TbsShellFolder>>& Rows) {
  const bool fileSystem = SortFolderObject && !SortFolderObject->FileSystemPath().empty();
  std::vector<TSortKey> keys;
  keys.reserve(Rows.size());
  for (auto& r : Rows) keys.push_back(SortKeyOf(r.get(), ColumnSortActive, fileSystem));
  std::vector<std::size_t> order(Rows.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return CompareSortKeys(keys[a], keys[b], fileSystem) < 0;
  });
  std::vector<std::unique_ptr<TbsShellFolder>> sorted;
  sorted.reserve(Rows.size());
  for (std::size_t i : order) sorted.push_back(std::move(Rows[i]));
  Rows.swap(sorted);
}

forms::TPopupMenu* g_lastMenu = nullptr;

}  // namespace

// ------------------------------------------------------------ reading beside

const char16_t kReadingText[] = u"正在读取…";
const char16_t kNotAnsweringText[] = u"没有响应";

String WaitText(shell::TDiskAnswer Answer) {
  switch (Answer) {
    case shell::TDiskAnswer::Reading: return kReadingText;
    case shell::TDiskAnswer::NotAnswering: return kNotAnsweringText;
    default: return String();
  }
}

bool RunBesideWindow(const String& Path, std::function<void()> Work) {
  auto job = std::make_shared<shell::TDiskJob>(std::move(Work), nullptr);
  const std::string bytes = shell::NormalisePath(rtl::StringToFileName(Path));
  if (shell::RunOnDisk(bytes.empty() ? shell::HomeFolder() : bytes, job, shell::kDiskWaitMs) ==
      shell::TDiskAnswer::Done)
    return true;
  job->Cancel();
  return false;
}

shell::PDiskJob MakeFolderBesideWindow(const String& Path, forms::TControl* Owner, std::function<void(int)> Made) {
  auto Code = std::make_shared<std::atomic<int>>(0);
  const forms::TLiveness Live = Owner->Liveness();
  auto Job = std::make_shared<shell::TDiskJob>(
      [Code, Path] {
        if (IsExistingDirectory(Path)) *Code = EEXIST;
        else if (!rtl::CreateDir(Path)) *Code = errno ? errno : EIO;
      },
      [Owner, Live, Code, Made] {
        if (!Live.Alive()) return;
        try {
          Made(*Code);
        } catch (...) {
          forms::Application->HandleException(Owner);
        }
      });
  const std::string Bytes = shell::NormalisePath(rtl::StringToFileName(Path));
  if (shell::RunOnDisk(Bytes, Job, shell::kDiskWaitMs) != shell::TDiskAnswer::Done) return Job;
  Made(*Code);
  return nullptr;
}

bool DirectoryAnswers(const String& Path, bool& Answered) {
  auto found = std::make_shared<std::atomic<bool>>(false);
  const std::string bytes = rtl::StringToFileName(Path);
  Answered = !Path.empty() ? RunBesideWindow(Path, [found, bytes] { *found = shell::IsDirectory(bytes); }) : true;
  return Answered && *found;
}

// ------------------------------------------------------------ mask, menu

namespace {

bool MatchAt(const char16_t* p, const char16_t* pe, const char16_t* n, const char16_t* ne) {
  auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
  while (p < pe) {
    if (*p == u'*') {
      ++p;
      for (const char16_t* k = n; k <= ne; ++k)
        if (MatchAt(p, pe, k, ne)) return true;
      return false;
    }
    if (n >= ne) return false;
    if (*p == u'?') {
      ++p, ++n;
      continue;
    }
    if (*p == u'[') {
      const char16_t* q = p + 1;
      bool negate = q < pe && *q == u'!';
      if (negate) ++q;
      bool hit = false;
      const char16_t c = fold(*n);
      while (q < pe && *q != u']') {
        if (q + 2 < pe && q[1] == u'-' && q[2] != u']') {
          if (c >= fold(q[0]) && c <= fold(q[2])) hit = true;
          q += 3;
        } else {
          if (c == fold(*q)) hit = true;
          ++q;
        }
      }
      if (q >= pe || hit == negate) return false;
      p = q + 1, ++n;
      continue;
    }
    if (fold(*p) != fold(*n)) return false;
    ++p, ++n;
  }
  return n == ne;
}

bool TestPattern(const String& Pattern, const String& Name) {
  if (Pattern == u"*") return true;
  if (Pattern.find(u'.') == String::npos) return false;
  return MatchAt(Pattern.data(), Pattern.data() + Pattern.size(), Name.data(), Name.data() + Name.size());
}

}  // namespace

bool MatchesFileMask(const String& Name, const String& Mask) {
  String pattern;
  for (std::size_t i = 0; i < Mask.size(); ++i) {
    const char16_t c = Mask[i];
    const bool sep = c == u';' || c == u'|';
    if (!sep) pattern += c;
    if (sep || i + 1 == Mask.size()) {
      if (TestPattern(pattern, Name)) return true;
      pattern.clear();
    }
  }
  return false;
}

namespace {

TShellPrompts DefaultPrompts() {
  TShellPrompts p;
  // Without the skinned question the plain box still asks Yes or No, No
  // first: Enter never trashes.
  p.Confirm = [](forms::TWinControl*, const String& Caption, const String& Text) {
    return forms::Application &&
           forms::Application->MessageBox(Text, Caption, win::MB_YESNO | win::MB_ICONQUESTION | win::MB_DEFBUTTON2) ==
               win::IDYES;
  };
  p.ShowError = [](forms::TWinControl*, const String& Caption, const String& Text) {
    if (forms::Application) forms::Application->MessageBox(Text, Caption);
  };
  p.ShowProperties = [](forms::TWinControl*, TbsShellFolder*) {};
  return p;
}

TShellPrompts& Prompts() {
  static TShellPrompts p = DefaultPrompts();
  return p;
}

String Quoted(const String& Name) { return u"\u201C" + Name + u"\u201D"; }

// What went wrong moving items to the trash, as the user is told it.
String TrashFailureText(const std::vector<std::string>& Paths, int Code, const std::string& Failed,
                        const std::vector<shell::TTrashedItem>& Stranded) {
  String text = rtl::Format(u"无法将%s移到回收站：%s", {Quoted(rtl::FileNameToString(Failed.substr(Failed.rfind('/') + 1))),
                                                        shell::TrashErrorMessage(Code)});
  if (!Stranded.empty()) {
    // Said as it is: these went to the trash and could not be put back.
    text += rtl::Format(u"\n以下 %d 项已移到回收站，未能放回原处：", {static_cast<int>(Stranded.size())});
    for (const shell::TTrashedItem& item : Stranded)
      text += u"\n" + rtl::FileNameToString(item.Original) + u" → " + rtl::FileNameToString(item.Trashed);
  } else if (Paths.size() > 1) {
    text += u"\n没有删除任何项目。";
  }
  return text;
}

// A command of the menu that touches its items' disk (删除, 打开) runs there,
// beside the window: Work on the disk's worker, then Done on the window's
// thread, at once when the disk answers within the wait, else when it
// answers (not at all when Control has gone by then). Meanwhile the window
// stays live and the items stay shown as they are.
void RunCommandBeside(forms::TWinControl* Control, const std::string& Path, std::function<void()> Work,
                      std::function<void()> Done) {
  const forms::TLiveness alive = Control->Liveness();
  auto job = std::make_shared<shell::TDiskJob>(std::move(Work), [alive, Done] {
    if (alive.Alive()) Done();
  });
  if (shell::RunOnDisk(Path.empty() ? shell::HomeFolder() : Path, job, shell::kDiskWaitMs) == shell::TDiskAnswer::Done)
    Done();
}

}  // namespace

void SetShellPrompts(const TShellPrompts& P) {
  if (P.Confirm) Prompts().Confirm = P.Confirm;
  if (P.ShowError) Prompts().ShowError = P.ShowError;
  if (P.ShowProperties) Prompts().ShowProperties = P.ShowProperties;
}

void ResetShellPrompts() { Prompts() = DefaultPrompts(); }

String DeleteQuestion(const std::vector<TbsShellFolder*>& Folders) {
  if (Folders.size() == 1) {
    TbsShellFolder* f = Folders.front();
    return f->IsFolder() ? rtl::Format(u"确定要将文件夹%s及其中的所有内容移到回收站吗？", {Quoted(f->DisplayName())})
                         : rtl::Format(u"确定要将%s移到回收站吗？", {Quoted(f->DisplayName())});
  }
  String text = rtl::Format(u"确定要将这 %d 项移到回收站吗？\n", {static_cast<int>(Folders.size())});
  constexpr std::size_t kListed = 10;
  for (std::size_t i = 0; i < Folders.size() && i < kListed; ++i) text += u"\n" + Folders[i]->DisplayName();
  if (Folders.size() > kListed) text += rtl::Format(u"\n……（另有 %d 项）", {static_cast<int>(Folders.size() - kListed)});
  return text;
}

bool InvokeItemVerb(TbsShellFolder* Folder, const String& Verb, forms::TWinControl* Control) {
  if (!Folder) return false;
  if (rtl::SameText(Verb, u"open")) return Folder->ExecuteDefault() != 0;
  if (rtl::SameText(Verb, u"delete")) {
    const std::string path = Folder->FileSystemPath();
    if (path.empty() || path == "/") return false;
    return shell::MoveToTrash(path) == 0;
  }
  if (rtl::SameText(Verb, u"properties")) {
    Prompts().ShowProperties(Control, Folder);
    return true;
  }
  return false;
}

forms::TPopupMenu* LastShellContextMenu() { return g_lastMenu; }

void ShowItemContextMenu(forms::TWinControl* Control, TbsShellFolder* Folder, int X, int Y) {
  if (!Folder) return;
  ShowItemsContextMenu(Control, {Folder}, X, Y);
}

void ShowItemsContextMenu(forms::TWinControl* Control, const std::vector<TbsShellFolder*>& Folders, int X, int Y) {
  if (!Control || Folders.empty() || !Folders.front()) return;
  delete g_lastMenu;
  // A skin popup menu: the menu engine of the frame of the control's form
  // shows it in that form's skin.
  auto* menu = new TbsSkinPopupMenu(nullptr);
  menu->ComponentForm = forms::GetParentForm(Control);
  if (menu->ComponentForm) menu->ComponentForm->FreeNotification(menu);
  g_lastMenu = menu;
  auto* hook = dynamic_cast<IShellMenuCommandHook*>(Control);
  struct TVerb {
    const char16_t* Caption;
    const char16_t* Verb;
  };
  const TVerb verbs[] = {{u"打开", u"open"}, {u"重命名", u"rename"}, {u"删除", u"delete"}};
  // The menu runs its verb on the items it was opened for; their objects
  // belong to the view, which may read its folder again meanwhile, so what
  // the commands need is taken now.
  TbsShellFolder* first = Folders.front();
  const String path = first->PathName();
  std::vector<std::string> paths;
  // What may be done to the items is asked of their disk beside the window;
  // a disk that does not answer offers 打开 alone.
  struct TCaps {
    std::vector<std::pair<shell::PShellFolder, TItemList>> Items;
    std::vector<shell::TbsShellFolderCapabilities> Caps;
  };
  auto caps = std::make_shared<TCaps>();
  for (TbsShellFolder* f : Folders) {
    paths.push_back(f->FileSystemPath());
    caps->Items.emplace_back(f->ParentShellFolder(), TItemList(shell::ItemListClone(f->RelativeID())));
  }
  const bool answered = RunBesideWindow(rtl::FileNameToString(paths.front()), [caps] {
    for (auto& [parent, id] : caps->Items) caps->Caps.push_back(shell::ItemCapabilities(parent, id.get()));
  });
  auto capsOf = [&](std::size_t i) { return answered ? caps->Caps[i] : 0u; };
  bool canDelete = true;
  for (std::size_t i = 0; i < Folders.size(); ++i)
    canDelete = canDelete && !paths[i].empty() && (capsOf(i) & shell::Bit(shell::fcCanDelete));
  const String question = DeleteQuestion(Folders);
  for (const TVerb& v : verbs) {
    const String verb = v.Verb;
    if (verb == u"rename" && (Folders.size() != 1 || !(capsOf(0) & shell::Bit(shell::fcCanRename))))
      continue;
    if (verb == u"delete" && !canDelete) continue;
    auto* item = new forms::TMenuItem(g_lastMenu);
    item->SetCaption(v.Caption);
    item->OnClick = [hook, Control, verb, path, paths, question](rtl::TObject*) {
      bool handled = false;
      if (hook) hook->ExecuteCommand(verb, handled);
      auto completed = [hook, verb](bool Ok) {
        if (hook) hook->CommandCompleted(verb, Ok);
      };
      if (handled) return completed(true);
      if (verb == u"delete") {
        // Asked here; the items go to the trash on their disk, all or none.
        if (paths.empty() || !Prompts().Confirm(Control, u"删除", question)) return completed(false);
        struct TTrash {
          int Code = 0;
          std::string Failed;
          std::vector<shell::TTrashedItem> Stranded;
        };
        auto trash = std::make_shared<TTrash>();
        RunCommandBeside(
            Control, paths.front(),
            [trash, paths] { trash->Code = shell::MoveAllToTrash(paths, &trash->Failed, &trash->Stranded); },
            [trash, paths, Control, completed] {
              if (trash->Code != 0)
                Prompts().ShowError(Control, u"删除",
                                    TrashFailureText(paths, trash->Code, trash->Failed, trash->Stranded));
              completed(trash->Code == 0);
            });
      } else if (verb == u"open") {
        // The item is looked for and its program started on its disk; the
        // program starts in the item's folder.
        const std::string file = paths.front().empty() ? rtl::StringToFileName(path) : paths.front();
        auto opened = std::make_shared<std::atomic<bool>>(false);
        RunCommandBeside(
            Control, file,
            [opened, file] {
              struct stat st;
              if (file.empty() || ::lstat(file.c_str(), &st) != 0) return;
              *opened = shell::OpenDocument(rtl::FileNameToString(file),
                                            rtl::FileNameToString(FolderPart(file)), nullptr);
            },
            [opened, completed] { completed(*opened); });
      } else {
        completed(false);  // 重命名 is the view's own
      }
    };
    g_lastMenu->Items()->Add(item);
  }
  const rtl::TPoint p = Control->ClientToScreen({X, Y});
  g_lastMenu->SetPopupComponent(Control);
  g_lastMenu->Popup(p.X, p.Y);
}

// ================================================================ tree view

TbsCustomShellTreeView::TbsCustomShellTreeView(TComponent* AOwner) : TbsSkinCustomTreeView(AOwner) {
  SetShowRoot(false);
  SetHideSelection(false);
  ApplyImages();
}

TbsCustomShellTreeView::~TbsCustomShellTreeView() {
  FDestroying = true;
  CancelAllReads();
  delete FNotifier;
  FNotifier = nullptr;
  FreeAllNodes();
  delete FRootFolder;
  FRootFolder = nullptr;
}

TbsShellFolder* TbsCustomShellTreeView::FolderOf(TTreeNode* Node) const {
  return Node ? static_cast<TbsShellFolder*>(Node->Data()) : nullptr;
}

TbsShellFolder* TbsCustomShellTreeView::SelectedFolder() const { return FolderOf(Selected()); }

bool TbsCustomShellTreeView::UserImages() const { return Images() && Images() != ShellSmallImages(); }

void TbsCustomShellTreeView::ApplyImages() {
  if (UserImages()) return;
  SetImages(FUseShellImages ? ShellSmallImages() : nullptr);
}

void TbsCustomShellTreeView::SetUseShellImages(bool Value) {
  FUseShellImages = Value;
  ApplyImages();
}

void TbsCustomShellTreeView::SetRoot(const TRoot& Value) {
  if (rtl::SameText(Value, FRoot)) return;
  FOldRoot = FRoot;
  FRoot = Value;
  RootChanged();
}

void TbsCustomShellTreeView::SetObjectTypes(TShellObjectTypes Value) {
  FObjectTypes = Value;
  RootChanged();
}

void TbsCustomShellTreeView::RootChanged() {
  if (FUpdating) return;
  TFlagScope u(FUpdating);
  BuildRoot();
  if (FListView) FListView->SetRoot(FRoot);
}

void TbsCustomShellTreeView::BuildRoot() {
  if (IsLoading(this)) return;
  String error;
  bool failed = false;
  try {
    FRootFolder = shell::ResolveRootFolder(FRootFolder, FOldRoot, FRoot);
  } catch (const rtl::Exception& e) {
    error = e.Message();
    failed = true;
  }
  if (FRootFolder) {
    TFlagScope l(FLoadingRoot);
    FreeAllNodes();
    TTreeNode* node = Items()->Add(nullptr, u"");
    auto* obj = new TbsShellFolder(nullptr, FRootFolder->AbsoluteID(), FRootFolder->ShellFolder());
    node->SetData(obj);
    node->SetText(shell::ItemDisplayText(shell::GetDesktopShellFolder(), obj->AbsoluteID(), shell::SHGDN_NORMAL));
    if (FUseShellImages && !UserImages()) {
      node->SetImageIndex(shell::ShellImageIndex(obj->AbsoluteID(), false, false));
      node->SetSelectedIndex(shell::ShellImageIndex(obj->AbsoluteID(), false, true));
    }
    // Opening it reads it (beside the window); its button goes when it has nothing.
    node->SetHasChildren(true);
    node->Expand(false);
    SetSelected(node);
  }
  if (failed) throw rtl::Exception(error);
}

// What a worker reads of a node's folder: the children and, for each, whether
// its node shows an expand button. A child that is a disk of its own (a
// mount point, the computer) is not looked at: it shows the button, and is
// read when it is opened, on its own disk's worker.
struct TbsCustomShellTreeView::TNodeRead {
  shell::PShellFolder Folder;
  std::uint32_t Flags = 0;
  bool NonFolders = false;
  std::string Path;  // the folder's own path; empty for a virtual folder
  int Code = 0;
  std::vector<TItemList> Items;
  std::vector<bool> Buttons;

  void Run() {
    Code = Folder->EnumObjects(Flags, Items);
    const std::vector<std::string> mounts = shell::ReadMountPoints();
    auto isMount = [&](const std::string& p) { return std::find(mounts.begin(), mounts.end(), p) != mounts.end(); };
    Buttons.assign(Items.size(), false);
    for (std::size_t i = 0; i < Items.size(); ++i) {
      const shell::TItemView it = shell::ReadItem(Items[i].get());
      if (!it.Valid || !(it.Flags & shell::ifFolder)) continue;
      // A folder whose disk did not answer when it was listed (a user
      // folder that leads onto a hung card) is not looked into here: that
      // would hold this disk's worker behind it.
      if (it.Flags & shell::ifNotAnswering) {
        Buttons[i] = true;
        continue;
      }
      std::string path;
      if (it.Kind == shell::TItemKind::Mount) path = std::string(it.Bytes);
      else if (it.Kind == shell::TItemKind::Name && !Path.empty()) path = shell::JoinPath(Path, it.Bytes);
      if (path.empty() || path == "/" || isMount(path)) {
        Buttons[i] = true;
        continue;
      }
      if (NonFolders) {
        Buttons[i] = shell::FolderHasItems(shell::BindSubFolder(Folder, Items[i].get()), Flags);
      } else {
        Buttons[i] = shell::ItemHasSubFolders(Folder, Items[i].get());
      }
    }
  }
};

bool TbsCustomShellTreeView::ReadNode(TTreeNode* Node, bool Again) {
  TbsShellFolder* f = FolderOf(Node);
  if (!f || !f->ShellFolder()) return true;
  CancelNodeRead(Node);
  auto read = std::make_shared<TNodeRead>();
  read->Folder = f->ShellFolder();
  read->Flags = shell::ObjectTypesToEnumFlags(FObjectTypes);
  read->NonFolders = (FObjectTypes & shell::Bit(shell::otNonFolders)) != 0;
  read->Path = f->FileSystemPath();
  auto job = std::make_shared<shell::TDiskJob>([read] { read->Run(); }, [this, Node, read, Again] {
    FNodeReads.erase(Node);
    Items()->BeginUpdate();
    {
      TFinally end([this] { Items()->EndUpdate(); });
      RemoveWaitNodes(Node);
      if (Again) RefillNode(Node, *read);
      else FillNode(Node, *read);
      Node->SetHasChildren(Node->Count() > 0);
    }
    Invalidate();
    // A folder to be selected below this one is looked for again.
    if (FPendingSelect) {
      TItemList pending = std::move(FPendingSelect);
      SelectItemList(pending.get());
    }
  });
  const shell::TDiskAnswer answer = shell::RunOnDisk(ReadPathOf(f), job, shell::kDiskWaitMs);
  if (answer == shell::TDiskAnswer::Done) {
    if (Again) RefillNode(Node, *read);
    else FillNode(Node, *read);
    return true;
  }
  FNodeReads[Node] = job;
  // A node read for the first time shows the wait as its one child; one
  // read again keeps what it showed.
  if (!Again && Node->Count() == 0) {
    TTreeNode* wait = Items()->AddChild(Node, WaitText(answer));
    wait->SetImageIndex(-1);
    wait->SetSelectedIndex(-1);
  }
  return false;
}

void TbsCustomShellTreeView::RemoveWaitNodes(TTreeNode* Node) {
  for (TTreeNode* c = Node->GetFirstChild(); c;) {
    TTreeNode* next = c->GetNextSibling();
    if (!FolderOf(c)) c->Delete();
    c = next;
  }
}

void TbsCustomShellTreeView::CancelNodeRead(TTreeNode* Node) {
  auto it = FNodeReads.find(Node);
  if (it == FNodeReads.end()) return;
  it->second->Cancel();
  FNodeReads.erase(it);
}

void TbsCustomShellTreeView::CancelAllReads() {
  for (auto& [node, job] : FNodeReads) job->Cancel();
  FNodeReads.clear();
  for (auto& [node, job] : FNodeChecks) job->Cancel();
  FNodeChecks.clear();
  FPendingSelect = TItemList();
}

void TbsCustomShellTreeView::PopulateNode(TTreeNode* Node) {
  if (!FolderOf(Node)) return;
  THourGlass hg;
  Items()->BeginUpdate();
  TFinally end([this] { Items()->EndUpdate(); });
  ReadNode(Node, false);
}

void TbsCustomShellTreeView::FillNode(TTreeNode* Node, TNodeRead& Read) {
  TbsShellFolder* f = FolderOf(Node);
  if (!f || Read.Code != 0) return;
  std::vector<std::unique_ptr<TbsShellFolder>> kids;
  shell::MakeChildren(f, Read.Items, kids);
  // The buttons go with their children through the sort.
  std::vector<std::pair<std::unique_ptr<TbsShellFolder>, bool>> rows;
  for (std::size_t i = 0; i < kids.size(); ++i) rows.emplace_back(std::move(kids[i]), Read.Buttons[i]);
  const shell::PShellFolder sf = f->ShellFolder();
  std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
    return sf->CompareIDs(0, a.first->RelativeID(), b.first->RelativeID()) < 0;
  });
  for (auto& [k, button] : rows) InitNode(Items()->AddChild(Node, u""), std::move(k), button);
}

void TbsCustomShellTreeView::InitNode(TTreeNode* Node, std::unique_ptr<TbsShellFolder> Obj, bool Button) {
  TbsShellFolder* f = Obj.release();
  Node->SetData(f);
  Node->SetText(f->DisplayName());
  if (FUseShellImages && !UserImages()) {
    Node->SetImageIndex(shell::ShellImageIndex(f->AbsoluteID(), false, false));
    Node->SetSelectedIndex(shell::ShellImageIndex(f->AbsoluteID(), false, true));
  }
  if (Node->SelectedIndex() == 0) Node->SetSelectedIndex(Node->ImageIndex());
  Node->SetHasChildren(Button);
  bool canAdd = true;
  if (OnAddFolder) OnAddFolder(this, f, canAdd);
  if (!canAdd) Node->Delete();
}

void TbsCustomShellTreeView::RereadChildren(TTreeNode* Node) {
  if (!FolderOf(Node)) return;
  ReadNode(Node, true);
}

void TbsCustomShellTreeView::RefillNode(TTreeNode* Node, TNodeRead& Read) {
  TbsShellFolder* f = FolderOf(Node);
  // A folder that cannot be read now keeps what it showed.
  if (!f || Read.Code != 0) return;
  std::vector<std::unique_ptr<TbsShellFolder>> kids;
  shell::MakeChildren(f, Read.Items, kids);
  THourGlass hg;
  Items()->BeginUpdate();
  TFinally end([this] { Items()->EndUpdate(); });
  auto same = [](TbsShellFolder* a, TbsShellFolder* b) {
    return a && b && ItemListsEqual(a->AbsoluteID(), b->AbsoluteID());
  };
  for (TTreeNode* c = Node->GetFirstChild(); c;) {
    TTreeNode* next = c->GetNextSibling();
    if (std::none_of(kids.begin(), kids.end(), [&](const auto& k) { return same(k.get(), FolderOf(c)); }))
      c->Delete();
    c = next;
  }
  bool added = false;
  for (std::size_t i = 0; i < kids.size(); ++i) {
    auto& k = kids[i];
    TTreeNode* shown = nullptr;
    for (TTreeNode* c = Node->GetFirstChild(); c && !shown; c = c->GetNextSibling())
      if (same(k.get(), FolderOf(c))) shown = c;
    if (shown) {
      // A folder not read yet may have gained or lost its subfolders.
      if (shown->Count() == 0) shown->SetHasChildren(Read.Buttons[i]);
      continue;
    }
    InitNode(Items()->AddChild(Node, u""), std::move(k), Read.Buttons[i]);
    added = true;
  }
  if (added && f->ShellFolder())
    Node->CustomSort([this, sf = f->ShellFolder()](TTreeNode* a, TTreeNode* b) {
      TbsShellFolder *fa = FolderOf(a), *fb = FolderOf(b);
      return fa && fb ? sf->CompareIDs(0, fa->RelativeID(), fb->RelativeID()) : 0;
    });
}

bool TbsCustomShellTreeView::CanExpand(TTreeNode* Node) {
  if (Designing() && Node->Level() > 0) return true;
  bool ok = TbsSkinCustomTreeView::CanExpand(Node);
  if (ok) {
    TbsShellFolder* f = FolderOf(Node);
    if (f && f->IsFolder()) {
      if (Node->Count() > 0) RereadChildren(Node);
      else if (Node->HasChildren()) PopulateNode(Node);
    } else if (f) {
      f->ExecuteDefault();
    }
  }
  Node->SetHasChildren(Node->Count() > 0);
  return ok;
}

TTreeNode* TbsCustomShellTreeView::FindNodeByItemList(PCItemIDList Id, TTreeNode* Start) {
  if (!Start || !Id) return nullptr;
  const int level = Start->Level();
  for (TTreeNode* n = Start; n; n = n->GetNext()) {
    if (n != Start && n->Level() <= level) break;
    TbsShellFolder* f = FolderOf(n);
    if (f && ItemListsEqual(f->AbsoluteID(), Id)) return n;
  }
  return nullptr;
}

void TbsCustomShellTreeView::SelectItemList(PCItemIDList Id) {
  if (IsLoading(this) || !Id) return;
  FPendingSelect = TItemList();
  if (TbsShellFolder* s = SelectedFolder(); s && ItemListsEqual(s->AbsoluteID(), Id)) return;
  TFlagScope u(FUpdating);
  Items()->BeginUpdate();
  std::vector<shell::PItemIDList> ancestors = shell::ItemListAncestors(Id);
  TFinally end([&] {
    shell::ItemListAncestorsFree(ancestors);
    Items()->EndUpdate();
  });
  TTreeNode* start = Items()->GetFirstNode();
  for (shell::PItemIDList a : ancestors)
    if (TTreeNode* n = FindNodeByItemList(a, start)) {
      n->Expand(false);
      start = n;
    }
  TTreeNode* target = FindNodeByItemList(Id, start);
  if (!target && !FNodeReads.empty()) {
    // A folder on the way is still being read: the selection is made when
    // it comes back; meanwhile the deepest folder found is selected.
    FPendingSelect = TItemList(shell::ItemListClone(Id));
    target = start;
  }
  SetSelected(target);
  if (target && Selected() == target) {
    TbsShellFolder* f = FolderOf(target);
    if (FListView) FListView->NavigateFromLink(f->AbsoluteID());
    if (FComboBox) FComboBox->ViewFolderChanged(f->AbsoluteID());
  }
}

String TbsCustomShellTreeView::Path() {
  TbsShellFolder* f = SelectedFolder();
  return f ? f->PathName() : String();
}

void TbsCustomShellTreeView::SetPath(const String& Value) {
  FPath = Value;
  TItemList list = ParsePath(Value);
  SelectItemList(list.get());
  if (TTreeNode* n = Selected()) {
    // The folder still to come (a disk on the way has not answered) stays
    // wanted: this is no choice of the user's.
    TItemList pending = std::move(FPendingSelect);
    n->Expand(false);
    CanChange(n);
    if (pending) FPendingSelect = std::move(pending);
  }
  FPath = Value;
}

bool TbsCustomShellTreeView::CanChange(TTreeNode* Node) {
  const bool ok = TbsSkinCustomTreeView::CanChange(Node);
  if (ok && !FUpdating && Node && !FDestroying) {
    FPendingSelect = TItemList();  // the user chose: a selection still to come is dropped
    const bool ar = FAutoRefresh;
    SetAutoRefresh(false);
    TbsShellFolder* f = FolderOf(Node);
    if (f && !f->IsFolder() && f->Parent()) f = f->Parent();
    if (f) {
      TFlagScope u(FUpdating);
      if (FComboBox) FComboBox->ViewFolderChanged(f->AbsoluteID());
      if (FListView) FListView->NavigateFromLink(f->AbsoluteID());
    }
    FNodeToMonitor = Node;
    SetAutoRefresh(ar);
    FNodeToMonitor = nullptr;
  }
  return ok;
}

void TbsCustomShellTreeView::SetAutoRefresh(bool Value) {
  FAutoRefresh = Value;
  if (IsLoading(this)) return;
  delete FNotifier;
  FNotifier = nullptr;
  if (!Value || FDestroying) return;
  TbsShellFolder* f = FNodeToMonitor ? FolderOf(FNodeToMonitor) : FRootFolder;
  FNotifier = new shell::TbsShellChangeNotifier(this);
  FNotifier->SetWatchSubTree(false);
  FNotifier->SetRoot(f ? f->PathName() : String());
  FNotifier->SetOnChange([this] { RefreshSelected(); });
}

void TbsCustomShellTreeView::RefreshSelected() {
  if (Selected()) Refresh(Selected());
}

void TbsCustomShellTreeView::Refresh(TTreeNode* Node) {
  TbsShellFolder* old = FolderOf(Node);
  if (!old || !old->ShellFolder()) return;
  THourGlass hg;
  TItemList top, sel;
  if (TbsShellFolder* t = FolderOf(TopItem())) top = TItemList(shell::ItemListClone(t->AbsoluteID()));
  if (TbsShellFolder* s = SelectedFolder()) sel = TItemList(shell::ItemListClone(s->AbsoluteID()));
  // The rebuilt subtree takes the place of the old one without telling the
  // linked controls: it shows the same folders.
  const bool wasUpdating = FUpdating;
  FUpdating = true;
  Items()->BeginUpdate();
  TFinally end([&] {
    Items()->EndUpdate();
    FUpdating = wasUpdating;
  });
  TTreeNode* nn = Items()->Insert(Node, u"");
  TbsShellFolder* parentObj = FolderOf(Node->Parent());
  auto* obj = new TbsShellFolder(parentObj, old->RelativeID(), old->ShellFolder());
  nn->SetData(obj);
  PopulateNode(nn);
  nn->SetImageIndex(shell::ShellImageIndex(obj->AbsoluteID(), false, false));
  nn->SetSelectedIndex(shell::ShellImageIndex(obj->AbsoluteID(), false, true));
  nn->SetHasChildren(nn->Count() > 0);
  nn->SetText(obj->DisplayName());
  std::vector<TItemList> open;
  const int level = Node->Level();
  for (TTreeNode* n = Node; n; n = n->GetNext()) {
    if (n != Node && n->Level() <= level) break;
    if (n->Expanded() && FolderOf(n)) open.emplace_back(shell::ItemListClone(FolderOf(n)->AbsoluteID()));
  }
  for (const TItemList& id : open)
    if (TTreeNode* m = FindNodeByItemList(id.get(), nn)) m->Expand(false);
  Node->Delete();
  if (sel) SetSelected(FindNodeByItemList(sel.get(), Items()->GetFirstNode()));
  if (top)
    if (TTreeNode* t = FindNodeByItemList(top.get(), Items()->GetFirstNode())) SetTopItem(t);
}

void TbsCustomShellTreeView::ExpandMyComputer() {
  TRoot r = u"rfMyComputer";
  std::unique_ptr<TbsShellFolder> f(shell::ResolveRootFolder(nullptr, r, r));
  SelectItemList(f->AbsoluteID());
  if (Selected()) Selected()->Expand(false);
}

void TbsCustomShellTreeView::Edit(TTreeNode* Node, String& S) {
  if (OnEdited) OnEdited(this, Node, S);
  if (!Node) return;
  if (TbsShellFolder* f = FolderOf(Node); f && f->Rename(S)) Node->SetText(S);
  if (Node->Parent()) Refresh(Node->Parent());
}

void TbsCustomShellTreeView::NodeRemoving(TTreeNode* Node) {
  CancelNodeRead(Node);
  CancelNodeCheck(Node);
  delete FolderOf(Node);
  Node->SetData(nullptr);
  TbsSkinCustomTreeView::NodeRemoving(Node);
}

void TbsCustomShellTreeView::FreeAllNodes() {
  CancelAllReads();
  if (Items()->Count() == 0) return;
  Items()->BeginUpdate();
  for (int i = 0; i < Items()->Count(); ++i) {
    TTreeNode* n = Items()->Item(i);
    delete FolderOf(n);
    n->SetData(nullptr);
  }
  Items()->Clear();
  Items()->EndUpdate();
}

void TbsCustomShellTreeView::ClearTree() { FreeAllNodes(); }

void TbsCustomShellTreeView::KeyDown(rtl::Word& Key, forms::TShiftState Shift) {
  const forms::TLiveness Here = Liveness();  // its handler may free it
  TbsSkinCustomTreeView::KeyDown(Key, Shift);
  if (!Here.Alive()) return;
  if (Key == win::VK_F2 && Selected() && !IsEditing()) Selected()->EditText();
}

void TbsCustomShellTreeView::MouseDown(forms::TMouseButton Button, forms::TShiftState Shift, int X, int Y) {
  const forms::TLiveness Here = Liveness();  // its handler may free it
  TbsSkinCustomTreeView::MouseDown(Button, Shift, X, Y);
  if (!Here.Alive()) return;
  if (Button != forms::mbRight) return;
  // A right click selects the node under the pointer first.
  if (TTreeNode* n = GetNodeAt(X, Y)) SetSelected(n);
  DoContextPopup(X, Y);
}

void TbsCustomShellTreeView::DoContextPopup(int X, int Y) {
  if (FAutoContext && (!PopupMenu() || !PopupMenu()->AutoPopup()))
    ShowItemContextMenu(this, SelectedFolder(), X, Y);
}

// 打开 starts the item's program in the item's folder (the menu does that
// beside the window): the program's own working directory, never ours.
void TbsCustomShellTreeView::ExecuteCommand(const String& Verb, bool& Handled) {
  if (rtl::SameText(Verb, u"rename") && Selected()) {
    Selected()->EditText();
    Handled = true;
  }
}

void TbsCustomShellTreeView::CommandCompleted(const String& Verb, bool Succeeded) {
  if (!Succeeded || !Selected()) return;
  if (rtl::SameText(Verb, u"delete")) {
    // The node goes unless its item is still there as a file, which its
    // disk is asked beside the window; a disk that does not answer keeps
    // the node until it does.
    TTreeNode* node = Selected();
    const std::string p = SelectedFolder() ? SelectedFolder()->FileSystemPath() : std::string();
    if (p.empty()) return node->Delete();
    CancelNodeCheck(node);
    auto existingFile = std::make_shared<std::atomic<bool>>(false);
    auto job = std::make_shared<shell::TDiskJob>(
        [existingFile, p] {
          struct stat st;
          *existingFile = ::stat(p.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
        },
        [this, node, existingFile] {
          FNodeChecks.erase(node);
          if (!*existingFile) node->Delete();
        });
    if (shell::RunOnDisk(p, job, shell::kDiskWaitMs) != shell::TDiskAnswer::Done) {
      FNodeChecks[node] = job;
      return;
    }
    if (!*existingFile) node->Delete();
  } else if (rtl::SameText(Verb, u"paste")) {
    Refresh(Selected());
  }
}

void TbsCustomShellTreeView::CancelNodeCheck(TTreeNode* Node) {
  auto it = FNodeChecks.find(Node);
  if (it == FNodeChecks.end()) return;
  it->second->Cancel();
  FNodeChecks.erase(it);
}

void TbsCustomShellTreeView::SetShellListView(TbsCustomShellListView* Value) {
  if (Value == FListView) return;
  if (Value) {
    Value->SetRoot(FRoot);
    Value->FTreeView = this;
    Value->FreeNotification(this);
  } else if (FListView) {
    FListView->FTreeView = nullptr;
  }
  FListView = Value;
}

void TbsCustomShellTreeView::SetShellComboBox(TbsCustomShellComboBox* Value) {
  if (Value == FComboBox) return;
  if (Value) {
    Value->SetRoot(FRoot);
    Value->FTreeView = this;
    Value->FreeNotification(this);
  } else if (FComboBox) {
    FComboBox->FTreeView = nullptr;
  }
  FComboBox = Value;
}

void TbsCustomShellTreeView::Notification(TComponent* AComponent, rtl::TOperation Operation) {
  TbsSkinCustomTreeView::Notification(AComponent, Operation);
  if (Operation != rtl::opRemove) return;
  if (AComponent == FListView) FListView = nullptr;
  else if (AComponent == FComboBox) FComboBox = nullptr;
  if (AComponent == FNotifier) FNotifier = nullptr;
}

void TbsCustomShellTreeView::Loaded() {
  TbsSkinCustomTreeView::Loaded();
  BuildRoot();
}

void TbsCustomShellTreeView::CreateWnd() {
  TbsSkinCustomTreeView::CreateWnd();
  FreeAllNodes();
  ApplyImages();
  if (!FLoadingRoot) {
    BuildRoot();
    if (!FPath.empty()) SetPath(FPath);
  }
}

void TbsCustomShellTreeView::DestroyWnd() {
  FreeAllNodes();
  TbsSkinCustomTreeView::DestroyWnd();
}

// ================================================================ list view

TbsCustomShellListView::TbsCustomShellListView(TComponent* AOwner) : TbsSkinCustomListView(AOwner) {
  SetOwnerData(true);
  SetHideSelection(false);
  SetSmallImages(ShellSmallImages());
  SetLargeImages(ShellLargeImages());
  OnData = [this](TObject*, forms::TListItem* Item) { OwnerDataFetch(Item); };
  OnDataFind = [this](TObject*, const String& S, int Start, bool Wrap, int& Index) {
    Index = OwnerDataFind(S, Start, Wrap);
  };
}

TbsCustomShellListView::~TbsCustomShellListView() {
  CancelRead();
  delete FNotifier;
  FNotifier = nullptr;
  FFolders.clear();
  delete FRootFolder;
  FRootFolder = nullptr;
}

void TbsCustomShellListView::ClearFolderList() {
  // A read still out is for the rows that go: it shows nothing any more.
  CancelRead();
  if (!ComponentState().Contains(rtl::csDestroying)) Items()->SetCount(0);
  FFolders.clear();
}

TbsShellFolder* TbsCustomShellListView::FolderAt(int Index) const {
  if (FFolders.empty()) return nullptr;
  return FFolders.at(static_cast<std::size_t>(Index)).get();
}

void TbsCustomShellListView::ResolveRoot() {
  // The new folder is made first; the rows, whose parent is the old one,
  // go before it.
  TbsShellFolder* f = shell::ResolveRootFolder(nullptr, FOldRoot, FRoot);
  ClearFolderList();
  delete FRootFolder;
  FRootFolder = f;
}

void TbsCustomShellListView::SetRoot(const TRoot& Value) {
  if (rtl::SameText(Value, FRoot)) return;
  FOldRoot = FRoot;
  FRoot = Value;
  ResolveRoot();
  FSettingRoot = true;
  RebuildView();
}

String TbsCustomShellListView::Path() const { return FRootFolder ? FRootFolder->PathName() : String(); }

void TbsCustomShellListView::SetPath(const String& Value) {
  TItemList list = ParsePath(Value);
  NavigateTo(list.get());
}

void TbsCustomShellListView::SetMask(const String& Value) {
  if (Value == FMask) return;
  FMask = Value;
  RebuildView();
}

void TbsCustomShellListView::SetObjectTypes(TShellObjectTypes Value) {
  FObjectTypes = Value;
  if (!IsLoading(this)) RebuildView();
}

void TbsCustomShellListView::SetSorted(bool Value) {
  if (Value == FSorted) return;
  FSorted = Value;
  LoadItems();
}

void TbsCustomShellListView::SetViewStyle(forms::TViewStyle Value) {
  TbsSkinCustomListView::SetViewStyle(Value);
  if (Value == forms::vsReport) BuildColumns();
  // The row fetched last holds what the style before showed (a report row
  // holds its details too): the rows are asked again.
  ResetRowCache();
}

void TbsCustomShellListView::NavigateTo(PCItemIDList Id) {
  if (FUpdating || !Id) return;
  if (FRootFolder) {
    if (ItemListsEqual(FRootFolder->AbsoluteID(), Id)) return;
    ClearFolderList();
    delete FRootFolder;
    FRootFolder = nullptr;
  }
  FSettingRoot = false;
  FRootFolder = shell::FolderObjectFromItemList(Id);
  RebuildView();
  if (OnPathChanged) OnPathChanged(this);
}

void TbsCustomShellListView::NavigateFromLink(PCItemIDList Id) {
  if (FUpdating || !Id) return;
  if (FRootFolder && ItemListsEqual(FRootFolder->AbsoluteID(), Id)) return;
  NavigateTo(Id);
}

void TbsCustomShellListView::RebuildView() {
  if (FUpdating) return;
  TFlagScope u(FUpdating);
  const bool ar = FAutoRefresh;
  SetAutoRefresh(false);
  TFinally back([&] { SetAutoRefresh(ar); });
  SyncLinkedControls();
  LoadItems();
  if (ViewStyle() == forms::vsReport) BuildColumns();
  // The scroll bars the new rows need take their places now, so that the
  // view's first picture of the folder is laid out for its final size (a bar
  // that appeared only after it would cover the first column's last row).
  UpDateScrollBars();
}

void TbsCustomShellListView::SyncLinkedControls() {
  if (FSettingRoot) {
    if (FTreeView) FTreeView->SetRoot(FRoot);
  } else if (FRootFolder) {
    if (FTreeView) FTreeView->SelectItemList(FRootFolder->AbsoluteID());
    if (FComboBox) FComboBox->ViewFolderChanged(FRootFolder->AbsoluteID());
  }
  FSettingRoot = false;
}

// What a worker reads of the list's folder: its items and, in a folder of
// the file system, each item's find data (the detail columns and the
// sorts use it; the window's thread does not look at the disk for it).
struct TbsCustomShellListView::TFolderRead {
  shell::PShellFolder Folder;
  std::uint32_t Flags = 0;
  std::string Path;  // empty for a virtual folder
  int Code = 0;
  std::vector<TItemList> Items;
  std::vector<std::unique_ptr<shell::TFindData>> Data;

  void Run() {
    Code = Folder->EnumObjects(Flags, Items);
    if (Path.empty()) return;
    // A child that is a disk of its own (a mount point) is not looked at: its
    // disk may not answer, and this folder's disk must not wait for it. It
    // is a folder with nothing more to tell.
    const std::vector<std::string> mounts = shell::ReadMountPoints();
    Data.resize(Items.size());
    for (std::size_t i = 0; i < Items.size(); ++i) {
      const shell::TItemView it = shell::ReadItem(Items[i].get());
      if (!it.Valid || it.Kind != shell::TItemKind::Name) continue;
      const std::string path = shell::JoinPath(Path, it.Bytes);
      auto d = std::make_unique<shell::TFindData>();
      if (std::find(mounts.begin(), mounts.end(), path) != mounts.end()) {
        d->Attributes = rtl::faDirectory;
        d->FileName = rtl::FileNameToString(it.Bytes);
        Data[i] = std::move(d);
      } else if (shell::ReadFindData(path, *d)) {
        Data[i] = std::move(d);
      }
    }
  }
};

void TbsCustomShellListView::CancelRead() {
  if (FRead) FRead->Cancel();
  FRead = nullptr;
  FReadAnswer = shell::TDiskAnswer::Done;
}

void TbsCustomShellListView::LoadItems() {
  if ((IsLoading(this) && !HandleAllocated()) || !FRootFolder) return;
  Items()->BeginUpdate();
  TFinally end([this] { Items()->EndUpdate(); });
  ClearFolderList();
  CancelRead();
  FLoadError = 0;
  if (!FRootFolder->ShellFolder()) {
    FLoadError = ENOTDIR;
    return;
  }
  auto read = std::make_shared<TFolderRead>();
  read->Folder = FRootFolder->ShellFolder();
  read->Flags = shell::ObjectTypesToEnumFlags(FObjectTypes);
  read->Path = FRootFolder->FileSystemPath();
  auto job = std::make_shared<shell::TDiskJob>([read] { read->Run(); }, [this, read] {
    FRead = nullptr;
    FReadAnswer = shell::TDiskAnswer::Done;
    {
      Items()->BeginUpdate();
      TFinally end([this] { Items()->EndUpdate(); });
      ShowItems(*read);
    }
    if (ViewStyle() == forms::vsReport) BuildColumns();
    UpDateScrollBars();
    Invalidate();
  });
  const shell::TDiskAnswer answer = shell::RunOnDisk(ReadPathOf(FRootFolder), job, shell::kDiskWaitMs);
  if (answer == shell::TDiskAnswer::Done) {
    ShowItems(*read);
    return;
  }
  FRead = job;
  FReadAnswer = answer;
  Invalidate();
}

void TbsCustomShellListView::ShowItems(TFolderRead& Read) {
  ClearFolderList();
  std::vector<std::unique_ptr<TbsShellFolder>> kids;
  shell::MakeChildren(FRootFolder, Read.Items, kids);
  for (std::size_t i = 0; i < kids.size() && i < Read.Data.size(); ++i)
    if (Read.Data[i]) kids[i]->SetFindData(*Read.Data[i]);
  FLoadError = Read.Code;
  if (FLoadError != 0) return;
  FFolders.reserve(kids.size());
  for (auto& k : kids) {
    bool canAdd = true;
    // A link into a disk that did not answer may lead to a folder: it is
    // shown whatever the mask, its row saying that it does not answer.
    if (!k->IsFolder() && !(shell::ReadItem(k->RelativeID()).Flags & shell::ifNotAnswering)) {
      const std::string path = k->FileSystemPath();
      const auto slash = path.rfind('/');
      const String name = path.empty() ? String() : rtl::FileNameToString(path.substr(slash + 1));
      canAdd = MatchesFileMask(name, FMask);
    }
    if (OnAddFolder) OnAddFolder(this, k.get(), canAdd);
    if (canAdd) FFolders.push_back(std::move(k));
  }
  if (FSorted) {
    SortFolderObject = FRootFolder;
    ColumnSortActive = false;
    TFinally clear([] { SortFolderObject = nullptr; });
    SortRows(FFolders);
  }
  Items()->SetCount(static_cast<int>(FFolders.size()));
}

void TbsCustomShellListView::Paint() {
  TbsSkinCustomListView::Paint();
  if (!FRead) return;
  // The wait is said where the first row would be.
  const rtl::TRect a = ItemsArea();
  gdi::TCanvas* c = Canvas();
  c->Font()->Assign(Font());
  c->Font()->SetColor(gdi::clGrayText);
  c->Brush()->SetStyle(gdi::bsClear);
  c->TextOut(a.Left + 6, a.Top + 4, WaitText(FReadAnswer));
}

String TbsCustomShellListView::LoadErrorText() const {
  return FLoadError ? shell::FolderErrorText(FRootFolder, FLoadError) : String();
}

void TbsCustomShellListView::AddDefaultColumns(int Count) {
  struct TCol {
    const char16_t* Key;
    const char16_t* Text;
    forms::TAlignment Align;
    int Width;
  };
  static const TCol cols[] = {{u"FLV_NAME", u"Name", forms::taLeftJustify, 25},
                              {u"FLV_SIZE", u"Size", forms::taRightJustify, 10},
                              {u"FLV_TYPE", u"Type", forms::taLeftJustify, 10},
                              {u"FLV_MODIFIED", u"Modified", forms::taLeftJustify, 14}};
  TbsResourceStrData* rs = SkinData() ? SkinData()->ResourceStrData() : nullptr;
  // The width of "X" in the view's font, measured off screen (the view's
  // own canvas has no device outside painting).
  gdi::TBitmap measure(1, 1);
  measure.Canvas()->Font()->Assign(Font());
  const int x = std::max(1, measure.Canvas()->TextWidth(u"X"));
  for (int i = 0; i < Count && i < 4; ++i) {
    forms::TListColumn* c = Columns()->Add();
    c->SetCaption(rs ? rs->ResStrOr(cols[i].Key, cols[i].Text) : String(cols[i].Text));
    c->SetAlignment(cols[i].Align);
    c->SetWidth(cols[i].Width * x);
  }
}

void TbsCustomShellListView::BuildColumns() {
  if (!FRootFolder || !FRootFolder->ShellFolder()) return;
  BeginUpdate();
  TFinally end([this] { EndUpdate(); });
  Columns()->Clear();
  FRootFolder->SetViewHandle(reinterpret_cast<std::uintptr_t>(HandleAllocated() ? Handle() : nullptr));
  // A folder of the file system has the detail columns (told by its path,
  // not by a look at its disk).
  AddDefaultColumns(FRootFolder->FileSystemPath().empty() ? 1 : 4);
}

void TbsCustomShellListView::OwnerDataFetch(forms::TListItem* Item) {
  const int i = Item->Index();
  if (i < 0 || i >= FolderCount()) return;
  TbsShellFolder* f = FFolders[static_cast<std::size_t>(i)].get();
  Item->SetCaption(f->DisplayName());
  Item->SetImageIndex(f->ImageIndex(ViewStyle() == forms::vsIcon));
  if (ViewStyle() != forms::vsReport) return;
  const int n = Columns()->Count();
  // A link into a disk that did not answer when the folder was read: what it
  // leads to (its size, kind and time) is not known, and its type column
  // says so as a folder that does not answer is told.
  if (shell::ReadItem(f->RelativeID()).Flags & shell::ifNotAnswering) {
    constexpr int kTypeColumn = 2;  // Name, Size, Type, Modified
    for (int c = 1; c < n; ++c) Item->SubItems()->Add(c == kTypeColumn ? String(kNotAnsweringText) : String());
    return;
  }
  // A file removed since the folder was read has no details: its row shows
  // the name alone instead of breaking the paint.
  try {
    f->LoadColumnDetails(FRootFolder, 0, n);
  } catch (const rtl::Exception&) {
  }
  for (int c = 1; c < n; ++c) {
    String text;
    try {
      text = f->ColumnDetail(c);
    } catch (const rtl::Exception&) {
    }
    Item->SubItems()->Add(text);
  }
}

int TbsCustomShellListView::OwnerDataFind(const String& Text, int Start, bool Wrap) {
  const int n = FolderCount();
  if (Start < 0 || n == 0) return -1;
  auto up = [](String s) {
    for (auto& c : s)
      if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
    return s;
  };
  const String t = up(Text);
  int i = Start;
  for (int steps = 0; steps < n; ++steps) {
    if (i >= n) {
      if (!Wrap) return -1;
      i = 0;
    }
    if (up(FFolders[static_cast<std::size_t>(i)]->DisplayName()).rfind(t, 0) == 0) return i;
    ++i;
  }
  return -1;
}

void TbsCustomShellListView::ResetRowCache() {
  // The control keeps the last row it fetched; after rows were reordered or
  // renamed it asks again. The selected positions stay where they were.
  std::vector<int> selected;
  for (int i = 0; i < FolderCount(); ++i)
    if (Model().Selected(i)) selected.push_back(i);
  const int focused = ItemIndex();
  Items()->SetCount(FolderCount());
  if (focused >= 0 && focused < FolderCount()) SetItemIndex(focused);
  for (int i : selected) SetItemSelected(i, true);
}

void TbsCustomShellListView::ColClick(forms::TListColumn* Column) {
  TbsSkinCustomListView::ColClick(Column);
  const int index = Column->Index();
  if (Columns()->Count() < 4 && index != 0) return;
  FOldSortColumn = FSortColumn;
  FSortColumn = index;
  FSortDirection = (FSortColumn == FOldSortColumn && FSortColumn != -1) ? !FSortDirection : false;
  ColumnSortActive = true;
  SortFolderObject = FRootFolder;
  ColumnSortColumn = FSortColumn;
  ColumnSortDescending = FSortDirection;
  Items()->BeginUpdate();
  TFinally end([this] {
    Items()->EndUpdate();
    SortFolderObject = nullptr;
    ColumnSortActive = false;
  });
  SortRows(FFolders);
  ResetRowCache();
}

void TbsCustomShellListView::Back() {
  if (!FRootFolder) return;
  TItemList copy(shell::ItemListClone(FRootFolder->AbsoluteID()));
  shell::ItemListStripLast(copy.get());
  NavigateTo(copy.get());
}

void TbsCustomShellListView::Refresh() {
  if (!FRootFolder) return;
  // The selected row, not the focused one (with several selectable rows the
  // focused row may be unselected).
  const int sel = Selected() ? Selected()->Index() : -1;
  ClearSelection();
  TItemList copy(shell::ItemListClone(FRootFolder->AbsoluteID()));
  ClearFolderList();
  delete FRootFolder;
  FRootFolder = nullptr;
  NavigateTo(copy.get());
  if (sel >= 0 && sel < FolderCount()) SetItemIndex(sel);
}

TbsShellFolder* TbsCustomShellListView::SelectedFolder() {
  // The first selected row: with several selectable rows the focused one
  // need not be selected.
  forms::TListItem* item = Selected();
  const int i = item ? item->Index() : -1;
  return i >= 0 && i < FolderCount() ? FFolders[static_cast<std::size_t>(i)].get() : nullptr;
}

String TbsCustomShellListView::GetSelectedFile() {
  TbsShellFolder* f = SelectedFolder();
  return f && !f->IsFolder() ? f->FullObjectName() : String();
}

void TbsCustomShellListView::GetSelectedFiles(rtl::TStrings* AFiles) {
  AFiles->Clear();
  for (int i = 0; i < FolderCount(); ++i)
    if (Model().Selected(i) && !FFolders[static_cast<std::size_t>(i)]->IsFolder())
      AFiles->Add(FFolders[static_cast<std::size_t>(i)]->FullObjectName());
}

void TbsCustomShellListView::DblClick() {
  if (FAutoNavigate)
    if (TbsShellFolder* f = SelectedFolder(); f && f->IsFolder()) {
      TItemList id(shell::ItemListClone(f->AbsoluteID()));
      NavigateTo(id.get());
    }
  TbsSkinCustomListView::DblClick();
}

void TbsCustomShellListView::KeyDown(rtl::Word& Key, forms::TShiftState Shift) {
  const forms::TLiveness Here = Liveness();  // its handler may free it
  TbsSkinCustomListView::KeyDown(Key, Shift);
  if (!Here.Alive()) return;
  if (!FAutoNavigate) return;
  if (Key == win::VK_BACK && !IsEditing()) {
    Back();
  } else if (Key == win::VK_RETURN && Shift.Contains(forms::ssAlt)) {
    if (TbsShellFolder* f = SelectedFolder()) InvokeItemVerb(f, u"properties", this);
    Key = 0;
  } else if (Key == win::VK_RETURN) {
    if (TbsShellFolder* f = SelectedFolder(); f && f->IsFolder()) {
      TItemList id(shell::ItemListClone(f->AbsoluteID()));
      NavigateTo(id.get());
    }
  } else if (Key == win::VK_F5) {
    Refresh();
  } else if (Key == win::VK_F2 && !IsEditing()) {
    BeginRenameSelected();
  }
}

void TbsCustomShellListView::BeginRenameSelected() {
  if (ItemIndex() >= 0) EditItem(ItemIndex());
}

void TbsCustomShellListView::Edit(forms::TListItem* Item, String& S) {
  if (!Item) return;
  const int i = Item->Index();
  if (i < 0 || i >= FolderCount()) return;
  FFolders[static_cast<std::size_t>(i)]->Rename(S);
  ResetRowCache();
  InvalidateRow(i);
  if (FTreeView && FTreeView->Selected()) FTreeView->Refresh(FTreeView->Selected());
}

void TbsCustomShellListView::MouseDown(forms::TMouseButton Button, forms::TShiftState Shift, int X, int Y) {
  const forms::TLiveness Here = Liveness();  // its handler may free it
  TbsSkinCustomListView::MouseDown(Button, Shift, X, Y);
  if (!Here.Alive()) return;
  if (Button == forms::mbRight) DoContextPopup(X, Y);
}

void TbsCustomShellListView::DoContextPopup(int X, int Y) {
  if (!FAutoContext) return;
  // The menu acts on the rows the click was on: the row under the pointer
  // (selected by the click when it was not) with the rows selected with it.
  forms::TListItem* hit = GetItemAt(X, Y);
  const int row = hit ? hit->Index() : -1;
  if (row < 0 || row >= FolderCount()) return;
  std::vector<TbsShellFolder*> folders;
  if (Model().Selected(row)) {
    for (int i = 0; i < FolderCount(); ++i)
      if (Model().Selected(i)) folders.push_back(FFolders[static_cast<std::size_t>(i)].get());
  } else {
    folders.push_back(FFolders[static_cast<std::size_t>(row)].get());
  }
  // The menu stays open after this returns; its commands read the folder
  // again when they change it (CommandCompleted), so the rows are left as
  // they are under the open menu.
  ShowItemsContextMenu(this, folders, X, Y);
}

// 打开 starts the item's program in the item's folder (the menu does that
// beside the window): the program's own working directory, never ours.
void TbsCustomShellListView::ExecuteCommand(const String& Verb, bool& Handled) {
  if (rtl::SameText(Verb, u"rename")) {
    BeginRenameSelected();
    Handled = true;
  }
}

void TbsCustomShellListView::CommandCompleted(const String& Verb, bool Succeeded) {
  if (!Succeeded) return;
  if (rtl::SameText(Verb, u"delete") || rtl::SameText(Verb, u"paste")) Refresh();
}

void TbsCustomShellListView::SetAutoRefresh(bool Value) {
  FAutoRefresh = Value;
  if (IsLoading(this)) return;
  delete FNotifier;
  FNotifier = nullptr;
  if (!Value || !FRootFolder || ComponentState().Contains(rtl::csDestroying)) return;
  FNotifier = new shell::TbsShellChangeNotifier(this);
  FNotifier->SetWatchSubTree(false);
  FNotifier->SetRoot(FRootFolder->PathName());
  FNotifier->SetOnChange([this] { Refresh(); });
}

void TbsCustomShellListView::SetShellTreeView(TbsCustomShellTreeView* Value) {
  if (Value == FTreeView) return;
  if (Value) {
    Value->SetRoot(FRoot);
    Value->FListView = this;
    Value->FreeNotification(this);
  } else if (FTreeView) {
    FTreeView->FListView = nullptr;
  }
  FTreeView = Value;
}

void TbsCustomShellListView::SetShellComboBox(TbsCustomShellComboBox* Value) {
  if (Value == FComboBox) return;
  if (Value) {
    Value->SetRoot(FRoot);
    Value->FListView = this;
    Value->FreeNotification(this);
  } else if (FComboBox) {
    FComboBox->FListView = nullptr;
  }
  FComboBox = Value;
}

void TbsCustomShellListView::Notification(TComponent* AComponent, rtl::TOperation Operation) {
  TbsSkinCustomListView::Notification(AComponent, Operation);
  if (Operation != rtl::opRemove) return;
  if (AComponent == FTreeView) FTreeView = nullptr;
  else if (AComponent == FComboBox) FComboBox = nullptr;
  if (AComponent == FNotifier) FNotifier = nullptr;
}

void TbsCustomShellListView::Loaded() {
  TbsSkinCustomListView::Loaded();
  LoadItems();
  SetAutoRefresh(FAutoRefresh);
}

void TbsCustomShellListView::CreateWnd() {
  TbsSkinCustomListView::CreateWnd();
  ResolveRoot();
  RebuildView();
}

void TbsCustomShellListView::DestroyWnd() {
  ClearFolderList();
  TbsSkinCustomListView::DestroyWnd();
}

// ================================================================ combo box

TbsItemEx* TbsItemsEx::Add() {
  FItems.push_back(std::make_unique<TbsItemEx>());
  return FItems.back().get();
}

TbsItemEx* TbsItemsEx::Insert(int Index) {
  Index = std::clamp(Index, 0, Count());
  return FItems.insert(FItems.begin() + Index, std::make_unique<TbsItemEx>())->get();
}

TbsItemEx* TbsItemsEx::AddItem(const String& ACaption, int AImageIndex, int ASelectedIndex, int AIndent,
                               TbsShellFolder* AFolder) {
  TbsItemEx* e = Add();
  e->Caption = ACaption;
  e->ImageIndex = AImageIndex;
  e->SelectedImageIndex = ASelectedIndex;
  e->Indent = AIndent;
  e->Data = AFolder;
  return e;
}

namespace {
int SmallIconOf(TbsShellFolder* F) { return shell::ShellImageIndex(F->AbsoluteID(), false, false); }

// One more level of an update of the entries, undone when it goes.
class TItemsUpdate {
 public:
  explicit TItemsUpdate(TbsItemsEx* I) : FI(I) { FI->BeginUpdate(); }
  ~TItemsUpdate() { FI->EndUpdate(); }

 private:
  TbsItemsEx* FI;
};
}  // namespace

// What a worker reads of a folder whose children the combo box lists.
struct TbsCustomShellComboBox::TChildRead {
  shell::PShellFolder Folder;
  std::uint32_t Flags = 0;
  int Code = 0;
  std::vector<TItemList> Items;
  void Run() { Code = Folder->EnumObjects(Flags, Items); }
};

struct TbsCustomShellComboBox::TPendingRead {
  TItemList Id;  // the folder read
  shell::PDiskJob Job;
  shell::TDiskAnswer Answer = shell::TDiskAnswer::Reading;
  std::shared_ptr<TChildRead> Read;
  bool Done = false;  // it came back; the next rebuild takes it
};

TbsCustomShellComboBox::TbsCustomShellComboBox(TComponent* AOwner)
    : TbsSkinCustomComboBox(AOwner), FItemsEx(std::make_unique<TbsItemsEx>()) {
  FImages = ShellSmallImages();
  FImageWidth = FImages->Width();
  FImageHeight = FImages->Height();
  SetOnListBoxDrawItem([this](gdi::TCanvas* C, int I, int, int, rtl::TRect R, forms::TOwnerDrawState) {
    DrawItem(C, I, R, I >= 0 && I < FItemsEx->Count() ? FItemsEx->GetItem(I)->Indent * FImageWidth / 2 : 0);
  });
  OnComboBoxDrawItem = [this](gdi::TCanvas* C, int I, int, int, rtl::TRect R, forms::TOwnerDrawState) {
    DrawItem(C, I, R, 0);
  };
}

TbsCustomShellComboBox::~TbsCustomShellComboBox() {
  CancelReads();
  for (int i = 0; i < FItemsEx->Count(); ++i) delete FItemsEx->GetItem(i)->Data;
  FItemsEx->Clear();
  delete FRootFolder;
  FRootFolder = nullptr;
}

void TbsCustomShellComboBox::ClearItems() {
  TItemsUpdate u(FItemsEx.get());
  for (int i = 0; i < FItemsEx->Count(); ++i) {
    delete FItemsEx->GetItem(i)->Data;
    FItemsEx->GetItem(i)->Data = nullptr;
  }
  FItemsEx->Clear();
  SyncItems();
}

void TbsCustomShellComboBox::SyncItems() {
  const int index = ItemIndex();
  Items()->BeginUpdate();
  Items()->Clear();
  for (int i = 0; i < FItemsEx->Count(); ++i) Items()->Add(FItemsEx->GetItem(i)->Caption);
  Items()->EndUpdate();
  if (index >= 0 && index < FItemsEx->Count()) {
    TItemsUpdate quiet(FItemsEx.get());
    SetItemIndex(index);
  }
}

void TbsCustomShellComboBox::Change() {
  if (FItemsEx->UpdateCount() > 0) return;
  TbsSkinCustomComboBox::Change();
  if (ItemIndex() < 0 || FUpdating || IsPopupVisible()) return;
  TFlagScope u(FUpdating);
  if (TbsShellFolder* f = GetFolder(ItemIndex())) {
    if (FTreeView) FTreeView->SelectItemList(f->AbsoluteID());
    if (FListView) FListView->NavigateFromLink(f->AbsoluteID());
  }
}

TbsShellFolder* TbsCustomShellComboBox::GetFolder(int Index) const {
  if (FItemsEx->Count() == 0 || Index < 0) return nullptr;
  Index = std::min(Index, FItemsEx->Count() - 1);
  return FItemsEx->GetItem(Index)->Data;
}

void TbsCustomShellComboBox::RebuildItems() {
  if (IsLoading(this)) return;
  TItemsUpdate u(FItemsEx.get());
  ClearItems();
  FRootFolder = shell::ResolveRootFolder(FRootFolder, FOldRoot, FRoot);
  auto* root = new TbsShellFolder(nullptr, FRootFolder->AbsoluteID(), FRootFolder->ShellFolder());
  FItemsEx->AddItem(root->DisplayName(), SmallIconOf(root), SmallIconOf(root), 0, root);
  AddRootChildren();
  SyncItems();
  SetItemIndex(0);
}

void TbsCustomShellComboBox::AddRootChildren() {
  TItemsUpdate u(FItemsEx.get());
  AddFolderChildren(0, FRootFolder);
  if (FRoot == u"rfDesktop") {
    TRoot r = u"rfMyComputer";
    std::unique_ptr<TbsShellFolder> computer(shell::ResolveRootFolder(nullptr, r, r));
    const int i = IndexOfID(computer->AbsoluteID());
    if (i >= 0) AddFolderChildren(i, GetFolder(i));
  }
}

bool TbsCustomShellComboBox::Reading() const {
  return std::any_of(FReads.begin(), FReads.end(), [](const auto& r) { return !r->Done; });
}

void TbsCustomShellComboBox::CancelReads() {
  for (auto& r : FReads) r->Job->Cancel();
  FReads.clear();
}

// A folder's children are read beside the window, on the folder's disk.
// Read within the wait they are listed at once; else one grey entry in their
// place says the folder is being read (or that its disk has not come back
// from earlier work), and the entries are made again when the disk answers.
void TbsCustomShellComboBox::AddFolderChildren(int AIndex, TbsShellFolder* AFolder) {
  TItemsUpdate u(FItemsEx.get());
  std::shared_ptr<TChildRead> read;
  bool waiting = false;
  shell::TDiskAnswer answer = shell::TDiskAnswer::Done;
  auto it = std::find_if(FReads.begin(), FReads.end(),
                         [&](const auto& r) { return ItemListsEqual(r->Id.get(), AFolder->AbsoluteID()); });
  if (it != FReads.end() && !(*it)->Done) {
    waiting = true;  // still out: not asked again
    answer = (*it)->Answer;
  } else if (it != FReads.end()) {
    read = (*it)->Read;
    FReads.erase(it);
  } else {
    read = std::make_shared<TChildRead>();
    read->Folder = AFolder->ShellFolder();
    read->Flags = shell::ObjectTypesToEnumFlags(FObjectTypes);
    if (!read->Folder) {
      read->Code = ENOTDIR;
    } else {
      auto pending = std::make_unique<TPendingRead>();
      TPendingRead* p = pending.get();
      pending->Id = TItemList(shell::ItemListClone(AFolder->AbsoluteID()));
      pending->Read = read;
      pending->Job = std::make_shared<shell::TDiskJob>([read] { read->Run(); }, [this, p] {
        p->Done = true;
        ReadCameBack();
      });
      answer = shell::RunOnDisk(ReadPathOf(AFolder), pending->Job, shell::kDiskWaitMs);
      if (answer != shell::TDiskAnswer::Done) {
        waiting = true;
        pending->Answer = answer;
        FReads.push_back(std::move(pending));
      }
    }
  }
  // While the desktop is read its own items are listed all the same (they
  // need no disk), the wait where its user folders go.
  const bool desktop = shell::ItemListCount(AFolder->AbsoluteID()) == 0;
  std::vector<TItemList> fixed;
  if (waiting && desktop && (FObjectTypes & shell::Bit(shell::otFolders))) fixed = shell::DesktopFixedItems();
  std::vector<std::unique_ptr<TbsShellFolder>> kids;
  shell::MakeChildren(AFolder, waiting ? fixed : read->Items, kids);
  const int code = waiting ? 0 : read->Code;
  if (code != 0 && kids.empty()) throw rtl::EOSError(shell::FolderErrorText(AFolder, code));
  SortFolderObject = AFolder;
  TFinally clear([] { SortFolderObject = nullptr; });
  shell::SortShellFolders(kids);
  for (std::size_t i = 0; i < kids.size(); ++i) {
    TbsShellFolder* child = kids[i].release();
    TbsItemEx* e = FItemsEx->Insert(AIndex + static_cast<int>(i) + 1);
    e->Caption = child->DisplayName();
    e->Data = child;
    e->Indent = child->Level();
    e->ImageIndex = e->SelectedImageIndex = SmallIconOf(child);
  }
  if (waiting) {
    TbsItemEx* e = FItemsEx->Insert(AIndex + 1 + (kids.empty() ? 0 : 1));  // after the home folder
    e->Caption = WaitText(answer);
    e->Indent = AFolder->Level() + 1;
  }
}

int TbsCustomShellComboBox::IndexOfID(PCItemIDList Id) const {
  for (int i = FItemsEx->Count() - 1; i >= 0; --i) {
    TbsShellFolder* f = FItemsEx->GetItem(i)->Data;
    if (f && shell::GetDesktopShellFolder()->CompareIDs(0, Id, f->AbsoluteID()) == 0) return i;
  }
  return -1;
}

void TbsCustomShellComboBox::ExpandToID(PCItemIDList Id) {
  TItemsUpdate u(FItemsEx.get());
  RebuildItems();
  std::vector<shell::PItemIDList> ancestors = shell::ItemListAncestors(Id);
  TFinally free([&] { shell::ItemListAncestorsFree(ancestors); });
  int anchor = -1, a = -1;
  for (int k = static_cast<int>(ancestors.size()) - 1; k >= 0; --k)
    if ((a = IndexOfID(ancestors[static_cast<std::size_t>(k)])) >= 0) {
      anchor = k;
      break;
    }
  if (anchor < 0) return;
  auto insertChild = [&](int Parent, PCItemIDList Full) {
    TItemList last(shell::ItemListLastId(Full));
    TbsShellFolder* parent = GetFolder(Parent);
    shell::PShellFolder sf = parent->ShellFolder() ? shell::BindSubFolder(parent->ShellFolder(), last.get()) : nullptr;
    auto* child = new TbsShellFolder(parent, last.get(), sf);
    TbsItemEx* e = FItemsEx->Insert(Parent + 1);
    e->Caption = child->DisplayName();
    e->Data = child;
    e->Indent = child->Level();
    e->ImageIndex = SmallIconOf(child);
    e->SelectedImageIndex = 0;
    return Parent + 1;
  };
  for (std::size_t k = static_cast<std::size_t>(anchor) + 1; k < ancestors.size(); ++k)
    a = insertChild(a, ancestors[k]);
  int t = IndexOfID(Id);
  if (t < 0) t = insertChild(a, Id);
  SyncItems();
  SetItemIndex(t);
}

void TbsCustomShellComboBox::ViewFolderChanged(PCItemIDList AbsoluteId) {
  if (FUpdating || !AbsoluteId) return;
  if (TbsShellFolder* f = GetFolder(ItemIndex()); f && ItemIndex() >= 0 && ItemListsEqual(f->AbsoluteID(), AbsoluteId))
    return;
  TFlagScope u(FUpdating);
  ExpandToID(AbsoluteId);
}

void TbsCustomShellComboBox::SetRoot(const TRoot& Value) {
  if (rtl::SameText(Value, FRoot)) return;
  FOldRoot = FRoot;
  FRoot = Value;
  RootChanged();
}

void TbsCustomShellComboBox::SetObjectTypes(TShellObjectTypes Value) {
  FObjectTypes = Value;
  RootChanged();
}

void TbsCustomShellComboBox::RootChanged() {
  TFlagScope u(FUpdating);
  CancelReads();
  ClearItems();
  RebuildItems();
  if (FTreeView) FTreeView->SetRoot(FRoot);
  if (FListView) FListView->SetRoot(FRoot);
}

String TbsCustomShellComboBox::Path() {
  TbsShellFolder* f = ItemIndex() >= 0 ? GetFolder(ItemIndex()) : nullptr;
  return f ? f->PathName() : String();
}

void TbsCustomShellComboBox::SetPath(const String& Value) {
  TItemList list;
  try {
    list = ParsePath(Value);
    ExpandToID(list.get());
  } catch (const rtl::EOSError&) {
    throw shell::EInvalidPath(PathError(Value));
  }
}

void TbsCustomShellComboBox::SetShellTreeView(TbsCustomShellTreeView* Value) {
  if (Value == FTreeView) return;
  if (Value) {
    Value->SetRoot(FRoot);
    Value->FComboBox = this;
    Value->FreeNotification(this);
  } else if (FTreeView) {
    FTreeView->FComboBox = nullptr;
  }
  FTreeView = Value;
}

void TbsCustomShellComboBox::SetShellListView(TbsCustomShellListView* Value) {
  if (Value == FListView) return;
  if (Value) {
    Value->SetRoot(FRoot);
    Value->FComboBox = this;
    Value->FreeNotification(this);
  } else if (FListView) {
    FListView->FComboBox = nullptr;
  }
  FListView = Value;
}

void TbsCustomShellComboBox::Notification(TComponent* AComponent, rtl::TOperation Operation) {
  TbsSkinCustomComboBox::Notification(AComponent, Operation);
  if (Operation != rtl::opRemove) return;
  if (AComponent == FTreeView) FTreeView = nullptr;
  if (AComponent == FListView) FListView = nullptr;
}

void TbsCustomShellComboBox::Loaded() {
  TbsSkinCustomComboBox::Loaded();
  RebuildItems();
}

void TbsCustomShellComboBox::CreateWnd() {
  TbsSkinCustomComboBox::CreateWnd();
  FImageWidth = FImages->Width();
  FImageHeight = FImages->Height();
  if (FItemsEx->Count() == 0) RebuildItems();
  SyncItems();
}

void TbsCustomShellComboBox::DestroyWnd() {
  CancelReads();
  ClearItems();
  TbsSkinCustomComboBox::DestroyWnd();
}

// A read came back: the entries are made again with it, the same folder
// selected. A list that is down stays down over them, on the entry it was
// on, and an Esc still goes back to the folder shown.
void TbsCustomShellComboBox::ReadCameBack() {
  if (ComponentState().Contains(rtl::csDestroying)) return;
  const bool down = IsPopupVisible();
  auto idAt = [this](int Index) {
    TbsShellFolder* f = Index > 0 && Index < FItemsEx->Count() ? FItemsEx->GetItem(Index)->Data : nullptr;
    return f ? TItemList(shell::ItemListClone(f->AbsoluteID())) : TItemList();
  };
  const TItemList shown = idAt(down ? FOldItemIndex : ItemIndex());
  const TItemList hover = down ? idAt(ItemIndex()) : TItemList();
  {
    TFlagScope u(FUpdating);
    TItemsUpdate quiet(FItemsEx.get());
    if (shown) ExpandToID(shown.get());
    else RebuildItems();
    if (down) {
      FOldItemIndex = ItemIndex();
      if (const int h = hover ? IndexOfID(hover.get()) : -1; h >= 0) SetItemIndex(h);
    }
  }
  if (down) {
    ListBox()->SetRowCount(std::min(Items()->Count(), DropDownCount()));
    ListBox()->Show(PopupOrigin(ListBox()->Width(), ListBox()->Height(), false));
    ListBox()->UpDateScrollBar();
  }
  Invalidate();
}

void TbsCustomShellComboBox::DrawItem(gdi::TCanvas* Cnvs, int Index, rtl::TRect TxtRect, int Offset) {
  if (Index < 0 || Index >= FItemsEx->Count()) return;
  const TbsItemEx* e = FItemsEx->GetItem(Index);
  if (!e->Data) Cnvs->Font()->SetColor(gdi::clGrayText);  // a folder being read
  rtl::TRect r = TxtRect;
  if (FImages) {
    if (e->ImageIndex >= 0)
      FImages->Draw(Cnvs, r.Left + Offset, r.Top + (r.Height() - FImageHeight) / 2, e->ImageIndex);
    r.Left += Offset + FImageWidth + 4;
  }
  Cnvs->TextOut(r.Left, r.Top + r.Height() / 2 - Cnvs->TextHeight(u"Wg") / 2, Items()->Get(Index));
}

}  // namespace skin
