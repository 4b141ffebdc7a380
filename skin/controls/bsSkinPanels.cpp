/*
 * Draws panels, group boxes, a status bar and a bevel, from a skin when its description is found
 * and in system colours when FIndex is -1. Painting a panel starts with GetSkinData, which
 * refreshes the rectangles and fonts that the later steps use. CreateControlDefaultImage and
 * CreateControlSkinImage build the two looks in a bitmap, and derived panels call the inherited
 * version before adding their own parts. Painting also leaves the caption's place in
 * NewCaptionRect, where MouseUp looks for clicks that check the panel or roll it up.
 * AdjustClientRect reserves the room for border, caption and size grip, so changes to these are
 * followed by Realign. The bevel stands apart and keeps just two colours from the skin.
 */
#include "skin/controls/bsSkinPanels.h"

#include "platform/forms/Forms.h"
#include "platform/gdi/Gdi.h"
#include "skin/data/bsResourceStrData.h"
#include "skin/images/bsParentBackground.h"

namespace skin {

namespace {

// Draws a frame one pixel wide and shrinks R by it, so that calls can be nested: {0, 0, 100, 20}
// comes back as {1, 1, 99, 19}.
void Frame3D(gdi::TCanvas* C, TRect& R, TColor TopLeft, TColor BottomRight) {
  C->Pen()->SetColor(TopLeft);
  C->MoveTo(R.Left, R.Bottom - 1);
  C->LineTo(R.Left, R.Top);
  C->LineTo(R.Right - 1, R.Top);
  C->Pen()->SetColor(BottomRight);
  C->LineTo(R.Right - 1, R.Bottom - 1);
  // LineTo leaves out its end point, so the line runs to Left - 1 to include the corner pixel at
  // Left.
  C->LineTo(R.Left - 1, R.Bottom - 1);
  R = {R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1};
}

// Top of an item of height H centred in R: a range from 0 to 20 and H 14 give 10 - 7 = 3. An item
// taller than R starts above it.
int VCentre(const TRect& R, int H) { return R.Top + RectHeight(R) / 2 - H / 2; }

void SetCharsetFrom(gdi::TFont* F, TbsSkinData* SD, gdi::TFont* Default) {
  if (SD && SD->ResourceStrData())
    F->SetCharset(gdi::BYTE(SD->ResourceStrData()->CharSet));
  else
    F->SetCharset(Default->Charset());
}

// Count and index are read live, so F must not add or remove children; after a removal the next
// child would be skipped.
template <class Fn>
void ForEachChild(forms::TWinControl* W, Fn F) {
  for (int i = 0; i < W->ControlCount(); ++i) F(W->Controls(i));
}

}  // namespace

// ------------------------------------------------------------------ panel
TbsSkinPanel::TbsSkinPanel(TComponent* AOwner) : TbsSkinCustomControl(AOwner) {
  // csAcceptsControls lets the panel hold children, and csOpaque promises that painting covers its
  // whole area.
  SetControlStyle({forms::csAcceptsControls, forms::csCaptureMouse, forms::csClickEvents, forms::csSetCaption,
                   forms::csOpaque, forms::csDoubleClicks, forms::csReplicatable});
  ForcebackGround = true;
  SetBounds(Left(), Top(), 150, 150);
  NewClRect = {};
  FSkinDataName = u"panel";
  // Created once and kept for the panel's life: the image methods use FGlyph without a null check
  // and ask only whether it is empty.
  FGlyph = std::make_unique<TBitmap>();
}

TbsSkinPanel::~TbsSkinPanel() = default;

void TbsSkinPanel::SetRibbonStyle(bool Value) {
  if (FRibbonStyle == Value) return;
  FRibbonStyle = Value;
  Repaint();
}
void TbsSkinPanel::SetImagePosition(TbsImagePosition Value) {
  if (FImagePosition == Value) return;
  FImagePosition = Value;
  Repaint();
}
void TbsSkinPanel::SetTransparentMode(bool Value) {
  if (FTransparentMode == Value) return;
  FTransparentMode = Value;
  Repaint();
  // Children that show the panel's background have to follow the change; at design time and while
  // loading this is left out.
  if (!Designing() && !Loading()) CheckControlsBackground();
}
void TbsSkinPanel::SetCaptionImageIndex(int Value) {
  if (FCaptionImageIndex == Value) return;
  FCaptionImageIndex = Value;
  Repaint();
}
void TbsSkinPanel::SetCheckedMode(bool Value) {
  FCheckedMode = Value;
  Repaint();
}
// There is no early return for an equal value, so OnChecked is called on every assignment. It
// comes last, when children and picture already match the new state.
void TbsSkinPanel::SetChecked(bool Value) {
  FChecked = Value;
  if (FCheckedMode) Repaint();
  if (AutoEnabledControls && FCheckedMode) ForEachChild(this, [&](TControl* C) { C->SetEnabled(Value); });
  if (OnChecked) OnChecked(this);
}
void TbsSkinPanel::SetDefaultAlignment(TAlignment Value) {
  FDefaultAlignment = Value;
  // Matters only in the plain look, since a skin brings its own Alignment.
  if (FIndex == -1 && FCaptionMode) Repaint();
}
void TbsSkinPanel::SetDefaultCaptionHeight(int Value) {
  FDefaultCaptionHeight = Value;
  if (FIndex == -1 && FCaptionMode) {
    Repaint();
    // The caption height is part of AdjustClientRect, so aligned children have to move too.
    Realign();
  }
}
void TbsSkinPanel::SetBorderStyle(TbsSkinBorderStyle Value) {
  FBorderStyle = Value;
  if (FIndex == -1) {
    Repaint();
    Realign();
  }
}
void TbsSkinPanel::SetCaptionMode(bool Value) {
  FCaptionMode = Value;
  Repaint();
  Realign();
}
void TbsSkinPanel::SetRollUpMode(bool Value) {
  FRollUpMode = Value;
  if (FIndex == -1 && FCaptionMode) Repaint();
}
void TbsSkinPanel::SetGlyph(TBitmap* Value) {
  FGlyph->Assign(Value);
  Repaint();
}
void TbsSkinPanel::SetNumGlyphs(int Value) {
  // The number divides the glyph's width in CaptionImageWidth and must never become 0.
  FNumGlyphs = std::clamp(Value, 1, 2);
  Repaint();
}
void TbsSkinPanel::SetSpacing(int Value) {
  FSpacing = Value;
  Repaint();
}

void TbsSkinPanel::SetRollUpState(bool Value) {
  if (FRollUpState == Value) return;
  auto* K = Constraints();
  // Outside roll-up mode the saved limits are put back and the state is held at false.
  if (!FRollUpMode) {
    K->SetMaxWidth(FCMaxWidth);
    K->SetMinWidth(FCMinWidth);
    K->SetMaxHeight(FCMaxHeight);
    K->SetMinHeight(FCMinHeight);
    FRollUpState = false;
    return;
  }
  // The limits are saved and set to 0, which means no limit; a minimum height left in force would
  // stop the panel from shrinking to its caption.
  if (Value) {
    FCMaxWidth = K->MaxWidth();
    FCMinWidth = K->MinWidth();
    FCMaxHeight = K->MaxHeight();
    FCMinHeight = K->MinHeight();
    K->SetMaxWidth(0);
    K->SetMaxHeight(0);
    K->SetMinHeight(0);
    K->SetMinWidth(0);
  }
  // Set before the height changes, so that painting and skin changes set off by DoRollUp see the
  // new state.
  FRollUpState = Value;
  DoRollUp(Value);
  if (!Value) {
    // Rolled down: the size limits put aside by the roll-up apply again.
    K->SetMaxWidth(FCMaxWidth);
    K->SetMinWidth(FCMinWidth);
    K->SetMaxHeight(FCMaxHeight);
    K->SetMinHeight(FCMinHeight);
  }
  // The handler runs last, with height, children and limits settled.
  if (OnChangeRollUpState) OnChangeRollUpState(this);
}

// Does the actual folding. RealHeight holds the full height while rolled up and is -1 otherwise,
// which makes a repeated call in the same direction harmless: a second roll-up cannot overwrite
// the full height with the small one.
void TbsSkinPanel::DoRollUp(bool ARollUp) {
  FInChangingRollUp = true;
  if (ARollUp && RealHeight == -1) {
    RealHeight = Height();
    // Alignment stays off while the panel is rolled up, so that the small height does not squeeze
    // aligned children; the roll-down branch turns it on again.
    DisableAlign();
    ForEachChild(this, [](TControl* C) { C->SetVisible(false); });
    // What remains is the caption: a default caption of 20 leaves 21 pixels, and a skinned panel
    // of 150 with a client area of 120 leaves 30.
    if (FIndex == -1)
      SetHeight(FDefaultCaptionHeight + 1);
    else
      SetHeight(Height() - RectHeight(NewClRect));
  } else if (!ARollUp && RealHeight != -1) {
    // The height returns before alignment is enabled, so that children are laid out in the full
    // area.
    SetHeight(RealHeight);
    RealHeight = -1;
    ForEachChild(this, [](TControl* C) { C->SetVisible(true); });
    EnableAlign();
  }
  FInChangingRollUp = false;
}

bool TbsSkinPanel::CanAutoSize(int& NewWidth, int& NewHeight) {
  // During the roll-up an automatic size would work against the height just being set, so it is
  // refused.
  if (FRollUpMode && FInChangingRollUp && AutoSize()) return false;
  return TbsSkinCustomControl::CanAutoSize(NewWidth, NewHeight);
}

TRect TbsSkinPanel::GetSkinClientRect() {
  TRect R{0, 0, Width(), Height()};
  AdjustClientRect(R);
  return R;
}

void TbsSkinPanel::AdjustClientRect(TRect& Rect) {
  // The plain look takes a border of 1 and the caption, at the bottom in ribbon style. A panel of
  // 200 x 100 with border and a caption of 20 leaves {1, 21, 199, 99}.
  if (FIndex == -1 || Designing()) {
    if (FBorderStyle != bvNone) Rect = {Rect.Left + 1, Rect.Top + 1, Rect.Right - 1, Rect.Bottom - 1};
    if (FCaptionMode) {
      if (FRibbonStyle)
        Rect.Bottom -= FDefaultCaptionHeight;
      else
        Rect.Top += FDefaultCaptionHeight;
    }
    return;
  }
  // In these cases the background covers the whole panel and Rect is left untouched for the
  // children.
  if (BGPictureIndex != -1 || (FBorderStyle == bvNone && !FCaptionMode && ResizeMode == 1)) return;
  int W = Width(), H = Height();
  // Called before NewClRect is read, so that the rectangle fits the present size; W and H
  // themselves are not needed afterwards.
  AdjustSkinSize(W, H);
  Rect = NewClRect;
}

void TbsSkinPanel::GetSkinData() {
  TbsSkinCustomControl::GetSkinData();
  // Reset first, so that the index of an earlier skin does not survive when the description is
  // missing or of another kind.
  BGPictureIndex = -1;
  if (FIndex == -1) return;
  if (auto* D = dynamic_cast<TbsDataSkinPanelControl*>(FSD->CtrlList[FIndex].get())) {
    CaptionRect = D->CaptionRect;
    Alignment = D->Alignment;
    FontName = D->FontName;
    FontColor = D->FontColor;
    FontStyle = D->FontStyle;
    FontHeight = D->FontHeight;
    BGPictureIndex = D->BGPictureIndex;
    CheckImageRect = D->CheckImageRect;
    UnCheckImageRect = D->UnCheckImageRect;
    MarkFrameRect = D->MarkFrameRect;
    FrameRect = D->FrameRect;
    FrameTextRect = D->FrameTextRect;
    FrameLeftOffset = D->FrameLeftOffset;
    FrameRightOffset = D->FrameRightOffset;
  }
}

void TbsSkinPanel::ChangeSkinData() {
  TbsSkinCustomControl::ChangeSkinData();
  // The rolled-up height depends on the skin and is worked out again. RealHeight must be -1 for
  // DoRollUp to act, and since that call stores the present small height, the true one is put back
  // afterwards.
  if (FRollUpState) {
    const int Kept = RealHeight;
    RealHeight = -1;
    DoRollUp(true);
    RealHeight = Kept;
  } else {
    Realign();
  }
}

void TbsSkinPanel::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  TbsSkinCustomControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  // The plain look depends on the size as a whole, so the old picture cannot be kept in part.
  if (FIndex == -1) Repaint();
}

