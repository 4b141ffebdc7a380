/*
 * Runs two modal dialogs, one choosing a skin with a live preview and one choosing a folder from a
 * tree. Each is a pair: a form that builds its controls, and a component that keeps the settings
 * and results between runs. Execute creates the form, hands it skins, fonts and sizes, shows it,
 * and reads the result before the form is freed. One skin data dresses the window frame and
 * another the controls inside; the components do not own them and drop their pointers when told of
 * their removal.
 */
#include "skin/dialogs/bsDialogs.h"

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "platform/rtl/FileSys.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"
#include "platform/shell/SystemFolders.h"
#include "skin/dialogs/bsDialogRes.h"
#include "skin/dialogs/bsShellPrompts.h"
#include "skin/menus/bsSkinFrameMenus.h"
#include "skin/shell/bsfilectrl.h"

namespace skin {

namespace {

template <class T>
void Watch(rtl::TComponent* Self, T*& Field, T* Value) {
  // Stores a pointer that Self does not own and asks to be told when the component goes away, so
  // that Notification can clear the field. Null simply empties the field. A former value may still
  // send its notice, but Notification compares with the current field and then changes nothing.
  Field = Value;
  if (Value) Value->FreeNotification(Self);
}

}  // namespace

// ------------------------------------------------------------------ TbsSelectSkinDlgForm
TbsSelectSkinDlgForm::TbsSelectSkinDlgForm(TComponent* AOwner, TbsCompressedSkinList* ASkinList, int ASkinIndex,
                                           TbsSkinData* ACtrlSkinData)
    : forms::TForm(AOwner), FCSkinList(ASkinList), FCSkinIndex(ASkinIndex) {
  // Comes first because the list box and the preview data used below are created in it.
  Build(ACtrlSkinData);
  if (ASkinList)
    for (int i = 0; i < ASkinList->Skins()->Count(); ++i) {
      auto* It = static_cast<TbsSkinListItem*>(ASkinList->Skins()->Items(i));
      // A skin without a description is listed under its name, so the row is not blank.
      SkinsListBox->Items()->Add(It->Description.empty() ? It->Name : It->Description);
    }
  SkinsListBox->SetItemIndex(ASkinIndex);
  // The index is set before the list, so it is already in place when the list arrives.
  PreviewSkinData->SetSkinIndex(ASkinIndex);
  PreviewSkinData->SetSkinList(ASkinList);
  Finish();
}

TbsSelectSkinDlgForm::TbsSelectSkinDlgForm(TComponent* AOwner, rtl::TComponent* AForm,
                                           TbsCompressedStoredSkin* ADefaultSkin, TbsSkinData* ACtrlSkinData)
    : forms::TForm(AOwner), SkinList(std::make_unique<std::vector<TbsCompressedStoredSkin*>>()) {
  // This variant works from SkinList, the stored skins found among AForm's components; SLBOnChange
  // turns to it when FCSkinList is null.
  Build(ACtrlSkinData);
  int Start = 0;
  if (AForm)
    for (int i = 0; i < AForm->ComponentCount(); ++i)
      if (auto* S = dynamic_cast<TbsCompressedStoredSkin*>(AForm->Components(i))) {
        // Read before the push, the size is the row S is about to get: a default skin found third
        // gives Start = 2. Start stays 0 when ADefaultSkin is null or not among the components.
        if (S == ADefaultSkin) Start = int(SkinList->size());
        // The vector and the list box grow together, so a row number is also an index into
        // SkinList. Sorting or filtering only one of them would select the wrong skin.
        SkinList->push_back(S);
        SkinsListBox->Items()->Add(S->Description.empty() ? S->Name() : S->Description);
      }
  SkinsListBox->SetItemIndex(Start);
  const int I = SkinsListBox->ItemIndex();
  // Without stored skins there is nothing to preview.
  if (I >= 0 && I < int(SkinList->size())) PreviewSkinData->SetCompressedStoredSkin((*SkinList)[std::size_t(I)]);
  Finish();
}

TbsSelectSkinDlgForm::~TbsSelectSkinDlgForm() {
  // The handlers hold this form's pointer, and the list box is freed only later, by the base
  // class; cleared, they cannot call into a form that is half gone.
  SkinsListBox->OnListBoxClick = nullptr;
  SkinsListBox->OnListBoxDblClick = nullptr;
  OnShow = nullptr;
}

// Creates the controls but selects no skin. The constructors fill the list and choose a skin
// between this call and Finish, which places and shows the preview.
void TbsSelectSkinDlgForm::Build(TbsSkinData* ACtrlSkinData) {
  SetPosition(forms::poScreenCenter);
  SetBorderStyle(forms::bsSingle);
  // The frame's menus (system menu, the dialog's popup menus) open
  // through the frame menus.
  InstallSkinFrameMenus();
  BSF = new TbsBusinessSkinForm(this);

  // The preview is a real form placed inside the dialog as a child. It is disabled, so it takes no
  // clicks, and stays hidden until Finish has placed it.
  PreviewForm = new forms::TForm(this);
  PreviewForm->SetParent(this);
  PreviewForm->SetCaption(DialogText(ACtrlSkinData, u"MSG_PREVIEWSKIN", u"Preview"));
  PreviewForm->SetEnabled(false);
  PreviewForm->SetWidth(220);
  PreviewForm->SetHeight(170);
  PreviewForm->SetVisible(false);

  PreviewSkinData = new TbsSkinData(this);
  // The preview data shares the resource strings of the dialog's skin when there are any.
  if (ACtrlSkinData && ACtrlSkinData->ResourceStrData())
    PreviewSkinData->SetResourceStrData(ACtrlSkinData->ResourceStrData());

  PreviewButton = new TbsSkinButton(this);
  PreviewButton->SetParent(PreviewForm);
  PreviewButton->SetWidth(100);
  PreviewButton->SetCaption(DialogText(ACtrlSkinData, u"MSG_PREVIEWBUTTON", u"Button"));
  PreviewButton->SetLeft(20);
  PreviewButton->SetTop(20);
  PreviewButton->SetSkinData(PreviewSkinData);

  // Owned by PreviewForm, whereas BSF above is owned by the dialog: each of the two windows has
  // its own skinning object, and so the preview can wear a different skin from the dialog.
  PreviewBSF = new TbsBusinessSkinForm(PreviewForm);
  // The first skin was loaded before the preview could follow it.
  PreviewBSF->SetSkinData(PreviewSkinData);
  PreviewButton->SetSkinData(PreviewSkinData);
  PreviewBSF->PreviewMode = true;

  OpenButton = new TbsSkinButton(this);
  OpenButton->SetParent(this);
  OpenButton->SetCaption(DialogText(ACtrlSkinData, u"MSG_BTN_OK", u"OK"));
  OpenButton->SetBounds(260, 200, 70, 25);
  OpenButton->SetDefaultHeight(25);
  OpenButton->SetDefault(true);
  OpenButton->SetCanFocused(true);
  OpenButton->ModalResult = forms::mrOk;

  CancelButton = new TbsSkinButton(this);
  CancelButton->SetParent(this);
  CancelButton->SetCaption(DialogText(ACtrlSkinData, u"MSG_BTN_CANCEL", u"Cancel"));
  CancelButton->SetBounds(340, 200, 70, 25);
  CancelButton->SetDefaultHeight(25);
  CancelButton->Cancel = true;
  CancelButton->SetCanFocused(true);
  CancelButton->ModalResult = forms::mrCancel;

  SkinsListBox = new TbsSkinListBox(this);
  SkinsListBox->SetParent(this);
  SkinsListBox->SetBounds(10, 10, 170, 170);
  SkinsListBox->OnListBoxClick = [this](TObject* S) { SLBOnChange(S); };
  SkinsListBox->OnListBoxDblClick = [this](TObject* S) { SLBOnDblClick(S); };
}

void TbsSelectSkinDlgForm::Finish() {
  // Applied again because the constructor has chosen the starting skin since Build connected the
  // two.
  PreviewBSF->SetSkinData(PreviewSkinData);
  // At 220 x 170 the preview reaches from (190, 10) to (410, 180). That leaves 10 pixels at the
  // right of the smallest client width, 420, and keeps it above the buttons at y = 200.
  PreviewForm->SetLeft(190);
  PreviewForm->SetTop(10);
  PreviewForm->SetVisible(true);
  // A hidden form cannot take an active control yet; it does as it is shown.
  OnShow = [this](TObject*) {
    if (SkinsListBox->ListBox) SetActiveControl(SkinsListBox->ListBox);
    PreviewButton->SetSkinData(PreviewSkinData);  // its window exists now
  };
}

void TbsSelectSkinDlgForm::SLBOnChange(TObject*) {
  const int I = SkinsListBox->ItemIndex();
  if (FCSkinList) {
    // The index is handed on as it is; the other variant checks it against SkinList first, so with
    // no row selected (-1) its preview keeps the last skin.
    PreviewSkinData->SetSkinIndex(I);
  } else if (SkinList && I >= 0 && I < int(SkinList->size())) {
    PreviewSkinData->SetCompressedStoredSkin((*SkinList)[std::size_t(I)]);
  }
  // The preview window is a child window, which the skin-change broadcast
  // to the program's top-level forms does not re-skin: do it here.
  PreviewBSF->SetSkinData(PreviewSkinData);
  PreviewButton->SetSkinData(PreviewSkinData);
}

// Ends the dialog just as the OK button does, with the clicked row already selected.
void TbsSelectSkinDlgForm::SLBOnDblClick(TObject*) { SetModalResult(forms::mrOk); }

// ------------------------------------------------------------------ TbsSelectSkinDialog
TbsSelectSkinDialog::TbsSelectSkinDialog(TComponent* AOwner)
    : rtl::TComponent(AOwner), FDefaultFont(MakeDefaultFont([] {})) {}

TbsSelectSkinDialog::~TbsSelectSkinDialog() = default;

void TbsSelectSkinDialog::Notification(TComponent* AComponent, rtl::TOperation Operation) {
  rtl::TComponent::Notification(AComponent, Operation);
  if (Operation != rtl::opRemove) return;
  // Separate tests rather than a chain, because one skin data may serve as both FSD and FCtrlSD
  // and then both pointers must go.
  if (AComponent == FSD) FSD = nullptr;
  if (AComponent == FCtrlSD) FCtrlSD = nullptr;
  if (AComponent == FSkinList) FSkinList = nullptr;
}

void TbsSelectSkinDialog::SetSkinList(TbsCompressedSkinList* Value) { Watch(this, FSkinList, Value); }
void TbsSelectSkinDialog::SetSkinData(TbsSkinData* Value) { Watch(this, FSD, Value); }
void TbsSelectSkinDialog::SetCtrlSkinData(TbsSkinData* Value) { Watch(this, FCtrlSD, Value); }

bool TbsSelectSkinDialog::Execute(int SkinIndex) {
  // Without a list no form is made, and the result of an earlier run stays as it was.
  if (!FSkinList) return false;
  return Run(new TbsSelectSkinDlgForm(forms::Application, FSkinList, SkinIndex, FCtrlSD), true);
}

bool TbsSelectSkinDialog::Execute(TbsCompressedStoredSkin* DefaultCompressedSkin) {
  // The stored skins are looked for among the components of this dialog's owner, so they must
  // belong to the same owner. With no owner the list is empty.
  return Run(new TbsSelectSkinDlgForm(forms::Application, Owner(), DefaultCompressedSkin, FCtrlSD), false);
}

bool TbsSelectSkinDialog::Run(TbsSelectSkinDlgForm* Form, bool IndexVariant) {
  // Takes over the form and frees it on every way out, exceptions included.
  std::unique_ptr<TbsSelectSkinDlgForm, rtl::TComponentFree> F(Form);
  FDlgFrm = Form;
  // Declared after F and therefore destroyed before it: FDlgFrm is already null when the form is
  // freed.
  struct Clear {
    TbsSelectSkinDlgForm*& P;
    ~Clear() { P = nullptr; }
  } ClearForm{FDlgFrm};
  F->SetCaption(Title);
  F->BSF->SetBorderIcons({});
  // FSD dresses the window frame, FCtrlSD the menus and the controls. FSD may be null, which the
  // size choice below allows for.
  F->BSF->SetSkinData(FSD);
  F->BSF->SetMenusSkinData(FCtrlSD);
  F->BSF->SetAlphaBlend(AlphaBlend);
  F->BSF->AlphaBlendAnimation = AlphaBlendAnimation;
  F->BSF->SetAlphaBlendValue(AlphaBlendValue);
  for (TbsSkinButton* B : {F->OpenButton, F->CancelButton}) B->SetDefaultFont(FDefaultFont.get());
  F->SkinsListBox->SetDefaultFont(FDefaultFont.get());
  for (TbsSkinButton* B : {F->OpenButton, F->CancelButton}) B->SetSkinData(FCtrlSD);
  F->SkinsListBox->SetSkinData(FCtrlSD);
  F->HandleNeeded();  // the client size is measured inside the skinned frame
  // 420 x 240 holds the fixed layout. A skin frame may ask for more: a minimum width of 500 with a
  // minimum height of 200 gives 500 x 240.
  if (!FSD || FSD->Empty)
    F->SetClientSize(420, 240);
  else
    F->SetClientSize(std::max(420, F->BSF->GetMinWidth()), std::max(240, F->BSF->GetMinHeight()));
  // Cleared before the dialog is shown, so after a cancel the caller finds null, or -1 in the
  // index variant, and not an earlier choice.
  FSelectedSkin = nullptr;
  if (IndexVariant) FSelectedSkinIndex = -1;
  bool Result = false;
  if (F->ShowModal() == forms::mrOk) {
    // The index comes from the preview data rather than the list box, so the caller gets the skin
    // that was last previewed.
    if (IndexVariant)
      FSelectedSkinIndex = F->PreviewSkinData->SkinIndex();
    else
      FSelectedSkin = F->SelectedSkin();
    Result = true;
  }
  return Result;
}

// ------------------------------------------------------------------ TbsSelDirDlgForm
TbsSelDirDlgForm::TbsSelDirDlgForm(TComponent* AOwner, TbsSkinData* ACtrlSkinData, bool AShowToolBar,
                                   bool AToolButtonsTransparent)
    : forms::TForm(AOwner), CtrlSD(ACtrlSkinData), ShowToolBar(AShowToolBar) {
  // The tree's 删除 and properties talk to the user in this skin, also when
  // no open-file dialog came first.
  InstallSkinnedShellPrompts();
  // Lets the form see key presses before the focused control does.
  SetKeyPreview(true);
  SetPosition(forms::poScreenCenter);
  BSF = new TbsBusinessSkinForm(this);
  // The tool panel, its button and the path edit exist only with this option. Code that touches
  // them later must test ShowToolBar or the pointer first.
  if (AShowToolBar) {
    ToolPanel = new TbsSkinPanel(this);
    ToolPanel->SetParent(this);
    ToolPanel->SetAlign(forms::alTop);
    ToolPanel->SetBorderStyle(bvNone);
    ToolPanel->SetDefaultHeight(25);
    ToolPanel->SetSkinDataName(u"toolpanel");

    NewFolderToolButton = new TbsSkinSpeedButton(this);
    NewFolderToolButton->SetParent(ToolPanel);
    // The button starts at the far right and the spacer below starts at 0, so aligning both to the
    // right leaves the button outermost with the spacer between it and the edit.
    NewFolderToolButton->SetLeft(Width());
    NewFolderToolButton->SetAlign(forms::alRight);
    NewFolderToolButton->SetDefaultHeight(25);
    NewFolderToolButton->SetDefaultWidth(27);
    NewFolderToolButton->SetSkinDataName(u"toolbutton");
    TBitmap G;
    LoadDialogGlyph(&G, u"BS_NEWFOLDER");
    NewFolderToolButton->SetGlyph(&G);
    NewFolderToolButton->SetNumGlyphs(1);
    NewFolderToolButton->SetHint(DialogText(CtrlSD, u"MSG_BTN_NEWFOLDER_HINT", u"Create New Folder"));
    NewFolderToolButton->SetShowHint(true);
    NewFolderToolButton->SetFlat(AToolButtonsTransparent);
    NewFolderToolButton->OnClick = [this](TObject* S) { NewFolderToolButtonClick(S); };

    auto* Spacer = new TbsSkinBevel(this);
    Spacer->SetParent(ToolPanel);
    Spacer->SetLeft(0);
    Spacer->SetAlign(forms::alRight);
    Spacer->SetWidth(5);
    Spacer->SetShape(bsSpacer);

    DirEdit = new TbsSkinEdit(this);
    DirEdit->SetParent(ToolPanel);
    // Takes the width that the button and the spacer leave over.
    DirEdit->SetAlign(forms::alClient);
    DirEdit->SetDefaultHeight(25);
    DirEdit->SetSkinDataName(u"edit");
    DirEdit->OnKeyPress = [this](TObject* S, char16_t& K) { DirEditKeyPress(S, K); };
  }

  DirTreeViewPanel = new TbsSkinPanel(this);
  DirTreeViewPanel->SetParent(this);
  DirTreeViewPanel->SetAlign(forms::alClient);
  DirTreeViewPanel->SetBorderStyle(bvFrame);
  DirTreeViewPanel->SetHeight(200);

  // Both scroll bars are created before the tree because the tree is given them as its own. They
  // start disabled, as there is nothing to scroll yet.
  VScrollBar = new TbsSkinScrollBar(this);
  VScrollBar->SetParent(DirTreeViewPanel);
  VScrollBar->SetAlign(forms::alRight);
  VScrollBar->SetKind(forms::sbVertical);
  VScrollBar->SetDefaultWidth(19);
  VScrollBar->SetEnabled(false);
  VScrollBar->SetSkinDataName(u"vscrollbar");

  HScrollBar = new TbsSkinScrollBar(this);
  HScrollBar->SetParent(DirTreeViewPanel);
  HScrollBar->SetAlign(forms::alBottom);
  HScrollBar->SetDefaultHeight(19);
  HScrollBar->SetEnabled(false);
  HScrollBar->SetBothMarkerWidth(19);
  HScrollBar->SetSkinDataName(u"hscrollbar");

  DirTreeView = new TbsSkinDirTreeView(this);
  DirTreeView->SetParent(DirTreeViewPanel);
  DirTreeView->SetAlign(forms::alClient);
  DirTreeView->SetHScrollBar(HScrollBar);
  DirTreeView->SetVScrollBar(VScrollBar);
  // Adds hidden folders to the kinds the tree already lists and keeps the rest.
  DirTreeView->SetObjectTypes(DirTreeView->ObjectTypes() | shell::Bit(shell::otHidden));
  // The chosen folder stays marked while the focus is in the edit or on a button.
  DirTreeView->SetHideSelection(false);
  DirTreeView->OnChange = [this](TObject* S, forms::TTreeNode* N) { DirTreeViewChange(S, N); };

  BottomPanel = new TbsSkinPanel(this);
  BottomPanel->SetParent(this);
  BottomPanel->SetAlign(forms::alBottom);
  BottomPanel->SetBorderStyle(bvNone);
  BottomPanel->SetHeight(50);

  OkButton = new TbsSkinButton(this);
  OkButton->SetParent(BottomPanel);
  OkButton->SetBounds(20, 15, 70, 25);
  OkButton->SetDefaultHeight(25);
  OkButton->SetDefault(true);
  OkButton->SetCaption(DialogText(CtrlSD, u"MSG_BTN_OK", u"OK"));
  OkButton->SetCanFocused(true);
  OkButton->ModalResult = forms::mrOk;

  CancelButton = new TbsSkinButton(this);
  CancelButton->SetParent(BottomPanel);
  CancelButton->SetBounds(100, 15, 70, 25);
  CancelButton->SetDefaultHeight(25);
  CancelButton->Cancel = true;
  CancelButton->SetCaption(DialogText(CtrlSD, u"MSG_BTN_CANCEL", u"Cancel"));
  CancelButton->SetCanFocused(true);
  CancelButton->ModalResult = forms::mrCancel;
}

// The controls die after this part of the form: they must not call back into it.
TbsSelDirDlgForm::~TbsSelDirDlgForm() {
  DirTreeView->OnChange = nullptr;
  if (DirEdit) DirEdit->OnKeyPress = nullptr;
}

void TbsSelDirDlgForm::DirTreeViewChange(TObject*, forms::TTreeNode*) {
  // Keeps the edit in step with the tree. ShowToolBar also guards the pointer, since DirEdit is
  // not created without the tool bar.
  if (ShowToolBar) DirEdit->SetText(DirTreeView->Path());
}

void TbsSelDirDlgForm::DirEditKeyPress(TObject*, char16_t& Key) {
  // Only Enter (13) moves the tree; other keys just edit the text.
  if (Key != 13) return;
  const String T = DirEdit->Text();
  // A folder whose disk does not answer is shown as such (the tree waits
  // for it beside the window).
  bool Answered = false;
  // Three outcomes: a folder that is there is opened; one whose disk answered that it is not there
  // is ignored; with no answer, an absolute path is opened anyway and a relative one ignored. The
  // test for empty text must stay first because T[0] is read later.
  if (!T.empty() && (DirectoryAnswers(T, Answered) || (!Answered && T[0] == u'/'))) DirTreeView->SetPath(T);
}

void TbsSelDirDlgForm::NewFolderToolButtonClick(TObject*) {
  if (FFolderJob) return;  // the new folder asked for is still being made
  const String Name = DialogText(CtrlSD, u"MSG_NEWFOLDER", u"New Folder");
  const String Parent = DirTreeView->Path();
  const String NewPath = Parent + u"/" + Name;
  // A folder of the file system has an absolute path; virtual folders have none.
  if (!DirTreeView->Selected() || NewPath.empty() || NewPath[0] != u'/') return;
  // Made beside the window. A disk still busy with earlier work, or slower
  // than the wait, makes it once it answers, the button held down and its
  // hint saying that it reads meanwhile; the tree then shows it as it would
  // have at once, if it still shows the folder it was made in.
  FFolderJob = MakeFolderBesideWindow(NewPath, this, [this, NewPath, Parent](int Code) {
    // Runs once the attempt is over. The job is released and the button restored before anything
    // can return or raise, so a failure does not leave the button blocked.
    FFolderJob.reset();
    ShowFolderWaiting(false);
    // A folder of that name is already there: nothing is reported and the tree stays as it is.
    if (Code == EEXIST) return;
    if (Code != 0) throw rtl::EInOutError(rtl::Format(u"%s: %s", {NewPath, rtl::SysErrorMessage(Code)}));
    // The user may have closed the dialog or moved to another folder meanwhile. Parent was
    // captured by value, so it still names the folder the new one was made in.
    if (Visible() && DirTreeView->Selected() && DirTreeView->Path() == Parent)
      DirTreeView->Refresh(DirTreeView->Selected());
  });
  // A job still held at this point means the folder is not finished. One made within the wait has
  // already gone through the callback and never shows the waiting hint.
  if (FFolderJob) ShowFolderWaiting(true);
}

void TbsSelDirDlgForm::ShowFolderWaiting(bool On) {
  // Without the tool bar there is no button to mark.
  if (!NewFolderToolButton) return;
  NewFolderToolButton->SetDown(On);
  NewFolderToolButton->SetHint(On ? String(kReadingText)
                                  : DialogText(CtrlSD, u"MSG_BTN_NEWFOLDER_HINT", u"Create New Folder"));
}

// ------------------------------------------------------------------ TbsSkinSelectDirectoryDialog
TbsSkinSelectDirectoryDialog::TbsSkinSelectDirectoryDialog(TComponent* AOwner)
    : rtl::TComponent(AOwner), FDefaultFont(MakeDefaultFont([] {})) {}

TbsSkinSelectDirectoryDialog::~TbsSkinSelectDirectoryDialog() = default;

void TbsSkinSelectDirectoryDialog::Notification(TComponent* AComponent, rtl::TOperation Operation) {
  rtl::TComponent::Notification(AComponent, Operation);
  if (Operation != rtl::opRemove) return;
  // As in the skin dialog, both pointers are tested because they may name the same skin data.
  if (AComponent == FSD) FSD = nullptr;
  if (AComponent == FCtrlSD) FCtrlSD = nullptr;
}

void TbsSkinSelectDirectoryDialog::SetSkinData(TbsSkinData* Value) { Watch(this, FSD, Value); }
void TbsSkinSelectDirectoryDialog::SetCtrlSkinData(TbsSkinData* Value) { Watch(this, FCtrlSD, Value); }

bool TbsSkinSelectDirectoryDialog::Execute() {
  // Called before the form exists and before any setting is read, so a handler can still change
  // the title, the folder or the size for this run.
  if (OnShow) OnShow(this);
  std::unique_ptr<TbsSelDirDlgForm, rtl::TComponentFree> F(
      new TbsSelDirDlgForm(forms::Application, FCtrlSD, ShowToolBar, ToolButtonsTransparent));
  FDlgFrm = F.get();
  bool Result = false;
  // The common ending of the normal and the failing path. OnClose runs while the form is still
  // alive and FDlgFrm still points to it; only then is the form freed and the pointer cleared.
  auto Last = [&] {
    if (OnClose) OnClose(this);
    F.reset();
    FDlgFrm = nullptr;
  };
  try {
    F->SetCaption(FTitle);
    F->BSF->SetBorderIcons({});
    F->BSF->SetSkinData(FSD);
    F->BSF->SetMenusSkinData(FCtrlSD);
    F->BSF->MinWidth = DialogMinWidth;
    F->BSF->MinHeight = DialogMinHeight;
    F->BSF->SetAlphaBlend(AlphaBlend);
    F->BSF->AlphaBlendAnimation = AlphaBlendAnimation;
    F->BSF->SetAlphaBlendValue(AlphaBlendValue);
    F->DirTreeViewPanel->SetSkinData(FCtrlSD);
    F->DirTreeView->SetDefaultFont(FDefaultFont.get());
    F->DirTreeView->SetSkinData(FCtrlSD);
    // Whether the folder exists is asked beside the window; one whose disk
    // does not answer is shown in the tree as such.
    bool Answered = false;
    // The same rule as for a path typed into the edit: an existing folder, or an absolute path
    // whose disk gave no answer, is shown. Anything else, an empty Directory included, opens at
    // the computer.
    if (!Directory.empty() &&
        (DirectoryAnswers(Directory, Answered) || (!Answered && Directory[0] == u'/')))
      F->DirTreeView->SetPath(Directory);
    else {
      // The tree builds its nodes when its window is made: the computer is
      // chosen among them, not among nodes the window's creation would free.
      F->DirTreeView->HandleNeeded();
      F->DirTreeView->ExpandMyComputer();
    }
    F->HScrollBar->SetSkinData(FCtrlSD);
    F->VScrollBar->SetSkinData(FCtrlSD);
    F->OkButton->SetSkinData(FCtrlSD);
    F->CancelButton->SetSkinData(FCtrlSD);
    F->BottomPanel->SetSkinData(FCtrlSD);
    F->OkButton->SetDefaultFont(FDefaultFont.get());
    F->CancelButton->SetDefaultFont(FDefaultFont.get());
    if (F->ShowToolBar) {
      F->ToolPanel->SetSkinData(FCtrlSD);
      F->NewFolderToolButton->SetSkinData(FCtrlSD);
      F->DirEdit->SetSkinData(FCtrlSD);
    }
    // A size of 0 or less means 280. If the skin frame needs a width of 320, 280 is raised to 320;
    // a stored 400 stays.
    int W = DialogWidth > 0 ? DialogWidth : 280, H = DialogHeight > 0 ? DialogHeight : 280;
    if (FSD && !FSD->Empty) {
      W = std::max(W, F->BSF->GetMinWidth());
      H = std::max(H, F->BSF->GetMinHeight());
    }
    F->HandleNeeded();  // the client size is measured inside the skinned frame
    F->SetClientSize(W, H);
    TbsSelDirDlgForm* Form = F.get();
    // The handler belongs to the form it points to, so the plain pointer does not outlive its
    // target. The focus is set here because a hidden form cannot take an active control.
    F->OnShow = [Form](TObject*) { Form->SetActiveControl(Form->DirTreeView); };
    Result = F->ShowModal() == forms::mrOk;
    // Stored after a cancel too, so the next run opens at the size the user left.
    DialogWidth = F->ClientWidth();
    DialogHeight = F->ClientHeight();
    // Directory changes only on OK, and FOnChange runs after that, so its handler reads the new
    // folder. It comes before OnClose, with the form still alive.
    if (Result) {
      Directory = F->DirTreeView->Path();
      if (FOnChange) FOnChange(this);
    }
  } catch (...) {
    // An error from the set-up or from a handler still leads to OnClose and frees the form before
    // it goes on to the caller.
    Last();
    throw;
  }
  Last();
  return Result;
}

}  // namespace skin
