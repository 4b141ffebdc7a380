// The edit base: read-only mode, dialog keys, transparency and the context
// menu of the skinned edits.
#include "platform/forms/Forms.h"
#include "skin/controls/bsSkinEdit.h"
#include "skin/data/bsResourceStrData.h"
#include "skin/images/bsParentBackground.h"

namespace skin {

using namespace win;

// Stays null until some code assigns it, so ShowContextMenu tests it before each use. Without it
// the menu still opens, with its built-in captions.
TbsSkinData* (*FindFormFrameSkinData)(forms::TCustomForm* Form, bool* HasFrame) = nullptr;

namespace {
bool FormStyleIsMDIChild(forms::TCustomForm* Form) { return Form->FormStyle() == forms::fsMDIChild; }
}  // namespace
// A variable rather than a plain call, so the test can be replaced; the default looks only at the
// form style.
bool (*IsMDIChildForm)(forms::TCustomForm* Form) = FormStyleIsMDIChild;

TbsCustomEdit::TbsCustomEdit(TComponent* AOwner) : forms::TCustomMaskEdit(AOwner) {
  SetBorderStyle(forms::bsNoBorder);
}

// The menu goes first, while the edit that owns it is still whole. Deleting a null pointer does
// nothing, so an edit whose menu was not opened needs no test.
TbsCustomEdit::~TbsCustomEdit() { FreeSysPopupMenu(); }

// The flag is kept here as well because Dispatch and ShowContextMenu read it to drop input and to
// grey out commands.
void TbsCustomEdit::SetReadOnly(bool Value) {
  FReadOnly = Value;
  // The text model refuses every change while read-only; caret, selection
  // and copying are unaffected.
  forms::TCustomMaskEdit::SetReadOnly(Value);
}

void TbsCustomEdit::SetEditTransparent(bool Value) {
  FEditTransparent = Value;
  forms::TCustomMaskEdit::Invalidate();
}

// A transparent edit without a parent has nothing to copy from, so it gets the ordinary background
// too.
void TbsCustomEdit::PaintBackground(HDC DC, const TRect& Client) {
  if (!FEditTransparent || !Parent()) {
    forms::TCustomMaskEdit::PaintBackground(DC, Client);
    return;
  }
  // What the parent shows beneath the edit, the text drawn over it.
  PaintParentBackground(this, Canvas());
}

// With a transparent background the whole client area depends on the parent's picture, so a
// partial repaint by the base is not enough. An opaque edit skips the extra repaint.
void TbsCustomEdit::RefreshEdit() {
  if (FEditTransparent) Invalidate();
}

void TbsCustomEdit::Change() {
  forms::TCustomMaskEdit::Change();
  RefreshEdit();
}

// Resetting the pointer makes repeated calls harmless: the destructor, the posted done message and
// the next ShowContextMenu all come through here.
void TbsCustomEdit::FreeSysPopupMenu() {
  delete FSysPopupMenu;
  FSysPopupMenu = nullptr;
}

// Cases that return have dealt with the message completely; those that break go on to the single
// inherited call at the end. Where a repaint follows, the base runs first so that the new text,
// caret or position is what gets painted.
void TbsCustomEdit::Dispatch(TMessage& M) {
  switch (M.Msg) {
    case forms::CM_WANTSPECIALKEY:
      // Enter and Esc reach the edit; their characters go to the form below.
      if (M.WParam == VK_RETURN || M.WParam == VK_ESCAPE) {
        M.Result = 1;
        return;
      }
      break;
    case WM_CHAR: {
      const char16_t Ch = char16_t(M.WParam);
      // 27 is Esc and 13 is Enter. They are handled ahead of the read-only test, so a read-only
      // edit still passes them to its form.
      if (Ch == 27 || Ch == 13) {
        char16_t Copy = Ch;
        // The key handler may free the edit, so nothing of it is touched afterwards until this
        // check passes. The form receives Ch, whatever the handler wrote into Copy.
        forms::TLiveness Live = Liveness();
        if (OnKeyPress) OnKeyPress(this, Copy);
        if (!Live.Alive()) return;
        if (forms::TCustomForm* F = forms::GetParentForm(this)) F->Perform(forms::CM_DIALOGKEY, Ch, M.LParam);
        return;
      }
      if (FReadOnly) return;
      forms::TCustomMaskEdit::Dispatch(M);
      return;
    }
    case WM_KEYDOWN:
      // Delete produces no character message, so the read-only test under WM_CHAR would miss it.
      // Other keys, such as the arrows, pass through.
      if (M.WParam == VK_DELETE && FReadOnly) return;
      forms::TCustomMaskEdit::Dispatch(M);
      RefreshEdit();
      return;
    // These can arrive without any key press, for example sent by other code, so they need their
    // own read-only test. WM_COPY is not listed because it changes nothing.
    case WM_CUT: case WM_PASTE: case WM_CLEAR: case WM_UNDO:
      if (FReadOnly) return;
      forms::TCustomMaskEdit::Dispatch(M);
      RefreshEdit();
      return;
    // A move matters as well as a text change: another part of the parent then lies beneath the
    // edit.
    case WM_SETTEXT: case WM_MOVE: case WM_KILLFOCUS:
      forms::TCustomMaskEdit::Dispatch(M);
      RefreshEdit();
      return;
    case WM_SETFOCUS:
      forms::TCustomMaskEdit::Dispatch(M);
      RefreshEdit();
      // Selecting comes after the inherited handling, so the focus change is complete before the
      // selection is set.
      if (AutoSelect()) SelectAll();
      return;
    case WM_LBUTTONDOWN:
      forms::TCustomMaskEdit::Dispatch(M);
      // While the button is held, dragging changes the selection, so WM_MOUSEMOVE repaints only as
      // long as this flag is set.
      FDown = true;
      RefreshEdit();
      return;
    case WM_LBUTTONUP:
      forms::TCustomMaskEdit::Dispatch(M);
      FDown = false;
      return;
    case WM_MOUSEMOVE:
      forms::TCustomMaskEdit::Dispatch(M);
      if (FDown) RefreshEdit();
      return;
    case forms::CM_CANCELMODE:
      forms::TCustomMaskEdit::Dispatch(M);
      if (OnEditCancelMode) OnEditCancelMode(reinterpret_cast<forms::TControl*>(M.LParam));
      return;
    // Posted by a menu item's click handler. Coming through the queue, it arrives after that
    // handler has returned, so the menu can be deleted here.
    case MSG_SKIN_MENU_COMMAND_DONE:
      FreeSysPopupMenu();
      return;
    case WM_CONTEXTMENU:
      // A popup menu assigned to the edit takes precedence and is left to the inherited handling.
      if (PopupMenu()) break;
      ShowContextMenu(M);
      return;
  }
  forms::TCustomMaskEdit::Dispatch(M);
}

// Builds the menu anew on each request, so the enabled states match the selection, clipboard and
// read-only flag of that moment. It lives until a command is done, the next request comes or the
// edit is destroyed.
void TbsCustomEdit::ShowContextMenu(TMessage& M) {
  FreeSysPopupMenu();
  forms::TCustomForm* Form = forms::GetParentForm(this);
  bool HasFrame = true;
  // With the hook set, the hook decides HasFrame for a form, and an edit without a form counts as
  // having no frame. With no hook, HasFrame stays true.
  TbsSkinData* FrameSkin = FindFormFrameSkinData && Form ? FindFormFrameSkinData(Form, &HasFrame) : nullptr;
  if (FindFormFrameSkinData && !Form) HasFrame = false;
  TbsResourceStrData* Texts = FrameSkin ? FrameSkin->ResourceStrData() : nullptr;

  FSysPopupMenu = new TbsSkinPopupMenu(this);
  // The menu opens through the frame of the edit's form; an MDI child's
  // menus open through the main form's frame.
  forms::TCustomForm* MenuForm = Form;
  if (Form && IsMDIChildForm && IsMDIChildForm(Form) && forms::Application && forms::Application->MainForm())
    MenuForm = forms::Application->MainForm();
  FSysPopupMenu->ComponentForm = MenuForm;
  // SelEnd is exclusive. In a text of 5 characters, start 0 and length 5 give SelEnd 5, so
  // everything is selected. An empty text gives 0 and 0, which also counts as all selected and
  // disables Select All.
  const int SelStartNow = SelStart(), SelEnd = SelStart() + SelLength();
  const bool HasSelection = SelStartNow < SelEnd;
  const bool AllSelected = SelStartNow == 0 && SelEnd == int(Text().size());
  bool ClipboardText = false;
  // The clipboard is held just long enough to look for text. If it cannot be opened, Paste is
  // simply disabled.
  if (OpenClipboard(Handle())) {
    String S;
    ClipboardText = GetClipboardText(&S) && !S.empty();
    CloseClipboard();
  }
  // A null Key marks a separator, whose caption is used untranslated; a null Action leaves the
  // item without a click handler.
  struct TItem {
    const char16_t* Key;
    const char16_t* Builtin;
    bool Enabled;
    void (TbsCustomEdit::*Action)();
  };
  const TItem Items[] = {
      {u"EDIT_UNDO", u"Undo", CanUndo(), &TbsCustomEdit::Undo},
      {nullptr, u"-", true, nullptr},
      {u"EDIT_CUT", u"Cut", HasSelection && !FReadOnly, &TbsCustomEdit::CutToClipboard},
      {u"EDIT_COPY", u"Copy", HasSelection, &TbsCustomEdit::CopyToClipboard},
      {u"EDIT_PASTE", u"Paste", ClipboardText && !FReadOnly, &TbsCustomEdit::PasteFromClipboard},
      {u"EDIT_DELETE", u"Delete", HasSelection && !FReadOnly, &TbsCustomEdit::ClearSelection},
      {nullptr, u"-", true, nullptr},
      {u"EDIT_SELECTALL", u"Select All", !AllSelected, &TbsCustomEdit::SelectAll},
  };
  for (const TItem& It : Items) {
    auto* MI = new forms::TMenuItem(FSysPopupMenu);
    if (!It.Key)
      MI->SetCaption(It.Builtin);
    else
      MI->SetCaption(Texts ? Texts->ResStrOr(It.Key, It.Builtin) : String(It.Builtin));
    MI->SetEnabled(It.Enabled);
    if (It.Action) {
      // Copied into a local for the lambda to capture by value: the Items array is gone by the
      // time the user clicks.
      auto Action = It.Action;
      MI->OnClick = [this, Action](TObject*) {
        (this->*Action)();
        // The menu is freed once the command has run, never inside its own item.
        if (HandleAllocated()) PostMessage(Handle(), MSG_SKIN_MENU_COMMAND_DONE, 0, 0);
      };
    }
    FSysPopupMenu->Items()->Add(MI);
  }

  // The casts keep the sign of the 16-bit halves. A keyboard request carries -1, -1 and is moved
  // to the middle of the edit: at screen position 100, 200 with size 80 by 20, that is 140, 210.
  int X = short(LOWORD(M.LParam)), Y = short(HIWORD(M.LParam));
  if (X < 0 || Y < 0) {
    const TPoint O = ClientToScreen({0, 0});
    X = O.X + Width() / 2;
    Y = O.Y + Height() / 2;
  }
  // Set before the frame test, so the request counts as handled even when no menu opens.
  M.Result = 1;
  if (!HasFrame) return;  // no frame to show a skin menu: nothing opens
  // Only a frame with skin data shows it (Popup2 needs the skin).
  FSysPopupMenu->SetPopupComponent(this);
  FSysPopupMenu->Popup2(this, X, Y);
}

}  // namespace skin