void TbsSkinPanel::Notification(TComponent* AComponent, rtl::TOperation Operation) {
  TbsSkinCustomControl::Notification(AComponent, Operation);
  // The list belongs to someone else; forgetting it here keeps painting from using it after its
  // end.
  if (Operation == rtl::opRemove && AComponent == CaptionImageList) CaptionImageList = nullptr;
}

void TbsSkinPanel::Dispatch(TMessage& M) {
  switch (M.Msg) {
    // A transparent panel shows a copy of what lies behind it, which differs at the new place. The
    // inherited handling goes first so that the position is already updated.
    case win::WM_MOVE:
      TbsSkinCustomControl::Dispatch(M);
      if (FTransparentMode) {
        Repaint();
        CheckControlsBackground();
      }
      return;
    // The same refresh when the background behind the panel has changed; it is passed on, so
    // nested transparent controls follow.
    case MSG_CHECK_PARENT_BACKGROUND:
      if (FTransparentMode) {
        Repaint();
        CheckControlsBackground();
      }
      return;
    case forms::CM_ENABLEDCHANGED:
      TbsSkinCustomControl::Dispatch(M);
      Repaint();
      return;
    case forms::CM_TEXTCHANGED:
      if (FCaptionMode) Repaint();
      return;
  }
  TbsSkinCustomControl::Dispatch(M);
}

