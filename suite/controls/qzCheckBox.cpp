/*
 * Implements a check box editor in three layers: a properties object maps arbitrary variant values
 * to the unchecked, checked and grayed states and back, view data measures the glyph, caption and
 * focus rectangles into a view info, and the view info paints them. Mouse, Space key and
 * accelerator input all lead to Toggle, which sets the next state through SetState,
 * DisplayToEditValue and ApplyEditValue. ApplyEditValue fires Click and change notification only
 * when the state actually moves. A glyph is drawn from a user bitmap strip if one is usable, else
 * from the button theme, else as a classic frame with a system check mark. Streaming holds State
 * back until Loaded, and action links lock click and change events while they push Checked.
 */
#include "suite/controls/qzCheckBox.h"

#include <algorithm>

#include "platform/classlib/Forms.h"
#include "platform/classlib/StdCtrls.h"
#include "platform/runtime/Filer.h"
#include "platform/runtime/FlagScope.h"
#include "platform/runtime/Strings.h"
#include "platform/runtime/TypInfo.h"
#include "platform/winapi/Cursor.h"
#include "platform/winapi/Gdi.h"
#include "platform/winapi/GdiFrame.h"
#include "suite/editors/qzEditPaintUtils.h"
#include "suite/editors/qzEditUtils.h"
#include "suite/foundation/qzClasses.h"
#include "suite/foundation/qzContainer.h"
#include "suite/foundation/qzVariants.h"
#include "suite/foundation/ybThemeManager.h"
#include "suite/foundation/ybUxTheme.h"

using namespace qzGraphics;

