/*
 * Implements a progress bar editor in three layers that hand data along one path. The properties
 * object holds the range, the overload and peak values, colours, styles and an optional foreground
 * image, and its setters keep these values consistent with each other. The view data copies those
 * settings and the current position into a view info, then lays out the normal, overload and peak
 * rectangles from the position. The view info paints the bar into an off-screen bitmap in stages
 * and copies the result to the canvas in one step. The control clamps positions and edit values to
 * the range, and a static initializer registers the enums, classes and published properties.
 */
#include "suite/controls/qzProgressBar.h"

#include <algorithm>
#include <cfenv>
#include <climits>
#include <cmath>

#include "platform/runtime/FlagScope.h"
#include "platform/runtime/FormatSettings.h"
#include "platform/runtime/Numbers.h"
#include "platform/runtime/Strings.h"
#include "platform/runtime/TypInfo.h"
#include "platform/winapi/Gdi.h"
#include "platform/winapi/GdiFrame.h"
#include "platform/winapi/GdiText.h"
#include "suite/editors/qzEditPaintUtils.h"
#include "suite/editors/qzEditUtils.h"
#include "suite/foundation/qzContainer.h"
#include "suite/foundation/qzVariants.h"
#include "suite/foundation/ybThemeManager.h"
#include "suite/foundation/ybUxTheme.h"

namespace {

// The largest 32-bit signed value; Calculate leaves the rectangles unset when either far edge of
// the bounds equals it.
constexpr Integer kUnbounded = 0x7FFFFFFF;
// Lengths are kept well inside the integer range, so that edges computed from them never wrap.
constexpr double kLengthLimit = double(1 << 28);

// Gives the divisor for every length and percentage. Any span under 1, and NaN, becomes 1, so no
// division is ever by zero. Spans narrower than 1 are scaled as if they were 1 wide: min 0, max
// 0.5 and position 0.5 give half the range rather than all of it.
double BarRange(double min, double max) {
    const double range = max - min;
    return range < 1 || std::isnan(range) ? 1 : range;
}

// L(v): Trunc((v - min) * s / range), saturated.
Integer BarLength(double value, double min, double max, Integer s) {
    // Example: value 30, min 0, max 100, s 200 gives trunc(30*200/100) = 60 pixels. A value below
    // min gives a negative length. NaN gives 0, and anything else is saturated to plus or minus
    // 2^28.
    const double length = std::trunc((value - min) * double(s) / BarRange(min, max));
    if (std::isnan(length)) return 0;
    return Integer(std::clamp(length, -kLengthLimit, kLengthLimit));
}

Integer Width(const TRect& r) { return r.right - r.left; }
Integer Height(const TRect& r) { return r.bottom - r.top; }
// Zero-size or inverted rectangles count as empty; Fill, Bevel and the pattern fill skip them.
bool IsEmptyRect(const TRect& r) { return r.right <= r.left || r.bottom <= r.top; }

} // namespace

// Linear blend per channel, from c1 at d = 0 to c2 at d = n. If n is below 1 the result is c1. The
// Int64 product keeps (to - from) * d from overflowing. The clamp saturates a d outside 0..n at
// the channel limits. Example: a channel going from 0x00 to 0xFF with d 50 and n 100 gives trunc(0
// + 255*50/100) = 127.
TColor BlendBarColor(TColor c1, TColor c2, Integer d, Integer n) {
    const COLORREF a = ColorToRGB(c1);
    if (n < 1) return TColor(a);
    const COLORREF b = ColorToRGB(c2);
    auto channel = [&](int shift) {
        const Integer from = Integer((a >> shift) & 0xFF);
        const Integer to = Integer((b >> shift) & 0xFF);
        const double value = std::trunc(double(from) + double(Int64(to - from) * d) / double(n));
        return COLORREF(std::clamp(value, 0.0, 255.0)) << shift;
    };
    return TColor(channel(0) | channel(8) | channel(16));
}

// Rounds to the nearest integer with the rounding mode forced to FE_TONEAREST, so halves go to the
// even neighbour, and the caller's mode is restored afterwards. Example: min 0, max 200, position
// 3 gives 1.5, which rounds to 2, and position 1 gives 0.5, which rounds to 0. Results are capped
// at 100. Below min the result goes negative and is only bounded at INT_MIN. NaN gives 0.
Integer BarPercent(double position, double min, double max) {
    const double value = (position - min) / BarRange(min, max) * 100;
    if (std::isnan(value)) return 0;
    const int oldMode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(value);
    std::fesetround(oldMode);
    if (rounded > 100) return 100;
    if (rounded < double(INT_MIN)) return INT_MIN;
    return Integer(rounded);
}

// ---- Properties --------------------------------------------------------------------------------

TqzCustomProgressBarProperties::TqzCustomProgressBarProperties(TPersistent* owner)
    : TqzCustomEditProperties(owner) {}

TqzCustomProgressBarProperties::~TqzCustomProgressBarProperties() = default;