void TbsSkinPanel::MouseUp(forms::TMouseButton Button, forms::TShiftState Shift, int X, int Y) {
  if ((FRollUpMode || FCheckedMode) && FCaptionMode && Button == forms::mbLeft) {
    // With a skin the caption is where the last painting put it; the plain look works it out from
    // the default height.
    const TRect R = FIndex != -1 ? NewCaptionRect : TRect{1, 1, Width() - 1, FDefaultCaptionHeight};
    if (PointInRectInclusive(R, {X, Y})) {
      const forms::TLiveness Live = Liveness();
      if (FCheckedMode) SetChecked(!FChecked);  // OnChecked may free the panel
      // Once the panel is gone no member may be touched, so even the inherited MouseUp is skipped.
      // The second check covers OnChangeRollUpState in the same way.
      if (!Live.Alive()) return;
      if (FRollUpMode) SetRollUpState(!FRollUpState);
      if (!Live.Alive()) return;
    }
  }
  TbsSkinCustomControl::MouseUp(Button, Shift, X, Y);
}

// ---- painting
void TbsSkinPanel::Paint() {
  if (Width() <= 0 || Height() <= 0) return;
  GetSkinData();
  // Transparency needs a skin, because PaintTransparent takes its colours from it; without one the
  // plain look is drawn.
  if (FTransparentMode && FIndex != -1) {
    PaintTransparent(FCaptionMode);
    return;
  }
  // The order sorts the cases: no skin, or stretching without a forced background, goes to the
  // base class; a borderless panel without caption is filled with client tiles; a skin without a
  // background picture goes to the base class again; the rest shows that picture.
  if (FIndex == -1 || (!ForcebackGround && StretchEffect)) {
    TbsSkinCustomControl::Paint();
  } else if (FBorderStyle == bvNone && ResizeMode == 1 && !FCaptionMode && ForcebackGround) {
    PaintClientTiles();
  } else if (BGPictureIndex == -1) {
    TbsSkinCustomControl::Paint();
  } else {
    PaintBackgroundPicture();
  }
}

void TbsSkinPanel::PaintskinTo(gdi::TCanvas* C, int X, int Y) {
  if (Width() <= 0 || Height() <= 0) return;
  TBitmap B(Width(), Height());
  GetSkinData();
  int W = Width(), H = Height();
  // Brings the scaled skin rectangles up to the present size before the image is composed from
  // them.
  AdjustSkinSize(W, H);
  if (FIndex == -1) {
    CreateControlDefaultImage(&B);
  } else {
    // The whole skin image in one piece, whatever the paint mode.
    const bool Force = ForcebackGround;
    // Switched off for this one image and put back, since Paint chooses its route by it.
    ForcebackGround = false;
    CreateControlSkinImage(&B);
    ForcebackGround = Force;
  }
  C->Draw(X, Y, &B);
}

