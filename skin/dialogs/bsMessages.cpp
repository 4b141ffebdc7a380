/*
 * Builds skinned message boxes in code and shows them modally. The dialog routines of
 * TbsSkinMessage differ in the arguments they hand on: BuildForm lays out label, picture, check
 * box and buttons on a TbsMessageForm, and Run takes that form over, shows it, reads the check box
 * back and frees it. The button and type tables are indexed by the enum values, so captions,
 * component names and modal results hang on their order. The "show again" state lives in the
 * TbsSkinMessage and carries over from one message to the next; the help handler is shared by the
 * whole program.
 */
#include "skin/dialogs/bsMessages.h"

#include <algorithm>
#include <functional>

#include "platform/shell/SystemServices.h"
#include "skin/data/bsResourceStrData.h"
#include "skin/data/bsSkinDataControls.h"
#include "skin/dialogs/bsDialogRes.h"
#include "skin/menus/bsSkinFrameMenus.h"

namespace skin {

namespace {

// Indexed by int(TMsgDlgBtn), so the rows must stay in the order of that enum. Name becomes the
// component name that TbsMessageForm::Button looks up. Help has mrNone, so that a click on it does
// not end the modal loop.
const TbsMsgButtonInfo kButtons[12] = {
    {u"Yes", u"MSG_BTN_YES", u"&Yes", forms::mrYes},
    {u"No", u"MSG_BTN_NO", u"&No", forms::mrNo},
    {u"OK", u"MSG_BTN_OK", u"OK", forms::mrOk},
    {u"Cancel", u"MSG_BTN_CANCEL", u"Cancel", forms::mrCancel},
    {u"Abort", u"MSG_BTN_ABORT", u"&Abort", forms::mrAbort},
    {u"Retry", u"MSG_BTN_RETRY", u"&Retry", forms::mrRetry},
    {u"Ignore", u"MSG_BTN_IGNORE", u"&Ignore", forms::mrIgnore},
    {u"All", u"MSG_BTN_ALL", u"&All", forms::mrAll},
    {u"NoToAll", u"MSG_BTN_NOTOALL", u"N&oToAll", forms::mrNoToAll},
    {u"YesToAll", u"MSG_BTN_YESTOALL", u"&YesToAll", forms::mrYesToAll},
    {u"Help", u"MSG_BTN_HELP", u"&Help", forms::mrNone},
    {u"Close", u"MSG_BTN_CLOSE", u"Close", forms::mrClose},
};

struct TypeInfo {
  const char16_t* Key;
  const char16_t* DefaultCaption;
  int Icon;
};
// Indexed by int(TMsgDlgType). The last row stands for mtCustom and has a null key:
// MessageTypeCaption returns before reading it, and BuildForm loads no icon for it.
const TypeInfo kTypes[5] = {
    {u"MSG_CAP_WARNING", u"Warning", IDI_EXCLAMATION},
    {u"MSG_CAP_ERROR", u"Error", IDI_HAND},
    {u"MSG_CAP_INFORMATION", u"Information", IDI_ASTERISK},
    {u"MSG_CAP_CONFIRM", u"Confirm", IDI_QUESTION},
    {nullptr, u"", 0},
};

constexpr const char16_t* kShowAgainText = u"Do not display this message again";

// Layout constants.
constexpr int kButtonWidth = 70, kButtonGap = 10, kPlainButtonHeight = 25, kLabelLeft = 50, kLabelTop = 15,
              kPictureLeft = 5, kIconMinTop = 10, kBelowLabel = 50, kRowBottom = 10, kCheckExtra = 40,
              kCheckHeight = 30, kCheckLeft = 5, kCheckBeyondText = 55, kClientBeyondCheck = 60,
              kClientBeyondRow = 40;

// The widest the message's text runs before it is wrapped: a long path
// without a space would otherwise make the box as wide as the screen.
constexpr int kMaxLabelWidth = 460;

// CJK, Hangul and fullwidth ranges, tested on one UTF-16 unit. Surrogates (0xD800 to 0xDFFF) lie
// outside the ranges, so a character beyond the BMP never counts as wide.
bool IsWide(char16_t C) {
  return (C >= 0x2E80 && C <= 0x9FFF) || (C >= 0xAC00 && C <= 0xD7AF) || (C >= 0xF900 && C <= 0xFAFF) ||
         (C >= 0xFF00 && C <= 0xFFEF);
}

// Whether a line may end after Text[I]: after a blank, a path separator or
// a dash, and between two characters of the wide scripts.
bool BreaksAfter(const String& Text, std::size_t I) {
  const char16_t C = Text[I];
  if (C == u' ' || C == u'/' || C == u'\\' || C == u'-' || C == u'_' || C == u',' || C == u'.') return true;
  // One wide neighbour is enough: a line may also end between a Latin letter and a wide character,
  // on either side.
  return IsWide(C) || (I + 1 < Text.size() && IsWide(Text[I + 1]));
}

// Text with line breaks put in wherever a line would be wider than AMax
// (AWidth measures a line): at the last place a line may end, or else at the
// last character that fits, never inside a surrogate pair.
String WrapToWidth(const String& Text, int AMax, const std::function<int(const String&)>& AWidth) {
  // Line breaks already in Text are kept and each stretch between them is wrapped by itself. A
  // break at the very end leaves start equal to Text.size(), which the loop condition still
  // admits; the pass then adds nothing and ends.
  String out;
  std::size_t start = 0;
  while (start <= Text.size()) {
    std::size_t end = Text.find(u'\n', start);
    if (end == String::npos) end = Text.size();
    std::size_t from = start;
    while (from < end) {
      // The longest head of the rest that fits (at least one character).
      std::size_t n = from + 1, fit = from + 1;
      while (n <= end) {
        // A head ending before a low surrogate would cut the pair in two, so that length is
        // neither measured nor taken as fitting.
        if (n < end && (Text[n] & 0xFC00) == 0xDC00) {
          ++n;
          continue;
        }
        // Heads are measured from the shortest up, and the first one too wide ends the search. If
        // even one character is too wide, fit keeps its starting value, so the outer loop still
        // moves forward.
        if (AWidth(Text.substr(from, n - from)) > AMax) break;
        fit = n;
        ++n;
      }
      // Needed when the first character is a surrogate pair that is itself too wide: fit then
      // still points between its halves.
      if ((fit < end) && (Text[fit] & 0xFC00) == 0xDC00) ++fit;
      // Walks back from the longest fitting head to a place where a line may end. With
      // "C:\data\file" and room for 10 characters, fit is 10 and the backslash at index 7 gives
      // cut 8: "C:\data\" and then "file". With no such place the line is cut at fit.
      std::size_t cut = fit;
      if (fit < end)
        for (std::size_t i = fit; i > from + 1; --i)
          if (BreaksAfter(Text, i - 1)) {
            cut = i;
            break;
          }
      out += Text.substr(from, cut - from);
      from = cut;
      if (from < end) {
        // Blanks after an inserted break are dropped, so the next line does not start indented.
        // Blanks that follow a break of the text's own stay.
        out += u'\n';
        while (from < end && Text[from] == u' ') ++from;
      }
    }
    if (end == Text.size()) break;
    out += u'\n';
    start = end + 1;
  }
  return out;
}

// One handler for the program, made at first use and returned by reference, so that
// SetMessageHelpHandler can assign to it. The default ignores the topic number and does nothing
// for an empty file name.
TbsHelpHandler& HelpHandler() {
  static TbsHelpHandler H = [](const String& File, int) {
    if (!File.empty()) shell::OpenDocument(File);
  };
  return H;
}

}  // namespace

const TbsMsgButtonInfo& MessageButtonInfo(TMsgDlgBtn Btn) { return kButtons[int(Btn)]; }

String MessageButtonCaption(TMsgDlgBtn Btn, TbsSkinData* SD) {
  return DialogText(SD, kButtons[int(Btn)].Key, kButtons[int(Btn)].DefaultCaption);
}

String MessageTypeCaption(TMsgDlgType DlgType, TbsSkinData* SD) {
  if (DlgType == mtCustom) return String();
  return DialogText(SD, kTypes[int(DlgType)].Key, kTypes[int(DlgType)].DefaultCaption);
}

// Replaces the handler for later Help clicks, also in a message already open. An empty function
// turns the Help button into a no-op, as HelpButtonClick tests it first.
void SetMessageHelpHandler(TbsHelpHandler Handler) { HelpHandler() = std::move(Handler); }

// ------------------------------------------------------------------ TbsMessageForm
TbsMessageForm::TbsMessageForm(TComponent* AOwner, int X, int Y) : forms::TForm(AOwner) {
  // An X below -10000 is a marker, not a coordinate; the routines without a position pass -10001.
  // Small negative values remain usable, as on a monitor left of the main one.
  SetBorderStyle(forms::bsDialog);
  SetKeyPreview(true);
  if (X < -10000) {
    // Over the program's own main window (the screen's middle before there
    // is one): a second copy of the program shows its messages over its
    // own window, not over the first one's in the middle of the screen.
    SetPosition(forms::poMainFormCenter);
  } else {
    SetLeft(X);
    SetTop(Y);
  }
  // The frame's menus (system menu, the dialog's popup menus) open
  // through the frame menus.
  InstallSkinFrameMenus();
  BSF = new TbsBusinessSkinForm(this);
  BSF->SetBorderIcons({});
}

void TbsMessageForm::HelpButtonClick(TObject*) {
  // The form's own help file, set by Run when the caller names one, goes before the application's.
  const String File = HelpFile().empty() && forms::Application ? forms::Application->HelpFile() : HelpFile();
  if (HelpHandler()) HelpHandler()(File, HelpContext);
}

TbsSkinButton* TbsMessageForm::Button(TMsgDlgBtn Btn) const {
  // Finds the button by the component name BuildForm gave it from kButtons; renaming one there
  // without the table would make this return null.
  for (int i = 0; i < ComponentCount(); ++i)
    if (auto* b = dynamic_cast<TbsSkinButton*>(Components(i)))
      if (b->Name() == kButtons[int(Btn)].Name) return b;
  return nullptr;
}

// ------------------------------------------------------------------ TbsSkinMessage
TbsSkinMessage::TbsSkinMessage(TComponent* AOwner)
    : rtl::TComponent(AOwner), FDefaultFont(MakeDefaultFont([] {})), FDefaultButtonFont(MakeDefaultFont([] {})) {}

TbsSkinMessage::~TbsSkinMessage() = default;

void TbsSkinMessage::Notification(TComponent* AComponent, rtl::TOperation Operation) {
  rtl::TComponent::Notification(AComponent, Operation);
  if (Operation != rtl::opRemove) return;
  // Two separate tests, since one skin data object may serve both the frame and the controls.
  if (AComponent == FSD) FSD = nullptr;
  if (AComponent == FCtrlSD) FCtrlSD = nullptr;
}

void TbsSkinMessage::SetSkinData(TbsSkinData* Value) {
  FSD = Value;
  // Asks for the notification that clears the pointer when Value is destroyed. An earlier value is
  // not unregistered; Notification compares pointers, so its later removal changes nothing here.
  if (Value) Value->FreeNotification(this);
}

void TbsSkinMessage::SetCtrlSkinData(TbsSkinData* Value) {
  FCtrlSD = Value;
  if (Value) Value->FreeNotification(this);
}

// Returns a form that is not yet shown and that the caller must free; Run does so for the dialog
// routines. Until the release at the end the smart pointer frees the half-built form if a step
// throws.
TbsMessageForm* TbsSkinMessage::BuildForm(TbsBuildKind Kind, const String& Msg, const String& ACaption,
                                          TMsgDlgType DlgType, forms::TCustomImageList* AImages, int AImageIndex,
                                          TMsgDlgButtons Buttons, int X, int Y) {
  std::unique_ptr<TbsMessageForm, rtl::TComponentFree> F(new TbsMessageForm(forms::Application, X, Y));
  F->BSF->SetSkinData(FSD);
  F->BSF->SetMenusSkinData(FCtrlSD);
  F->BSF->SetAlphaBlend(AlphaBlend);
  F->BSF->AlphaBlendAnimation = AlphaBlendAnimation;
  F->BSF->SetAlphaBlendValue(AlphaBlendValue);

  // The button height follows the skin's button picture when the control skin has one under
  // ButtonSkinDataName. It feeds the client height and the row's position, so it must be known
  // before the layout.
  int bh = kPlainButtonHeight;
  if (FCtrlSD && !FCtrlSD->Empty) {
    const int i = FCtrlSD->GetControlIndex(ButtonSkinDataName);
    if (i >= 0)
      if (auto* d = dynamic_cast<TbsDataSkinButtonControl*>(FCtrlSD->CtrlList[std::size_t(i)].get()))
        bh = d->SkinRect.Bottom - d->SkinRect.Top;
  }

  int n = 0;
  for (int b = 0; b <= int(mbClose); ++b)
    if (Buttons.Contains(TMsgDlgBtn(b))) ++n;
  // Width of the button row: three buttons take 3 * 70 + 2 * 10 = 230. The empty set is handled
  // apart, as the formula would give -10.
  const int W = n == 0 ? 0 : n * kButtonWidth + (n - 1) * kButtonGap;

  // bkType and bkWide ignore ACaption and name the message type instead, or the application's
  // title for mtCustom.
  if (Kind == bkCustom || Kind == bkCaptioned)
    F->SetCaption(ACaption);
  else if (DlgType == mtCustom)
    F->SetCaption(forms::Application ? forms::Application->Title() : String());
  else
    F->SetCaption(MessageTypeCaption(DlgType, FCtrlSD));

  auto* L = new TbsSkinStdLabel(F.get());
  L->Font()->Assign(FDefaultFont.get());
  L->SetDefaultFont(FDefaultFont.get());
  L->UseSkinFont = UseSkinFont;
  L->SetSkinDataName(MessageLabelSkinDataName);
  L->SetSkinData(FCtrlSD);
  L->SetName(u"Message");
  L->SetParent(F.get());
  L->SetAutoSize(true);
  L->SetCaption(Msg);
  // The label measures itself, so font, skin and autosize must be set before this. Each trial line
  // overwrites the caption; the outer SetCaption then puts in the wrapped text, and position and
  // height are taken only after that.
  if (L->Width() > kMaxLabelWidth)
    L->SetCaption(WrapToWidth(Msg, kMaxLabelWidth, [L](const String& Line) {
      L->SetCaption(Line);
      return L->Width();
    }));
  L->SetLeft(kLabelLeft);
  L->SetTop(kLabelTop);
  F->Message = L;
  const int R = L->Left() + L->Width();

  if (Kind == bkCustom) {
    // A null list or an index out of range leaves the form without a picture, and Image stays
    // null.
    if (AImages && AImageIndex >= 0 && AImageIndex <= AImages->Count() - 1) {
      auto* Img = new forms::TImage(F.get());
      Img->SetName(u"Image");
      Img->SetTransparent(true);
      Img->SetWidth(AImages->Width());
      Img->SetHeight(AImages->Height());
      Img->SetParent(F.get());
      gdi::TBitmap* B = Img->Picture()->Bitmap();
      B->SetSize(AImages->Width(), AImages->Height());
      // The list's picture is drawn over a plain magenta ground, and the bitmap is made
      // transparent only after drawing.
      B->Canvas()->Brush()->SetColor(0xFF00FF);
      B->Canvas()->FillRect({0, 0, B->Width(), B->Height()});
      AImages->Draw(B->Canvas(), 0, 0, AImageIndex);
      B->SetTransparent(true);
      Img->SetLeft(kPictureLeft);
      Img->SetTop(L->Top() + L->Height() / 2 - 16);
      F->Image = Img;
    }
  } else {
    auto* Img = new forms::TImage(F.get());
    Img->SetName(u"Image");
    Img->SetParent(F.get());
    Img->SetTransparent(true);
    if (DlgType != mtCustom) LoadSystemIcon(Img->Picture()->Bitmap(), kTypes[int(DlgType)].Icon);
    // Centres the 32-pixel icon on the label's middle, but not above 10: a label at 15 with height
    // 13 gives 15 + 6 - 16 = 5, raised to 10. For mtCustom the image is there but empty.
    Img->SetBounds(kPictureLeft, std::max(L->Top() + L->Height() / 2 - 16, kIconMinTop), 32, 32);
    F->Image = Img;
  }

  // With a plain button and a label 13 high, CH is 25 + 13 + 50 = 88: the label ends at 28 and the
  // buttons start at 88 - 25 - 10 = 53. The check box adds 40 and takes 53 to 83, moving the
  // buttons to 93.
  int CH = bh + L->Height() + kBelowLabel;
  int CW = W < R ? R + kClientBeyondRow : W + kClientBeyondRow;

  if (Kind != bkWide && ShowAgainFlag) {
    CH += kCheckExtra;
    auto* CB = new TbsSkinCheckRadioBox(F.get());
    F->DisplayCheckBox = CB;
    CB->SetName(u"checkbox");
    CB->SetDefaultHeight(kCheckHeight);
    // The box says "do not display", the flag says "show again", so the value is inverted here and
    // inverted back in Run.
    CB->SetChecked(!ShowAgainFlagValue);
    CB->SetParent(F.get());
    CB->SetDefaultFont(FDefaultFont.get());
    CB->UseSkinFont = UseSkinFont;
    CB->SetSkinData(FCtrlSD);
    const int T = CH - bh - kBelowLabel;
    CB->SetCaption(DialogText(FCtrlSD, u"MSG_CAP_SHOWFLAG", kShowAgainText));
    gdi::TBitmap Measure(1, 1);  // the form has no device context before it is shown
    gdi::TCanvas* C = Measure.Canvas();
    // Measures with the font the box will draw its caption in: the skin's when it is found and
    // wanted, else the default font.
    if (CB->SkinIndex() != -1 && UseSkinFont) {
      C->Font()->SetName(CB->SkinFontName());
      C->Font()->SetHeight(CB->SkinFontHeight());
    } else {
      C->Font()->Assign(FDefaultFont.get());
    }
    const int w = C->TextWidth(CB->Caption());
    // The box starts at 5 and is 55 wider than its text, so its right edge falls exactly on this
    // minimum client width.
    CW = std::max(CW, w + kClientBeyondCheck);
    CB->SetBounds(kCheckLeft, T, w + kCheckBeyondText, CB->DefaultHeight());
  }

  F->HandleNeeded();  // the client size is measured inside the skinned frame
  F->SetClientSize(CW, CH);
  // Keeps the width within the limits of the skinned frame. This may change the client width, so
  // the button row is placed afterwards from the real client size and not from CW.
  if (F->BSF->GetMaxWidth() < F->Width())
    F->SetWidth(F->BSF->GetMaxWidth());
  else if (F->Width() < F->BSF->GetMinWidth())
    F->SetWidth(F->BSF->GetMinWidth());

  // Yes, No and Cancel give Yes as default and Cancel as cancel button; a lone OK is both. A set
  // with none of the candidates, such as Close alone, gets neither.
  const TMsgDlgBtn DefaultBtn = Buttons.Contains(mbOK) ? mbOK : Buttons.Contains(mbYes) ? mbYes : mbRetry;
  const TMsgDlgBtn CancelBtn = Buttons.Contains(mbCancel) ? mbCancel : Buttons.Contains(mbNo) ? mbNo : mbOK;
  // Centres the row: 230 in a client width of 290 starts at 30, with buttons at 30, 110 and 190,
  // the last ending at 260.
  int x = (F->ClientWidth() - W) / 2;
  const int top = F->ClientHeight() - bh - kRowBottom;
  for (int i = 0; i <= int(mbClose); ++i) {
    const auto Btn = TMsgDlgBtn(i);
    if (!Buttons.Contains(Btn)) continue;
    auto* B = new TbsSkinButton(F.get());
    B->SetParent(F.get());
    B->SetName(kButtons[i].Name);
    B->SetCanFocused(true);
    B->SetCaption(MessageButtonCaption(Btn, FCtrlSD));
    B->ModalResult = kButtons[i].ModalResult;
    if (Btn == DefaultBtn) B->SetDefault(true);
    if (Btn == CancelBtn) B->Cancel = true;
    B->SetDefaultHeight(bh);
    B->SetBounds(x, top, kButtonWidth, bh);
    B->SetDefaultFont(FDefaultButtonFont.get());
    B->UseSkinFont = UseSkinFont;
    if (Btn == mbHelp) {
      // The handler holds the plain pointer, because F gives up the form on return. The button
      // belongs to the form, so the pointer lasts as long as the button.
      TbsMessageForm* Form = F.get();
      B->OnClick = [Form](TObject* S) { Form->HelpButtonClick(S); };
    }
    x += kButtonWidth + kButtonGap;
    B->SetSkinDataName(ButtonSkinDataName);
    B->SetSkinData(FCtrlSD);
  }
  return F.release();
}

int TbsSkinMessage::Run(TbsMessageForm* Form, int HelpCtx, const String* HelpFileName, bool PosEvent,
                        bool UpdateFlag) {
  // Takes ownership of Form at once, so it is freed on return and when an exception passes.
  std::unique_ptr<TbsMessageForm, rtl::TComponentFree> F(Form);
  forms::TLiveness Live = F->Liveness();
  auto Finish = [&] {
    // The form can be destroyed while its modal loop runs. The pointer is then only let go, as
    // freeing it again or reading its check box would touch a dead object.
    if (!Live.Alive()) {
      (void)F.release();
      return;
    }
    if (UpdateFlag && F->DisplayCheckBox) ShowAgainFlagValue = !F->DisplayCheckBox->Checked();
  };
  int Result = forms::mrCancel;
  try {
    F->HelpContext = HelpCtx;
    if (HelpFileName) F->SetHelpFile(*HelpFileName);
    // The handler may change AX and AY; the size it receives is final, as BuildForm has done the
    // layout. Only the routines that pass PosEvent reach it.
    if (PosEvent && OnSetShowPos) {
      int AX = F->Left(), AY = F->Top();
      OnSetShowPos(AX, AY, F->Width(), F->Height());
      F->SetLeft(AX);
      F->SetTop(AY);
    }
    Result = F->ShowModal();
  } catch (...) {
    Finish();
    throw;
  }
  // Must run before F goes out of scope, since the check box belongs to the form.
  Finish();
  return Result;
}

int TbsSkinMessage::MessageDlg(const String& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx) {
  return Run(BuildForm(bkType, Msg, {}, DlgType, nullptr, 0, Buttons, -10001, -10001), HelpCtx, nullptr, false,
             true);
}

int TbsSkinMessage::MessageDlgPos(const String& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx,
                                  int X, int Y) {
  return Run(BuildForm(bkType, Msg, {}, DlgType, nullptr, 0, Buttons, X, Y), HelpCtx, nullptr, true, true);
}

// Run gets the address of HelpFileName, which holds because the message is over before this call
// returns.
int TbsSkinMessage::MessageDlgHelp(const String& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx,
                                   const String& HelpFileName) {
  return Run(BuildForm(bkType, Msg, {}, DlgType, nullptr, 0, Buttons, -10001, -10001), HelpCtx, &HelpFileName,
             false, true);
}

int TbsSkinMessage::MessageDlg2(const String& Msg, const String& ACaption, TMsgDlgType DlgType,
                                TMsgDlgButtons Buttons, int HelpCtx, std::optional<TMsgDlgBtn> DefaultButton) {
  TbsMessageForm* F = BuildForm(bkCaptioned, Msg, ACaption, DlgType, nullptr, 0, Buttons, -10001, -10001);
  // A DefaultButton not among Buttons finds no button, and BuildForm's choice stands. For Yes and
  // No with No asked for, the loop takes the default from Yes and gives it to No; the cancel
  // button is not changed.
  if (TbsSkinButton* D = DefaultButton ? F->Button(*DefaultButton) : nullptr) {
    for (int i = 0; i <= int(mbClose); ++i)
      if (TbsSkinButton* B = F->Button(TMsgDlgBtn(i))) B->SetDefault(B == D);
    // It takes the focus once the form shows (a hidden form's control cannot).
    F->OnShow = [F, D](TObject*) { F->SetActiveControl(D); };
  }
  return Run(F, HelpCtx, nullptr, false, true);
}

int TbsSkinMessage::MessageDlgHelp2(const String& Msg, const String& ACaption, TMsgDlgType DlgType,
                                    TMsgDlgButtons Buttons, int HelpCtx, const String& HelpFileName) {
  return Run(BuildForm(bkCaptioned, Msg, ACaption, DlgType, nullptr, 0, Buttons, -10001, -10001), HelpCtx,
             &HelpFileName, false, true);
}

int TbsSkinMessage::CustomMessageDlg(const String& Msg, const String& ACaption, forms::TCustomImageList* AImages,
                                     int AImageIndex, TMsgDlgButtons Buttons, int HelpCtx) {
  return Run(BuildForm(bkCustom, Msg, ACaption, mtCustom, AImages, AImageIndex, Buttons, -10001, -10001), HelpCtx,
             nullptr, false, true);
}

// X and Y are the starting position; OnSetShowPos, when set, may still move the form.
int TbsSkinMessage::CustomMessageDlgPos(const String& Msg, const String& ACaption,
                                        forms::TCustomImageList* AImages, int AImageIndex, TMsgDlgButtons Buttons,
                                        int HelpCtx, int X, int Y) {
  return Run(BuildForm(bkCustom, Msg, ACaption, mtCustom, AImages, AImageIndex, Buttons, X, Y), HelpCtx, nullptr,
             true, true);
}

int TbsSkinMessage::CustomMessageDlgHelp(const String& Msg, const String& ACaption,
                                         forms::TCustomImageList* AImages, int AImageIndex, TMsgDlgButtons Buttons,
                                         int HelpCtx, const String& HelpFileName) {
  return Run(BuildForm(bkCustom, Msg, ACaption, mtCustom, AImages, AImageIndex, Buttons, -10001, -10001), HelpCtx,
             &HelpFileName, false, true);
}

// bkWide differs from bkType only in leaving out the check box, even with ShowAgainFlag set;
// ShowAgainFlagValue therefore stays as it was.
int TbsSkinMessage::WideMessageDlg(const String& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx) {
  return Run(BuildForm(bkWide, Msg, {}, DlgType, nullptr, 0, Buttons, -10001, -10001), HelpCtx, nullptr, false,
             false);
}

// Unlike the other two positioned routines, this one does not call OnSetShowPos: the form opens at
// X, Y.
int TbsSkinMessage::WideMessageDlgPos(const String& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx,
                                      int X, int Y) {
  return Run(BuildForm(bkWide, Msg, {}, DlgType, nullptr, 0, Buttons, X, Y), HelpCtx, nullptr, false, false);
}

// Messages must not be null. Its settings apply here too, so with ShowAgainFlag set the check box
// appears and updates ShowAgainFlagValue.
int ShowSkinMessage(TbsSkinMessage* Messages, const String& Msg) {
  return Messages->MessageDlg2(Msg, u"提示", mtInformation, {mbOK}, 0);
}

}  // namespace skin