namespace {

// Theme part id passed with ttButton to the size query, the transparency test and the theme draw
// call below.
constexpr int kCheckBoxPart = 3;

bool PointIn(const TRect& r, const TPoint& p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// A rectangle with zero or negative width or height counts as empty; used to skip an unset focus
// rectangle.
bool IsEmptyRect(const TRect& r) { return r.right <= r.left || r.bottom <= r.top; }

// Raster operation handed to BitBlt when the check-mark mask is stamped with the selected brush.
constexpr UINT kBrushWhereMaskBlack = 0x00B8074A;

// Grayed rows of the theme state by null style, indexed by glyph state.
constexpr Integer kGrayedThemeStates[3][4] = {{1, 2, 3, 4}, {4, 4, 4, 4}, {9, 10, 11, 12}};

// Cell size and check-mark mask cut from the system check box bitmap; the 13x13 default stands
// when that bitmap cannot be split.
struct TCheckGlyphMetrics {
    TSize Size{13, 13};
    std::unique_ptr<TBitmap> Mask;
};

// Built on the first call only, as a function-local static, and reused afterwards. The system
// bitmap is read as a grid of 4 columns and 3 rows, so a 52x39 bitmap gives 13x13 cells. Pixels
// that match between the first (unchecked) cell and the second (checked) cell become white in the
// mask, and differing ones become black, so black marks just the check mark.
TCheckGlyphMetrics& GlyphMetrics() {
    static TCheckGlyphMetrics metrics = [] {
        TCheckGlyphMetrics m;
        TBitmap boxes;
        boxes.SetHandle(LoadBitmapA(nullptr, OBM_CHECKBOXES));
        const Integer cellWidth = boxes.GetWidth() / 4;
        const Integer cellHeight = boxes.GetHeight() / 3;
        // A missing or too small bitmap leaves Size at its default and Mask null; the drawing code
        // tests the mask for null before using it.
        if (cellWidth <= 0 || cellHeight <= 0) return m;
        m.Size = TSize{cellWidth, cellHeight};
        m.Mask = std::make_unique<TBitmap>();
        m.Mask->SetSize(cellWidth, cellHeight);
        HDC boxesDc = boxes.GetCanvas()->GetHandle();
        TCanvas* mask = m.Mask->GetCanvas();
        for (Integer y = 0; y < cellHeight; ++y)
            for (Integer x = 0; x < cellWidth; ++x) {
                const COLORREF unchecked = GetPixel(boxesDc, x, y);
                const COLORREF checked = GetPixel(boxesDc, cellWidth + x, y);
                mask->SetPixels(x, y, unchecked == checked ? clWhite : clBlack);
            }
        return m;
    }();
    return metrics;
}

bool IsButtonThemeUsable(bool nativeStyle) { return IsNativeStyleUsable(nativeStyle, ttButton); }

// Border width of an edit border style, reused as the width of the frame around a classic glyph;
// GlyphInset and the classic inset are 2 minus this.
Integer FrameWidthOf(TqzEditBorderStyle style) { return GetContainerBorderWidth(TqzContainerBorderStyle(style)); }

// Saves the whole DC state and restores it on scope exit, so clip changes made inside
// (ExcludeClipArea, IntersectClipArea) are undone on an early return or an exception as well.
struct TClipScope {
    explicit TClipScope(HDC dc) : Dc(dc) { Saved = SaveDC(dc); }
    ~TClipScope() { RestoreDC(Dc, Saved); }
    HDC Dc;
    int Saved;
};

} // namespace

TSize SystemCheckGlyphSize() { return GlyphMetrics().Size; }

// Null when the system bitmap could not be split into cells.
TBitmap* CheckMarkMask() { return GlyphMetrics().Mask.get(); }

// Picks an image from a user strip. The state gives 0, 1 or 2, and a pressed glyph adds 3. When
// the strip is too short, an index above 2 folds back modulo 3: checked and pressed is 4, which
// becomes 1 with a four-image strip. Grayed and pressed is 5; with five images it folds to 2.
Integer CheckGlyphImageIndex(TqzCheckBoxState state, TqzCheckGlyphState glyphState, Integer glyphCount) {
    Integer index = Integer(state);
    if (glyphState == cgsPressed) index += 3;
    if (index >= glyphCount && index > 2) index %= 3;
    // A strip too short for the state's image shows its first image.
    if (index >= glyphCount) index = 0;
    return index;
}

// Gives four consecutive theme ids per check state, offset by the glyph state: checked (1) and hot
// gives 1*4+2 = 6, and unchecked and normal gives 1. Grayed and normal gives 9, the same as the
// first entry of the third row of kGrayedThemeStates.
Integer CheckBoxThemeState(TqzCheckBoxState state, TqzCheckGlyphState glyphState) {
    static constexpr Integer kByGlyph[4] = {1, 2, 3, 4}; // normal, hot, pressed, disabled
    return Integer(state) * 4 + kByGlyph[glyphState];
}

// ---- Properties --------------------------------------------------------------------------------

TqzCustomCheckBoxProperties::TqzCustomCheckBoxProperties(TPersistent* owner) : TqzCustomEditProperties(owner) {
    // Defaults: the display texts are localized, the edit values are boolean true and false, and
    // grayed is Null. The IsXxxStored predicates compare against these same values, so only
    // changed values are streamed.
    FDisplayChecked = StringToWide(LocalizeSuiteText("True"));
    FDisplayGrayed = StringToWide(LocalizeSuiteText(""));
    FDisplayUnchecked = StringToWide(LocalizeSuiteText("False"));
    FValueChecked = Variant(true);
    FValueUnchecked = Variant(false);
    FValueGrayed = Null();
}

TqzCustomCheckBoxProperties::~TqzCustomCheckBoxProperties() = default;

// Copies through the setters so each change raises Changed, and BeginUpdate/EndUpdate batch the
// changes into one notification. A source of any other class goes wholly to the inherited Assign.
void TqzCustomCheckBoxProperties::Assign(TPersistent* source) {
    auto* other = dynamic_cast<TqzCustomCheckBoxProperties*>(source);
    if (!other) {
        inherited::Assign(source);
        return;
    }
    BeginUpdate();
    try {
        inherited::Assign(source);
        FAllowGrayed = other->FAllowGrayed;
        FDisplayChecked = other->FDisplayChecked;
        FDisplayGrayed = other->FDisplayGrayed;
        FDisplayUnchecked = other->FDisplayUnchecked;
        SetFullFocusRect(other->FFullFocusRect);
        SetGlyph(other->FGlyph.get());
        SetGlyphCount(other->FGlyphCount);
        SetMultiLine(other->FMultiLine);
        SetNullStyle(other->FNullStyle);
        SetUseAlignmentWhenInplace(other->FUseAlignmentWhenInplace);
        // Through the setters, which refuse a value the others hold: cleared first.
        FValueChecked = Unassigned();
        FValueUnchecked = Unassigned();
        FValueGrayed = Unassigned();
        // Checked is set first, then unchecked, then grayed, and each is compared against the ones
        // already set. SetValueChecked and SetValueUnchecked also refuse Null, so a Null in either
        // field of the source leaves Unassigned here.
        SetValueChecked(other->FValueChecked);
        SetValueUnchecked(other->FValueUnchecked);
        SetValueGrayed(other->FValueGrayed);
    } catch (...) {
        // EndUpdate runs on the exception path too, so a failing setter cannot leave the update
        // count raised.
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// Goes through SetCaption so that FIsCaptionAssigned is raised and ApplyActiveProperties later
// copies the text to the control.
void TqzCustomCheckBoxProperties::ReadCaption(TReader* reader) { SetCaption(reader->ReadString()); }

void TqzCustomCheckBoxProperties::DefineProperties(TFiler* filer) {
    inherited::DefineProperties(filer);
    // Caption is registered with a reader and no writer, and the false flag reports no data to
    // write. A streamed Caption is therefore read into the properties but never written back.
    filer->DefineProperty("Caption", [this](TReader* reader) { ReadCaption(reader); }, nullptr, false);
}

TqzCustomEditViewDataClass TqzCustomCheckBoxProperties::GetViewDataClass() const {
    return &CreateEditViewData<TqzCustomCheckBoxViewData>;
}

TqzCustomEditViewInfoClass TqzCustomCheckBoxProperties::GetViewInfoClass() const {
    return &TqzCustomCheckBoxViewInfo::CreateInstance;
}

TClass TqzCustomCheckBoxProperties::GetContainerClass() const { return TqzCheckBox::StaticClass(); }

TqzContainerStyleClass TqzCustomCheckBoxProperties::GetStyleClass() const {
    return &TqzCheckBoxStyle::CreateInstance;
}

// Checked is tested first, so checked wins if a value compares equal to both. Any other value,
// including Null, Unassigned or a foreign value, reads as grayed.
TqzCheckBoxState TqzCustomCheckBoxProperties::GetEditValueState(const Variant& editValue) {
    if (VariantValuesEqualBoolAsText(editValue, FValueChecked)) return cbsChecked;
    if (VariantValuesEqualBoolAsText(editValue, FValueUnchecked)) return cbsUnchecked;
    return cbsGrayed;
}

void TqzCustomCheckBoxProperties::PrepareDisplayValue(const Variant& editValue, Variant& displayValue, bool) {
    // The display value is the state ordinal (0 unchecked, 1 checked, 2 grayed), which
    // TqzCustomCheckBox::DisplayToEditValue turns back into an edit value.
    displayValue = Variant(Integer(GetEditValueState(editValue)));
}

bool TqzCustomCheckBoxProperties::AreDisplayValuesEqual(const Variant& v1, const Variant& v2) {
    // Two edit values count as equal for display when they map to the same state; for example, two
    // different foreign values are both grayed.
    return GetEditValueState(v1) == GetEditValueState(v2);
}

WideString TqzCustomCheckBoxProperties::GetDisplayTextWide(const Variant& editValue) {
    switch (GetEditValueState(editValue)) {
    case cbsUnchecked:
        return FDisplayUnchecked;
    case cbsChecked:
        return FDisplayChecked;
    default:
        return FDisplayGrayed;
    }
}

// Beyond the inherited check, the value must match one of the three configured values under
// VariantsEqualSameType, which is a different comparison from the one GetEditValueState uses.
bool TqzCustomCheckBoxProperties::IsEditValueValid(Variant& value, bool editing) {
    return inherited::IsEditValueValid(value, editing) &&
           (VariantsEqualSameType(value, FValueChecked) || VariantsEqualSameType(value, FValueUnchecked) ||
            VariantsEqualSameType(value, FValueGrayed));
}

// True when the value equals none of the three configured values. The value setters accept only
// such values, so the three stay distinct from each other.
bool TqzCustomCheckBoxProperties::IsForeignValue(const Variant& value) {
    return !VariantsEqualSameType(value, FValueChecked) && !VariantsEqualSameType(value, FValueUnchecked) &&
           !VariantsEqualSameType(value, FValueGrayed);
}

TBitmap* TqzCustomCheckBoxProperties::GetGlyph() {
    // The bitmap is created on first access and wired so that any edit to it raises Changed; the
    // getter therefore never returns null.
    if (!FGlyph) {
        FGlyph = std::make_unique<TBitmap>();
        FGlyph->OnChange = MakeEvent(this, &TqzCustomCheckBoxProperties::GlyphChanged);
    }
    return FGlyph.get();
}

void TqzCustomCheckBoxProperties::SetGlyph(TBitmap* value) {
    // Null drops the bitmap and reports a change only if one existed. Any other bitmap is copied
    // into the owned one, whose OnChange then raises Changed.
    if (value == nullptr) {
        if (!FGlyph) return;
        FGlyph.reset();
        Changed();
        return;
    }
    GetGlyph()->Assign(value);
}

void TqzCustomCheckBoxProperties::GlyphChanged(TObject*) { Changed(); }

// Stored only when a non-empty bitmap exists, so a bitmap that was created by merely reading Glyph
// is not saved.
bool TqzCustomCheckBoxProperties::IsGlyphStored() const { return FGlyph && !FGlyph->GetEmpty(); }

void TqzCustomCheckBoxProperties::SetCaption(const String& value) {
    // The flag is raised even when the text is unchanged, so a streamed caption equal to the
    // current one still reaches the control in ApplyActiveProperties.
    FIsCaptionAssigned = true;
    if (value == FCaption) return;
    FCaption = value;
    Changed();
}

void TqzCustomCheckBoxProperties::SetFullFocusRect(bool value) {
    if (value == FFullFocusRect) return;
    FFullFocusRect = value;
    Changed();
}

void TqzCustomCheckBoxProperties::SetGlyphCount(Integer value) {
    if (value == FGlyphCount) return;
    FGlyphCount = value;
    // The count only splits a strip into images, so without a non-empty glyph there is nothing to
    // repaint.
    if (FGlyph && !FGlyph->GetEmpty()) Changed();
}

void TqzCustomCheckBoxProperties::SetMultiLine(bool value) {
    if (value == FMultiLine) return;
    FMultiLine = value;
    Changed();
}

void TqzCustomCheckBoxProperties::SetNullStyle(TqzCheckBoxNullValueShowingStyle value) {
    if (value == FNullStyle) return;
    FNullStyle = value;
    Changed();
}

void TqzCustomCheckBoxProperties::SetUseAlignmentWhenInplace(bool value) {
    if (value == FUseAlignmentWhenInplace) return;
    FUseAlignmentWhenInplace = value;
    Changed();
}

void TqzCustomCheckBoxProperties::SetValueChecked(const Variant& value) {
    // Null is reserved for grayed and refused here, as is any value already held by one of the
    // three.
    if (VarIsNull(value) || !IsForeignValue(value)) return;
    FValueChecked = value;
    Changed();
}

void TqzCustomCheckBoxProperties::SetValueUnchecked(const Variant& value) {
    if (VarIsNull(value) || !IsForeignValue(value)) return;
    FValueUnchecked = value;
    Changed();
}

void TqzCustomCheckBoxProperties::SetValueGrayed(const Variant& value) {
    // Unlike the other two setters, this one accepts Null, which is its default.
    if (!IsForeignValue(value)) return;
    FValueGrayed = value;
    Changed();
}

bool TqzCustomCheckBoxProperties::IsValueCheckedStored() const {
    // Streamed only when the value is not VariantsEqualSameType to the default boolean true.
    return !VariantsEqualSameType(FValueChecked, Variant(true));
}

bool TqzCustomCheckBoxProperties::IsValueUncheckedStored() const {
    return !VariantsEqualSameType(FValueUnchecked, Variant(false));
}

bool TqzCustomCheckBoxProperties::IsValueGrayedStored() const { return !VarIsNull(FValueGrayed); }

bool TqzCustomCheckBoxProperties::IsDisplayCheckedStored() const {
    // Compared with the localized default at call time, so a default text is not streamed.
    return FDisplayChecked != StringToWide(LocalizeSuiteText("True"));
}

bool TqzCustomCheckBoxProperties::IsDisplayGrayedStored() const {
    return FDisplayGrayed != StringToWide(LocalizeSuiteText(""));
}

bool TqzCustomCheckBoxProperties::IsDisplayUncheckedStored() const {
    return FDisplayUnchecked != StringToWide(LocalizeSuiteText("False"));
}

// Horizontal alignment lives in the shared alignment object; these accessors expose it as the
// published Alignment property.
TAlignment TqzCustomCheckBoxProperties::GetHorzAlignment() { return GetAlignment()->GetHorz(); }

void TqzCustomCheckBoxProperties::SetHorzAlignment(TAlignment value) { GetAlignment()->SetHorz(value); }

bool TqzCustomCheckBoxProperties::IsHorzAlignmentStored() { return GetAlignment()->IsHorzStored(); }

// ---- Style -------------------------------------------------------------------------------------

TqzContainerStyle* TqzCheckBoxStyle::CreateInstance(TPersistent* owner, Integer state,
                                                    TqzContainerStyle* normalStyle, bool directAccess) {
    // Only the normal style gets the check box style class; every other state uses the plain edit
    // style.
    if (state == csNormal) return new TqzCheckBoxStyle(owner, state, normalStyle, directAccess);
    return new TqzEditStyle(owner, state, normalStyle, directAccess);
}

// ---- View data ---------------------------------------------------------------------------------

TqzCustomCheckBoxProperties* TqzCustomCheckBoxViewData::GetCheckProperties() const {
    // Relies on FProperties being a TqzCustomCheckBoxProperties; the cast is not checked.
    return static_cast<TqzCustomCheckBoxProperties*>(FProperties);
}

bool TqzCustomCheckBoxViewData::IsNativeButtonUsable() {
    return IsButtonThemeUsable(FStyle->GetLookAndFeel()->GetNativeStyle());
}

// Prefix characters are shown. Horizontally the caption is centred or left-aligned; right
// alignment also maps to left, because its rectangle already sits left of the glyph. Multi-line
// captions wrap without clipping, and others stay on one line. Vertical centring applies in place
// or on a single line; multi-line captions outside a grid start at the top.
TqzTextFlags TqzCustomCheckBoxViewData::GetCaptionTextFlags() {
    TqzTextFlags flags = tfShowPrefix;
    const TAlignment alignment = GetCheckProperties()->GetHorzAlignment();
    flags |= alignment == taCenter ? tfAlignHCenter : tfAlignLeft;
    if (GetCheckProperties()->GetMultiLine())
        flags |= qzGraphics::tfWordBreak | qzGraphics::tfNoClip;
    else
        flags |= qzGraphics::tfSingleLine;
    flags |= (IsInplace || !GetCheckProperties()->GetMultiLine()) ? tfAlignVCenter : tfAlignTop;
    return flags;
}

// Priority runs disabled, then a held Space key, then the mouse. Inside the bounds with no shift
// state the glyph is hot. With only the left button held it is pressed if this event is a left
// press (button 1) or the glyph was already pressed, so dragging within the bounds keeps it
// pressed. Any other combination, a point outside the bounds, or design time gives normal.
TqzCheckGlyphState TqzCustomCheckBoxViewData::CalculateGlyphState(const TPoint& p, Integer button, TShiftState shift,
                                                                  TqzCustomCheckBoxViewInfo* viewInfo) {
    if (!Enabled) return cgsDisabled;
    auto* checkBox = dynamic_cast<TqzCustomCheckBox*>(Edit);
    if (checkBox && checkBox->IsKeyPressed()) return cgsPressed;
    if (!IsDesigning && PointIn(viewInfo->Bounds, p)) {
        TShiftState held = shift;
        if (held.empty()) return cgsHot;
        TShiftState onlyLeft;
        onlyLeft.Include(ssLeft);
        if (held == onlyLeft && (button == 1 || viewInfo->CheckGlyphState == cgsPressed)) return cgsPressed;
        return cgsNormal;
    }
    return cgsNormal;
}

void TqzCustomCheckBoxViewData::Calculate(TqzCanvas* canvas, const TRect& bounds, const TPoint& p, Integer button,
                                          TShiftState shift, TqzCustomEditViewInfo* viewInfo, bool isMouseEvent) {
    // The glyph state from before this pass is kept across the inherited Calculate and put back,
    // because CalculateGlyphState reads it to keep an existing press alive.
    const TqzCheckGlyphState previousGlyphState =
        static_cast<TqzCustomCheckBoxViewInfo*>(viewInfo)->CheckGlyphState;
    inherited::Calculate(canvas, bounds, p, button, shift, viewInfo, isMouseEvent);
    auto* info = static_cast<TqzCustomCheckBoxViewInfo*>(viewInfo);
    info->CheckGlyphState = previousGlyphState;
    TqzCustomCheckBoxProperties* properties = GetCheckProperties();
    info->Highlighted = false;
    const bool native = IsNativeButtonUsable();

    // 1. Caption and its alignment.
    if (Edit) info->Text = Edit->GetCaption();
    // In place with no caption shown, no forced alignment and empty text, the glyph is centred in
    // the cell.
    if (IsInplace && !properties->ShowsCaptionInplace() && !properties->GetUseAlignmentWhenInplace() &&
        info->Text.empty())
        info->CaptionAlignment = taCenter;
    else
        info->CaptionAlignment = properties->GetHorzAlignment();

    // 2. The frame of the glyph, raised while hot tracking applies.
    TqzEditBorderStyle border = FStyle->GetEditBorderStyle();
    // Hot tracking raises the glyph frame one step while the control is focused or hovered: none
    // becomes flat, single becomes thick, and flat becomes 3D. Other styles stay as they are.
    if (FStyle->GetHotTrack() && !IsDesigning && !IsInplace && (Focused || (ContainerState & qzcsHot) != 0)) {
        if (border == ebsNone)
            border = ebsFlat;
        else if (border == ebsSingle)
            border = ebsThick;
        else if (border == ebsFlat)
            border = ebs3D;
    }
    info->GlyphBorderStyle = border;

    // 3. The user glyph.
    info->UserGlyph = properties->HasGlyphBitmap() ? properties->GetGlyph() : nullptr;
    info->UserGlyphCount = properties->GetGlyphCount();
    info->NullValueShowingStyle = properties->GetNullStyle();
    // A user strip is used only when the bitmap is non-empty and the count is positive, which also
    // keeps the width division in step 4 from dividing by zero.
    info->HasUserGlyph = info->UserGlyph && !info->UserGlyph->GetEmpty() && info->UserGlyphCount > 0;
    // A classic glyph gets an inset of 2 minus the frame width; DrawCheckGlyph fills that ring
    // with the background colour, and PaintBackground paints over it rather than cutting it out.
    // With a frame width of 1 the inset is 1.
    info->GlyphInset = (info->HasUserGlyph || native) ? 0 : 2 - FrameWidthOf(border);

    // 4. The glyph size.
    TSize glyphSize;
    if (info->HasUserGlyph) {
        // Width is one strip cell: a 78x13 strip with 6 images gives 13x13.
        glyphSize = TSize{info->UserGlyph->GetWidth() / info->UserGlyphCount, info->UserGlyph->GetHeight()};
    } else if (native) {
        // Starts at 13x13, the size used if the theme query leaves it untouched.
        SIZE size{13, 13};
        HTHEME theme = OpenThemeForType(ttButton);
        UxGetThemePartSizeNoRect(theme, canvas->DeviceContext(), kCheckBoxPart, 5, TS_TRUE, &size);
        glyphSize = TSize{size.cx, size.cy};
    } else {
        glyphSize = SystemCheckGlyphSize();
    }

    // 5, 6. The rectangles.
    TRect client = info->ClientRect;
    TRect textRect = client;
    TRect glyphRect = client;
    // In place, the glyph keeps 2 pixels from the cell edge on its own side and the text keeps 2
    // pixels from the opposite edge; the in-place edit offsets trim the text vertically.
    if (IsInplace) {
        if (info->CaptionAlignment == taLeftJustify) {
            textRect.right -= 2;
            glyphRect.left += 2;
        } else if (info->CaptionAlignment == taRightJustify) {
            textRect.left += 2;
            glyphRect.right -= 2;
        }
        textRect.top += InplaceEditOffsets.top;
        textRect.bottom -= InplaceEditOffsets.bottom;
    } else {
        // Outside a grid, the text is inset 2 pixels on every side and then lifted 1 pixel; a
        // non-native glyph is inset 2 pixels as well.
        InflateRect(&textRect, -2, -2);
        textRect.top -= 1;
        if (!native) InflateRect(&glyphRect, -2, -2);
    }

    // 7. Vertical centring.
    const Integer rectHeight = glyphRect.bottom - glyphRect.top;
    // Example: a glyph 13 pixels high in a 21-pixel rect moves the top down by 4 and ends at
    // top+13. A rect no taller than the glyph is left as it is.
    if (glyphSize.cy < rectHeight) {
        glyphRect.top += (rectHeight - glyphSize.cy) / 2;
        glyphRect.bottom = glyphRect.top + glyphSize.cy;
    }
    // 8. Horizontal placement and the caption beside it.
    const Integer rectWidth = glyphRect.right - glyphRect.left;
    // Left alignment puts the glyph at the left and starts the text 3 pixels after it, and right
    // alignment mirrors that. Centred alignment leaves the text rect as it is, since no caption is
    // painted beside the glyph. If the glyph is not narrower than the rect, the text rect
    // collapses to zero width.
    if (glyphSize.cx < rectWidth) {
        if (info->CaptionAlignment == taCenter) {
            glyphRect.left += (rectWidth - glyphSize.cx) / 2;
            glyphRect.right = glyphRect.left + glyphSize.cx;
        } else if (info->CaptionAlignment == taLeftJustify) {
            glyphRect.right = glyphRect.left + glyphSize.cx;
            textRect.left = glyphRect.right + 3;
        } else {
            glyphRect.left = glyphRect.right - glyphSize.cx;
            textRect.right = glyphRect.left - 3;
        }
    } else {
        textRect.right = textRect.left;
    }
    // 9. Room for the embossed text.
    if (!Enabled) {
        textRect.right += 1;
        textRect.bottom += 1;
    }
    info->TextRect = textRect;
    info->CheckGlyphRect = glyphRect;

    // 10. The glyph state.
    info->CheckGlyphState = CalculateGlyphState(p, button, shift, info);

    // 12. Background colour.
    info->BackgroundColor = FStyle->GetColor();
    info->CaptionFlags = GetCaptionTextFlags();
    // TextOutFlags start out equal to the caption flags.
    info->TextOutFlags = info->CaptionFlags;
    info->NativeStyle = native;

    // 11, 13.
    CalculateStateParts(canvas, info);

    // 14. In place, the single frame follows the glyph.
    if (IsInplace && border == ebsSingle)
        info->BorderColor = (info->CheckGlyphState == cgsHot || (IsDesigning && info->CheckGlyphState != cgsDisabled))
                                ? clHighlight
                                : clBtnShadow;

    // 15.
    info->TextColorAssigned = FStyle->IsValueAssigned(svTextColor);
    info->EditControl = Edit;
}

// Fills ThemeStateId and FocusRect from the view info's check state, glyph state, alignment, text
// and rectangles, so those must already be set.
void TqzCustomCheckBoxViewData::CalculateStateParts(TqzCanvas* canvas, TqzCustomCheckBoxViewInfo* info) {
    TqzCustomCheckBoxProperties* properties = GetCheckProperties();
    // 11. The theme state.
    if (info->NativeStyle) {
        // Grayed looks up the row for the null style, indexed by glyph state; the other states use
        // four ids per state. A non-native view gets 0, which PaintBackground reads as having no
        // theme part to test.
        if (info->CheckState == cbsGrayed)
            info->ThemeStateId = kGrayedThemeStates[info->NullValueShowingStyle][info->CheckGlyphState];
        else
            info->ThemeStateId = CheckBoxThemeState(info->CheckState, info->CheckGlyphState);
    } else {
        info->ThemeStateId = 0;
    }
    // 13. The focus rectangle.
    info->FocusRect = TRect{};
    const bool centred = info->CaptionAlignment == taCenter;
    bool wanted = false;
    if (info->Focused) {
        // A frame is wanted only when focused and not centred, and then only outside a grid or
        // when the caption is shown in place.
        if ((!IsInplace || properties->ShowsCaptionInplace()) && !centred) wanted = true;
        // A host asks for a focus frame of an in-place editor through its paint flags; none here.
    }
    if (!wanted) return;
    if (centred) {
        info->FocusRect = info->ClientRect;
        InflateRect(&info->FocusRect, -1, -1);
    } else if (!info->Text.empty()) {
        TRect r = info->TextRect;
        // Unless FullFocusRect is set, the frame shrinks to the measured caption bounds; either
        // way it then grows by 1 pixel on each side.
        if (!properties->GetFullFocusRect()) {
            canvas->SelectFont(info->Font);
            canvas->CalcTextBounds(info->Text, r, info->CaptionFlags);
        }
        InflateRect(&r, 1, 1);
        info->FocusRect = r;
    }
    if (IsEmptyRect(info->FocusRect)) return;
    if (centred) {
        info->FocusRect.top = std::max(info->FocusRect.top, info->ClientRect.top);
        info->FocusRect.bottom = std::min(info->FocusRect.bottom, info->ClientRect.bottom);
    } else {
        // The frame is clipped to the text rect grown by 1 on each side (in place it is 1 wider
        // but 1 shorter each way), and its right edge stays at least one pixel inside the border
        // rect.
        TRect limit = info->TextRect;
        if (IsInplace) {
            InflateRect(&limit, 1, -1);
        } else {
            InflateRect(&limit, 1, 1);
        }
        IntersectRect(&info->FocusRect, &info->FocusRect, &limit);
        info->FocusRect.right = std::min(info->FocusRect.right, info->BorderRect.right - 1);
    }
}

void TqzCustomCheckBoxViewData::EditValueToViewInfo(TqzCanvas* canvas, const Variant& editValue,
                                                    TqzCustomEditViewInfo* viewInfo) {
    auto* info = static_cast<TqzCustomCheckBoxViewInfo*>(viewInfo);
    // A preview always shows checked, whatever the value.
    info->CheckState = IsPreview ? cbsChecked : GetCheckProperties()->GetEditValueState(editValue);
    // In place without a shown caption the text is cleared, so neither a caption nor a focus frame
    // appears.
    if (IsInplace && !GetCheckProperties()->ShowsCaptionInplace()) info->Text.clear();
    CalculateStateParts(canvas, info);
}

void TqzCustomCheckBoxViewData::CalculateConstantPartSize(TqzCanvas* canvas, bool isInplace, TSize& size,
                                                          TqzCustomEditViewInfo* viewInfo, TSize& minContentSize) {
    // Adds the check box's own size to what the inherited call computed. Width is the glyph width.
    // In place with text and no centring, it is instead the caption width plus the margins between
    // the bounds and the text rect; in place otherwise it is the glyph width plus 4. Height is the
    // glyph height plus 2*(1-GlyphInset) in place, or plus 4 for a classic glyph, and is then
    // raised to the caption height.
    inherited::CalculateConstantPartSize(canvas, isInplace, size, viewInfo, minContentSize);
    auto* info = dynamic_cast<TqzCustomCheckBoxViewInfo*>(viewInfo);
    if (!info) return;
    const TRect& glyph = info->CheckGlyphRect;
    const bool native = info->NativeStyle;
    const bool centred = info->CaptionAlignment == taCenter;
    Integer width = glyph.right - glyph.left;
    if (isInplace) {
        if (!centred && !info->Text.empty()) {
            canvas->SelectFont(FStyle->GetEffectiveFont());
            width = canvas->TextWidthOf(RemoveAcceleratorPrefixes(info->Text)) +
                    (info->TextRect.left - info->Bounds.left) + (info->Bounds.right - info->TextRect.right);
        } else {
            width = glyph.right - glyph.left + 4;
        }
    }
    Integer height = glyph.bottom - glyph.top;
    if (isInplace)
        height += 2 * (1 - info->GlyphInset);
    else if (!native)
        height += 4;
    TqzEditSizeParameters parameters;
    if (Edit) Edit->GetSizeParameters(parameters);
    // When centred, in place, or with an empty caption, the sample text Gg measures one line
    // height including ascender and descender.
    const String text = (centred || isInplace) ? String("Gg") : RemoveAcceleratorPrefixes(info->Text);
    TSize textSize{0, 0};
    CalculateEditTextSize(canvas, this, text.empty() ? String("Gg") : text, textSize, false,
                          parameters.MaxLineCount, parameters,
                          Integer(TextFlagsToDrawTextFlags(GetCaptionTextFlags())));
    height = std::max(height, textSize.cy);
    size.cx += width;
    size.cy += height;
}

// ---- View info ---------------------------------------------------------------------------------

void TqzCustomCheckBoxViewInfo::CopyFrom(TqzContainerViewInfo* source) {
    inherited::CopyFrom(source);
    // Beyond the inherited fields, only the glyph state and the theme state are copied; a source
    // of another class copies just the inherited part.
    if (auto* other = dynamic_cast<TqzCustomCheckBoxViewInfo*>(source)) {
        CheckGlyphState = other->CheckGlyphState;
        ThemeStateId = other->ThemeStateId;
    }
}

std::unique_ptr<TqzRegion> TqzCustomCheckBoxViewInfo::GetChangedRegion(TqzContainerViewInfo* oldInfo) {
    std::unique_ptr<TqzRegion> region = inherited::GetChangedRegion(oldInfo);
    auto* old = dynamic_cast<TqzCustomCheckBoxViewInfo*>(oldInfo);
    // A change of glyph state or theme state adds the glyph rect to the region, which is created
    // if the inherited call returned none.
    if (old && (old->CheckGlyphState != CheckGlyphState || old->ThemeStateId != ThemeStateId)) {
        if (!region) region = std::make_unique<TqzRegion>();
        region->Combine(std::make_unique<TqzRegion>(CheckGlyphRect), roUnion);
    }
    return region;
}

void TqzCustomCheckBoxViewInfo::MoveBy(Integer dx, Integer dy) {
    inherited::MoveBy(dx, dy);
    // The glyph and focus rects are kept in the same coordinates as the inherited rects, so they
    // move with them.
    OffsetRect(&CheckGlyphRect, dx, dy);
    OffsetRect(&FocusRect, dx, dy);
}

bool TqzCustomCheckBoxViewInfo::InvalidateChangesInRect(TWinControl* control, const TRect& innerRect,
                                                        TqzCustomEditViewInfo* old) {
    bool changed = inherited::InvalidateChangesInRect(control, innerRect, old);
    auto* previous = dynamic_cast<TqzCustomCheckBoxViewInfo*>(old);
    // With no comparable previous info, or when the glyph or theme state differs, the glyph rect
    // is shifted by Origin into control coordinates, invalidated, and reported as a change.
    if (!previous || previous->CheckGlyphState != CheckGlyphState || previous->ThemeStateId != ThemeStateId) {
        if (control && control->HandleAllocated()) {
            TRect r = CheckGlyphRect;
            OffsetRect(&r, Origin.x, Origin.y);
            InvalidateFrameBetween(control->GetHandle(), r, TRect{}, false);
        }
        changed = true;
    }
    return changed;
}

void TqzCustomCheckBoxViewInfo::PaintBackground(TqzCanvas* canvas) {
    auto* edit = dynamic_cast<TqzCustomEdit*>(EditControl);
    // 1. See-through background.
    const bool transparent =
        NoBackground || (!IsInplace && edit && (edit->HasOwnBackground() || edit->UsesTransparentProperty()));
    TransparentBackground = transparent;
    // 2.
    canvas->SetBrushColor(BackgroundColor);
    HDC dc = canvas->DeviceContext();
    {
        // The clip exclusion below must end before the glyph is drawn into the excluded area, so
        // it lives only inside this block.
        TClipScope clip(dc);
        // 3. The glyph is cut out unless the background must show through it.
        bool partlySeeThrough = HasUserGlyph;
        // A user bitmap, or a theme part that is partly transparent, lets the background show
        // through the glyph.
        if (!partlySeeThrough && ThemeStateId != 0)
            partlySeeThrough =
                UxIsThemeBackgroundPartiallyTransparent(OpenThemeForType(ttButton), kCheckBoxPart, ThemeStateId);
        // The glyph area minus its inset ring is excluded from the fill unless the background must
        // show through the glyph, so the ring itself receives background.
        if (!NoBackground && !(transparent && partlySeeThrough)) {
            TRect cut = CheckGlyphRect;
            InflateRect(&cut, -GlyphInset, -GlyphInset);
            canvas->ExcludeClipArea(cut);
        }
        // 4. Background.
        if (!IsInplace && edit && edit->HasOwnBackground()) {
            RECT r = Bounds;
            UxDrawThemeParentBackground(edit->GetHandle(), dc, &r);
        } else if (!IsInplace && edit && edit->UsesTransparentProperty()) {
            PaintParentImageBehind(edit, canvas, Bounds);
        } else if (!IsInplace) {
            if (!NativeStyle)
                DrawEditBackgroundAndButtons(canvas, this, true, 0);
            else
                FillRectWithColor(canvas, Bounds, BackgroundColor);
        } else if (!NoBackground) {
            FillRectWithColor(canvas, Bounds, BackgroundColor);
        }
    }
    // 5. The glyph.
    DrawCheckGlyph(canvas, CheckGlyphRect, CheckState, NullValueShowingStyle, Focused, IsDesigning, true,
                   transparent ? clNone : BackgroundColor, BorderColor, NativeStyle, GlyphBorderStyle,
                   UserGlyphCount, HasUserGlyph ? UserGlyph : nullptr, CheckGlyphState);
    // 6. The caption and the focus frame.
    if (CaptionAlignment != taCenter) PaintContent(canvas);
    if (!IsEmptyRect(FocusRect)) canvas->DrawFocusFrame(FocusRect);
}

void TqzCustomCheckBoxViewInfo::PaintContent(TqzCanvas* canvas) {
    // Draws the caption in TextColor on a clear brush and puts the brush back to solid for later
    // fills. The text is plain when the control is a container inner control, enabled, given an
    // explicit colour, or natively styled; otherwise it is embossed like a disabled caption.
    if (Text.empty()) return;
    canvas->SelectFont(Font);
    canvas->CurrentFont()->SetColor(TextColor);
    canvas->CurrentBrush()->SetStyle(bsClear);
    const bool plain = IsContainerInnerControl || Enabled || TextColorAssigned || NativeStyle;
    canvas->OutputText(Text, TextRect, plain, CaptionFlags);
    canvas->CurrentBrush()->SetStyle(bsSolid);
}

// ---- Glyph drawing -----------------------------------------------------------------------------

void DrawCheckGlyph(TqzCanvas* canvas, const TRect& rect, TqzCheckBoxState state,
                    TqzCheckBoxNullValueShowingStyle nullStyle, bool focused, bool designing, bool opaque,
                    TColor backgroundColor, TColor borderColor, bool native, TqzEditBorderStyle borderStyle,
                    Integer glyphCount, TBitmap* glyph, TqzCheckGlyphState glyphState) {
    // 1.
    if (state == cbsGrayed && nullStyle == nssUnchecked) state = cbsUnchecked;
    // Draws the glyph from the first source that applies: a user strip, then the button theme,
    // then a classic frame with a mark. A grayed state under nssUnchecked has already become
    // unchecked above, so every path below shows it as unchecked.
    HDC dc = canvas->DeviceContext();
    // 2. The user's strip.
    if (glyph && !glyph->GetEmpty() && glyphCount > 0) {
        const Integer index = CheckGlyphImageIndex(state, glyphState, glyphCount);
        const Integer imageWidth = glyph->GetWidth() / glyphCount;
        const Integer width = std::min<Integer>(imageWidth, rect.right - rect.left);
        const Integer height = std::min<Integer>(glyph->GetHeight(), rect.bottom - rect.top);
        if (width <= 0 || height <= 0) return;
        TBitmap image;
        image.SetSize(width, height);
        // When the rect is shorter than the strip, the crop is taken from the vertical middle: a
        // 20-pixel strip drawn into a 13-pixel rect starts at row 3.
        const Integer top = (glyph->GetHeight() - height) / 2;
        image.GetCanvas()->CopyRect(TRect{0, 0, width, height}, glyph->GetCanvas(),
                                    TRect{index * imageWidth, top, index * imageWidth + width, top + height});
        image.SetTransparent(true);
        // The bottom-left pixel of the whole strip serves as the transparent colour for every
        // image in it.
        image.SetTransparentColor(glyph->GetCanvas()->GetPixels(0, glyph->GetHeight() - 1));
        DrawTransparentGlyph(canvas, rect.left, rect.top, nullptr, backgroundColor, glyphState != cgsDisabled,
                             &image);
        return;
    }
    // 3. Native.
    if (native) {
        RECT r = rect;
        UxDrawThemePart(OpenThemeForType(ttButton), dc, kCheckBoxPart, CheckBoxThemeState(state, glyphState), &r,
                        nullptr);
        return;
    }
    // 4. The classic frame.
    TRect r = rect;
    // The classic inset ring (2 minus the frame width) is filled with the background when opaque,
    // and the frame is then drawn inside it.
    const Integer inset = 2 - FrameWidthOf(borderStyle);
    if (opaque && inset > 0 && backgroundColor != clNone) canvas->FrameSides(r, backgroundColor, 15, inset);
    if (inset > 0) InflateRect(&r, -inset, -inset);
    // The glyph is lit when hot or pressed, when focused while normal, or in any enabled state at
    // design time; only the ultra-flat and Office11 borders read this.
    const bool lit = glyphState == cgsHot || glyphState == cgsPressed || (designing && glyphState != cgsDisabled) ||
                     (glyphState == cgsNormal && focused);
    switch (borderStyle) {
    case ebsNone:
        break;
    case ebsSingle:
        canvas->FrameSides(r, borderColor, 15, 1);
        break;
    case ebsThick:
        canvas->FrameSides(r, borderColor, 15, 2);
        break;
    case ebsFlat:
    case ebs3D: {
        canvas->DrawTwoColorFrame(r, clBtnShadow, 1, 15, clBtnHighlight);
        TRect inner = r;
        InflateRect(&inner, -1, -1);
        if (borderStyle == ebsFlat)
            canvas->FrameSides(inner, clBtnFace, 15, 1);
        else
            canvas->DrawTwoColorFrame(inner, cl3DDkShadow, 1, 15, cl3DLight);
        break;
    }
    case ebsUltraFlat:
    case ebsOffice11: {
        const bool office = borderStyle == ebsOffice11;
        // Lit glyphs take the highlight border colour; Office11 uses the button-text colour for an
        // idle, unfocused glyph outside design time, and everything else uses the button shadow
        // colour.
        TColor color = clBtnShadow;
        if (lit)
            color = GetHighlightBorderColor(office);
        else if (office && glyphState == cgsNormal && !focused && !designing)
            color = clBtnText;
        canvas->FrameSides(r, color, 15, 1);
        break;
    }
    }
    // 5. The mark.
    TRect markRect = r;
    // The mark area lies 2 pixels inside the frame rect.
    InflateRect(&markRect, -2, -2);
    // Flat styles paint the mark themselves: a face colour chosen by glyph state, then the mask's
    // black pixels filled with the mark colour.
    if (borderStyle == ebsUltraFlat || borderStyle == ebsOffice11) {
        const bool office = borderStyle == ebsOffice11;
        TColor face = clWindow;
        if (glyphState == cgsHot || glyphState == cgsPressed)
            face = GetFlatButtonStateColor(glyphState == cgsPressed, office);
        else if (glyphState == cgsDisabled || (state == cbsGrayed && nullStyle == nssInactive))
            face = clBtnFace;
        FillRectWithColor(canvas, markRect, face);
        // Grayed shows a mark only with nssGrayedChecked, and then in the shadow colour.
        const bool marked = state == cbsChecked || (state == cbsGrayed && nullStyle == nssGrayedChecked);
        TBitmap* mask = CheckMarkMask();
        if (marked && mask) {
            // The mask spans a whole system cell, so it is placed at the frame rect's corner and
            // clipped to the mark area.
            TClipScope clip(dc);
            canvas->IntersectClipArea(markRect);
            const TColor markColor = (glyphState == cgsDisabled || state == cbsGrayed) ? clBtnShadow : clBtnText;
            HBRUSH brush = CreateSolidBrush(ColorToRGB(markColor));
            HGDIOBJ oldBrush = SelectObject(dc, brush);
            // The DC text and background colours are set to black and white for the blit and
            // restored afterwards, together with the brush, which is deleted only once it has been
            // deselected.
            const COLORREF oldText = SetTextColor(dc, RGB(0, 0, 0));
            const COLORREF oldBack = SetBkColor(dc, RGB(255, 255, 255));
            BitBlt(dc, r.left, r.top, mask->GetWidth(), mask->GetHeight(), mask->GetCanvas()->GetHandle(), 0, 0,
                   kBrushWhereMaskBlack);
            SetTextColor(dc, oldText);
            SetBkColor(dc, oldBack);
            SelectObject(dc, oldBrush);
            DeleteObject(brush);
        }
        return;
    }
    // The classic mark comes from DrawFrameControl, flat unless 3D. When enabled, checked adds
    // CHECKED; grayed adds 3-state plus INACTIVE or CHECKED according to the null style; pressed
    // adds PUSHED. When disabled, the flags are 3-state and pushed, plus INACTIVE for unchecked or
    // for grayed not shown as checked, and CHECKED otherwise.
    UINT flags = DFCS_BUTTONCHECK;
    if (borderStyle != ebs3D) flags |= DFCS_FLAT;
    if (glyphState != cgsDisabled) {
        if (state == cbsChecked) flags |= DFCS_CHECKED;
        if (state == cbsGrayed) {
            flags |= DFCS_BUTTON3STATE;
            if (nullStyle == nssInactive) flags |= DFCS_INACTIVE;
            if (nullStyle == nssGrayedChecked) flags |= DFCS_CHECKED;
        }
        if (glyphState == cgsPressed) flags |= DFCS_PUSHED;
    } else {
        flags |= DFCS_BUTTON3STATE | DFCS_PUSHED;
        if (state == cbsUnchecked || (state == cbsGrayed && nullStyle != nssGrayedChecked))
            flags |= DFCS_INACTIVE;
        else
            flags |= DFCS_CHECKED;
    }
    // Clipping to the mark area keeps DrawFrameControl, which is given the whole rect, from
    // painting over the frame drawn above.
    TClipScope clip(dc);
    canvas->IntersectClipArea(markRect);
    RECT whole = rect;
    DrawFrameControl(dc, &whole, DFC_BUTTON, flags);
}

// ---- Action link -------------------------------------------------------------------------------

bool TqzCheckBoxActionLink::IsCheckedLinked() {
    // The link counts only when the base link does, the client is a check box, the action is a
    // custom action, the box is not grayed, and its checked flag already agrees with the action.
    auto* box = dynamic_cast<TqzCustomCheckBox*>(FClient);
    auto* action = dynamic_cast<TCustomAction*>(GetAction());
    return TControlActionLink::IsCheckedLinked() && box && action && box->GetState() != cbsGrayed &&
           box->GetChecked() == action->GetChecked();
}

void TqzCheckBoxActionLink::SetChecked(bool value) {
    if (!IsCheckedLinked()) return;
    auto* box = static_cast<TqzCustomCheckBox*>(FClient);
    // Click and change events are locked so that a value pushed from the action does not fire
    // them; both locks are released in reverse order on success and on an exception.
    box->LockClick(true);
    box->LockChangeEvents(true);
    try {
        box->SetChecked(value);
    } catch (...) {
        box->LockChangeEvents(false, false);
        box->LockClick(false);
        throw;
    }
    box->LockChangeEvents(false, false);
    box->LockClick(false);
}

// ---- The check box -----------------------------------------------------------------------------

TqzCustomCheckBox::TqzCustomCheckBox(TComponent* owner, bool isInplace) : TqzCustomEdit(owner, isInplace, true) {
    // This constructor defers initialization in the base and then runs it here; the three-argument
    // one leaves InitializeEditor to the derived constructor, as TqzCheckBox does.
    InitializeEditor();
}

TqzCustomCheckBox::TqzCustomCheckBox(TComponent* owner, bool isInplace, bool deferInitialization)
    : TqzCustomEdit(owner, isInplace, deferInitialization) {}

void TqzCustomCheckBox::Initialize() {
    inherited::Initialize();
    TControlStyle style = GetControlStyle();
    // With double clicks removed from the control style, a quick second click arrives as a plain
    // click and toggles again.
    style.Exclude(csDoubleClicks);
    SetControlStyle(style);
    SetWidth(121);
    // The editor starts on the configured unchecked value.
    FEditValue = GetCheckProperties()->GetValueUnchecked();
    SetParentBackground(true);
}

TqzContainerStyleValues TqzCustomCheckBox::GetHiddenStyleValues() {
    TqzContainerStyleValues values = inherited::GetHiddenStyleValues();
    values.Include(svEdges);
    return values;
}

bool TqzCustomCheckBox::HasOwnBackground() {
    // Only a native, non-transparent control outside a grid with ParentBackground set draws its
    // parent's theme background itself; PaintBackground reads this.
    return IsNativeStyle() && GetParentBackground() && !IsInplace() && !GetTransparent();
}

TqzCheckBoxState TqzCustomCheckBox::GetState() {
    return GetActiveCheckProperties()->GetEditValueState(GetEditValue());
}

void TqzCustomCheckBox::SetState(TqzCheckBoxState value) {
    // During streaming, the requested state is held in FPendingState until Loaded applies it.
    if (GetComponentState().Contains(csLoading) || FIsLoadingState) {
        FPendingState = value;
        FHasPendingState = true;
        return;
    }
    if (value == GetState()) return;
    Variant editValue;
    bool valid = true;
    // The state ordinal goes through DisplayToEditValue to the configured value and is then set as
    // a user edit, so ApplyEditValue fires Click and change.
    DisplayToEditValue(Variant(Integer(value)), editValue, valid);
    SetEditValueAsUser(editValue);
}

void TqzCustomCheckBox::SetChecked(bool value) { SetState(value ? cbsChecked : cbsUnchecked); }

// Without an action, only a state other than unchecked is streamed. With a custom action, a grayed
// state or a checked flag that differs from the action is streamed; with any other action, nothing
// is.
bool TqzCustomCheckBox::IsStateStored() {
    TBasicAction* action = GetAction();
    const TqzCheckBoxState state = GetState();
    if (!action) return state != cbsUnchecked;
    if (auto* custom = dynamic_cast<TCustomAction*>(action))
        return state == cbsGrayed || GetChecked() != custom->GetChecked();
    return false;
}

void TqzCustomCheckBox::DisplayToEditValue(const Variant& displayValue, Variant& editValue, bool& isValid) {
    isValid = true;
    TqzCustomCheckBoxProperties* properties = GetActiveCheckProperties();
    // A display value that is not ordinal, or an ordinal other than 0, 1 or 2, gives Unassigned.
    const Integer state = VarIsOrdinal(displayValue) ? Integer(displayValue.AsInt64()) : -1;
    switch (state) {
    case 0:
        editValue = properties->GetValueUnchecked();
        break;
    case 1:
        editValue = properties->GetValueChecked();
        break;
    case 2:
        editValue = properties->GetValueGrayed();
        break;
    default:
        editValue = Unassigned();
    }
}

void TqzCustomCheckBox::ApplyEditValue(const Variant& value, bool prepare) {
    const TqzCheckBoxState before = GetState();
    // Click and NotifyChange run user handlers that may destroy the control, so the liveness token
    // is tested after each call before any member is touched.
    const TLivenessToken alive = LivenessToken();
    inherited::ApplyEditValue(value, prepare);
    if (!alive) return;
    const TqzCheckBoxState after = GetState();
    // Events fire only when the state moved, so rewriting the same value, or another value mapping
    // to the same state, is silent.
    if (after != before) {
        GetCheckViewInfo()->CheckState = after;
        Click();
        if (!alive) return;
        NotifyChange();
        if (!alive) return;
    }
    UpdateViewAtCursor();
}

void TqzCustomCheckBox::Toggle() {
    // Cycles unchecked to grayed (when AllowGrayed) or to checked, checked to unchecked, and
    // grayed to checked. Change events are locked across the switch and FUserChange is raised for
    // its scope; once unlocked, ImmediatePost posts a pending edit that validates.
    const TLivenessToken alive = LivenessToken();
    LockChangeEvents(true);
    try {
        TFlagScope user(FUserChange, true);
        switch (GetState()) {
        case cbsUnchecked:
            SetState(GetActiveCheckProperties()->GetAllowGrayed() ? cbsGrayed : cbsChecked);
            break;
        case cbsChecked:
            SetState(cbsUnchecked);
            break;
        case cbsGrayed:
            SetState(cbsChecked);
            break;
        }
    } catch (...) {
        if (alive) LockChangeEvents(false);
        throw;
    }
    if (!alive) return;
    LockChangeEvents(false);
    if (!alive) return;
    if (GetPropertiesInUse()->ImmediatePost && HasPendingModification() && ValidateEditing())
        PostEditValue(false);
}

void TqzCustomCheckBox::InvalidateGlyph() {
    if (!HandleAllocated()) return;
    // The glyph rect is invalidated as stored in the view info, without the Origin offset used
    // elsewhere.
    InvalidateFrameBetween(GetHandle(), GetCheckViewInfo()->CheckGlyphRect, TRect{}, false);
}

void TqzCustomCheckBox::HandleButtonStateChange(TqzCustomEditViewInfo* oldViewInfo) {
    auto* old = dynamic_cast<TqzCustomCheckBoxViewInfo*>(oldViewInfo);
    // A mouse press released over the glyph turns pressed into hot, which toggles; released
    // elsewhere, the glyph becomes normal and nothing happens.
    if (old && old->CheckGlyphState == cgsPressed && GetCheckViewInfo()->CheckGlyphState == cgsHot) Toggle();
}

void TqzCustomCheckBox::HandleEditKeyDown(Word& key, TShiftState shift) {
    const TqzCheckGlyphState glyph = GetCheckViewInfo()->CheckGlyphState;
    // Space is taken only from normal or hot; it marks the key as held, so CalculateGlyphState
    // keeps the glyph pressed until key up.
    if (key == VK_SPACE && (glyph == cgsNormal || glyph == cgsHot)) {
        FKeyPressed = true;
        GetCheckViewInfo()->CheckGlyphState = cgsPressed;
        UpdateViewAtCursor();
        key = 0;
        return;
    }
    inherited::HandleEditKeyDown(key, shift);
}

void TqzCustomCheckBox::HandleEditKeyUp(Word& key, TShiftState shift) {
    // The toggle happens on release, after the glyph has returned to normal.
    if (key == VK_SPACE && GetCheckViewInfo()->CheckGlyphState == cgsPressed) {
        FKeyPressed = false;
        GetCheckViewInfo()->CheckGlyphState = cgsNormal;
        InvalidateGlyph();
        UpdateViewAtCursor();
        Toggle();
        return;
    }
    inherited::HandleEditKeyUp(key, shift);
}

void TqzCustomCheckBox::HandleEditKeyPress(char32_t& ch) {
    // In place, a Space that did not go through key down (the glyph is still normal) toggles here.
    // After a key-down press the glyph is pressed, so the state does not toggle twice.
    if (IsInplace() && ch == U' ' && GetCheckViewInfo()->CheckGlyphState == cgsNormal) {
        Toggle();
        ch = 0;
        return;
    }
    inherited::HandleEditKeyPress(ch);
}

void TqzCustomCheckBox::DoExit() {
    // Losing focus drops a held Space, so the glyph does not stay pressed.
    FKeyPressed = false;
    inherited::DoExit();
}

void TqzCustomCheckBox::GetSizeParameters(TqzEditSizeParameters& parameters) {
    // One line unless multi-line, which passes 0; the width is the current caption rect width.
    parameters.MaxLineCount = GetActiveCheckProperties()->GetMultiLine() ? 0 : 1;
    const TRect& r = GetCheckViewInfo()->TextRect;
    parameters.Width = r.right - r.left;
}

void TqzCustomCheckBox::Loaded() {
    // FIsLoadingState makes SetState defer during the inherited Loaded. Events stay locked
    // throughout, so neither the pending state nor the reset to unchecked fires Click or change.
    FIsLoadingState = true;
    LockChangeEvents(true);
    LockClick(true);
    try {
        inherited::Loaded();
        FIsLoadingState = false;
        if (FHasPendingState) {
            FHasPendingState = false;
            SetState(FPendingState);
        } else if (!IsDataBound()) {
            SetState(cbsUnchecked);
        }
    } catch (...) {
        FIsLoadingState = false;
        LockClick(false);
        LockChangeEvents(false, false);
        throw;
    }
    LockClick(false);
    LockChangeEvents(false, false);
}

void TqzCustomCheckBox::ApplyActiveProperties(TObject* properties) {
    TqzCustomCheckBoxProperties* active = GetActiveCheckProperties();
    if (active && !IsEditorDestroying()) {
        // A caption flagged by SetCaption is copied to the control once, and the flag is then
        // cleared.
        if (active->GetIsCaptionAssigned()) {
            SetCaption(active->GetCaption());
            active->SetIsCaptionAssigned(false);
        }
        const TqzCheckBoxState state = GetState();
        // A properties change can remap the current value to another state, for example after a
        // new ValueChecked. The view then updates, and Click and change fire unless events are
        // locked.
        if (GetCheckViewInfo()->CheckState != state) {
            GetCheckViewInfo()->CheckState = state;
            InvalidateGlyph();
            if (!GetChangeEventsCatcher()->IsLocked()) {
                const TLivenessToken alive = LivenessToken();
                Click();
                if (!alive) return;
                NotifyChange();
                if (!alive) return;
            }
        }
    }
    inherited::ApplyActiveProperties(properties);
}

void TqzCustomCheckBox::ActionChange(TObject* sender, bool checkDefaults) {
    inherited::ActionChange(sender, checkDefaults);
    // A state streamed during loading takes precedence over the action's checked flag.
    if (FHasPendingState && (GetComponentState().Contains(csLoading) || FIsLoadingState)) return;
    if (auto* action = dynamic_cast<TCustomAction*>(sender)) {
        // With checkDefaults, the action's flag is applied only to a box that is still unchecked.
        if (!checkDefaults || GetState() == cbsUnchecked) {
            if (auto* link = dynamic_cast<TqzCheckBoxActionLink*>(GetActionLink()))
                link->SetChecked(action->GetChecked());
        }
    }
}

TControlActionLink* TqzCustomCheckBox::CreateActionLink() { return new TqzCheckBoxActionLink(this); }

void TqzCustomCheckBox::WMLButtonUp(TMessage& message) {
    TControlState state = GetControlState();
    // csClicked is cleared before the inherited handler so the mouse-up does not fire Click there;
    // Click comes from the state change in ApplyEditValue.
    state.Exclude(csClicked);
    SetControlState(state);
    KOV_INHERITED(message);
}

void TqzCustomCheckBox::CMDialogChar(TMessage& message) {
    const TWMKey key = TWMKey::From(message);
    // The accelerator focuses the control and toggles only if focus was actually taken; a Result
    // of 1 marks the character as handled.
    if (IsAccel(key.CharCode, GetCaption()) && CanFocus()) {
        SetFocus();
        if (Focused()) Toggle();
        message.Result = 1;
        return;
    }
    KOV_INHERITED(message);
}

void TqzCustomCheckBox::CMParentColorChanged(TMessage& message) {
    KOV_INHERITED(message);
    // A native glyph drawn over the parent background must repaint when the parent colour changes.
    if (GetCheckViewInfo()->NativeStyle && GetParentBackground()) Invalidate();
}

void TqzCustomCheckBox::CMTextChanged(TMessage& message) {
    KOV_INHERITED(message);
    // The view info text is refreshed at once, so the next size and paint passes use the new
    // caption.
    GetCheckViewInfo()->Text = GetCaption();
    UpdateViewAtCursor();
    Invalidate();
}

KOV_MESSAGE_MAP(TqzCustomCheckBox) {
    map.Message(WM_LBUTTONUP, &TqzCustomCheckBox::WMLButtonUp);
    map.Message(CM_DIALOGCHAR, &TqzCustomCheckBox::CMDialogChar);
    map.Message(CM_PARENTCOLORCHANGED, &TqzCustomCheckBox::CMParentColorChanged);
    map.Message(CM_TEXTCHANGED, &TqzCustomCheckBox::CMTextChanged);
}

KOV_PUBLISHED(TqzCustomCheckBox) {}

TqzCheckBox::TqzCheckBox(TComponent* owner) : TqzCustomCheckBox(owner, false, true) { InitializeEditor(); }

TqzCheckBox::TqzCheckBox(TComponent* owner, bool isInplace) : TqzCustomCheckBox(owner, isInplace, true) {
    InitializeEditor();
}

// ---- Streaming ---------------------------------------------------------------------------------

KOV_PUBLISHED(TqzCustomCheckBoxProperties) {}

KOV_PUBLISHED(TqzCheckBoxProperties) {
    Property("Alignment", &TqzCheckBoxProperties::GetHorzAlignment, &TqzCheckBoxProperties::SetHorzAlignment)
        .Stored(&TqzCheckBoxProperties::IsHorzAlignmentStored);
    Property("AllowGrayed", &TqzCheckBoxProperties::GetAllowGrayed, &TqzCheckBoxProperties::SetAllowGrayed)
        .Default(false);
    Property("DisplayChecked", &TqzCheckBoxProperties::GetDisplayChecked, &TqzCheckBoxProperties::SetDisplayChecked)
        .Stored(&TqzCheckBoxProperties::IsDisplayCheckedStored);
    Property("DisplayGrayed", &TqzCheckBoxProperties::GetDisplayGrayed, &TqzCheckBoxProperties::SetDisplayGrayed)
        .Stored(&TqzCheckBoxProperties::IsDisplayGrayedStored);
    Property("DisplayUnchecked", &TqzCheckBoxProperties::GetDisplayUnchecked,
             &TqzCheckBoxProperties::SetDisplayUnchecked)
        .Stored(&TqzCheckBoxProperties::IsDisplayUncheckedStored);
    Property("FullFocusRect", &TqzCheckBoxProperties::GetFullFocusRect, &TqzCheckBoxProperties::SetFullFocusRect)
        .Default(false);
    Property("Glyph", &TqzCheckBoxProperties::GetGlyph, &TqzCheckBoxProperties::SetGlyph)
        .Stored(&TqzCheckBoxProperties::IsGlyphStored);
    // Six images cover the three states in normal and pressed form, the index range
    // CheckGlyphImageIndex produces.
    Property("GlyphCount", &TqzCheckBoxProperties::GetGlyphCount, &TqzCheckBoxProperties::SetGlyphCount)
        .Default(Integer(6));
    Property("MultiLine", &TqzCheckBoxProperties::GetMultiLine, &TqzCheckBoxProperties::SetMultiLine)
        .Default(false);
    Property("NullStyle", &TqzCheckBoxProperties::GetNullStyle, &TqzCheckBoxProperties::SetNullStyle)
        .Default(nssGrayedChecked);
    Property("UseAlignmentWhenInplace", &TqzCheckBoxProperties::GetUseAlignmentWhenInplace,
             &TqzCheckBoxProperties::SetUseAlignmentWhenInplace)
        .Default(false);
    Property("ValueChecked", &TqzCheckBoxProperties::GetValueChecked, &TqzCheckBoxProperties::SetValueChecked)
        .Stored(&TqzCheckBoxProperties::IsValueCheckedStored);
    Property("ValueGrayed", &TqzCheckBoxProperties::GetValueGrayed, &TqzCheckBoxProperties::SetValueGrayed)
        .Stored(&TqzCheckBoxProperties::IsValueGrayedStored);
    Property("ValueUnchecked", &TqzCheckBoxProperties::GetValueUnchecked, &TqzCheckBoxProperties::SetValueUnchecked)
        .Stored(&TqzCheckBoxProperties::IsValueUncheckedStored);
}

KOV_PUBLISHED(TqzCheckBox) {
    // Checked is never streamed; State carries the value.
    Property("Checked", &TqzCheckBox::GetChecked, &TqzCheckBox::SetChecked).Stored(false);
    Property("State", &TqzCheckBox::GetState, &TqzCheckBox::SetState).Stored(&TqzCheckBox::IsStateStored);
    Property("Properties", &TqzCheckBox::GetCheckBoxProperties, &TqzCheckBox::SetCheckBoxProperties);
    Property("Transparent", &TqzCheckBox::GetTransparent, &TqzCheckBox::SetTransparent).Default(false);
    Property("ParentBackground", &TqzCheckBox::GetParentBackground, &TqzCheckBox::SetParentBackground)
        .Default(true);
}

namespace {
void RegisterCheckBoxProperties() {
    GetEditPropertiesRegistry()->Register(TqzCheckBoxProperties::StaticClass(),
                                          "CheckBox|Represents a check box control that allows selecting an option");
}
// Runs during static initialization: it registers the enum names in ordinal order, both properties
// classes, the control class, and the editor's entry in the edit properties registry.
const bool kCheckBoxRegistered = [] {
    RegisterEnum<TqzCheckBoxState>("TqzCheckBoxState", {"cbsUnchecked", "cbsChecked", "cbsGrayed"});
    RegisterEnum<TqzCheckBoxNullValueShowingStyle>("TqzCheckBoxNullValueShowingStyle",
                                                   {"nssUnchecked", "nssInactive", "nssGrayedChecked"});
    RegisterInterfacedPersistentClass<TqzCustomCheckBoxProperties>();
    RegisterInterfacedPersistentClass<TqzCheckBoxProperties>();
    RegisterClasses({TqzCheckBox::StaticClass()});
    RegisterCheckBoxProperties();
    return true;
}();
} // namespace