void TbsSkinPanel::PaintTransparent(bool GroupFrame) {
  TBitmap B(Width(), Height());
  gdi::TCanvas* C = B.Canvas();
  // The parent's background goes in first, and frame, caption and handler drawing are laid over
  // it.
  skin::PaintParentBackground(this, C);
  const auto& Colors = FSD->SkinColors();
  C->Pen()->SetColor(Colors.cBtnShadow);
  C->Pen()->SetWidth(1);
  C->Brush()->SetStyle(gdi::bsClear);
  if (!GroupFrame) {
    if (FBorderStyle != bvNone) C->Rectangle(0, 0, Width(), Height());
  } else {
    if (UseSkinFont)
      ApplyDescriptionFont(C->Font(), FontName, FontHeight, FontStyle);
    else
      C->Font()->Assign(DefaultFont());
    // An empty caption is measured with sample letters, so the frame line keeps its height.
    const int TH = C->TextHeight(Caption().empty() ? String(u"Wg") : Caption());
    TRect R{5, 0, B.Width(), TH + 5};
    // Stored for MouseUp, which would otherwise test clicks against the place of an earlier paint.
    NewCaptionRect = R;
    int X = 5;
    if (FCheckedMode && Picture) {
      const TRect& CR = FChecked ? CheckImageRect : UnCheckImageRect;
      DrawTransparentPart(C, CR, R.Left, VCentre(R, RectHeight(CR)));
      // Each part moves the next to the right: a check picture of 13 puts X at 23, and an image of
      // 16 after it puts the text at 23 + 18 = 41.
      X = 5 + RectWidth(CR) + 5;
    }
    const int ImgX = X;
    const int IW = CaptionImageWidth();
    if (IW > 0) X += IW + 2;
    R = {X, 0, B.Width(), TH + 5};
    SetCharsetFrom(C->Font(), FSD, DefaultFont());
    const int Lbl = FSD->GetControlIndex(u"stdlabel");
    // The text takes the colour of the skin's standard label if there is one, as it stands on the
    // parent's background and not on a skinned caption.
    auto* LD = Lbl >= 0 ? dynamic_cast<TbsDataSkinStdLabelControl*>(FSD->CtrlList[Lbl].get()) : nullptr;
    C->Font()->SetColor(LD ? LD->FontColor : Colors.cBtnText);
    DrawTextVCentered(C, Caption(), R);
    const int TW = Caption().empty() ? 0 : C->TextWidth(Caption());
    if (IW > 0) DrawCaptionImage(C, ImgX, VCentre(R, CaptionImageWidth() > 0 && CaptionImageList && FGlyph->Empty()
                                                          ? CaptionImageList->Height()
                                                          : FGlyph->Height()));
    // The top line of the frame runs through the middle of the caption: a text height of 15 makes
    // R 20 high and M 10.
    const int M = RectHeight(R) / 2;
    C->Pen()->SetColor(Colors.cBtnShadow);
    if (FRollUpMode) {
      DrawArrow(C, {R.Left + TW + 3, R.Top, R.Left + TW + 10, R.Bottom}, C->Font()->Color(), FRollUpState ? 4 : 3);
      // The arrow is drawn in the font colour on the same canvas, so the line colour is chosen
      // again.
      C->Pen()->SetColor(Colors.cBtnShadow);
      C->MoveTo(R.Left + TW + 12, M);
    } else {
      C->MoveTo(R.Left + TW + 3, M);
    }
    // The line starts behind the caption and, on the left, stops at 4, just before it; the gap
    // keeps the text free. The remaining strokes close the frame on the other three sides.
    C->LineTo(Width(), M);
    C->MoveTo(0, M);
    C->LineTo(4, M);
    C->MoveTo(Width() - 1, M);
    C->LineTo(Width() - 1, Height() - 1);
    C->LineTo(0, Height() - 1);
    C->LineTo(0, M);
  }
  // Drawn into the bitmap as well, so that the single copy below shows everything at once without
  // flicker.
  DoPanelPaint(C);
  Canvas()->Draw(0, 0, &B);
}

void TbsSkinPanel::PaintClientTiles() {
  // Besides a missing picture this catches an empty ClRect, whose sides would be divisors below.
  if (!Picture || IsEmptyRect(ClRect)) return;
  const int w = RectWidth(ClRect), h = RectHeight(ClRect);
  TBitmap P(w, h);
  P.Canvas()->CopyRect({0, 0, w, h}, Picture->Canvas(),
                       {SkinRect.Left + ClRect.Left, SkinRect.Top + ClRect.Top, SkinRect.Left + ClRect.Right,
                        SkinRect.Top + ClRect.Bottom});
  gdi::TCanvas* C = Canvas();
  if (StretchEffect && StretchType == bsstFull) {
    C->StretchDraw({0, 0, Width(), Height()}, &P);
  } else if (StretchEffect && StretchType == bsstHorz) {
    TBitmap S(w, Height());
    S.Canvas()->StretchDraw({0, 0, w, Height()}, &P);
    // One tile more than fits whole is drawn: a width of 150 and tiles of 64 give 0, 64 and 128,
    // and the canvas cuts off the rest.
    for (int i = 0; i <= Width() / w; ++i) C->Draw(i * w, 0, &S);
  } else if (StretchEffect) {
    TBitmap S(Width(), h);
    S.Canvas()->StretchDraw({0, 0, Width(), h}, &P);
    for (int j = 0; j <= Height() / h; ++j) C->Draw(0, j * h, &S);
  } else {
    for (int i = 0; i <= Width() / w; ++i)
      for (int j = 0; j <= Height() / h; ++j) C->Draw(i * w, j * h, &P);
  }
}

void TbsSkinPanel::PaintBackgroundPicture() {
  TBitmap* P = SkinPictureAt(FSD, BGPictureIndex);
  // The picture's sides are divisors in the loops below, so an empty one is turned away together
  // with a missing one.
  if (!P || P->Width() <= 0 || P->Height() <= 0) return;
  gdi::TCanvas* C = Canvas();
  if (StretchEffect && StretchType == bsstFull) {
    C->StretchDraw(NewClRect, P);
  } else if (StretchEffect && StretchType == bsstHorz) {
    TBitmap S(P->Width(), Height());
    S.Canvas()->StretchDraw({0, 0, S.Width(), S.Height()}, P);
    for (int i = 0; i <= Width() / P->Width(); ++i) C->Draw(i * P->Width(), 0, &S);
  } else if (StretchEffect) {
    TBitmap S(Width(), P->Height());
    S.Canvas()->StretchDraw({0, 0, S.Width(), S.Height()}, P);
    for (int j = 0; j <= Height() / P->Height(); ++j) C->Draw(0, j * P->Height(), &S);
  } else {
    for (int i = 0; i <= Width() / P->Width(); ++i)
      for (int j = 0; j <= Height() / P->Height(); ++j) C->Draw(i * P->Width(), j * P->Height(), P);
  }
}

// The panel's own glyph goes before the image list, and 0 means that there is no image. A glyph
// holds FNumGlyphs frames side by side, so 32 pixels with two frames count as 16.
int TbsSkinPanel::CaptionImageWidth() {
  if (FGlyph->Empty() && CaptionImageList && FCaptionImageIndex >= 0 && FCaptionImageIndex < CaptionImageList->Count())
    return CaptionImageList->Width();
  if (!FGlyph->Empty()) return FGlyph->Width() / FNumGlyphs;
  return 0;
}