// A source that is not a progress bar properties object goes only to the inherited Assign.
// Otherwise the copy runs between BeginUpdate and EndUpdate, and if a setter throws, EndUpdate
// still runs before the exception is rethrown.
void TqzCustomProgressBarProperties::Assign(TPersistent* source) {
    auto* other = dynamic_cast<TqzCustomProgressBarProperties*>(source);
    if (!other) {
        inherited::Assign(source);
        return;
    }
    BeginUpdate();
    try {
        inherited::Assign(source);
        SetBeginColor(other->FBeginColor);
        SetBarBevelOuter(other->FBarBevelOuter);
        SetEndColor(other->FEndColor);
        SetForegroundImage(other->FForegroundImage.get());
        // Min is set before Max because SetMax rejects any value not above the current FMin.
        // Example: with this range at 0..100 and a source range of 200..300, SetMin(200) first
        // lifts FMax to 200, and SetMax(300) is then accepted.
        SetMin(other->FMin);
        SetMax(other->FMax);
        SetOrientation(other->FOrientation);
        SetShowText(other->FShowText);
        SetShowTextStyle(other->FShowTextStyle);
        SetTextOrientation(other->FTextOrientation);
        SetSolidTextColor(other->FSolidTextColor);
        SetBarStyle(other->FBarStyle);
        SetTransparentImage(other->FTransparentImage);
        SetBorderWidth(other->FBorderWidth);
        // The overload value is copied after the bounds, so SetOverloadValue clamps it into the
        // range just copied.
        SetOverloadValue(other->FOverloadValue);
        SetShowOverload(other->FShowOverload);
        SetOverloadBeginColor(other->FOverloadBeginColor);
        SetOverloadEndColor(other->FOverloadEndColor);
        SetPeakValue(other->FPeakValue);
        SetShowPeak(other->FShowPeak);
        SetPeakColor(other->FPeakColor);
        SetPeakSize(other->FPeakSize);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

TqzCustomEditViewDataClass TqzCustomProgressBarProperties::GetViewDataClass() const {
    return &CreateEditViewData<TqzCustomProgressBarViewData>;
}

TqzCustomEditViewInfoClass TqzCustomProgressBarProperties::GetViewInfoClass() const {
    return &TqzCustomProgressBarViewInfo::CreateInstance;
}

TClass TqzCustomProgressBarProperties::GetContainerClass() const { return TqzProgressBar::StaticClass(); }

// The display value starts as 0. A string is parsed with '.' as the decimal separator whatever the
// locale: "42.5" gives 42.5, while "42,5" fails and leaves 0. Numeric and date variants pass
// through unchanged, and every other kind of variant yields 0.
void TqzCustomProgressBarProperties::PrepareDisplayValue(const Variant& editValue, Variant& displayValue, bool) {
    displayValue = Variant(Integer(0));
    if (VarIsStr(editValue)) {
        TFormatSettings settings;
        settings.DecimalSeparator = '.';
        double value = 0;
        if (TryStrToFloat(VarToStr(editValue), value, settings)) displayValue = Variant(value);
    } else if (IsVariantNumeric(editValue) || IsVariantDate(editValue)) {
        displayValue = editValue;
    }
}

// The number shown is the prepared value itself; percent style only appends " %" to it.
WideString TqzCustomProgressBarProperties::GetDisplayTextWide(const Variant& editValue) {
    Variant value;
    PrepareDisplayValue(editValue, value, false);
    String text = VarToStr(value);
    if (FShowTextStyle == qztsPercent) text += " %";
    return StringToWide(text);
}

// Clamps only when FMin < FMax; with equal bounds the position is returned unchanged.
double TqzCustomProgressBarProperties::ClampPosition(double position) const {
    if (FMin < FMax) {
        if (position < FMin) return FMin;
        if (position > FMax) return FMax;
    }
    return position;
}

void TqzCustomProgressBarProperties::ClampViewInfoPosition(TqzCustomProgressBarViewInfo* viewInfo) {
    if (viewInfo) viewInfo->Position = ClampPosition(viewInfo->Position);
}

// Keeps a running maximum. The stored peak is clamped into the range, raised to the position if
// that is higher, and written back only when the result exceeds FPeakValue. Example with range
// 0..100: a stored peak of 40 and position 70 return 70 and store 70; a later position of 50 still
// returns 70. The position itself is not clamped here.
double TqzCustomProgressBarProperties::TrackPeak(double position) {
    double p = FPeakValue;
    if (p < FMin) p = FMin;
    if (p > FMax) p = FMax;
    if (p < position) p = position;
    if (p > FPeakValue) FPeakValue = p;
    return p;
}

// Creates the bitmap on first use and hooks its OnChange, so any edit to the image fires Changed;
// this getter never returns null.
TBitmap* TqzCustomProgressBarProperties::GetForegroundImage() {
    if (!FForegroundImage) {
        FForegroundImage = std::make_unique<TBitmap>();
        FForegroundImage->OnChange = MakeEvent(this, &TqzCustomProgressBarProperties::ForegroundImageChanged);
    }
    return FForegroundImage.get();
}

// A null value discards the image. Otherwise the bitmap is copied into the owned one through
// Assign, so the caller keeps ownership of value. Changed fires in both cases, even when nothing
// differs.
void TqzCustomProgressBarProperties::SetForegroundImage(TBitmap* value) {
    if (value)
        GetForegroundImage()->Assign(value);
    else
        FForegroundImage.reset();
    Changed();
}

bool TqzCustomProgressBarProperties::IsForegroundImageStored() const {
    return FForegroundImage && !FForegroundImage->GetEmpty();
}

void TqzCustomProgressBarProperties::ForegroundImageChanged(TObject*) { Changed(); }

// A raised minimum pulls the maximum, the overload value and the peak up to at least the new
// minimum. Example: with max 100 and overload 80, SetMin(90) gives an overload of 90 and leaves
// max at 100, while SetMin(150) lifts max, overload and peak to 150.
void TqzCustomProgressBarProperties::SetMin(double value) {
    if (value == FMin) return;
    FMin = value;
    if (FMax < FMin) FMax = FMin;
    if (FOverloadValue < FMin) FOverloadValue = FMin;
    if (FPeakValue < FMin) FPeakValue = FMin;
    Changed();
}

void TqzCustomProgressBarProperties::SetMax(double value) {
    // The new value is ignored unless it is strictly above FMin, NaN included, so Max can equal
    // Min only through SetMin. A lower maximum pulls the overload value and the peak down to it.
    if (value == FMax || !(value > FMin)) return;
    FMax = value;
    if (FOverloadValue > FMax) FOverloadValue = FMax;
    if (FPeakValue > FMax) FPeakValue = FMax;
    Changed();
}

// The equality test is made on the raw argument; the stored value is then clamped into [FMin,
// FMax].
void TqzCustomProgressBarProperties::SetOverloadValue(double value) {
    if (value == FOverloadValue) return;
    FOverloadValue = value;
    if (FOverloadValue < FMin) FOverloadValue = FMin;
    if (FOverloadValue > FMax) FOverloadValue = FMax;
    Changed();
}

// The peak is stored unclamped; TrackPeak clamps it into the range when the layout reads it.
void TqzCustomProgressBarProperties::SetPeakValue(double value) {
    if (value == FPeakValue) return;
    FPeakValue = value;
    Changed();
}

// ---- View data ---------------------------------------------------------------------------------

void TqzCustomProgressBarViewData::LoadViewInfoFromProperties(TqzCustomProgressBarViewInfo* info) {
    // Copies every display setting into the view info. Peak is computed from info->Position, so
    // the position must already be in place, and the call also advances the stored peak as a side
    // effect. When in place, transparency comes from the properties; otherwise it comes from the
    // owning edit, and is false when there is none.
    TqzCustomProgressBarProperties* p = GetBarProperties();
    info->BeginColor = p->GetBeginColor();
    info->EndColor = p->GetEndColor();
    info->BarBevelOuter = p->GetBarBevelOuter();
    info->Min = p->GetMin();
    info->Max = p->GetMax();
    info->Orientation = p->GetOrientation();
    info->ShowText = p->GetShowText();
    info->ShowTextStyle = p->GetShowTextStyle();
    info->TextOrientation = p->GetTextOrientation();
    info->SolidTextColor = p->GetSolidTextColor();
    info->BarStyle = p->GetBarStyle();
    info->OverloadValue = p->GetOverloadValue();
    info->OverloadBeginColor = p->GetOverloadBeginColor();
    info->OverloadEndColor = p->GetOverloadEndColor();
    info->ShowOverload = p->GetShowOverload();
    info->PeakColor = p->GetPeakColor();
    info->PeakSize = p->GetPeakSize();
    info->ShowPeak = p->GetShowPeak();
    info->BorderWidth = p->GetBorderWidth();
    info->Peak = p->TrackPeak(info->Position);
    info->Owner = Edit;
    if (IsInplace)
        info->TransparentBar = p->GetTransparent();
    else
        info->TransparentBar = Edit != nullptr && Edit->GetTransparent();
}

// After the inherited pass and the property copy, the layout runs only when the bounds are finite.
// It produces the bar area, the inner area, and the normal, overload and peak rectangles, all
// measured along the bar axis from inner.left (horizontal) or upward from inner.bottom (vertical).
// It then rebuilds the image tile.
void TqzCustomProgressBarViewData::Calculate(TqzCanvas* canvas, const TRect& bounds, const TPoint& p,
                                             Integer button, TShiftState shift, TqzCustomEditViewInfo* viewInfo,
                                             bool isMouseEvent) {
    inherited::Calculate(canvas, bounds, p, button, shift, viewInfo, isMouseEvent);
    auto* info = static_cast<TqzCustomProgressBarViewInfo*>(viewInfo);
    info->Font = FStyle->GetEffectiveFont();
    LoadViewInfoFromProperties(info);
    if (bounds.right == kUnbounded || bounds.bottom == kUnbounded) return;

    const Integer bw = GetBarProperties()->GetBorderWidth();
    TRect inner;
    // With native theming, the bar area is the whole bounds and the inner rectangle is inset by bw
    // plus 2 (in place) or 3 at the left and top, and by bw plus 2 at the right and bottom.
    // Example: bounds 0,0,121,21, not in place, bw 0, gives inner 3,3,119,19. Without theming, the
    // border rectangle is deflated by bw.
    if (IsNativeStyleUsable(FStyle->GetLookAndFeel()->GetNativeStyle(), ttProgress)) {
        info->BarRect = bounds;
        const Integer near = bw + (IsInplace ? 2 : 3);
        inner = TRect{bounds.left + near, bounds.top + near, bounds.right - bw - 2, bounds.bottom - bw - 2};
        info->NativeStyle = true;
    } else {
        info->BarRect = IsInplace ? bounds : info->BorderRect;
        inner = info->BorderRect;
        InflateRect(&inner, -Integer(bw), -Integer(bw));
        info->NativeStyle = false;
    }
    info->InnerRect = inner;
    const bool horizontal = info->Orientation == qzorHorizontal;
    // s is the inner length along the bar axis; in the example above it is 119 - 3 = 116.
    const Integer s = horizontal ? Width(inner) : Height(inner);
    auto length = [&](double v) { return BarLength(v, info->Min, info->Max, s); };

    // Example: position 30 in 0..100 with s 116 gives trunc(34.8) = 34, so NormalRect.right
    // becomes 3 + 34 = 37.
    info->NormalRect = inner;
    if (horizontal)
        info->NormalRect.right = inner.left + length(info->Position);
    else
        info->NormalRect.top = inner.bottom - length(info->Position);

    // The overload part appears only without native theming and only once the position reaches the
    // overload value. It runs from L(overload) to L(position), capped at the inner edge, and the
    // normal part is cut back to where it starts. Example: overload 80, position 90, s 116,
    // inner.left 3 gives L = 92 and 104, so the overload spans 95..107 and the normal part 3..95.
    info->HasOverloadPart = info->ShowOverload && !info->NativeStyle && info->Position >= info->OverloadValue;
    info->OverloadRect = TRect{};
    if (info->HasOverloadPart) {
        if (horizontal) {
            info->OverloadRect = TRect{inner.left + length(info->OverloadValue), inner.top,
                                       std::min(inner.left + length(info->Position), inner.right), inner.bottom};
            info->NormalRect.right = info->OverloadRect.left;
        } else {
            info->OverloadRect = TRect{inner.left, inner.bottom - length(info->Position), inner.right,
                                       std::max(inner.bottom - length(info->OverloadValue), inner.top)};
            info->NormalRect.top = info->OverloadRect.bottom;
        }
    }

    // The marker is PeakSize pixels long at L(peak) and is pulled back when it would cross the far
    // inner edge. Example: inner.right 119, size 2, peak at max gives k 116 and x0 119; since 121
    // > 119, x0 becomes 117. Its cross-axis extent comes from NormalRect.
    const Integer k = length(info->Peak);
    const Integer size = info->PeakSize;
    if (horizontal) {
        Integer x0 = inner.left + k;
        if (x0 + size > inner.right) x0 = inner.right - size;
        info->PeakRect = TRect{x0, info->NormalRect.top, x0 + size, info->NormalRect.bottom};
    } else {
        Integer y1 = inner.bottom - k;
        if (y1 - size < inner.top) y1 = inner.top + size;
        info->PeakRect = TRect{info->NormalRect.left, y1 - size, info->NormalRect.right, y1};
    }
    info->PeakDrawn = info->ShowPeak;

    // The tile, flattened onto the background.
    TqzCustomProgressBarProperties* properties = GetBarProperties();
    // A fresh tile is built on every calculation. With TransparentImage set and a non-empty image,
    // the image is drawn transparently over a bitmap filled with BackgroundColor, and that
    // flattened bitmap replaces the tile. The pattern brush in PaintBar therefore shows the
    // background where the image is transparent.
    info->Tile = std::make_unique<TBitmap>();
    if (properties->HasForegroundImage()) info->Tile->Assign(properties->GetForegroundImage());
    if (properties->GetTransparentImage() && !info->Tile->GetEmpty()) {
        auto flat = std::make_unique<TBitmap>();
        flat->SetSize(info->Tile->GetWidth(), info->Tile->GetHeight());
        flat->GetCanvas()->GetBrush()->SetColor(info->BackgroundColor);
        flat->GetCanvas()->FillRect(TRect{0, 0, flat->GetWidth(), flat->GetHeight()});
        info->Tile->SetTransparent(true);
        flat->GetCanvas()->Draw(0, 0, info->Tile.get());
        info->Tile = std::move(flat);
    }
}

// A preview always shows the position 30. The value then goes through PrepareDisplayValue and is
// clamped into [Min, Max] when Min < Max.
void TqzCustomProgressBarViewData::EditValueToViewInfo(TqzCanvas*, const Variant& editValue,
                                                       TqzCustomEditViewInfo* viewInfo) {
    auto* info = static_cast<TqzCustomProgressBarViewInfo*>(viewInfo);
    Variant display;
    if (IsPreview)
        GetBarProperties()->PrepareDisplayValue(Variant(30), display, IsEditFocused());
    else
        GetBarProperties()->PrepareDisplayValue(editValue, display, IsEditFocused());
    info->Position = display.AsDouble();
    GetBarProperties()->ClampViewInfoPosition(info);
}

// Adds to the inherited size the width of NormalRect (0 when viewInfo is not a progress bar view
// info), 4 more when not in place and the button theme is unusable, the size of an empty text, and
// 3.
void TqzCustomProgressBarViewData::CalculateConstantPartSize(TqzCanvas* canvas, bool isInplace, TSize& size,
                                                             TqzCustomEditViewInfo* viewInfo, TSize& minContentSize) {
    inherited::CalculateConstantPartSize(canvas, isInplace, size, viewInfo, minContentSize);
    auto* info = dynamic_cast<TqzCustomProgressBarViewInfo*>(viewInfo);
    TSize text{0, 0};
    TqzEditSizeParameters parameters;
    parameters.Width = -1;
    CalculateEditTextSize(canvas, this, String(), text, false, 1, parameters, GetDrawTextFlags() & ~0x30);
    Integer width = info ? Width(info->NormalRect) : 0;
    if (!isInplace && !IsNativeStyleUsable(FStyle->GetLookAndFeel()->GetNativeStyle(), ttButton)) width += 4;
    size.cx += width + text.cx + 3;
    size.cy += text.cy;
}

// ---- View info ---------------------------------------------------------------------------------

TqzCustomProgressBarViewInfo::TqzCustomProgressBarViewInfo() : Tile(std::make_unique<TBitmap>()) {}

TqzCustomProgressBarViewInfo::~TqzCustomProgressBarViewInfo() = default;

// Shifts the five bar rectangles together with the inherited ones, so Local in PaintBar keeps
// mapping them onto the same work-bitmap pixels.
void TqzCustomProgressBarViewInfo::MoveBy(Integer dx, Integer dy) {
    inherited::MoveBy(dx, dy);
    for (TRect* r : {&BarRect, &NormalRect, &OverloadRect, &PeakRect, &InnerRect}) OffsetRect(r, dx, dy);
}

// The shared background and buttons are skipped under native theming and for a transparent
// in-place bar; PaintBar paints the bar area in every case.
void TqzCustomProgressBarViewInfo::Draw(TqzCanvas* canvas) {
    if (!NativeStyle && !(IsInplace && TransparentBar)) DrawEditBackgroundAndButtons(canvas, this, true, 0);
    PaintBar(canvas);
}

// Example: position 30 with range 0..200 in percent style gives "15 %"; position style shows the
// raw value, such as "30".
String TqzCustomProgressBarViewInfo::GetBarText() const {
    if (ShowTextStyle == qztsPosition) return FloatToStr(Position);
    return IntToStr(BarPercent(Position, Min, Max)) + " %";
}

namespace {

// The font of a canvas, put back when the scope ends.
class TCanvasFontScope {
public:
    // Captures the canvas's logical font at construction and sets it back on destruction, so it is
    // restored on every exit from PaintBar after the scope begins.
    explicit TCanvasFontScope(TqzCanvas* canvas) : FCanvas(canvas), FFont(GetCanvasLogFont(canvas)) {}
    ~TCanvasFontScope() { SetCanvasFontFromLogFont(FCanvas, FFont); }
    TCanvasFontScope(const TCanvasFontScope&) = delete;
    TCanvasFontScope& operator=(const TCanvasFontScope&) = delete;

private:
    TqzCanvas* FCanvas;
    LOGFONTA FFont;
};

struct TGdiObjectScope {
    // Selects object into dc. The destructor first reselects the previous object and then deletes
    // this one, because GDI objects must not be deleted while selected.
    TGdiObjectScope(HDC dc, HGDIOBJ object) : Dc(dc), Object(object) { Old = SelectObject(dc, object); }
    ~TGdiObjectScope() {
        SelectObject(Dc, Old);
        DeleteObject(Object);
    }
    TGdiObjectScope(const TGdiObjectScope&) = delete;
    TGdiObjectScope& operator=(const TGdiObjectScope&) = delete;
    HDC Dc;
    HGDIOBJ Object;
    HGDIOBJ Old;
};

} // namespace

// The picture of one paint, composed in a work bitmap of the bar area's size.
struct TqzCustomProgressBarViewInfo::TBarPainter {
    TqzCustomProgressBarViewInfo& Info;
    TBitmap Work;
    HDC Dc = nullptr;
    Integer W = 0, H = 0;
    TRect F, N, O, P, I, T;
    bool Horizontal = true;

    explicit TBarPainter(TqzCustomProgressBarViewInfo& info) : Info(info) {}

    // The work bitmap's origin is BarRect's top-left corner, so control coordinates are shifted by
    // its negative.
    TRect Local(const TRect& r) const {
        TRect result = r;
        OffsetRect(&result, -Info.BarRect.left, -Info.BarRect.top);
        return result;
    }
    // One solid brush is created and deleted per call, which means one per pixel column or row in
    // the non-themed gradient.
    void Fill(const TRect& r, TColor color) {
        if (IsEmptyRect(r)) return;
        HBRUSH brush = CreateSolidBrush(ColorToRGB(color));
        RECT rect = r;
        FillRect(Dc, &rect, brush);
        DeleteObject(brush);
    }
    // The edge is drawn in two passes, top-left and then bottom-right. Lowered uses a sunken outer
    // edge; any other style except none uses a raised inner one.
    void Bevel(const TRect& r) {
        if (Info.BarBevelOuter == qzbvNone || IsEmptyRect(r)) return;
        const UINT edge = Info.BarBevelOuter == qzbvLowered ? BDR_SUNKENOUTER : BDR_RAISEDINNER;
        RECT rect = r;
        DrawEdge(Dc, &rect, edge, BF_TOPLEFT);
        rect = r;
        DrawEdge(Dc, &rect, edge, BF_BOTTOMRIGHT);
    }
    // The colour of a gradient column (row) at distance d of the fill.
    TColor GradientColor(Integer position, Integer d) {
        // Inside the overload part the overload colours blend from the overload's start toward the
        // inner far edge (I.right, or I.top when vertical), so they reach the end colour only at
        // that edge. Everywhere else the normal colours blend across the whole bar area, W or H:
        // with W 121, a d of 60 is about halfway.
        if (Info.HasOverloadPart) {
            if (Horizontal && position >= O.left)
                return BlendBarColor(Info.OverloadBeginColor, Info.OverloadEndColor, position - O.left,
                                     I.right - O.left);
            if (!Horizontal && position < O.bottom)
                return BlendBarColor(Info.OverloadBeginColor, Info.OverloadEndColor, O.bottom - position,
                                     O.bottom - I.top);
        }
        return BlendBarColor(Info.BeginColor, Info.EndColor, d, Horizontal ? W : H);
    }
};

// Composes the whole bar in Work, in order: background, fill by style, peak marker, then text. The
// finished picture reaches the canvas in a single BitBlt at the end.
void TqzCustomProgressBarViewInfo::PaintBar(TqzCanvas* canvas) {
    TBarPainter p(*this);
    p.W = Width(BarRect);
    p.H = Height(BarRect);
    // An empty bar area paints nothing.
    if (p.W <= 0 || p.H <= 0) return;
    TCanvasFontScope fontScope(canvas);
    const Integer W = p.W, H = p.H;
    p.Work.SetSize(W, H);
    p.Dc = p.Work.GetCanvas()->GetHandle();
    HDC dc = p.Dc;
    p.Horizontal = Orientation == qzorHorizontal;
    const bool horizontal = p.Horizontal;
    p.N = p.Local(NormalRect);
    p.O = p.Local(OverloadRect);
    p.P = p.Local(PeakRect);
    p.I = p.Local(InnerRect);
    const TRect& N = p.N;
    const TRect& O = p.O;
    // With an overload part the fill runs from N.left to O.right, or from O.top to N.bottom when
    // vertical. T starts equal to F, and only the LED styles shrink it.
    if (HasOverloadPart)
        p.F = horizontal ? TRect{N.left, N.top, O.right, N.bottom} : TRect{N.left, O.top, N.right, N.bottom};
    else
        p.F = N;
    const TRect F = p.F;
    TRect& T = p.T;
    T = F;

    // 1. Background.
    if (TransparentBar) {
        // A transparent in-place bar copies what the target canvas already holds under BarRect. A
        // standalone one asks the owner to paint its parent behind. Without an owner, Work keeps
        // its initial content.
        if (IsInplace)
            BitBlt(dc, 0, 0, W, H, canvas->DeviceContext(), BarRect.left, BarRect.top, SRCCOPY);
        else if (Owner) {
            TqzCanvas work(p.Work.GetCanvas());
            PaintParentImageBehind(Owner, &work, BarRect);
        }
    } else {
        p.Fill(TRect{0, 0, W, H}, BackgroundColor);
    }

    // 2. Native parts: one inner column (row) of the themed chunk in a slice.
    TqzProgressBarBarStyle style = BarStyle;
    // The slice is one pixel along the bar axis and the height (or width) of N across it. The
    // chunk part is drawn into a rectangle wider than the slice, from -4 to 5, so only an interior
    // column of the chunk lands in it.
    TBitmap slice;
    if (NativeStyle) {
        HTHEME theme = OpenThemeForType(ttProgress);
        const int barPart = horizontal ? 1 : 2;
        const int chunkPart = horizontal ? 3 : 4;
        if (horizontal) {
            slice.SetSize(1, std::max<Integer>(0, Height(N)));
            RECT chunk{-4, 0, 5, slice.GetHeight()};
            if (slice.GetHeight() > 0)
                UxDrawThemePart(theme, slice.GetCanvas()->GetHandle(), chunkPart, 0, &chunk, nullptr);
        } else {
            slice.SetSize(std::max<Integer>(0, Width(N)), 1);
            RECT chunk{0, -4, slice.GetWidth(), 5};
            if (slice.GetWidth() > 0)
                UxDrawThemePart(theme, slice.GetCanvas()->GetHandle(), chunkPart, 0, &chunk, nullptr);
        }
        // The themed bar background is drawn only for a standalone, non-transparent bar.
        if (!IsInplace && !TransparentBar) {
            RECT whole{0, 0, W, H};
            UxDrawThemePart(theme, dc, barPart, 0, &whole, nullptr);
        }
        // Under native theming, solid becomes gradient and LEDs become gradient LEDs, so every
        // themed fill goes through the slice-copy paths.
        if (style == qzbsSolid) style = qzbsGradient;
        if (style == qzbsLEDs) style = qzbsGradientLEDs;
    }
    HDC sliceDc = NativeStyle ? slice.GetCanvas()->GetHandle() : nullptr;
    // Copies the slice to column (row) at; positions outside the work bitmap, or an empty slice,
    // are skipped.
    auto copySlice = [&](Integer at) {
        if (horizontal) {
            if (at < 0 || at >= W || slice.GetHeight() <= 0) return;
            BitBlt(dc, at, F.top, 1, slice.GetHeight(), sliceDc, 0, 0, SRCCOPY);
        } else {
            if (at < 0 || at >= H || slice.GetWidth() <= 0) return;
            BitBlt(dc, F.left, at, slice.GetWidth(), 1, sliceDc, 0, 0, SRCCOPY);
        }
    };
    auto copySlices = [&](Integer from, Integer to) { // inclusive
        for (Integer i = std::max<Integer>(from, horizontal ? 0 : 0); i <= std::min<Integer>(to, horizontal ? W : H); ++i)
            copySlice(i);
    };

    // Position at or above Max makes the LED styles fill the space after the last full block.
    const bool atMax = Position >= Max;
    switch (style) {
    // The overload part is filled in the overload begin colour only; the bevel surrounds the whole
    // fill.
    case qzbsSolid:
        if (!HasOverloadPart) {
            p.Fill(F, BeginColor);
        } else {
            p.Fill(N, BeginColor);
            p.Fill(O, OverloadBeginColor);
        }
        p.Bevel(F);
        break;
    case qzbsGradient:
        if (horizontal) {
            // One column per pixel, clipped to the work bitmap, with d = x - F.left. The vertical
            // loop walks upward from the bottom with d = F.bottom - y. Under native theming the
            // slice is copied instead, and no colour is computed.
            for (Integer x = std::max<Integer>(F.left, 0); x < std::min<Integer>(F.right, W); ++x) {
                if (NativeStyle)
                    copySlice(x);
                else
                    p.Fill(TRect{x, F.top, x + 1, F.bottom}, p.GradientColor(x, x - F.left));
            }
        } else {
            for (Integer y = std::min<Integer>(F.bottom, H) - 1; y >= std::max<Integer>(F.top, 0); --y) {
                if (NativeStyle)
                    copySlice(y);
                else
                    p.Fill(TRect{F.left, y, F.right, y + 1}, p.GradientColor(y, F.bottom - y));
            }
        }
        if (!NativeStyle) p.Bevel(F);
        break;
    case qzbsLEDs:
    case qzbsGradientLEDs: {
        const bool gradient = style == qzbsGradientLEDs;
        // The block pitch is two thirds of the cross extent plus 2: the whole bar area's for plain
        // LEDs, the fill's for gradient LEDs. Example: H 21 gives trunc(14) + 2 = 16, that is
        // 14-pixel blocks with 2-pixel gaps.
        const Integer across = gradient ? (horizontal ? Height(F) : Width(F)) : (horizontal ? H : W);
        const Integer step = std::max<Integer>(1, Integer(std::trunc(2.0 * across / 3)) + 2);
        TColor c = BeginColor;
        Integer last = 0;
        // Gradient blocks take the colour at their leading position. Plain blocks switch to the
        // overload colour once a block reaches O.left - 1 (or lies above O.bottom), and because c
        // is captured the switch persists for the later blocks.
        auto blockColor = [&](Integer at, Integer d) {
            if (gradient) return p.GradientColor(at, d);
            if (HasOverloadPart && (horizontal ? at >= O.left - 1 : at < O.bottom)) c = OverloadBeginColor;
            return c;
        };
        if (horizontal) {
            // Blocks beyond the bar area cannot show: the walk stops one step past it.
            const Integer end = std::min<Integer>(F.right, W + 2 * step);
            // Each block covers [x - step, x - 2), and T.right follows the end of the last full
            // block. Once less than a step remains, the tail from x to F.right is filled too.
            // Example: F 3..40, step 16: x = 19 fills 3..17 with 19 remaining; x = 35 fills
            // 19..33, and since 3 remain, 35..40 is also filled.
            for (Integer x = F.left + step; x < end; x += step) {
                const TColor color = blockColor(x, x - F.left);
                if (NativeStyle && gradient) {
                    copySlices(x - step, x - 3);
                } else {
                    p.Fill(TRect{x - step, F.top, x - 2, F.bottom}, color);
                    p.Bevel(TRect{x - step, F.top, x - 2, F.bottom});
                }
                last = x;
                T.right = x - 2;
                if (F.right - x - 2 < step) {
                    if (NativeStyle && gradient) {
                        copySlices(x, F.right);
                    } else {
                        p.Fill(TRect{x, F.top, F.right, F.bottom}, color);
                        p.Bevel(TRect{x, F.top, F.right, F.bottom});
                    }
                }
            }
            // At the maximum, the space from the last block edge to F.right is filled, in the
            // overload colour when an overload part exists.
            if (atMax) {
                TColor color = gradient ? p.GradientColor(last, last - F.left) : c;
                if (!gradient && HasOverloadPart) color = OverloadBeginColor;
                if (NativeStyle && gradient) {
                    copySlices(last, F.right - 1);
                } else {
                    p.Fill(TRect{last, F.top, F.right, F.bottom}, color);
                    p.Bevel(TRect{last, F.top, F.right, F.bottom});
                }
            }
        } else {
            const Integer end = std::max<Integer>(F.top, -2 * step);
            // The vertical walk mirrors the horizontal one from the bottom up. Blocks cover [y +
            // 2, y + step), T.top follows the top of the last full block, and a remainder under a
            // step above it is filled.
            for (Integer y = F.bottom - 1 - step; y >= end; y -= step) {
                const TColor color = blockColor(y, F.bottom - y);
                if (NativeStyle && gradient) {
                    copySlices(y + 3, y + step);
                } else {
                    p.Fill(TRect{F.left, y + 2, F.right, y + step}, color);
                    p.Bevel(TRect{F.left, y + 2, F.right, y + step});
                }
                last = y;
                T.top = y + 2;
                if (y - F.top < step) {
                    if (NativeStyle && gradient) {
                        copySlices(F.top, y);
                    } else {
                        p.Fill(TRect{F.left, F.top, F.right, y}, color);
                        p.Bevel(TRect{F.left, F.top, F.right, y});
                    }
                }
            }
            if (atMax) {
                TColor color = gradient ? p.GradientColor(last, F.bottom - last) : c;
                if (!gradient && HasOverloadPart) color = OverloadBeginColor;
                if (NativeStyle && gradient) {
                    copySlices(F.top, last);
                } else {
                    p.Fill(TRect{F.left, F.top, F.right, last}, color);
                    p.Bevel(TRect{F.left, F.top, F.right, last});
                }
            }
        }
        break;
    }
    case qzbsBitmap:
    case qzbsBitmapLEDs: {
        // The pattern brush tiles the flattened image; without a usable tile nothing is filled and
        // no brush is created.
        if (!Tile || Tile->GetWidth() < 1 || Tile->GetHeight() < 1) break;
        HBRUSH brush = CreatePatternBrush(Tile->GetHandle());
        auto fill = [&](const TRect& r) {
            if (IsEmptyRect(r)) return;
            RECT rect = r;
            FillRect(dc, &rect, brush);
        };
        if (style == qzbsBitmap) {
            fill(F);
        } else if (horizontal) {
            // Blocks are o = min(tile width, fill height) long with 2-pixel gaps. Example: a tile
            // 10 wide and a fill 15 high give o 10 and a stride of 12. The first pass has T.right
            // = F.left - 2, which is empty and skipped; each later pass fills the previous block
            // from T.left to x - 2.
            const Integer o = std::min<Integer>(Tile->GetWidth(), Height(F));
            const Integer stride = std::max<Integer>(1, o + 2);
            const Integer end = std::min<Integer>(F.right, W + 2 * stride);
            for (Integer x = F.left; x < end; x += stride) {
                T.right = x - 2;
                fill(T);
                T.left = x;
                if (F.right - x - 2 < o) fill(TRect{x, F.top, F.right, F.bottom});
            }
            // Unlike the LED styles, this uses exact equality; only then is the last open block
            // stretched to F.right.
            if (Position == Max) {
                T.right = F.right;
                fill(T);
            }
        } else {
            const Integer o = std::min<Integer>(Tile->GetHeight(), Width(F));
            const Integer stride = std::max<Integer>(1, o + 2);
            const Integer end = std::max<Integer>(F.top, -2 * stride);
            for (Integer y = F.bottom - 1; y >= end; y -= stride) {
                T.top = y + 2;
                fill(T);
                T.bottom = y;
                if (y - F.top < o) fill(TRect{F.left, F.top, F.right, y});
            }
            if (Position == Max) {
                T.top = F.top;
                fill(T);
            }
        }
        DeleteObject(brush);
        break;
    }
    }

    // 9. The peak marker.
    if (PeakDrawn) p.Fill(p.P, PeakColor);

    // 10. The text.
    if (ShowText) {
        // The text goes onto Work with the view's font and TextColor and no background. A vertical
        // orientation builds a copy of the font rotated by an escapement of 2700 tenths of a
        // degree, and swaps the face for Arial when the current one is not TrueType.
        const String text = GetBarText();
        TCanvas* workCanvas = p.Work.GetCanvas();
        workCanvas->SetFont(Font);
        workCanvas->GetFont()->SetColor(TextColor);
        workCanvas->GetBrush()->SetStyle(bsClear);
        SetBkMode(dc, TRANSPARENT);
        const bool vertical = TextOrientation == qzorVertical;
        HFONT rotated = nullptr;
        HGDIOBJ oldFont = nullptr;
        if (vertical) {
            LOGFONTA lf{};
            GetObjectA(workCanvas->GetFont()->GetHandle(), sizeof(lf), &lf);
            TEXTMETRICA metrics{};
            GetTextMetricsA(dc, &metrics);
            if (!(metrics.tmPitchAndFamily & TMPF_TRUETYPE)) {
                std::fill(std::begin(lf.lfFaceName), std::end(lf.lfFaceName), '\0');
                const char arial[] = "Arial";
                std::copy(std::begin(arial), std::end(arial), lf.lfFaceName);
            }
            lf.lfEscapement = 2700;
            lf.lfOrientation = 2700;
            rotated = CreateFontIndirectA(&lf);
        }
        SIZE extent{};
        // The extent is measured before the rotated font is selected, so tw and th are the
        // unrotated width and height; the vertical layout swaps them.
        GetTextExtentPoint32A(dc, text.c_str(), int(text.size()), &extent);
        const Integer tw = extent.cx, th = extent.cy;
        if (rotated) oldFont = SelectObject(dc, rotated);
        const COLORREF textColor = ColorToRGB(TextColor);
        SetTextColor(dc, textColor);
        auto drawInto = [&](HDC target, Integer x, Integer y) {
            SetBkMode(target, TRANSPARENT);
            TextOutA(target, x, y, text.c_str(), int(text.size()));
        };
        // Inverts the text's pixels over the fill in the rectangle (x, y, w, h) of the picture;
        // (dx, dy) is where the text starts relative to it.
        auto invertPart = [&](Integer x, Integer y, Integer w, Integer h, Integer dx, Integer dy) {
            if (w <= 0 || h <= 0) {
                drawInto(dc, x - dx, y - dy);
                return;
            }
            // The mask is white with black text, then inverted so the text pixels turn white. The
            // area is saved, the text is drawn, the saved pixels are put back, and the mask is
            // XORed in, so only the pixels under the text invert the fill beneath them. An empty
            // area falls back to plain text.
            TBitmap mask;
            mask.SetSize(w, h);
            HDC maskDc = mask.GetCanvas()->GetHandle();
            PatBlt(maskDc, 0, 0, w, h, WHITENESS);
            HGDIOBJ maskOld = SelectObject(maskDc, rotated ? HGDIOBJ(rotated) : GetCurrentObject(dc, OBJ_FONT));
            SetTextColor(maskDc, RGB(0, 0, 0));
            drawInto(maskDc, dx, dy);
            SelectObject(maskDc, maskOld);
            PatBlt(maskDc, 0, 0, w, h, DSTINVERT);
            TBitmap save;
            save.SetSize(w, h);
            BitBlt(save.GetCanvas()->GetHandle(), 0, 0, w, h, dc, x, y, SRCCOPY);
            drawInto(dc, x - dx, y - dy);
            BitBlt(dc, x, y, w, h, save.GetCanvas()->GetHandle(), 0, 0, SRCCOPY);
            BitBlt(dc, x, y, w, h, maskDc, 0, 0, SRCINVERT);
        };
        if (!vertical) {
            // The text is centred and drawn plainly when it starts at or past T.right, or when
            // SolidTextColor is set. Otherwise only its first min(T.right - x, tw) pixels are
            // inverted and the rest stays plain. Example: W 121 and tw 30 give x 45, and with
            // T.right 60, 15 pixels are inverted.
            const Integer x = (W - tw) / 2, y = (H - th) / 2;
            if (x >= T.right || SolidTextColor)
                drawInto(dc, x, y);
            else
                invertPart(x, y, std::min(T.right - x, tw), th, 0, 0);
        } else {
            // The rotated text runs down from y, and its box spans x - th to x. The inverted
            // stretch runs from the lower of y and T.top to the end of the text at y + tw, and dy
            // shifts the drawing back to the text's true start.
            const Integer y = (H - tw) / 2, x = (W - th) / 2 + th;
            if (T.top >= y + tw || SolidTextColor) {
                drawInto(dc, x, y);
            } else {
                const Integer top = std::max(y, T.top);
                invertPart(x - th, top, th, y + tw - top, th, y - top);
            }
        }
        if (rotated) {
            SelectObject(dc, oldFont);
            DeleteObject(rotated);
        }
    }

    // 11. One copy onto the canvas.
    BitBlt(canvas->DeviceContext(), BarRect.left, BarRect.top, W, H, dc, 0, 0, SRCCOPY);
}

// ---- The bar -----------------------------------------------------------------------------------

TqzCustomProgressBar::TqzCustomProgressBar(TComponent* owner, bool isInplace)
    : TqzCustomEdit(owner, isInplace, true) {
    // Initializes at once. The second constructor leaves initialization to the caller;
    // TqzProgressBar passes true and then calls InitializeEditor itself.
    InitializeEditor();
}

TqzCustomProgressBar::TqzCustomProgressBar(TComponent* owner, bool isInplace, bool deferInitialization)
    : TqzCustomEdit(owner, isInplace, deferInitialization) {}

// Removes child acceptance, mouse capture and click styles from the control, and sets a default
// size of 121 by 21.
void TqzCustomProgressBar::Initialize() {
    inherited::Initialize();
    TControlStyle style = GetControlStyle();
    style.Exclude(csAcceptsControls);
    style.Exclude(csCaptureMouse);
    style.Exclude(csClickEvents);
    style.Exclude(csDoubleClicks);
    SetControlStyle(style);
    SetWidth(121);
    SetHeight(21);
}

TqzContainerStyleValues TqzCustomProgressBar::GetHiddenStyleValues() {
    TqzContainerStyleValues values = inherited::GetHiddenStyleValues();
    values.Include(svHotTrack);
    return values;
}

// Only an in-place bar can take focus, whether on click or otherwise.
bool TqzCustomProgressBar::CanFocusOnClick() { return inherited::CanFocusOnClick() && IsInplace(); }

bool TqzCustomProgressBar::CanFocus() const { return FIsInplace && inherited::CanFocus(); }

double TqzCustomProgressBar::GetPosition() const { return GetBarViewInfo()->Position; }

// Equal values are ignored. Outside loading the value is clamped into the range; during loading it
// is stored as given.
void TqzCustomProgressBar::SetPosition(double value) {
    if (value == GetPosition()) return;
    if (!GetComponentState().Contains(csLoading)) value = GetActiveBarProperties()->ClampPosition(value);
    SetEditValue(Variant(value));
}

// Recomputes Position from the edit value and repaints a transparent bar that has a window handle.
// The position is clamped before the view under the cursor is updated.
void TqzCustomProgressBar::SynchronizeDisplayValue() {
    Variant display;
    PrepareDisplayValue(GetEditValue(), display, Focused());
    GetBarViewInfo()->Position = display.AsDouble();
    if (GetPropertiesInUse()->GetTransparent() && HandleAllocated()) Invalidate();
    GetActiveBarProperties()->ClampViewInfoPosition(GetBarViewInfo());
    UpdateViewAtCursor();
}

// Enforcing the bounds can change the edit value. When the liveness token reports afterwards that
// the control is gone, the method returns without touching members or calling the inherited
// method.
void TqzCustomProgressBar::ApplyActiveProperties(TObject* properties) {
    if (GetProperties() && !IsEditorDestroying()) {
        const TLivenessToken alive = LivenessToken();
        EnforceValueBounds();
        if (!alive) return;
        GetActiveBarProperties()->ClampViewInfoPosition(GetBarViewInfo());
    }
    inherited::ApplyActiveProperties(properties);
    if (GetProperties() && GetPropertiesInUse()->GetTransparent() && HandleAllocated()) Invalidate();
}

void TqzCustomProgressBar::GetSizeParameters(TqzEditSizeParameters& parameters) {
    parameters.MaxLineCount = 1;
    parameters.Width = 0;
}

// FUserChange stays true while the value is written and is put back when the scope ends. Nothing
// happens unless min < max. Example: with range 0..100, an edit value of "150" is replaced by 100.
void TqzCustomProgressBar::ClampValueToBounds() {
    TFlagScope editing(FUserChange, true);
    TqzCustomProgressBarProperties* properties = GetActiveBarProperties();
    const double min = properties->GetMin(), max = properties->GetMax();
    if (!(min < max)) return;
    Variant display;
    PrepareDisplayValue(GetEditValue(), display, Focused());
    const double value = display.AsDouble();
    if (value < min)
        ApplyEditValue(Variant(min), true);
    else if (value > max)
        ApplyEditValue(Variant(max), true);
}

// Applies only to a standalone bar that is not data-bound and whose inner edit is available.
void TqzCustomProgressBar::EnforceValueBounds() {
    if (IsInplace() || IsDataBound() || IsInnerEditUnavailable()) return;
    ClampValueToBounds();
}

TqzProgressBar::TqzProgressBar(TComponent* owner) : TqzCustomProgressBar(owner, false, true) { InitializeEditor(); }

TqzProgressBar::TqzProgressBar(TComponent* owner, bool isInplace) : TqzCustomProgressBar(owner, isInplace, true) {
    InitializeEditor();
}

// ---- Streaming ---------------------------------------------------------------------------------

KOV_PUBLISHED(TqzCustomProgressBarProperties) {}

// Each property pairs a getter and a setter. Max, Min, OverloadValue, PeakValue and
// ForegroundImage use Stored predicates instead of fixed defaults.
KOV_PUBLISHED(TqzProgressBarProperties) {
    using P = TqzProgressBarProperties;
    Property("BarBevelOuter", &P::GetBarBevelOuter, &P::SetBarBevelOuter).Default(qzbvNone);
    Property("BarStyle", &P::GetBarStyle, &P::SetBarStyle).Default(qzbsSolid);
    Property("BeginColor", &P::GetBeginColor, &P::SetBeginColor).Default(TColor(0x800000));
    Property("BorderWidth", &P::GetBorderWidth, &P::SetBorderWidth).Default(TqzBorderWidth(0));
    Property("EndColor", &P::GetEndColor, &P::SetEndColor).Default(TColor(0xFFFFFF));
    Property("ForegroundImage", &P::GetForegroundImage, &P::SetForegroundImage)
        .Stored(&P::IsForegroundImageStored);
    Property("Max", &P::GetMax, &P::SetMax).Stored(&P::IsMaxStored);
    Property("Min", &P::GetMin, &P::SetMin).Stored(&P::IsMinStored);
    Property("Orientation", &P::GetOrientation, &P::SetOrientation).Default(qzorHorizontal);
    Property("OverloadBeginColor", &P::GetOverloadBeginColor, &P::SetOverloadBeginColor).Default(TColor(0x8080FF));
    Property("OverloadEndColor", &P::GetOverloadEndColor, &P::SetOverloadEndColor).Default(TColor(0xFF00FF));
    Property("OverloadValue", &P::GetOverloadValue, &P::SetOverloadValue).Stored(&P::IsOverloadValueStored);
    Property("PeakColor", &P::GetPeakColor, &P::SetPeakColor).Default(TColor(0x0000FF));
    Property("PeakSize", &P::GetPeakSize, &P::SetPeakSize).Default(TqzNaturalNumber(2));
    Property("PeakValue", &P::GetPeakValue, &P::SetPeakValue).Stored(&P::IsPeakValueStored);
    Property("ShowOverload", &P::GetShowOverload, &P::SetShowOverload).Default(false);
    Property("ShowPeak", &P::GetShowPeak, &P::SetShowPeak).Default(false);
    Property("ShowText", &P::GetShowText, &P::SetShowText).Default(true);
    Property("ShowTextStyle", &P::GetShowTextStyle, &P::SetShowTextStyle).Default(qztsPercent);
    Property("SolidTextColor", &P::GetSolidTextColor, &P::SetSolidTextColor).Default(false);
    Property("TextOrientation", &P::GetTextOrientation, &P::SetTextOrientation).Default(qzorHorizontal);
    Property("TransparentImage", &P::GetTransparentImage, &P::SetTransparentImage).Default(true);
}

KOV_PUBLISHED(TqzCustomProgressBar) {}

// Position uses the IsPositionStored predicate, and Properties exposes the bar's properties
// object.
KOV_PUBLISHED(TqzProgressBar) {
    Property("Position", &TqzProgressBar::GetPosition, &TqzProgressBar::SetPosition)
        .Stored(&TqzProgressBar::IsPositionStored);
    Property("Properties", &TqzProgressBar::GetBarProperties, &TqzProgressBar::SetBarProperties);
    Property("Transparent", &TqzProgressBar::GetTransparent, &TqzProgressBar::SetTransparent).Default(false);
}

namespace {
// Evaluated once during static initialization of this file. It registers the four enums by name,
// both properties classes, the control class, and the entry in the edit-properties registry; the
// bool only serves to run it.
const bool kProgressBarRegistered = [] {
    RegisterEnum<TqzProgressBarBevelOuter>("TqzProgressBarBevelOuter", {"qzbvNone", "qzbvLowered", "qzbvRaised"});
    RegisterEnum<TqzProgressBarOrientation>("TqzProgressBarOrientation", {"qzorHorizontal", "qzorVertical"});
    RegisterEnum<TqzProgressBarTextStyle>("TqzProgressBarTextStyle", {"qztsPercent", "qztsPosition"});
    RegisterEnum<TqzProgressBarBarStyle>("TqzProgressBarBarStyle", {"qzbsSolid", "qzbsLEDs", "qzbsGradient",
                                                                    "qzbsGradientLEDs", "qzbsBitmap",
                                                                    "qzbsBitmapLEDs"});
    RegisterInterfacedPersistentClass<TqzCustomProgressBarProperties>();
    RegisterInterfacedPersistentClass<TqzProgressBarProperties>();
    RegisterClasses({TqzProgressBar::StaticClass()});
    GetEditPropertiesRegistry()->Register(TqzProgressBarProperties::StaticClass(),
                                          "ProgressBar|Represents a ProgressBar");
    return true;
}();
} // namespace
