// The closed face of both combo boxes: body, button and item, in the plain
// look, the skin's look and the tool-button look.
#include <algorithm>

#include "platform/gdi/Gdi.h"
#include "skin/controls/bsSkinComboBox.h"
#include "skin/data/bsResourceStrData.h"

namespace skin {

using gdi::TCanvas;

namespace {

// TColor holds red in the low byte and blue in the high one, so 0xB59385 splits into blue B5
// (181), green 93 (147) and red 85 (133).
constexpr TColor kPressedFill = 0xB59385;  // red 133, green 147, blue 181
constexpr TColor kHoverFill = 0xD2BDB6;    // red 182, green 189, blue 210

void Fill(TCanvas* C, TRect R, TColor Colour) {
  C->Brush()->SetStyle(gdi::bsSolid);
  C->Brush()->SetColor(Colour);
  C->FillRect(R);
}

void Frame(TCanvas* C, TRect R, TColor Colour) {
  C->Brush()->SetStyle(gdi::bsSolid);
  C->Brush()->SetColor(Colour);
  C->FrameRect(R);
}

// The fill covers R to its edges, so the frame has to come second or its border would be painted
// over.
void FramedFill(TCanvas* C, TRect R, TColor FrameColour, TColor FillColour) {
  Fill(C, R, FillColour);
  Frame(C, R, FrameColour);
}

// Tries the names in the order given and returns the first description the skin has, so callers
// list the preferred look first. The result is nullptr when none is found and callers must test
// it.
TbsDataSkinButtonControl* FirstButton(TbsSkinData* SD, std::initializer_list<const char16_t*> Names) {
  for (const char16_t* N : Names)
    if (auto* D = FindButtonDescription(SD, N)) return D;
  return nullptr;
}

// Draws one marker from the skin picture centred in Area and moved down by DY. The part is copied
// to its own bitmap first so that the transparent colour applies to the marker alone. For a 7x4
// marker in the area {85, 0, 100, 21}, x = 85 + 7 - 3 = 89 and y = 0 + 10 - 2 = 8.
void DrawMarker(TCanvas* C, TBitmap* Picture, TRect Src, TColor Transparent, TRect Area, int DY) {
  if (!Picture || IsEmptyRect(Src)) return;
  TBitmap M(RectWidth(Src), RectHeight(Src));
  M.Canvas()->CopyRect({0, 0, RectWidth(Src), RectHeight(Src)}, Picture->Canvas(), Src);
  M.SetTransparentColor(Transparent);
  M.SetTransparent(true);
  C->Draw(Area.Left + RectWidth(Area) / 2 - RectWidth(Src) / 2, Area.Top + RectHeight(Area) / 2 - RectHeight(Src) / 2 + DY,
          &M);
}

}  // namespace

// Picks the font of the face but not its final colour: callers set the colour afterwards, as
// taking over a whole font can replace it. The charset comes last for the same reason, and the one
// from the skin's resource strings wins over that of either font.
void TbsSkinComboFace::SetFaceFont(TCanvas* C, bool Skin) {
  if (Skin && UseSkinFont) ApplyDescriptionFont(C->Font(), FontName, FontHeight, FontStyle);
  else C->Font()->Assign(FDefaultFont.get());
  if (FSD && FSD->ResourceStrData())
    C->Font()->SetCharset(gdi::BYTE(FSD->ResourceStrData()->CharSet));
  else
    C->Font()->SetCharset(FDefaultFont->Charset());
}

TColor TbsSkinComboFace::FaceTextColor() {
  // While the list is open the face is drawn unfocused.
  if (FaceFocused() && !IsPopupVisible()) return FocusFontColor;
  // The hover colour belongs to the hover picture: a skin without an ActiveSkinRect keeps its
  // normal body under the pointer, so the text keeps its normal colour too.
  if (FMouseIn && !IsEmptyRect(ActiveSkinRect)) return ActiveFontColor;
  return FontColor;
}

// The combo box's own skin values hold no disabled colour, so it is borrowed from the skin's
// "edit" description, with the system's gray text when there is no skin or no such description.
TColor TbsSkinComboFace::DisabledTextColor() {
  if (FSD) {
    if (auto* D = dynamic_cast<TbsDataSkinEditControl*>(SkinDescriptionAt(FSD, FSD->GetControlIndex(u"edit"))))
      return D->DisabledFontColor;
  }
  return gdi::clGrayText;
}

void TbsSkinComboFace::DrawDefaultButton(TCanvas* C) {
  // The pressed look needs both the press and the pointer over the button, so dragging off while
  // the mouse button is held shows the button raised again.
  if (Button.Down && Button.MouseIn) FramedFill(C, Button.R, gdi::clNavy, kPressedFill);
  else if (Button.MouseIn) FramedFill(C, Button.R, gdi::clNavy, kHoverFill);
  else FramedFill(C, Button.R, gdi::clBtnShadow, gdi::clBtnFace);
  DrawArrow(C, Button.R, Enabled() ? gdi::clBlack : gdi::clBtnShadow, 4);
}

void TbsSkinComboFace::DrawDefaultBody(TCanvas* C) {
  const int W = Width(), H = Height();
  Fill(C, {0, 0, W, H}, gdi::clBtnFace);
  Frame(C, {0, 0, W, H}, gdi::clBtnShadow);
  Fill(C, {1, 1, W - 1, H - 1}, FDefaultColor);
  DrawDefaultButton(C);
}

// Draws the body without button or item. FromRect forces the stretched composition from SkinRect,
// so hover and focus don't show in it; otherwise either of them selects ActiveSkinRect when the
// skin has one.
void TbsSkinComboFace::DrawSkinBody(TCanvas* C, bool FromRect) {
  const bool Hot = !IsEmptyRect(ActiveSkinRect) && (FMouseIn || FaceFocused());
  const int W = Width(), H = Height();
  if (!Picture) return;
  if (!FUseSkinSize || FromRect) {
    TBitmap B(W, H);
    ComposeStretchedSkinImage(&B, Picture, Hot && !FromRect ? ActiveSkinRect : SkinRect, ClRect, true);
    C->Draw(0, 0, &B);
  } else if (Hot) {
    TBitmap B(W, RectHeight(ActiveSkinRect));
    // The ends of the picture keep their width and the middle fills the rest. The right end is
    // given as a width, not a position: with a picture 100 wide and RTPt.X at 80 it is 20.
    ComposeHorzSkinImage(LTPt.X, RectWidth(ActiveSkinRect) - RTPt.X, &B, Picture, ActiveSkinRect, W,
                         RectHeight(ActiveSkinRect), StretchEffect);
    C->Draw(0, 0, &B);
  } else {
    TBitmap B(W, H);
    // The class name in the call is essential. A plain virtual call would reach this class's
    // override, which goes through DrawFace back into DrawSkinBody without end.
    TbsSkinCustomControl::CreateControlSkinImage(&B);
    C->Draw(0, 0, &B);
  }
}

void TbsSkinComboFace::DrawSkinButton(TCanvas* C) {
  // At skin size the body picture already shows the button at rest, so a part is copied over it
  // just for the disabled, pressed and hover states. An empty Src leaves the body's pixels as they
  // are.
  if (FUseSkinSize) {
    TRect Src{};
    if (!Enabled() && !IsEmptyRect(UnEnabledButtonRect)) Src = UnEnabledButtonRect;
    else if (Button.Down && Button.MouseIn) Src = DownButtonRect;
    else if (Button.MouseIn) Src = ActiveButtonRect;
    if (!IsEmptyRect(Src) && Picture) C->CopyRect(Button.R, Picture->Canvas(), Src);
    return;
  }
  // With a free height the combo box's button parts don't fit, so the face is built from a button
  // description of the skin, the most specific name first. If the skin has none of them, no button
  // is drawn.
  TbsDataSkinButtonControl* D = FirstButton(FSD, {u"combobutton", u"editbutton", u"resizebutton"});
  if (!D) return;
  const bool Hot = Button.MouseIn, Pressed = Button.Down && Button.MouseIn;
  const int W = RectWidth(Button.R), H = RectHeight(Button.R);
  if (W <= 0 || H <= 0) return;
  TBitmap B(W, H);
  DrawButtonDescriptionFace(FSD, D, B.Canvas(), {0, 0, W, H}, Hot, Pressed);
  const TColor MC = Pressed ? D->DownFontColor : Hot ? D->ActiveFontColor : D->FontColor;
  if (IsEmptyRect(D->MenuMarkerRect)) {
    if (Enabled()) {
      // Moving both top and bottom by 2 shifts the centre of the area, and with it the arrow, down
      // by 2 pixels while pressed.
      TRect A{0, Pressed ? 2 : 0, W, H + (Pressed ? 2 : 0)};
      DrawArrow(B.Canvas(), A, MC, 4);
    }
  } else {
    TRect Src = D->MenuMarkerRect;
    if (Pressed && !IsEmptyRect(D->MenuMarkerDownRect)) Src = D->MenuMarkerDownRect;
    else if (Hot && !IsEmptyRect(D->MenuMarkerActiveRect)) Src = D->MenuMarkerActiveRect;
    DrawMarker(B.Canvas(), Picture, Src, D->MenuMarkerTransparentColor, {0, 0, W, H}, Pressed ? 1 : 0);
  }
  C->Draw(Button.R.Left, Button.R.Top, &B);
}

void TbsSkinComboFace::DrawDefaultToolFace(TCanvas* C, const String* AText) {
  const int W = Width(), H = Height();
  if (FDropDown) FramedFill(C, {0, 0, W, H}, gdi::clNavy, kPressedFill);
  else if (FMouseIn || FaceFocused()) FramedFill(C, {0, 0, W, H}, gdi::clNavy, kHoverFill);
  else FramedFill(C, {0, 0, W, H}, gdi::clBtnShadow, gdi::clBtnFace);
  // The right margin of 17 keeps the content clear of the arrow's 15-pixel column. At a width of
  // 100 the content ends at 83 and the arrow's area runs from 85 to 100.
  TRect T{2, 2, W - 17, H - 2};
  // While the list is open the content starts 2 pixels further right and down, but its right and
  // bottom edges stay, so it gets less room and can't run into the arrow.
  if (FDropDown) T.Left += 2, T.Top += 2;
  C->Font()->Assign(FDefaultFont.get());
  C->Brush()->SetStyle(gdi::bsClear);
  DrawToolContent(C, T, AText);
  TRect A{W - 15, 0, W, H};
  if (FDropDown) A = {A.Left + 2, A.Top + 2, A.Right + 2, A.Bottom + 2};
  DrawDropDownArrow(C, A, C->Font()->Color());
}

void TbsSkinComboFace::DrawSkinToolFace(TCanvas* C, const String* AText) {
  TbsDataSkinButtonControl* D = FirstButton(FSD, {u"resizetoolbutton", u"resizebutton"});
  const int W = Width(), H = Height();
  if (!D) {
    // No tool-button look in this skin: the plain one, so the face is never left blank.
    DrawDefaultToolFace(C, AText);
    return;
  }
  TBitmap* P = SkinPictureAt(FSD, D->PictureIndex);
  const bool Hot = FMouseIn || FaceFocused();
  TRect Src = FDropDown ? D->DownSkinRect : Hot ? D->ActiveSkinRect : D->SkinRect;
  // A skin may lack a picture for the current state: the normal one stands in, then the active
  // one. If both are empty, just the content and the arrow are drawn.
  if (IsEmptyRect(Src)) Src = D->SkinRect;
  if (IsEmptyRect(Src)) Src = D->ActiveSkinRect;
  if (P && !IsEmptyRect(Src)) {
    // The growth of the face over the normal picture moves the right and bottom anchors outwards,
    // while the left and top ones stay. With a SkinRect 60 wide and a face of 100, dW is 40 and a
    // right anchor at 55 lands at 95.
    const int dW = W - RectWidth(D->SkinRect), dH = H - RectHeight(D->SkinRect);
    TBitmap B;
    ComposeSkinImage(D->LTPoint, D->RTPoint, D->LBPoint, D->RBPoint, D->ClRect, D->LTPoint,
                     {D->RTPoint.X + dW, D->RTPoint.Y}, {D->LBPoint.X, D->LBPoint.Y + dH},
                     {D->RBPoint.X + dW, D->RBPoint.Y + dH},
                     {D->ClRect.Left, D->ClRect.Top, D->ClRect.Right + dW, D->ClRect.Bottom + dH}, &B, P, Src, W, H,
                     true, D->LeftStretch, D->TopStretch, D->RightStretch, D->BottomStretch, D->StretchEffect,
                     D->StretchType);
    C->Draw(0, 0, &B);
  }
  TRect T{2, 2, W - 17, H - 2};
  if (FDropDown) T.Left += 2, T.Top += 2;
  if (UseSkinFont) ApplyDescriptionFont(C->Font(), D->FontName, D->FontHeight, D->FontStyle);
  else C->Font()->Assign(FDefaultFont.get());
  if (FSD && FSD->ResourceStrData()) C->Font()->SetCharset(gdi::BYTE(FSD->ResourceStrData()->CharSet));
  // The open state is tested first, then hover or focus, and the disabled colour last, in the same
  // order as the choice of the picture above.
  const TColor TC = FDropDown ? D->DownFontColor : Hot ? D->ActiveFontColor : Enabled() ? D->FontColor : D->DisabledFontColor;
  C->Font()->SetColor(TC);
  C->Brush()->SetStyle(gdi::bsClear);
  DrawToolContent(C, T, AText);
  TRect A{W - 15, 0, W, H};
  if (FDropDown) A = {A.Left + 2, A.Top + 2, A.Right + 2, A.Bottom + 2};
  if (!IsEmptyRect(D->MenuMarkerRect)) {
    TRect M = D->MenuMarkerRect;
    if (FDropDown && !IsEmptyRect(D->MenuMarkerDownRect)) M = D->MenuMarkerDownRect;
    else if (FDropDown && !IsEmptyRect(D->MenuMarkerActiveRect)) M = D->MenuMarkerActiveRect;
    else if (FMouseIn && !IsEmptyRect(D->MenuMarkerActiveRect)) M = D->MenuMarkerActiveRect;
    DrawMarker(C, P, M, D->MenuMarkerTransparentColor, A, 0);
  } else {
    DrawDropDownArrow(C, A, FDropDown ? D->DownFontColor : TC);
  }
}

// Fills B, the item's own bitmap, with the item background. Focus goes before hover and hover
// before the normal picture; where the focused or normal picture is missing, the matching piece of
// the body is used so that the item blends into the face.
void TbsSkinComboFace::DrawSkinItemBackground(TBitmap* B, int W, int H, bool Focus) {
  TCanvas* BC = B->Canvas();
  const bool HotItem = !IsEmptyRect(ActiveItemRect) && !IsEmptyRect(ActiveSkinRect) && FMouseIn;
  auto CopyFace = [&] {
    // The part of the face already drawn under the item.
    TBitmap Face(Width(), Height());
    // The body is drawn anew into a scratch bitmap of the full face size, because B has its origin
    // at the item's corner and can't take the face directly.
    DrawSkinBody(Face.Canvas(), false);
    BC->CopyRect({0, 0, W, H}, Face.Canvas(), {CBItem.R.Left, CBItem.R.Top, CBItem.R.Left + W, CBItem.R.Top + H});
  };
  if (!Picture) return;
  if (FUseSkinSize) {
    if (Focus) {
      if (IsEmptyRect(FocusItemRect)) CopyFace();
      else ComposeHorzSkinImage(ItemLeftOffset, ItemRightOffset, B, Picture, FocusItemRect, W, H, FocusItemStretchEffect);
    } else if (HotItem) {
      ComposeHorzSkinImage(ItemLeftOffset, ItemRightOffset, B, Picture, ActiveItemRect, W, H, ItemStretchEffect);
    } else if (IsEmptyRect(SItemRect)) {
      CopyFace();
    } else {
      ComposeHorzSkinImage(ItemLeftOffset, ItemRightOffset, B, Picture, SItemRect, W, H, ItemStretchEffect);
    }
    return;
  }
  auto Adjusted = [&](TRect Part, bool Narrow) {
    TRect Cl = ItemTextRect;
    if (Narrow) Cl = {Cl.Left + 1, Cl.Top + 1, Cl.Right - 1, Cl.Bottom - 1};
    // ItemTextRect is measured for SItemRect, so its right edge follows the width of the part
    // really used. With SItemRect 80 wide and a part of 76, a right edge of 74 becomes 70.
    Cl.Right -= RectWidth(SItemRect) - RectWidth(Part);
    Cl.Top -= RectHeight(SItemRect) - RectHeight(Part);
    return Cl;
  };
  if (Focus) {
    if (IsEmptyRect(FocusItemRect)) CopyFace();
    else ComposeStretchedSkinImage(B, Picture, FocusItemRect, Adjusted(FocusItemRect, true), true);
  } else if (HotItem) {
    ComposeStretchedSkinImage(B, Picture, ActiveItemRect, Adjusted(ActiveItemRect, false), true);
  } else if (IsEmptyRect(SItemRect)) {
    CopyFace();
  } else {
    ComposeStretchedSkinImage(B, Picture, SItemRect, ItemTextRect, true);
  }
}

// Root of all face painting. AText is nullptr for the normal face, which shows the current entry,
// and points to the replacement text for PaintSkinTo.
void TbsSkinComboFace::DrawFace(TCanvas* C, const String* AText) {
  // The skin values must be read before the rectangles are laid out, and both before the tests and
  // drawing below, which depend on them.
  GetSkinData();
  UpdateFaceRects();
  if (FIndex == -1) {
    if (FToolButtonStyle) {
      DrawDefaultToolFace(C, AText);
      return;
    }
    DrawDefaultBody(C);
    // With an inner edit the item area is the edit's to paint, so no item is drawn under it.
    if (!HasEdit()) DrawFaceItem(C, false, AText);
    return;
  }
  if (FToolButtonStyle) {
    DrawSkinToolFace(C, AText);
    return;
  }
  // A replacement text on a stretched face is drawn on the normal body, whatever the hover or
  // focus state.
  DrawSkinBody(C, AText != nullptr && !FUseSkinSize);
  DrawSkinButton(C);
  if (!HasEdit()) DrawFaceItem(C, true, AText);
}

// Both hooks lead to the same routine, since DrawFace itself chooses between the plain and the
// skinned look.
void TbsSkinComboFace::CreateControlDefaultImage(TBitmap* B) { DrawFace(B->Canvas(), nullptr); }
void TbsSkinComboFace::CreateControlSkinImage(TBitmap* B) { DrawFace(B->Canvas(), nullptr); }

void TbsSkinComboFace::PaintSkinTo(TCanvas* C, int X, int Y, const String& AText) {
  // Draws AText in place of the item without changing Text (so no change
  // event fires from a paint).
  TBitmap B(Width(), Height());
  // Passing the address marks the text as given even when it is empty, so an empty AText isn't
  // mistaken for "use the current entry".
  DrawFace(B.Canvas(), &AText);
  C->Draw(X, Y, &B);
}

// ------------------------------------------------------------------ combo box item
void TbsSkinCustomComboBox::DrawItemContent(TCanvas* C, int Index, TRect T, const String* AText) {
  if (forms::TCustomImageList* IL = Images()) {
    // A set ImageIndex gives every entry the same image; otherwise the entry's own index picks it,
    // so entry 3 shows image 3.
    const int Idx = ImageIndex() >= 0 ? ImageIndex() : Index;
    if (Idx >= 0 && Idx < IL->Count()) IL->Draw(C, T.Left, T.Top + RectHeight(T) / 2 - IL->Height() / 2, Idx, Enabled());
    // The text is indented even if no image was drawn for this index, which keeps the texts of all
    // entries aligned: 18 pixels for images 16 wide.
    T.Left += IL->Width() + 2;
  }
  const String S = AText ? *AText : (Index >= 0 && Index < Items()->Count() ? Items()->Get(Index) : String());
  C->Brush()->SetStyle(gdi::bsClear);
  if (TabWidths()->Count() > 0) {
    std::vector<int> Stops = TabStopsOf(TabWidths());
    // An empty text is measured as "Wg" to get a usual line height for the centring.
    const int TH = C->TextHeight(S.empty() ? String(u"Wg") : S);
    // The final 0 makes tab stops count from the canvas's left edge, not from the start of the
    // text, so the columns stay in place when an image pushes the text to the right.
    gdi::TabbedTextOutW(C->Handle(), T.Left + 2, T.Top + RectHeight(T) / 2 - TH / 2,
                        reinterpret_cast<const win::WCHAR*>(S.c_str()), int(S.size()), int(Stops.size()),
                        Stops.empty() ? nullptr : Stops.data(), 0);
  } else {
    TextRectVCentered(C, S, T);
  }
}

void TbsSkinCustomComboBox::DrawToolContent(TCanvas* C, TRect T, const String* AText) {
  const int I = ShownIndex();
  if (I < 0 || I >= Items()->Count()) return;
  // The handler draws straight on the face here, so T is in face coordinates. In DrawFaceItem it
  // gets the item's bitmap, whose origin is the item's corner.
  if (OnComboBoxDrawItem) OnComboBoxDrawItem(C, I, RectWidth(T), RectHeight(T), T, CBItem.State);
  else DrawItemContent(C, I, T, AText);
}

void TbsSkinCustomComboBox::DrawFaceItem(TCanvas* C, bool Skin, const String* AText) {
  const int W = RectWidth(CBItem.R);
  if (W <= 0) return;
  const int I = ShownIndex();
  // A given text can be drawn without a selected entry; DrawItemContent checks the index itself
  // before using it.
  const bool Valid = AText || (I >= 0 && I < Items()->Count());
  const bool Foc = FaceFocused() && !IsPopupVisible();
  if (!Skin) {
    const int H = RectHeight(CBItem.R);
    if (H <= 0) return;
    TBitmap B(W, H);
    TCanvas* BC = B.Canvas();
    BC->Font()->Assign(Font());
    if (FSD && FSD->ResourceStrData()) BC->Font()->SetCharset(gdi::BYTE(FSD->ResourceStrData()->CharSet));
    Fill(BC, {0, 0, W, H}, Foc ? gdi::clHighlight : FDefaultColor);
    BC->Font()->SetColor(Foc ? gdi::clHighlightText : FDefaultFont->Color());
    CBItem.State = Foc ? TOwnerDrawState{forms::odFocused} : TOwnerDrawState{};
    const TRect T{2, 0, W - 2, H};
    if (Valid) {
      if (OnComboBoxDrawItem && !AText) OnComboBoxDrawItem(BC, I, W, H, T, CBItem.State);
      else DrawItemContent(BC, I, T, AText);
    }
    if (Foc) DrawDotFocusRect(BC, {0, 0, W, H});
    C->Draw(CBItem.R.Left, CBItem.R.Top, &B);
    return;
  }
  int H;
  if (FUseSkinSize) {
    // The item takes the height of its picture; a skin without a normal item picture is measured
    // by the focused one, and without either by the laid-out rectangle.
    H = RectHeight(SItemRect);
    if (H == 0) H = RectHeight(FocusItemRect);
    if (H == 0) H = RectHeight(CBItem.R);
  } else {
    H = RectHeight(CBItem.R);
  }
  if (H <= 0) return;
  TBitmap B(W, H);
  TCanvas* BC = B.Canvas();
  DrawSkinItemBackground(&B, W, H, Foc);
  TRect T = ItemTextRect;
  // The text's right edge moves with the width the item has gained over its picture: with
  // SItemRect 80 wide, a right edge of 76 and W of 140, it becomes 136. Without an item picture
  // the gain is taken against ClRect.
  T.Right += W - (IsEmptyRect(SItemRect) ? RectWidth(ClRect) : RectWidth(SItemRect));
  // A stretched face passes its extra height on to the text: a SkinRect 22 high on a control of 30
  // lowers the bottom by 8, which keeps the text centred.
  if (!FUseSkinSize) T.Bottom += Height() - RectHeight(SkinRect);
  SetFaceFont(BC, true);
  BC->Font()->SetColor(Foc ? FocusFontColor : FaceTextColor());
  if (!Enabled() && FUseSkinSize) BC->Font()->SetColor(DisabledTextColor());
  BC->Brush()->SetStyle(gdi::bsClear);
  if (Valid) {
    if (OnComboBoxDrawItem && !AText) {
      OnComboBoxDrawItem(BC, I, W, H, T, CBItem.State);
    } else {
      if (Foc && ShowFocus) {
        BC->Brush()->SetStyle(gdi::bsSolid);
        BC->Brush()->SetColor(FSD->SkinColors().cBtnFace);
        DrawDotFocusRect(BC, {0, 0, W, H});
        BC->Brush()->SetStyle(gdi::bsClear);
      }
      DrawItemContent(BC, I, T, AText);
    }
  }
  C->Draw(CBItem.R.Left, CBItem.R.Top, &B);
}

// ------------------------------------------------------------------ office combo box item
void TbsSkinCustomOfficeComboBox::DrawOfficeContent(TCanvas* C, int Index, TRect T, const String* AText,
                                                    bool WithTitle) {
  // The entry supplies the title and the image, and AText replaces the caption alone, so nothing
  // can be drawn without a valid index.
  if (Index < 0 || Index >= Items()->Count()) return;
  TbsSkinOfficeItem* It = Items()->Items(Index);
  const String Caption = AText ? *AText : It->Caption();
  C->Brush()->SetStyle(gdi::bsClear);
  if (WithTitle && FShowItemText && FShowItemTitle && !It->Title().empty()) {
    const gdi::TFontStyles Old = C->Font()->Style();
    gdi::TFontStyles Bold = Old;
    Bold.Include(gdi::fsBold);
    C->Font()->SetStyle(Bold);
    // Measured after the font turns bold, so the height is that of the title as drawn. The old
    // style is put back before the caption.
    const int TH = C->TextHeight(It->Title());
    TRect TR{T.Left, T.Top, T.Right, T.Top + TH};
    // A title wider than the face ends in an ellipsis rather than a cut glyph.
    DrawWideText(C, It->Title(), TR, gdi::DT_NOPREFIX | gdi::DT_SINGLELINE | gdi::DT_END_ELLIPSIS);
    C->Font()->SetStyle(Old);
    // The caption's room starts 2 pixels inside the title's line to keep the two close: a title 14
    // high at the top 0 leaves T.Top at 12.
    T.Top = TR.Bottom - 2;
  }
  if (FShowItemText && !FShowItemImage) {
    TextRectVCentered(C, Caption, T);
  } else if (FShowItemImage) {
    const String Shown = FShowItemText ? Caption : String();
    // A description that wraps to more lines than the room below the title
    // holds is drawn smaller until its lines fit there, as the drop-down
    // list's taller rows show them all; it never rises into the title nor
    // leaves a line cut at the face's edge.
    const int OldHeight = C->Font()->Height();
    if (!Shown.empty()) {
      const bool HasImage = Images() && It->ImageIndex() >= 0 && It->ImageIndex() < Images()->Count();
      // The wrapping width has to match what is left beside the image: 120 less 16 + 2 gives 102.
      // The lower limit of 1 keeps the measuring rectangle from becoming empty or reversed on a
      // very narrow face.
      const int TextW = std::max(1, RectWidth(T) - (HasImage ? Images()->Width() + 2 : 0));
      auto BlockHeight = [&] {
        // Each measurement starts from a fresh rectangle, as DT_CALCRECT writes its result into
        // it.
        TRect M{0, 0, TextW, 0};
        DrawWideText(C, Shown, M, gdi::DT_CALCRECT | gdi::DT_EXPANDTABS | gdi::DT_WORDBREAK);
        return RectHeight(M);
      };
      constexpr int kSmallest = 8;
      // A font height may be negative (character height) or positive (cell height), so each step
      // goes one towards zero: -11 becomes -10, 14 becomes 13. The loop stops at a size of 8 even
      // if the text still doesn't fit, which also guarantees that it ends.
      while (BlockHeight() > RectHeight(T) && std::abs(C->Font()->Height()) > kSmallest)
        C->Font()->SetHeight(C->Font()->Height() + (C->Font()->Height() > 0 ? -1 : 1));
    }
    DrawGlyphAndCaptionLeftAligned(C, T, 0, 2, blGlyphLeft, Shown, It->ImageIndex(), Images(), false, Enabled(),
                                   false, 0);
    // The canvas belongs to the caller, so the reduced height must not stay on its font.
    C->Font()->SetHeight(OldHeight);
  }
}

void TbsSkinCustomOfficeComboBox::DrawToolContent(TCanvas* C, TRect T, const String* AText) {
  DrawOfficeContent(C, ShownIndex(), T, AText, true);
}

void TbsSkinCustomOfficeComboBox::DrawFaceItem(TCanvas* C, bool Skin, const String* AText) {
  const int W = RectWidth(CBItem.R);
  if (W <= 0) return;
  const int I = ShownIndex();
  // Unlike the string combo box, a given text isn't enough here, because DrawOfficeContent needs
  // the entry.
  const bool Valid = I >= 0 && I < Items()->Count();
  const bool Foc = FaceFocused() && !IsPopupVisible();
  if (!Skin) {
    const int H = RectHeight(CBItem.R);
    if (H <= 0) return;
    TBitmap B(W, H);
    TCanvas* BC = B.Canvas();
    BC->Font()->Assign(Font());
    Fill(BC, {0, 0, W, H}, Foc ? gdi::clHighlight : FDefaultColor);
    BC->Font()->SetColor(Foc ? gdi::clHighlightText : FDefaultFont->Color());
    const TRect T{2, 0, W - 2, H};
    if (Valid) {
      BC->Brush()->SetStyle(gdi::bsClear);
      if (OnDrawItem && !AText) OnDrawItem(BC, I, T);
      else DrawOfficeContent(BC, I, T, AText, true);
    }
    if (Foc) BC->DrawFocusRect({0, 0, W, H});
    C->Draw(CBItem.R.Left, CBItem.R.Top, &B);
    return;
  }
  int H = FUseSkinSize ? RectHeight(SItemRect) : RectHeight(CBItem.R);
  if (FUseSkinSize && H == 0) H = RectHeight(FocusItemRect);
  if (H == 0) H = RectHeight(CBItem.R);
  if (H <= 0) return;
  TBitmap B(W, H);
  TCanvas* BC = B.Canvas();
  DrawSkinItemBackground(&B, W, H, Foc);
  TRect T = ItemTextRect;
  T.Right += W - (IsEmptyRect(SItemRect) ? RectWidth(ClRect) : RectWidth(SItemRect));
  if (!FUseSkinSize) T.Bottom += Height() - RectHeight(SkinRect);
  SetFaceFont(BC, true);
  BC->Font()->SetColor(Foc ? FocusFontColor : FaceTextColor());
  if (!Enabled() && FUseSkinSize) BC->Font()->SetColor(DisabledTextColor());
  BC->Brush()->SetStyle(gdi::bsClear);
  if (Valid) {
    if (!FUseSkinSize && Foc && ShowFocus) {
      BC->Brush()->SetStyle(gdi::bsSolid);
      BC->Brush()->SetColor(FSD->SkinColors().cBtnFace);
      BC->DrawFocusRect({0, 0, W, H});
      BC->Brush()->SetStyle(gdi::bsClear);
      // Moves the content off the focus frame's left edge.
      T.Left += 1;
    }
    // At skin size the picture fixes the item's height, so the title is left out and the caption
    // gets all the room; a stretched face shows both.
    if (OnDrawItem && !AText) OnDrawItem(BC, I, T);
    else DrawOfficeContent(BC, I, T, AText, !FUseSkinSize);
  }
  C->Draw(CBItem.R.Left, CBItem.R.Top, &B);
}

}  // namespace skin