void TbsSkinPanel::DrawCaptionImage(gdi::TCanvas* C, int X, int Y) {
  if (FGlyph->Empty() && CaptionImageList && FCaptionImageIndex >= 0 &&
      FCaptionImageIndex < CaptionImageList->Count()) {
    CaptionImageList->Draw(C, X, Y, FCaptionImageIndex, Enabled());
  } else if (!FGlyph->Empty()) {
    // The second frame is for the disabled state; with a single frame the first serves for both.
    DrawGlyphFrame(C, X, Y, !Enabled() && FNumGlyphs == 2 ? 2 : 1, FNumGlyphs, FGlyph.get());
  }
}

// R is given in picture coordinates, not relative to SkinRect. Missing pictures and empty parts
// draw nothing, so callers need not check them.
void TbsSkinPanel::DrawTransparentPart(gdi::TCanvas* C, const TRect& R, int X, int Y) {
  if (!Picture || IsEmptyRect(R)) return;
  TBitmap B(RectWidth(R), RectHeight(R));
  B.Canvas()->CopyRect({0, 0, B.Width(), B.Height()}, Picture->Canvas(), R);
  B.SetTransparent(true);
  C->Draw(X, Y, &B);
}

void TbsSkinPanel::CreateControlDefaultImage(TBitmap* B) {
  TbsSkinCustomControl::CreateControlDefaultImage(B);
  gdi::TCanvas* C = B->Canvas();
  TRect R{0, 0, Width(), Height()};
  switch (FBorderStyle) {
    case bvFrame: Frame3D(C, R, gdi::clBtnShadow, gdi::clBtnShadow); break;
    case bvRaised: Frame3D(C, R, gdi::clBtnHighlight, gdi::clBtnShadow); break;
    case bvLowered: Frame3D(C, R, gdi::clBtnShadow, gdi::clBtnHighlight); break;
    case bvNone: break;
  }
  if (!FCaptionMode) return;
  const int D = FDefaultCaptionHeight;
  // With bvFrame the caption lies flush with the outer edge and shares its line; otherwise it is
  // set in by 1. The two frames shrink R by 2 in all: {1, 1, 199, 20} ends as {3, 3, 197, 18}.
  if (FBorderStyle != bvFrame) {
    R = FRibbonStyle ? TRect{1, Height() - D - 1, Width() - 1, Height() - 1} : TRect{1, 1, Width() - 1, D};
    Frame3D(C, R, gdi::clBtnShadow, gdi::clBtnHighlight);
    Frame3D(C, R, gdi::clBtnHighlight, gdi::clBtnShadow);
  } else {
    R = FRibbonStyle ? TRect{0, Height() - D, Width(), Height()} : TRect{0, 0, Width(), D};
    Frame3D(C, R, gdi::clBtnShadow, gdi::clBtnShadow);
    Frame3D(C, R, gdi::clBtnHighlight, gdi::clBtnFace);
  }
  // Room for the check box, which occupies 5 to 19, and at the right for the arrow of 10 drawn at
  // the end. Text is aligned and clipped in what is left.
  if (FCheckedMode) R.Left += 20;
  if (FRollUpMode) R.Right -= 10;
  C->Font()->Assign(DefaultFont());
  SetCharsetFrom(C->Font(), FSD, DefaultFont());
  const int TW = C->TextWidth(Caption());
  const int TextY = VCentre(R, C->TextHeight(u"Wg"));
  const int IW = CaptionImageWidth();
  const int CW = TW + (!FGlyph->Empty() ? IW + FSpacing : 0);
  int TextX = R.Left + 2;
  if (FDefaultAlignment == taRightJustify)
    TextX = R.Right - CW;
  else if (FDefaultAlignment == taCenter)
    TextX = R.Left + 2 + RectWidth(R) / 2 - CW / 2;
  if (FCheckedMode) {
    const int T = R.Top + RectHeight(R) / 2 - 7;
    C->Brush()->SetStyle(gdi::bsSolid);
    C->Brush()->SetColor(gdi::clBtnShadow);
    C->FrameRect({5, T, 19, T + 14});
    if (FChecked) DrawCheckMark(C, 9, T + 3, gdi::clBtnText);
  }
  // The image takes the place found for the whole block, and the text moves right by its width and
  // the spacing.
  const int ImgX = TextX;
  if (IW > 0) TextX += IW + FSpacing;
  C->Brush()->SetStyle(gdi::bsClear);
  C->TextRect(R, TextX, TextY, Caption());
  if (IW > 0) {
    // A positive width with an empty glyph can only have come from the image list, so the pointer
    // is valid here.
    const int IH = FGlyph->Empty() ? CaptionImageList->Height() : FGlyph->Height();
    DrawCaptionImage(C, ImgX, VCentre(R, IH));
  }
  if (FRollUpMode) DrawArrow(C, {R.Right, R.Top, R.Right + 10, R.Bottom}, gdi::clBtnText, FRollUpState ? 4 : 3);
}

void TbsSkinPanel::CreateControlSkinImage(TBitmap* B) {
  // A borderless panel without caption has no edges to compose, so the bitmap is tiled with the
  // client area alone.
  if (FBorderStyle == bvNone && ResizeMode == 1 && !FCaptionMode && !StretchEffect) {
    if (!Picture || IsEmptyRect(ClRect)) return;
    const int w = RectWidth(ClRect), h = RectHeight(ClRect);
    const TRect Src{SkinRect.Left + ClRect.Left, SkinRect.Top + ClRect.Top, SkinRect.Left + ClRect.Right,
                    SkinRect.Top + ClRect.Bottom};
    for (int i = 0; i <= B->Width() / w; ++i)
      for (int j = 0; j <= B->Height() / h; ++j) {
        // Tiles are cut to the bitmap: with a width of 100 and w 30 the fourth copies 10 pixels.
        // An exact fit gives 0, which the next line skips.
        const int cw = std::min(w, B->Width() - i * w), ch = std::min(h, B->Height() - j * h);
        if (cw <= 0 || ch <= 0) continue;
        B->Canvas()->CopyRect({i * w, j * h, i * w + cw, j * h + ch}, Picture->Canvas(),
                              {Src.Left, Src.Top, Src.Left + cw, Src.Top + ch});
      }
    return;
  }
  TbsSkinCustomControl::CreateControlSkinImage(B);
  // An image of fixed size keeps the skin's caption place; a resizable one has it translated. A
  // transparent panel keeps the rectangle that PaintTransparent has set.
  if (ResizeMode < 1)
    NewCaptionRect = CaptionRect;
  else if (!FTransparentMode)
    NewCaptionRect = TranslateSkinRect(CaptionRect);
  if (!Caption().empty() && !IsEmptyRect(CaptionRect)) DrawSkinCaption(B);
}

void TbsSkinPanel::SetSkinCaptionFont(gdi::TCanvas* C) {
  // Only typeface, height and style depend on UseSkinFont; charset and colour are applied after
  // either choice.
  if (UseSkinFont)
    ApplyDescriptionFont(C->Font(), FontName, FontHeight, FontStyle);
  else
    C->Font()->Assign(DefaultFont());
  SetCharsetFrom(C->Font(), FSD, DefaultFont());
  C->Font()->SetColor(FontColor);
}

void TbsSkinPanel::DrawSkinCaption(TBitmap* B) {
  gdi::TCanvas* C = B->Canvas();
  TRect R = NewCaptionRect;
  // Sets 12 pixels aside for the arrow, which uses 10 of them, before the text is aligned.
  if (FRollUpMode) R.Right -= 12;
  if (FCheckedMode) {
    const TRect& CR = FChecked ? CheckImageRect : UnCheckImageRect;
    DrawTransparentPart(C, CR, R.Left, VCentre(R, RectHeight(CR)));
    R.Left += RectWidth(CR) + 2;
  }
  SetSkinCaptionFont(C);
  const int TW = C->TextWidth(Caption());
  const int TextY = VCentre(R, C->TextHeight(u"Wg"));
  const int IW = CaptionImageWidth();
  // Image, spacing and text are aligned as one block, unless the image is pinned to the left
  // below.
  const int CW = TW + (IW > 0 ? IW + FSpacing : 0);
  int TextX = R.Left;
  if (Alignment == taRightJustify)
    TextX = R.Right - CW;
  else if (Alignment == taCenter)
    TextX = R.Left + RectWidth(R) / 2 - CW / 2;
  C->Brush()->SetStyle(gdi::bsClear);
  int ImgX = TextX;
  if (IW > 0) {
    if (FImagePosition == bsipLeft) {
      ImgX = R.Left + 2;
      if (Alignment == taLeftJustify)
        TextX = R.Left + 2 + IW + FSpacing;
      else if (Alignment == taRightJustify)
        TextX = R.Right - TW;
      else
        TextX = R.Left + RectWidth(R) / 2 - TW / 2;
      // Keeps long text off the pinned image. With R from 0 to 100, text of 90, an image of 16 and
      // spacing 2, centring gives 5, but the image ends at 18 and the text starts at 20.
      TextX = std::max(TextX, ImgX + IW + FSpacing);
    } else {
      TextX += IW + FSpacing;
    }
  }
  if (FRollUpMode) {
    TRect A{R.Right, R.Top, R.Right + 10, R.Bottom};
    // The mark's frame goes down first, with the arrow on top of it.
    if (!IsEmptyRect(MarkFrameRect) && Picture)
      C->CopyRect({A.Left, A.Top, A.Left + RectWidth(MarkFrameRect), CaptionRect.Top + RectHeight(MarkFrameRect)},
                  Picture->Canvas(), MarkFrameRect);
    DrawArrow(C, A, FontColor, FRollUpState ? 4 : 3);
  }
  if (!IsEmptyRect(FrameRect) && Picture) {
    // The part of the frame that is not text. A frame of 40 with a text part of 24 gives 16, so it
    // is composed 16 wider than the caption.
    const int c = RectWidth(FrameRect) - RectWidth(FrameTextRect);
    TBitmap F;
    ComposeHorzSkinImage(FrameLeftOffset, FrameRightOffset, &F, Picture, FrameRect, c + TW, RectHeight(FrameRect),
                         false);
    int FX = TextX;
    // With right alignment the frame starts c further left, so that its right end, c + TW further
    // on, meets the text's former end; the image makes way by the same amount.
    if (Alignment == taRightJustify) {
      FX = TextX - c;
      ImgX -= c;
    } else if (Alignment == taCenter) {
      FX = TextX - FrameTextRect.Left - 2;
      ImgX -= FrameTextRect.Left;
    }
    // The text goes where the frame has its text part, so with left alignment it moves right while
    // the frame stays at the start.
    TextX = FX + FrameTextRect.Left;
    C->Draw(FX, CaptionRect.Top, &F);
  }
  C->Brush()->SetStyle(gdi::bsClear);
  C->TextRect(R, TextX, TextY, Caption());
  if (IW > 0) {
    const int IH = FGlyph->Empty() ? CaptionImageList->Height() : FGlyph->Height();
    DrawCaptionImage(C, ImgX, VCentre(R, IH));
  }
}

// ------------------------------------------------------------------ paint panel, group box
TbsSkinPaintPanel::TbsSkinPaintPanel(TComponent* AOwner) : TbsSkinPanel(AOwner) { ForcebackGround = false; }

// Reached from PaintTransparent. The other paint paths get to the handler through the two image
// methods below, after the inherited parts are drawn.
void TbsSkinPaintPanel::DoPanelPaint(gdi::TCanvas* Cnvs) {
  if (OnPanelPaint) OnPanelPaint(Cnvs, GetSkinClientRect());
}
void TbsSkinPaintPanel::CreateControlDefaultImage(TBitmap* B) {
  TbsSkinPanel::CreateControlDefaultImage(B);
  if (OnPanelPaint) OnPanelPaint(B->Canvas(), GetSkinClientRect());
}
void TbsSkinPaintPanel::CreateControlSkinImage(TBitmap* B) {
  TbsSkinPanel::CreateControlSkinImage(B);
  if (OnPanelPaint) OnPanelPaint(B->Canvas(), GetSkinClientRect());
}
void TbsSkinPaintPanel::Dispatch(TMessage& M) {
  if (M.Msg == win::WM_ERASEBKGND) {
    // The message carries the DC in WParam. Painting happens here only when the erase does not
    // come from the control's own WM_PAINT; the result 1 reports the background as done either
    // way.
    if (!FromWMPaint) PaintWindow(reinterpret_cast<gdi::HDC>(M.WParam));
    M.Result = 1;
    return;
  }
  TbsSkinPanel::Dispatch(M);
}

TbsSkinGroupBox::TbsSkinGroupBox(TComponent* AOwner) : TbsSkinPanel(AOwner) {
  FSkinDataName = u"groupbox";
  // Set through the setter, so a group box starts with a caption, without which it would look like
  // a plain panel.
  SetCaptionMode(true);
}

void TbsSkinGroupBox::GetSkinData() {
  TbsSkinPanel::GetSkinData();
  // A caption that lies below the client area needs the composed image, so the forced background
  // is turned off for such a skin.
  if (FIndex != -1 && CaptionRect.Top >= ClRect.Bottom) ForcebackGround = false;
}

// ------------------------------------------------------------------ status bar
void DrawSizeGrip(gdi::TCanvas* C, TRect G, TColor Dark, TColor Light) {
  // Diagonals 3 pixels apart, each dark one followed by a light one a pixel further in. A grip 14
  // wide gets pairs at b 3, 6, 9 and 12; at 15 the pair would leave the area and the loop ends.
  int b = 3;
  for (int n = 0; n <= RectWidth(G) / 3; ++n) {
    if (G.Left + b + 2 > G.Right) break;
    C->Pen()->SetColor(Dark);
    C->MoveTo(G.Left + b, G.Bottom);
    C->LineTo(G.Right, G.Top + b);
    C->Pen()->SetColor(Light);
    C->MoveTo(G.Left + b + 1, G.Bottom);
    C->LineTo(G.Right, G.Top + b + 1);
    b += 3;
  }
}

TbsSkinStatusBar::TbsSkinStatusBar(TComponent* AOwner) : TbsSkinPanel(AOwner) {
  FSkinDataName = u"statusbar";
  SetAlign(forms::alBottom);
  SetHeight(21);
  SetBorderStyle(bvNone);
  // Lets Paint hand a stretched status bar to the base class instead of tiling it itself.
  ForcebackGround = false;
}

void TbsSkinStatusBar::SetSizeGrip(bool Value) {
  FSizeGrip = Value;
  Repaint();
  // The grip takes room from the client area, so aligned children have to be laid out again.
  Realign();
}
void TbsSkinStatusBar::SetShowGrip(bool Value) {
  FShowGrip = Value;
  Repaint();
  Realign();
}

void TbsSkinStatusBar::GetSkinData() {
  TbsSkinPanel::GetSkinData();
  if (FIndex == -1) return;
  if (auto* D = dynamic_cast<TbsDataSkinPanelControl*>(FSD->CtrlList[FIndex].get())) {
    GripperRect = D->GripperRect;
    GripperTransparent = D->GripperTransparent;
    GripperTransparentColor = D->GripperTransparentColor;
  }
}

void TbsSkinStatusBar::SetSkinData(TbsSkinData* Value) {
  TbsSkinPanel::SetSkinData(Value);
  // The skin is handed on to direct children that are skin controls; others are left alone.
  ForEachChild(this, [&](TControl* C) {
    if (auto* S = dynamic_cast<TbsSkinControl*>(C)) S->SetSkinData(Value);
  });
}

void TbsSkinStatusBar::AdjustClientRect(TRect& Rect) {
  TbsSkinPanel::AdjustClientRect(Rect);
  if (!GripActive()) return;
  // Without a picture the grip is a square as wide as the bar is high: 300 x 20 leaves 280. With
  // one it takes the picture's width.
  if (FIndex == -1 || IsEmptyRect(GripperRect))
    Rect.Right -= RectHeight(Rect);
  else
    Rect.Right -= RectWidth(GripperRect);
}

TRect TbsSkinStatusBar::GripRect() {
  // The client area already ends where the grip begins, so R.Right is the grip's left side. This
  // holds only while GripActive is true, and callers check that first.
  const TRect R = GetSkinClientRect();
  if (FIndex != -1 && !IsEmptyRect(GripperRect))
    return {R.Right, R.Bottom - RectHeight(GripperRect), R.Right + RectWidth(GripperRect), R.Bottom};
  // Set in by 2 on the left and at the bottom: for a client area ending at 280 and 20 high the
  // grip runs from 282 to 300.
  return {R.Right + 2, R.Top, R.Right + RectHeight(R), R.Bottom - 2};
}

void TbsSkinStatusBar::CreateControlDefaultImage(TBitmap* B) {
  TbsSkinPanel::CreateControlDefaultImage(B);
  if (GripActive()) DrawSizeGrip(B->Canvas(), GripRect(), gdi::clBtnShadow, gdi::clBtnHighlight);
}

void TbsSkinStatusBar::CreateControlSkinImage(TBitmap* B) {
  TbsSkinPanel::CreateControlSkinImage(B);
  if (!GripActive()) return;
  const TRect G = GripRect();
  // A skin without a grip picture still supplies the colours for the drawn lines.
  if (IsEmptyRect(GripperRect) || !Picture) {
    DrawSizeGrip(B->Canvas(), G, FSD->SkinColors().cBtnShadow, FSD->SkinColors().cBtnHighLight);
    return;
  }
  TBitmap P(RectWidth(GripperRect), RectHeight(GripperRect));
  P.Canvas()->CopyRect({0, 0, P.Width(), P.Height()}, Picture->Canvas(), GripperRect);
  if (GripperTransparent) {
    P.SetTransparentColor(GripperTransparentColor);
    P.SetTransparent(true);
  }
  B->Canvas()->Draw(G.Left, G.Top, &P);
}

void TbsSkinStatusBar::Dispatch(TMessage& M) {
  if (M.Msg == win::WM_NCHITTEST && !Designing() && GripActive()) {
    // The halves of LParam are signed 16-bit screen coordinates. Without the casts a point left of
    // the main screen, such as -10, would arrive as 65526.
    const TPoint P = ScreenToClient({short(M.LParam & 0xFFFF), short((M.LParam >> 16) & 0xFFFF)});
    // With HTBOTTOMRIGHT Windows treats a press on the grip as dragging the lower right corner;
    // the rest of the bar stays client area.
    M.Result = PointInRectInclusive(GripRect(), P) ? win::HTBOTTOMRIGHT : win::HTCLIENT;
    return;
  }
  TbsSkinPanel::Dispatch(M);
}

// ------------------------------------------------------------------ bevel
TbsSkinBevel::TbsSkinBevel(TComponent* AOwner)
    : forms::TGraphicControl(AOwner), LightColor(gdi::clBtnHighlight), DarkColor(gdi::clBtnShadow) {
  SetBounds(Left(), Top(), 50, 50);
}
TbsSkinBevel::~TbsSkinBevel() = default;

void TbsSkinBevel::SetSkinData(TbsSkinData* Value) {
  // Withdrawn from the old skin before the pointer changes; the new one then reports its end to
  // Notification, which clears FSD.
  if (FSD) FSD->RemoveFreeNotification(this);
  FSD = Value;
  if (FSD) FSD->FreeNotification(this);
  ChangeSkinData();
}

void TbsSkinBevel::Notification(TComponent* AComponent, rtl::TOperation Operation) {
  forms::TGraphicControl::Notification(AComponent, Operation);
  if (Operation == rtl::opRemove && AComponent == FSD) SetSkinData(nullptr);
}

void TbsSkinBevel::SetDividerMode(bool Value) {
  FDividerMode = Value;
  Repaint();
}
void TbsSkinBevel::SetShape(TbsBevelShape Value) {
  FShape = Value;
  Repaint();
}
void TbsSkinBevel::SetStyle(TbsBevelStyle Value) {
  FStyle = Value;
  Repaint();
}

void TbsSkinBevel::ChangeSkinData() {
  // An empty skin counts as none. A description of another kind leaves the colours as they were.
  FIndex = FSD && !FSD->Empty ? FSD->GetControlIndex(SkinDataName) : -1;
  if (FIndex == -1) {
    LightColor = gdi::clBtnHighlight;
    DarkColor = gdi::clBtnShadow;
  } else if (auto* D = dynamic_cast<TbsDataSkinBevel*>(FSD->CtrlList[FIndex].get())) {
    LightColor = D->LightColor;
    DarkColor = D->DarkColor;
  }
  Repaint();
}

void TbsSkinBevel::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  auto* Q = dynamic_cast<TbsSkinContainerQuery*>(Parent());
  TRect R;
  // A container that centres its controls overrides the given top: an area from 0 to 30 and a
  // height of 10 give 15 - 5 = 10.
  if (Q && Q->CentresControls(R)) ATop = R.Top + RectHeight(R) / 2 - AHeight / 2;
  forms::TGraphicControl::SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TbsSkinBevel::Paint() {
  gdi::TCanvas* C = Canvas();
  C->Pen()->SetWidth(1);
  // A spacer draws nothing at run time, so a dotted outline makes it visible in the designer.
  if (ComponentState().Contains(rtl::csDesigning) && FShape == bsSpacer) {
    C->Pen()->SetStyle(gdi::psDot);
    C->Pen()->SetMode(gdi::pmXor);
    C->Pen()->SetColor(0x00FFD8CE);
    C->Brush()->SetStyle(gdi::bsClear);
    C->Rectangle(ClientRect());
    return;
  }
  C->Pen()->SetStyle(gdi::psSolid);
  // Style and mode are set back because the designer branch changes them on the same pen.
  C->Pen()->SetMode(gdi::pmCopy);
  // Light is taken to fall from the upper left: a lowered bevel starts dark there, a raised one
  // light.
  const TColor C1 = FStyle == bsLowered ? DarkColor : LightColor;
  const TColor C2 = FStyle == bsLowered ? LightColor : DarkColor;
  // Left and top in A, right and bottom in Z. The coordinates are those of the edge pixels
  // themselves, so callers pass W - 1 rather than W.
  auto Edge = [&](int L, int T, int R, int B, TColor A, TColor Z) {
    C->Pen()->SetColor(A);
    C->Polyline({{L, B}, {L, T}, {R, T}});
    C->Pen()->SetColor(Z);
    C->Polyline({{R, T}, {R, B}, {L, B}});
  };
  auto Line = [&](int X1, int Y1, int X2, int Y2, TColor A) {
    C->Pen()->SetColor(A);
    C->MoveTo(X1, Y1);
    C->LineTo(X2, Y2);
  };
  const int W = Width(), H = Height();
  if (FDividerMode) {
    // As a divider both horizontal shapes give the same line through the middle, 2 pixels short of
    // the ends: a height of 50 uses rows 24 and 25. The other shapes, except the spacer, stand
    // upright.
    if (FShape == bsTopLine || FShape == bsBottomLine)
      Edge(2, H / 2 - 1, W - 2, H / 2, C1, C2);
    else if (FShape != bsSpacer)
      Edge(W / 2 - 1, 2, W / 2, H - 2, C1, C2);
    return;
  }
  switch (FShape) {
    case bsBox: Edge(0, 0, W - 1, H - 1, C1, C2); break;
    case bsFrame:
      // Two outlines of a single colour each, offset by one pixel, make a groove or a ridge; the
      // C1 outline is drawn second and stays whole where they cross.
      Edge(1, 1, W - 1, H - 1, C2, C2);
      Edge(0, 0, W - 2, H - 2, C1, C1);
      break;
    case bsTopLine:
      // Two touching lines, the second in the opposite colour, give the edge its depth. The end
      // point W is not drawn, so the full width is covered exactly.
      Line(0, 0, W, 0, C1);
      Line(0, 1, W, 1, C2);
      break;
    case bsBottomLine:
      Line(0, H - 2, W, H - 2, C1);
      Line(0, H - 1, W, H - 1, C2);
      break;
    case bsLeftLine:
      Line(0, 0, 0, H, C1);
      Line(1, 0, 1, H, C2);
      break;
    case bsRightLine:
      Line(W - 2, 0, W - 2, H, C1);
      Line(W - 1, 0, W - 1, H, C2);
      break;
    case bsSpacer: break;
  }
}

}  // namespace skin
