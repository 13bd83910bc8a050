/*
 * Implements a framed group box whose caption sits on a side, a corner or the centre, and a button
 * group that lays its items out as child buttons inside that frame. The view data measures the
 * caption, sets the border and client extents and copies everything into the view info. The view
 * info then paints the frame, either themed or by border style with an optional shadow, around a
 * caption drawn through its own bitmap. The control keeps its caption font and text in step with
 * the alignment, turning the font for side captions, and derives its client rect from the caption
 * height. Button items report additions, deletions and changes through their collection to the
 * properties. The button group answers by creating or deleting child buttons, placing them at the
 * bounds the view data computes column by column, and forwarding their input to itself.
 */
#include "suite/controls/qzGroupBox.h"

#include <algorithm>

#include "platform/runtime/Strings.h"
#include "platform/runtime/TypInfo.h"
#include "platform/winapi/Gdi.h"
#include "platform/winapi/GdiFont.h"
#include "platform/winapi/GdiText.h"
#include "suite/editors/qzEditPaintUtils.h"
#include "suite/editors/qzEditUtils.h"
#include "suite/foundation/qzContainer.h"
#include "suite/foundation/ybThemeManager.h"
#include "suite/foundation/ybUxTheme.h"

namespace {

// Distance of the caption from the end of its side for start- and end-aligned captions; it is also
// the starting x of the rect used to measure the text.
constexpr Integer kCaptionIndent = 8;
// Width in pixels of the drop shadow: with a shadow the frame gives up this many pixels on its
// right and bottom, and several caption positions are shifted by it.
constexpr Integer kShadowWidth = 3;
// Theme part id passed both to the themed background and to the themed caption colour query, so
// the two refer to the same part.
constexpr int kGroupBoxPart = 4;

// Extent helpers; an inverted rect gives a negative result, which callers clamp where it matters,
// as with the caption bitmap size.
Integer Width(const TRect& r) { return r.right - r.left; }
Integer Height(const TRect& r) { return r.bottom - r.top; }

// Packs the edge set into the bit mask that FrameSides takes and the frame code tests: left 1, top
// 2, right 4, bottom 8. For example, top plus right gives 6, the value the 3D corner step checks
// for.
TqzSides EdgesToSides(TqzBorders edges) {
    TqzSides sides = 0;
    if (edges.Contains(bLeft)) sides |= 1;
    if (edges.Contains(bTop)) sides |= 2;
    if (edges.Contains(bRight)) sides |= 4;
    if (edges.Contains(bBottom)) sides |= 8;
    return sides;
}

} // namespace

// ---- Group box properties and view data ----------------------------------------------------------

TClass TqzCustomGroupBoxProperties::GetContainerClass() const { return TqzCustomGroupBox::StaticClass(); }

// Factories the edit framework uses to make this editor's view data and view info; both must
// create group-box types because Calculate casts its view info to TqzGroupBoxViewInfo.
TqzCustomEditViewDataClass TqzCustomGroupBoxProperties::GetViewDataClass() const {
    return &CreateEditViewData<TqzGroupBoxViewData>;
}

TqzCustomEditViewInfoClass TqzCustomGroupBoxProperties::GetViewInfoClass() const {
    return &TqzGroupBoxViewInfo::CreateInstance;
}

// Null when the edited control is not a group box; every caller below returns early or falls back
// on null.
TqzCustomGroupBox* TqzGroupBoxViewData::GetGroupBox() const { return dynamic_cast<TqzCustomGroupBox*>(Edit); }

// Measured on the screen canvas with the control's caption font, so it is available before any
// paint canvas exists; returns 0 without a group box.
Integer TqzGroupBoxViewData::GetCaptionFontHeight() const {
    TqzCustomGroupBox* box = GetGroupBox();
    if (!box) return 0;
    return GetScreenCanvas()->MeasureFontHeight(box->GetCaptionFont());
}

// Side captions get no prefix processing: RefreshCaptionText already strips their accelerator
// marks, and their turned text is drawn by ExtTextOutA without prefix handling.
Integer TqzGroupBoxViewData::GetCaptionTextFlags() const {
    Integer flags = qzGraphics::tfSingleLine;
    TqzCustomGroupBox* box = GetGroupBox();
    if (box && IsVerticalCaption(box->GetAlignment())) return flags;
    return flags | qzGraphics::tfShowPrefix;
}

// Returns the caption rect in the box's own coordinates, or an empty rect when in place, without a
// box or with empty text. The text is measured first and then placed: horizontal captions are w
// wide and h high, while side captions swap the two because the text is turned. For example, with
// width 185, no shadow and text 40 wide, a centred caption gets left (185-40)/2 = 72 and a
// right-aligned one gets 185-8-40 = 137.
TRect TqzGroupBoxViewData::CalculateCaptionRect(TqzCanvas* canvas, Integer width, Integer height) {
    TqzCustomGroupBox* box = GetGroupBox();
    if (!box || IsInplace || box->GetCaptionText().empty()) return TRect{};
    canvas->SelectFont(box->GetCaptionFont());
    TRect r{kCaptionIndent, 0, kCaptionIndent, 0};
    canvas->CalcTextBounds(box->GetCaptionText(), r, TqzTextFlags(GetCaptionTextFlags() | qzGraphics::tfAlignLeft));
    const Integer w = Width(r), h = Height(r);
    // Centred and end-aligned horizontal captions, and the centred and bottom left-side ones, keep
    // clear of the shadow band.
    const Integer shadow = FStyle->GetShadow() ? kShadowWidth : 0;
    const TqzCaptionAlignment a = box->GetAlignment();
    auto horizontal = [&](Integer left) { return TRect{left, 0, left + w, h}; };
    switch (a) {
    case alTopLeft:
    case alBottomLeft:
        r = horizontal(kCaptionIndent);
        break;
    case alTopCenter:
    case alBottomCenter:
    case alCenterCenter:
        r = horizontal((width - shadow - w) / 2);
        break;
    case alTopRight:
    case alBottomRight:
        r = horizontal(width - kCaptionIndent - shadow - w);
        break;
    case alLeftTop:
        // Left-side captions start one pixel outside the left edge (x from -1 to h-1); right-side
        // ones end one pixel past the right edge (width-h+1 to width+1).
        r = TRect{-1, kCaptionIndent, h - 1, kCaptionIndent + w};
        break;
    case alLeftCenter: {
        // Centres the turned text in the height above the shadow. For example, height 105, no
        // shadow and w 40 give bottom = 105 - 32 = 73, so the rect runs from 33 to 73.
        const Integer bottom = (height - shadow) - (height - shadow - w) / 2;
        r = TRect{-1, bottom - w, h - 1, bottom};
        break;
    }
    case alLeftBottom:
        r = TRect{-1, height - shadow - kCaptionIndent - w, h - 1, height - shadow - kCaptionIndent};
        break;
    case alRightTop:
        r = TRect{width - h + 1, kCaptionIndent, width + 1, kCaptionIndent + w};
        break;
    case alRightCenter: {
        // For example, height 105 and w 40 give top 32 and bottom 72; this case does not subtract
        // the shadow.
        const Integer top = (height - w) / 2;
        r = TRect{width - h + 1, top, width + 1, top + w};
        break;
    }
    case alRightBottom:
        r = TRect{width - h + 1, height - kCaptionIndent - w, width + 1, height - kCaptionIndent};
        break;
    }
    // The switch settles only the horizontal position of bottom captions; here their vertical band
    // is moved to end two pixels above the bottom edge.
    if (IsBottomCaption(a)) r = TRect{r.left, height - h - 2, r.right, height - 2};
    // Centre-centre also needs a vertical position, centred in the height above the shadow.
    if (a == alCenterCenter) r = TRect{r.left, (height - shadow - h) / 2, r.right, (height - shadow - h) / 2 + h};
    return r;
}

bool TqzGroupBoxViewData::UsesGroupBoxNativeLook() { return IsGroupBoxNativeLook(FStyle->GetLookAndFeel()); }

// True only with a look and feel that has the native style or is of the Office11 kind, and with
// themes active for both the edit and button classes; false for a null look and feel. Being
// static, the control can call it from HasOwnBackground without view data.
bool TqzGroupBoxViewData::IsGroupBoxNativeLook(TqzLookAndFeel* lf) {
    return lf && (lf->GetNativeStyle() || lf->GetKind() == lfOffice11) && IsThemeActiveForType(ttEdit) &&
           IsThemeActiveForType(ttButton);
}

// Fills the group-box view info after the base calculation. The caption rect is computed in local
// coordinates and then moved by the bounds' origin. The caption bitmap is resized to that rect,
// never to a negative size, so an empty caption gives a 0 by 0 bitmap; PaintBackground renders the
// caption through this bitmap.
void TqzGroupBoxViewData::Calculate(TqzCanvas* canvas, const TRect& bounds, const TPoint& p, Integer button,
                                    TShiftState shift, TqzCustomEditViewInfo* viewInfo, bool isMouseEvent) {
    inherited::Calculate(canvas, bounds, p, button, shift, viewInfo, isMouseEvent);
    auto* info = static_cast<TqzGroupBoxViewInfo*>(viewInfo);
    TqzCustomGroupBox* box = GetGroupBox();
    info->EditControl = box;
    info->Designing = IsDesigning;
    info->Font = FStyle->GetEffectiveFont();
    info->GroupNative = UsesGroupBoxNativeLook();
    // Set before the null check so a missing box still leaves a defined value; transparency never
    // applies in place.
    info->TransparentGroup = box != nullptr && !IsInplace && box->UsesTransparentProperty();
    if (!box) return;
    info->Alignment = box->GetAlignment();
    info->CaptionText = box->GetCaptionText();
    info->CaptionFont = box->GetCaptionFont();
    info->CaptionFontHeight = GetCaptionFontHeight();
    info->CaptionTextFlags = GetCaptionTextFlags();
    info->CaptionRect = CalculateCaptionRect(canvas, Width(bounds), Height(bounds));
    OffsetRect(&info->CaptionRect, bounds.left, bounds.top);
    info->CaptionBitmap->SetSize(std::max<Integer>(0, Width(info->CaptionRect)),
                                 std::max<Integer>(0, Height(info->CaptionRect)));
}

// The group box has no hot or pressed state of its own: only Enabled decides, whatever the mouse
// does.
Integer TqzGroupBoxViewData::GetContainerState(const TRect& bounds, const TPoint& p, Integer button, TShiftState shift,
                                               bool isMouseEvent) {
    return Enabled ? qzcsNormal : qzcsDisabled;
}

// On the caption side the border extent is replaced, not added to, by half the caption font
// height, because the frame line runs through the middle of the caption. For example, font height
// 13 gives 7 at the top or bottom and 6 at the left or right. Centre-centre, in-place use and a
// missing box keep the base extent.
void TqzGroupBoxViewData::GetBorderExtent(TRect& rect) {
    inherited::GetBorderExtent(rect);
    TqzCustomGroupBox* box = GetGroupBox();
    if (!box || IsInplace || box->GetAlignment() == alCenterCenter) return;
    const Integer h = GetCaptionFontHeight();
    const TqzCaptionAlignment a = box->GetAlignment();
    if (IsTopCaption(a))
        rect.top = h / 2 + 1;
    else if (IsBottomCaption(a))
        rect.bottom = h / 2 + 1;
    else if (IsLeftCaption(a))
        rect.left = h / 2;
    else
        rect.right = h / 2;
}

// Starts from the plain edit border extent, not this class's caption-adjusted one, and then sets
// the caption side to the full caption height plus 3, so content starts clear of the caption; for
// example, height 13 gives 16. TqzCustomGroupBox::GetCaptionClientExtent computes the same from
// the control side and must agree with it.
void TqzGroupBoxViewData::GetClientExtent(TqzCanvas* canvas, TqzCustomEditViewInfo* viewInfo, TRect& rect) {
    TqzCustomEditViewData::GetBorderExtent(rect);
    TqzCustomGroupBox* box = GetGroupBox();
    if (!box || IsInplace || box->GetAlignment() == alCenterCenter) return;
    const Integer h = GetCaptionFontHeight() + 3;
    const TqzCaptionAlignment a = box->GetAlignment();
    if (IsTopCaption(a))
        rect.top = h;
    else if (IsBottomCaption(a))
        rect.bottom = h;
    else if (IsLeftCaption(a))
        rect.left = h;
    else
        rect.right = h;
}

// Ultra-flat and Office11 borders follow the enabled state: the highlight border colour (its
// Office11 variant for that style) when enabled, clBtnShadow when not; every other style uses the
// style's border colour.
TColor TqzGroupBoxViewData::CalculateBorderColor() {
    const TqzEditBorderStyle style = NormalStyle()->GetEditBorderStyle();
    if (style == ebsUltraFlat || style == ebsOffice11)
        return Enabled ? GetHighlightBorderColor(style == ebsOffice11) : clBtnShadow;
    return FStyle->GetBorderColor();
}

// ---- Group box view info ---------------------------------------------------------------------------

void TqzGroupBoxButtonViewInfo::Assign(TPersistent* source) {
    // Base fields are copied first; the group-box fields are copied only from a source of the same
    // type and otherwise keep their values.
    inherited::Assign(source);
    if (auto* other = dynamic_cast<TqzGroupBoxButtonViewInfo*>(source)) {
        ItemIndex = other->ItemIndex;
        Caption = other->Caption;
        Column = other->Column;
        Row = other->Row;
        Native = other->Native;
        ButtonStyle = other->ButtonStyle;
        IsDesigning = other->IsDesigning;
        ThemePart = other->ThemePart;
        ThemeStateId = other->ThemeStateId;
        PartiallyTransparent = other->PartiallyTransparent;
    }
}

// CaptionCanvas wraps CaptionBitmap's canvas, so the bitmap member must be declared, and therefore
// constructed, before the canvas member.
TqzGroupBoxViewInfo::TqzGroupBoxViewInfo()
    : CaptionBitmap(std::make_unique<TBitmap>()), CaptionCanvas(std::make_unique<TqzCanvas>(CaptionBitmap->GetCanvas())) {}

TqzGroupBoxViewInfo::~TqzGroupBoxViewInfo() = default;

// Gives the edit framework a factory for group-box button infos, which is what makes the
// static_casts to TqzGroupBoxButtonViewInfo in the button group view data valid.
TqzEditButtonViewInfoClass TqzGroupBoxViewInfo::GetButtonViewInfoClass() {
    return [] { return static_cast<TqzEditButtonViewInfo*>(new TqzGroupBoxButtonViewInfo()); };
}

// The caption rect shares Bounds' coordinates and must move with them; the caption bitmap keeps
// its size, since only the position changes.
void TqzGroupBoxViewInfo::MoveBy(Integer dx, Integer dy) {
    inherited::MoveBy(dx, dy);
    OffsetRect(&CaptionRect, dx, dy);
}

void TqzGroupBoxViewInfo::Draw(TqzCanvas* canvas) { PaintBackground(canvas); }

// Paints the frame and background, then the caption, then the items. In place there is no frame or
// caption, only a filled background under the items.
void TqzGroupBoxViewInfo::PaintBackground(TqzCanvas* canvas) {
    if (IsInplace) {
        FillRectWithColor(canvas, Bounds, BackgroundColor);
        PaintItems(canvas);
        return;
    }
    // Clipping out the caption rect keeps the frame line from running through the text; the
    // caller's clip is restored on both the normal and the exception path.
    if (!CaptionText.empty() && Width(CaptionRect) > 0 && Height(CaptionRect) > 0) {
        std::unique_ptr<TqzRegion> clip = canvas->CopyClipRegion();
        canvas->ExcludeClipArea(CaptionRect);
        try {
            PaintFrameAndBackground(canvas, false);
        } catch (...) {
            canvas->ApplyClipRegion(std::move(clip));
            throw;
        }
        canvas->ApplyClipRegion(std::move(clip));
        // The caption goes through its own bitmap: the background under it, then the text.
        TqzCanvas* captionCanvas = CaptionCanvas.get();
        const TRect local{0, 0, Width(CaptionRect), Height(CaptionRect)};
        // The caption area of the canvas has not been touched by the frame at this point, so for a
        // transparent box it still holds what lies behind and is copied in as the caption's
        // background.
        if (TransparentGroup && EditControl)
            captionCanvas->CopyRectFrom(local, canvas->Canvas, CaptionRect);
        else
            FillRectWithColor(captionCanvas, local, BackgroundColor);
        PaintCaption(captionCanvas);
        // The bitmap matches CaptionRect in size because Calculate set it so; copying it back puts
        // the finished caption into the gap left in the frame.
        canvas->CopyRectFrom(CaptionRect, CaptionBitmap->GetCanvas(), local);
    } else {
        // The frame lines leave the clip area while they are drawn; the caller's comes back.
        std::unique_ptr<TqzRegion> clip = canvas->CopyClipRegion();
        try {
            PaintFrameAndBackground(canvas, false);
        } catch (...) {
            canvas->ApplyClipRegion(std::move(clip));
            throw;
        }
        canvas->ApplyClipRegion(std::move(clip));
    }
    // Items paint last, over frame and caption, under the caller's restored clip.
    PaintItems(canvas);
}

// Paints the frame and the background inside it. With the native look, the themed part draws the
// frame, its edge moved in by half the caption height on the caption side. Otherwise the frame is
// drawn by border style, and the strip between the box edge and the frame line on the caption side
// is filled. The border bands are then clipped out so later fills cannot cover them, and the
// inside is filled last. When clearBrush is set, only the parent image is painted.
void TqzGroupBoxViewInfo::PaintFrameAndBackground(TqzCanvas* canvas, bool clearBrush) {
    const Integer h = CaptionFontHeight;
    if (GroupNative) {
        HTHEME theme = OpenThemeForType(ttButton);
        // The same enabled/disabled state pair is passed to the themed caption colour query in
        // PaintCaption.
        const int state = Enabled ? 1 : 2;
        if (TransparentGroup && EditControl)
            PaintParentImageBehind(EditControl, canvas, Bounds);
        else
            FillRectWithColor(canvas, Bounds, BackgroundColor);
        // Without a theme handle, or with no border, the native look ends with the background
        // alone.
        if (theme && EditBorderStyle != ebsNone) {
            RECT r = Bounds;
            const TqzCaptionAlignment a = Alignment;
            if (IsTopCaption(a))
                r.top += h / 2;
            else if (IsBottomCaption(a))
                r.bottom -= h / 2;
            else if (IsLeftCaption(a))
                r.left += h / 2;
            else if (IsRightCaption(a))
                r.right -= h / 2;
            UxDrawThemeBackground(theme, canvas->DeviceContext(), kGroupBoxPart, state, &r, nullptr);
        }
        return;
    }
    if (clearBrush) {
        if (EditControl) PaintParentImageBehind(EditControl, canvas, Bounds);
        return;
    }
    const TRect bounds = Bounds;
    TRect frame = bounds;
    if (Shadow) {
        frame.right -= kShadowWidth;
        frame.bottom -= kShadowWidth;
    }
    // Border thickness by style: 0 for none, 2 for thick, flat and 3D, 1 for the rest. It sets
    // both the strip size and the inset of the inside fill.
    const Integer borderWidth = EditBorderStyle == ebsNone                                      ? 0
                                : EditBorderStyle == ebsThick || EditBorderStyle == ebsFlat ||
                                          EditBorderStyle == ebs3D
                                    ? 2
                                    : 1;
    const TqzCaptionAlignment a = Alignment;
    // Places the frame line half a caption height in. For example, caption height 13 with a single
    // border gives gap 6 + 1 - 1 = 6, so with a top caption the strip covers rows 0 to 5 and the
    // frame starts at row 6.
    const Integer gap = a == alCenterCenter ? 0 : h / 2 + 1 - borderWidth;
    // Shadow gaps are filled with the parent's colour, falling back to the background colour when
    // there is no control or parent.
    const TColor parentColor =
        EditControl && EditControl->GetParent() ? EditControl->GetParent()->GetColor() : BackgroundColor;
    if (a != alCenterCenter && gap > 0) {
        TRect strip = bounds;
        if (IsTopCaption(a)) {
            strip.bottom = bounds.top + gap;
            frame.top = strip.bottom;
        } else if (IsBottomCaption(a)) {
            strip.top = frame.bottom - gap;
            frame.bottom = strip.top;
        } else if (IsLeftCaption(a)) {
            // Left and right strips are one pixel narrower than the gap, so the frame on those
            // sides sits one pixel nearer the edge than on the top and bottom.
            strip.right = bounds.left + gap - 1;
            frame.left = strip.right;
        } else {
            strip.left = frame.right - gap + 1;
            frame.right = strip.left;
        }
        if (TransparentGroup && EditControl)
            PaintParentImageBehind(EditControl, canvas, strip);
        else
            FillRectWithColor(canvas, strip, BackgroundColor);
    }
    const TqzSides sides = EdgesToSides(Edges);
    // Clips out a band of the given width along each drawn side, so the inside fill and item
    // painting cannot overwrite the frame; a side not in sides gives a zero-width band.
    auto excludeFrame = [&](Integer width) {
        TRect inner = frame;
        if (sides & 1) inner.left += width;
        if (sides & 2) inner.top += width;
        if (sides & 4) inner.right -= width;
        if (sides & 8) inner.bottom -= width;
        canvas->ExcludeClipArea(TRect{frame.left, frame.top, frame.right, inner.top});
        canvas->ExcludeClipArea(TRect{frame.left, inner.bottom, frame.right, frame.bottom});
        canvas->ExcludeClipArea(TRect{frame.left, inner.top, inner.left, inner.bottom});
        canvas->ExcludeClipArea(TRect{inner.right, inner.top, frame.right, inner.bottom});
    };
    Integer inset = 0;
    switch (EditBorderStyle) {
    case ebsNone:
        // With no border there is no frame line, but the spots a shadow would leave are still
        // covered with the parent colour.
        if (Shadow) {
            if (IsTopCaption(a))
                FillRectWithColor(canvas, TRect{frame.right, bounds.top + 3, frame.right + 3, bounds.top + 5},
                                  parentColor);
            else
                FillRectWithColor(canvas, TRect{bounds.left + 3, bounds.top + 5, bounds.left + 5, bounds.bottom - 2},
                                  parentColor);
        }
        break;
    case ebsThick:
        canvas->FrameSides(frame, BorderColor, sides, 2);
        excludeFrame(2);
        inset = 2;
        break;
    case ebsFlat:
        canvas->FrameSides(frame, clBtnShadow, sides, 1);
        {
            TRect inner = frame;
            InflateRect(&inner, -1, -1);
            canvas->FrameSides(inner, clBtnHighlight, sides, 1);
        }
        excludeFrame(2);
        inset = 2;
        break;
    case ebs3D:
        // The two one-pixel frames, offset from each other by one pixel, overlap into a double
        // line of highlight and shadow; this needs Ctl3D on the control, or no control at all.
        if (EditControl == nullptr || EditControl->GetCtl3D()) {
            canvas->FrameSides(TRect{frame.left + 1, frame.top + 1, frame.right, frame.bottom}, clBtnHighlight, sides, 1);
            canvas->FrameSides(TRect{frame.left, frame.top, frame.right - 1, frame.bottom - 1}, clBtnShadow, sides, 1);
            // Where the top and right sides (mask 6) or the left and bottom sides (mask 9) meet,
            // the corner pixel left by the two frames is set to the background colour.
            if ((sides & 6) == 6) canvas->SetPixelColor(frame.right - 1, frame.top, BackgroundColor);
            if ((sides & 9) == 9) canvas->SetPixelColor(frame.left, frame.bottom - 1, BackgroundColor);
        } else {
            // Without Ctl3D the frame is a window-frame line with a background-coloured line
            // inside it.
            canvas->FrameSides(frame, clWindowFrame, sides, 1);
            TRect inner = frame;
            InflateRect(&inner, -1, -1);
            canvas->FrameSides(inner, BackgroundColor, sides, 1);
        }
        excludeFrame(2);
        inset = 2;
        break;
    default: // single, ultra-flat, Office11
        canvas->FrameSides(frame, BorderColor, sides, 1);
        excludeFrame(1);
        inset = 1;
        break;
    }
    // Shadow painting is clipped to the bounds, and that clip is undone afterwards. The shadow
    // bands to the right of and below the frame are then excluded so the inside fill cannot paint
    // over them. The shadow itself is drawn only for top, left and centre captions.
    if (Shadow) {
        std::unique_ptr<TqzRegion> clip = canvas->CopyClipRegion();
        canvas->IntersectClipArea(bounds);
        if (EditBorderStyle != ebsNone) {
            if (IsTopCaption(a))
                FillRectWithColor(canvas, TRect{frame.right, frame.top, frame.right + 3, bounds.top + gap + 3},
                                  parentColor);
            else if (IsLeftCaption(a))
                FillRectWithColor(canvas, TRect{frame.left, frame.bottom, bounds.left + gap + 2, frame.bottom + 3},
                                  parentColor);
        }
        if (IsTopCaption(a) || IsLeftCaption(a) || a == alCenterCenter) DrawContainerShadow(canvas, frame);
        canvas->ApplyClipRegion(std::move(clip));
        canvas->ExcludeClipArea(TRect{frame.right, bounds.top, bounds.right, bounds.bottom});
        canvas->ExcludeClipArea(TRect{bounds.left, frame.bottom, bounds.right, bounds.bottom});
    }
    // The inset applies on every side, so on a side without an edge a band of the border width is
    // left unpainted.
    TRect inside = frame;
    InflateRect(&inside, -inset, -inset);
    if (TransparentGroup && EditControl)
        PaintParentImageBehind(EditControl, canvas, inside);
    else
        FillRectWithColor(canvas, inside, BackgroundColor);
}

// Draws the caption text into the caption canvas, whose origin is the corner of the caption rect.
// Colour: with the native look, the theme's text colour when the query succeeds and the caption
// font's colour otherwise; without it, the view info's TextColor.
void TqzGroupBoxViewInfo::PaintCaption(TqzCanvas* canvas) {
    if (!CaptionFont) return;
    canvas->SelectFont(CaptionFont);
    TColor color = CaptionFont->GetColor();
    if (GroupNative) {
        COLORREF themed = 0;
        if (HTHEME theme = OpenThemeForType(ttButton))
            if (UxGetThemeColor(theme, kGroupBoxPart, Enabled ? 1 : 2, 3803, &themed) == S_OK) color = TColor(themed);
    } else {
        color = TextColor;
    }
    canvas->CurrentFont()->SetColor(color);
    canvas->SetBrushColor(BackgroundColor);
    // A clear brush lets the copied background show under the text of a transparent box.
    canvas->CurrentBrush()->SetStyle(TransparentGroup ? bsClear : bsSolid);
    const TRect local{0, 0, Width(CaptionRect), Height(CaptionRect)};
    HDC dc = canvas->DeviceContext();
    if (IsVerticalCaption(Alignment)) {
        // The turned font is made for the output from the caption font's description.
        LOGFONTA lf = GetCanvasLogFont(canvas);
        // GDI angles are in tenths of a degree: 900 turns the text to read upwards for left
        // captions, and 2700 turns it to read downwards for right captions.
        const LONG angle = IsLeftCaption(Alignment) ? 900 : 2700;
        lf.lfEscapement = angle;
        lf.lfOrientation = angle;
        lf.lfOutPrecision = OUT_TT_ONLY_PRECIS;
        // A new turned font is made on every paint and deleted after use; it is selected out
        // first, since GDI does not delete a font still selected into a DC.
        HFONT turned = CreateFontIndirectA(&lf);
        HGDIOBJ oldFont = SelectObject(dc, turned);
        SetBkMode(dc, TransparentGroup ? TRANSPARENT : OPAQUE);
        SetBkColor(dc, ColorToRGB(BackgroundColor));
        SetTextColor(dc, ColorToRGB(color));
        // Turned text grows away from its origin, so a left caption starts at the bottom-left
        // corner and a right caption at the top-right. For example, a 13 by 40 caption starts at
        // (0, 39) or (13, 1).
        const Integer x = IsLeftCaption(Alignment) ? 0 : local.right;
        const Integer y = IsLeftCaption(Alignment) ? local.bottom - 1 : local.top + 1;
        const RECT clip = local;
        // ETO_CLIPPED keeps the text inside the caption rect, and ETO_OPAQUE fills that rect with
        // the background colour unless the box is transparent.
        ExtTextOutA(dc, x, y, ETO_CLIPPED | (TransparentGroup ? 0 : ETO_OPAQUE), &clip, CaptionText.c_str(),
                    UINT(CaptionText.size()), nullptr);
        SelectObject(dc, oldFont);
        DeleteObject(turned);
        return;
    }
    canvas->OutputText(CaptionText, local, true, TqzTextFlags(CaptionTextFlags | qzGraphics::tfAlignLeft));
}

// ---- Group box -------------------------------------------------------------------------------------

TqzCustomGroupBox::TqzCustomGroupBox(TComponent* owner, bool isInplace) : TqzCustomEdit(owner, isInplace, true) {
    // The base is told to defer, and InitializeEditor runs here, where virtual calls made during
    // construction reach this class's overrides. The three-argument constructor leaves this to a
    // derived constructor, as TqzCustomButtonGroup does.
    InitializeEditor();
}

TqzCustomGroupBox::TqzCustomGroupBox(TComponent* owner, bool isInplace, bool deferInitialization)
    : TqzCustomEdit(owner, isInplace, deferInitialization) {}

TqzCustomGroupBox::~TqzCustomGroupBox() = default;

// Makes the box a container for child controls and sets its default size. It builds the caption
// font before refreshing it, because RefreshCaptionFont does nothing while the font is missing.
// The box is no tab stop itself; FocusFirstChild passes focus to its children.
void TqzCustomGroupBox::Initialize() {
    inherited::Initialize();
    TControlStyle style = GetControlStyle();
    style.Include(csAcceptsControls);
    style.Include(csCaptureMouse);
    style.Include(csClickEvents);
    SetControlStyle(style);
    SetWidth(185);
    SetHeight(105);
    SetAutoSize(false);
    FCaptionFont = std::make_unique<TFont>();
    RefreshCaptionFont();
    RefreshCaptionText();
    SetTabStop(false);
}

// Copies the active style's effective font, or the base style's, and for side captions replaces it
// with a turned copy built from the same description. It returns early when in place, before the
// font exists, without a style, and when the font already has the wanted angle.
void TqzCustomGroupBox::RefreshCaptionFont() {
    if (!FCaptionFont || IsInplace()) return;
    TqzContainerStyle* style = GetActiveStyle();
    if (!style) style = GetStyle();
    if (!style) return;
    FCaptionFont->Assign(style->GetEffectiveFont());
    if (!IsVerticalCaption(FAlignment)) return;
    LOGFONTA lf{};
    GetObjectA(FCaptionFont->GetHandle(), sizeof(lf), &lf);
    TqzCanvas* screen = GetScreenCanvas();
    screen->SelectFont(FCaptionFont.get());
    TEXTMETRICA tm{};
    GetTextMetricsA(screen->DeviceContext(), &tm);
    // Only outline fonts turn: anything else is drawn in Arial.
    if ((tm.tmPitchAndFamily & TMPF_TRUETYPE) == 0) {
        // The face name is zeroed first, so nothing of the old name remains behind the five
        // characters copied in.
        std::fill(std::begin(lf.lfFaceName), std::end(lf.lfFaceName), '\0');
        std::copy_n("Arial", 5, lf.lfFaceName);
    }
    const LONG angle = IsLeftCaption(FAlignment) ? 900 : 2700;
    if (lf.lfEscapement == angle) return;
    lf.lfEscapement = angle;
    lf.lfOrientation = angle;
    lf.lfOutPrecision = OUT_TT_ONLY_PRECIS;
    FCaptionFont->SetHandle(CreateFontIndirectA(&lf));
}

void TqzCustomGroupBox::RefreshCaptionText() {
    // Side captions are drawn with ExtTextOutA, which does not interpret accelerator marks, so the
    // marks are removed here; horizontal captions keep them for prefix drawing.
    FCaptionText = IsVerticalCaption(FAlignment) ? RemoveAcceleratorPrefixes(GetCaption()) : GetCaption();
}

// Font and text both depend on the alignment and the view uses both, so they are refreshed first;
// Realign then moves the children, because the caption side of the client rect has changed.
void TqzCustomGroupBox::SetAlignment(TqzCaptionAlignment value) {
    if (value == FAlignment) return;
    FAlignment = value;
    RefreshCaptionFont();
    RefreshCaptionText();
    UpdateViewAtCursor();
    Realign();
}

// Control-side twin of TqzGroupBoxViewData::GetClientExtent: the caption side becomes the caption
// font height plus 3, measured with the control's caption font. For example, height 13 gives 16.
TRect TqzCustomGroupBox::GetCaptionClientExtent() {
    TRect extent = GetBorderExtent();
    if (IsInplace() || FAlignment == alCenterCenter) return extent;
    const Integer h = GetScreenCanvas()->MeasureFontHeight(FCaptionFont.get()) + 3;
    if (IsTopCaption(FAlignment))
        extent.top = h;
    else if (IsBottomCaption(FAlignment))
        extent.bottom = h;
    else if (IsLeftCaption(FAlignment))
        extent.left = h;
    else
        extent.right = h;
    return extent;
}

void TqzCustomGroupBox::AdjustClientRect(RECT& rect) {
    // During destruction, or before Initialize has created the caption font, the base client rect
    // is used.
    if (GetComponentState().Contains(csDestroying) || !FCaptionFont) {
        inherited::AdjustClientRect(rect);
        return;
    }
    const TRect extent = GetCaptionClientExtent();
    // For example, a top caption of height 13 (extent top 16) with the other extents at 1 and a
    // size of 185 by 105 gives a client rect from (1, 16) to (184, 104).
    rect = RECT{extent.left, extent.top, GetWidth() - extent.right, GetHeight() - extent.bottom};
}

void TqzCustomGroupBox::HandleLookAndFeelChange() {
    inherited::HandleLookAndFeelChange();
    Invalidate();
}

// The caption font is refreshed before the base handler runs, so anything the base triggers
// already sees the new font.
void TqzCustomGroupBox::StyleChanged(TqzContainerStyle* sender) {
    RefreshCaptionFont();
    inherited::StyleChanged(sender);
}

// The group box paints its whole bounds: the frame lies along them (a shadow's band aside, which
// the region's shadow copy covers), and only on a side without an edge the frame's own width
// stays unpainted. The border extent of an editor (a transparent border, say) is no measure of it.
TRect TqzCustomGroupBox::GetRegionRect() {
    TqzCustomEditViewInfo* info = GetViewInfo();
    TRect r = info->Bounds;
    if (info->Shadow) {
        r.right -= kShadowWidth;
        r.bottom -= kShadowWidth;
    }
    ShrinkSidesWithoutEdges(r, GetContainerBorderWidth(TqzContainerBorderStyle(info->EditBorderStyle)),
                            GetStyle()->GetEdges());
    // The caption side reaches to the control's edge, so the caption, which lies over the frame
    // line rather than inside the frame, is part of the region.
    if (IsTopCaption(FAlignment))
        r.top = 0;
    else if (IsBottomCaption(FAlignment))
        r.bottom = GetHeight();
    else if (IsLeftCaption(FAlignment))
        r.left = 0;
    else if (IsRightCaption(FAlignment))
        r.right = GetWidth();
    return r;
}

TqzContainerStyle* TqzCustomGroupBox::SelectStateStyle() {
    // A disabled box draws with the disabled style, an enabled one with the normal style.
    return GetEnabled() ? TqzContainer::GetStyle() : TqzContainer::GetStyleDisabled();
}

// The themed frame (also the Office11 one) fills the box: children show it through.
bool TqzCustomGroupBox::HasOwnBackground() {
    return TqzGroupBoxViewData::IsGroupBoxNativeLook(GetStyle()->GetLookAndFeel()) && GetParentBackground() &&
           !IsInplace() && !GetTransparent();
}

// Realign so the children follow the client rect, which depends on font height.
void TqzCustomGroupBox::HandleFontChange() {
    inherited::HandleFontChange();
    Realign();
}

void TqzCustomGroupBox::HandleTextChange() {
    inherited::HandleTextChange();
    RefreshCaptionText();
    UpdateViewAtCursor();
}

// Focuses the first child in tab order that can take focus, skipping the box itself.
// FIsSelectingFirst is true only while SetFocus runs and is cleared again if it throws. Returns
// false when no child qualifies.
bool TqzCustomGroupBox::FocusFirstChild() {
    std::vector<TWinControl*> list;
    GetTabOrderList(list);
    for (TWinControl* control : list)
        if (control != this && control->CanFocus()) {
            FIsSelectingFirst = true;
            try {
                control->SetFocus();
            } catch (...) {
                FIsSelectingFirst = false;
                throw;
            }
            FIsSelectingFirst = false;
            return true;
        }
    return false;
}

// Handles the caption's accelerator key: when the key matches and the box can take focus, focus
// moves to the first child. The key counts as handled even if no child takes focus.
bool TqzCustomGroupBox::HandleDialogChar(char32_t ch) {
    if (!IsAccel(UINT(ch), GetCaption()) || !CanFocus()) return false;
    FocusFirstChild();
    return true;
}

void TqzCustomGroupBox::HandleWindowMessage(TMessage& message) {
    // A result of 1 tells the sender the dialog character was consumed; other messages and
    // unmatched characters go to the base.
    if (message.Msg == CM_DIALOGCHAR && HandleDialogChar(char32_t(message.WParam))) {
        message.Result = 1;
        return;
    }
    inherited::HandleWindowMessage(message);
}

// ---- Button group items --------------------------------------------------------------------------

TqzButtonGroupItem::TqzButtonGroupItem(TCollection* collection, bool notify) : TCollectionItem(collection) {
    // Action codes passed to the collection: 0 on creation (only when notify is set), 1 on
    // deletion, and 2 on a change of caption or enabled state, or on Assign.
    if (notify) NotifyItem(0);
}

TqzButtonGroupItem::~TqzButtonGroupItem() {
    // Skips the deletion notice if one has already been sent, so an item is reported deleted at
    // most once.
    if (!FDeletionTold) NotifyItem(1);
}

void TqzButtonGroupItem::NotifyItem(Integer action) {
    if (action == 1) FDeletionTold = true;
    // Notices go only to a TqzButtonGroupItems collection; in any other collection the item stays
    // silent.
    if (auto* items = dynamic_cast<TqzButtonGroupItems*>(GetCollection())) items->ItemChanged(this, GetIndex(), action);
}

// Copies caption, enabled state and tag from another item and reports a single change; any other
// source goes to the base.
void TqzButtonGroupItem::Assign(TPersistent* source) {
    if (auto* other = dynamic_cast<TqzButtonGroupItem*>(source)) {
        FCaption = other->FCaption;
        FEnabled = other->FEnabled;
        FTag = other->FTag;
        NotifyItem(2);
        return;
    }
    inherited::Assign(source);
}

void TqzButtonGroupItem::SetCaption(const String& value) {
    if (value == FCaption) return;
    FCaption = value;
    NotifyItem(2);
}

void TqzButtonGroupItem::SetEnabled(bool value) {
    if (value == FEnabled) return;
    FEnabled = value;
    NotifyItem(2);
}

TqzButtonGroupItems::TqzButtonGroupItems(TPersistent* owner, TCollectionItemClass itemClass)
    : TOwnedCollection(owner, itemClass) {}

// Makes an item's change visible to the owner. While properties->Changed runs, the item-update
// flag is set and the changed index and action can be read, which lets
// TqzCustomButtonGroup::SyncButtonCount add or delete one button instead of resyncing them all.
// Nothing happens during BeginUpdate or when the owner is not an edit properties object. The old
// flag is restored afterwards, including on an exception.
void TqzButtonGroupItems::ItemChanged(TqzButtonGroupItem*, Integer index, Integer action) {
    auto* properties = dynamic_cast<TqzCustomEditProperties*>(GetOwner());
    if (!properties || GetUpdateCount() > 0) return;
    const bool oldUpdate = FItemUpdate;
    FItemUpdate = true;
    FChangedIndex = index;
    FChangedAction = action;
    try {
        properties->Changed();
    } catch (...) {
        FItemUpdate = oldUpdate;
        throw;
    }
    FItemUpdate = oldUpdate;
}

void TqzButtonGroupItems::Update(TCollectionItem* item) {
    inherited::Update(item);
    // A null item means the whole collection changed; that is sent as a plain Changed without
    // item-update data, so listeners do a full resync.
    if (item) return; // single items tell their own change
    if (auto* properties = dynamic_cast<TqzCustomEditProperties*>(GetOwner())) properties->Changed();
}

// ---- Button group properties -----------------------------------------------------------------------

TqzCustomButtonGroupProperties::TqzCustomButtonGroupProperties(TPersistent* owner)
    : TqzCustomGroupBoxProperties(owner) {}

// BeginUpdate on the detached collection makes each item's deletion notice stop in ItemChanged,
// and FItems is already empty while the items are destroyed.
TqzCustomButtonGroupProperties::~TqzCustomButtonGroupProperties() {
    if (FItems) {
        // The items leave without telling a properties object that is going.
        auto items = std::move(FItems);
        items->BeginUpdate();
        items.reset();
    }
}

TqzButtonGroupItems* TqzCustomButtonGroupProperties::CreateItems() {
    return new TqzButtonGroupItems(this, TCollectionItemClass::Of<TqzButtonGroupItem>());
}

TqzButtonGroupItems* TqzCustomButtonGroupProperties::GetItems() {
    // The collection is created on first use, so GetItems never returns null.
    if (!FItems) FItems.reset(CreateItems());
    return FItems.get();
}

void TqzCustomButtonGroupProperties::SetColumns(Integer value) {
    // A value below one column is stored as one.
    value = std::max<Integer>(1, value);
    if (value == FColumns) return;
    FColumns = value;
    Changed();
}

void TqzCustomButtonGroupProperties::SetWordWrap(bool value) {
    if (value == FWordWrap) return;
    FWordWrap = value;
    Changed();
}

// Sources of another type go straight to the base. Otherwise the base fields, columns, items and
// word wrap are copied between BeginUpdate and EndUpdate, and EndUpdate also runs when a step
// throws.
void TqzCustomButtonGroupProperties::Assign(TPersistent* source) {
    auto* other = dynamic_cast<TqzCustomButtonGroupProperties*>(source);
    if (!other) {
        inherited::Assign(source);
        return;
    }
    BeginUpdate();
    try {
        inherited::Assign(source);
        SetColumns(other->FColumns);
        GetItems()->Assign(other->GetItems());
        SetWordWrap(other->FWordWrap);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

TqzCustomEditProperties* TqzCustomButtonGroupProperties::CreateOfSameClass() {
    auto* sample = static_cast<TqzCustomButtonGroupProperties*>(inherited::CreateOfSameClass());
    // Builds a sample copy with three items captioned "A", "B" and "C", laid out in three columns.
    for (const char* caption : {"A", "B", "C"})
        static_cast<TqzButtonGroupItem*>(sample->GetItems()->Add())->SetCaption(caption);
    sample->SetColumns(3);
    return sample;
}

Integer TqzCustomButtonGroupProperties::GetSupportedOperations() {
    return GetItems()->GetCount() == 0 ? 0x88F : 0x8AF;
}

// Spreads the items evenly: first the rows needed for the wanted columns, then the columns needed
// for those rows. For example, 4 items in 3 columns give rows (4+2)/3 = 2 and then columns (4+1)/2
// = 2, so the column-major layout gets two full columns instead of leaving the third empty. With 7
// items, 3 columns stay 3. With no items the set column count is used, and never less than 1.
Integer TqzCustomButtonGroupProperties::GetColumnCount() {
    const Integer count = GetItems()->GetCount();
    Integer columns = std::min(FColumns, count);
    if (count == 0) columns = FColumns;
    if (columns <= 0) columns = 1;
    if (count == 0) return columns;
    const Integer rows = (count + columns - 1) / columns;
    return (count + rows - 1) / rows;
}

// The rows needed to hold every item in the computed columns, at least 1; for example, 7 items in
// 3 columns give 3 rows, and no items give 1.
Integer TqzCustomButtonGroupProperties::GetRowCount() {
    const Integer count = GetItems()->GetCount();
    const Integer columns = std::max<Integer>(1, GetColumnCount());
    return std::max<Integer>(1, (count + columns - 1) / columns);
}

// ---- Button group view data ------------------------------------------------------------------------

bool TqzButtonGroupViewData::IsNativeStyleFor(TqzLookAndFeel* lookAndFeel) {
    // False for a null look and feel.
    return lookAndFeel && IsNativeStyleUsable(lookAndFeel->GetNativeStyle(), ttButton);
}

Integer TqzButtonGroupViewData::GetCaptionTextFlagsFor(bool measuring) {
    Integer flags = qzGraphics::tfAlignLeft | qzGraphics::tfAlignVCenter | qzGraphics::tfShowPrefix;
    // Word breaking is used only when measuring with WordWrap on; drawing, and measuring without
    // word wrap, use a single line.
    if (GetButtonGroupProperties()->GetWordWrap() && measuring)
        flags |= qzGraphics::tfWordBreak | qzGraphics::tfNoClip;
    else
        flags |= qzGraphics::tfSingleLine;
    return flags;
}

void TqzButtonGroupViewData::CalculateButtonCaptions(TqzCustomEditViewInfo* viewInfo) {
    TqzButtonGroupItems* items = GetButtonGroupProperties()->GetItems();
    // Copies captions for as many buttons as both the view info and the item list have.
    for (Integer i = 0; i < viewInfo->GetButtonCount() && i < items->GetCount(); ++i)
        static_cast<TqzGroupBoxButtonViewInfo*>(viewInfo->GetButtonInfo(i))->Caption = items->GetItem(i)->GetCaption();
}

// Lays items out column by column: item i goes to column i / rows and row i % rows, so with 3 rows
// item 4 lands in column 1, row 1. The columns share the client width minus the spacing. The rows
// share the client height, with the remainder split above and below; for example, 101 pixels over
// 3 rows gives rows of 33 starting 1 pixel down.
void TqzButtonGroupViewData::CalculateButtonPositions(TqzCanvas* canvas, TqzCustomEditViewInfo* viewInfo) {
    TqzCustomButtonGroupProperties* p = GetButtonGroupProperties();
    const Integer count = p->GetItems()->GetCount();
    viewInfo->SetButtonCount(count);
    if (count == 0) return;
    TqzButtonGroupMetrics m;
    GetButtonMetrics(canvas, m);
    const Integer columns = std::max<Integer>(1, p->GetColumnCount());
    const Integer rows = p->GetRowCount();
    TRect extent;
    GetClientExtent(canvas, viewInfo, extent);
    const TRect& b = viewInfo->Bounds;
    const Integer columnWidth =
        (b.right + m.WidthAdjustment2 - b.left - extent.left - extent.right - (columns - 1) * m.ColumnSpacing) / columns;
    const Integer available = b.bottom - b.top - extent.top - extent.bottom;
    const Integer rowHeight = available / rows;
    const Integer firstRow = b.top + extent.top + (available % rows) / 2;
    for (Integer i = 0; i < count; ++i) {
        auto* info = static_cast<TqzGroupBoxButtonViewInfo*>(viewInfo->GetButtonInfo(i));
        info->ItemIndex = i;
        info->ButtonIndex = i;
        info->Column = i / rows;
        info->Row = i % rows;
        const Integer left = b.left + extent.left + (columnWidth + m.ColumnSpacing) * info->Column + m.LeftOffset;
        const Integer top = firstRow + rowHeight * info->Row;
        info->Bounds = TRect{left, top, left + columnWidth, top + rowHeight};
        info->VisibleBounds = info->Bounds;
    }
}

// Recalculates button bounds and captions, then each button's state, style and transparency. The
// old states are saved before SetButtonCount may change the buttons, and the old pressed index is
// kept only for mouse events. A disabled editor disables every button.
void TqzButtonGroupViewData::CalculateButtons(TqzCanvas* canvas, const TRect& bounds, const TPoint& p, Integer button,
                                              TShiftState shift, TqzCustomEditViewInfo* viewInfo, bool isMouseEvent) {
    auto* info = static_cast<TqzButtonGroupViewInfo*>(viewInfo);
    info->Bounds = bounds;
    const Integer oldPressed = isMouseEvent ? info->PressedButton : -1;
    std::vector<Integer> oldStates;
    for (Integer i = 0; i < info->GetButtonCount(); ++i) oldStates.push_back(info->GetButtonInfo(i)->Data.State);
    CalculateButtonPositions(canvas, viewInfo);
    CalculateButtonCaptions(viewInfo);
    info->ButtonAreaMargins = GetButtonAreaMargins();
    info->PressedButton = -1;
    info->HotButton = -1;
    const Integer captured = GetCapturedButtonIndex();
    const bool leftDown = shift.Contains(ssLeft);
    TShiftState leftOnly;
    leftOnly.Include(ssLeft);
    TShiftState leftDouble = leftOnly;
    leftDouble.Include(ssDouble);
    for (Integer i = 0; i < info->GetButtonCount(); ++i) {
        auto* item = info->GetItemInfo(i);
        const Integer previous = i < Integer(oldStates.size()) ? oldStates[size_t(i)] : qzebsNormal;
        Integer state = qzebsNormal;
        if (!Enabled) {
            state = qzebsDisabled;
        } else {
            const bool forced = IsButtonPressed(viewInfo, i);
            // Capture counts only when the button value is 0, the left key is held, the button was
            // normal before and its index is the captured one.
            const bool isCaptured = button == 0 && leftDown && previous == qzebsNormal && i == captured;
            const bool mouseOver = !IsDesigning && PtInRect(&item->Bounds, p);
            // Hot: the mouse is over the button, no shift or mouse keys are down, and the button
            // is neither forced nor captured. Pressed: forced; or captured and pressable; or only
            // the left key (possibly doubled) is down and the button value is 1 with the button
            // pressable, or the button was the pressed one; or it was pressed before and the left
            // key is still down.
            if (forced || mouseOver) {
                if (!forced && shift.empty() && !isCaptured) {
                    state = qzebsHot;
                    info->HotButton = i;
                } else if (forced || (isCaptured && CanPressButton(viewInfo, i)) ||
                           ((shift == leftOnly || shift == leftDouble) &&
                            ((button == 1 && CanPressButton(viewInfo, i)) || i == oldPressed)) ||
                           (previous == qzebsPressed && leftDown)) {
                    state = qzebsPressed;
                    info->PressedButton = i;
                }
            }
        }
        item->Data.State = state;
        CalculateButtonNativeState(viewInfo, item);
        // The button style of the items.
        TqzEditButtonStyle style = bts3D;
        // In place, the style follows the look-and-feel kind. Otherwise ultra-flat and Office11
        // borders pick their own button style, single, thick and flat borders give flat buttons,
        // and anything else stays 3D.
        if (IsInplace) {
            switch (FStyle->GetLookAndFeel()->GetKind()) {
            case lfFlat: style = btsFlat; break;
            case lfUltraFlat: style = btsUltraFlat; break;
            case lfOffice11: style = btsOffice11; break;
            default: style = bts3D; break;
            }
        } else {
            const TqzEditBorderStyle border = NormalStyle()->GetEditBorderStyle();
            if (border == ebsUltraFlat)
                style = btsUltraFlat;
            else if (border == ebsOffice11)
                style = btsOffice11;
            else if (info->EditBorderStyle == ebsSingle || info->EditBorderStyle == ebsThick ||
                     info->EditBorderStyle == ebsFlat)
                style = btsFlat;
        }
        item->ButtonStyle = style;
        item->Data.Style = style;
        const TqzEditButtonTransparency transparency = FStyle->GetButtonTransparency();
        // Buttons are always transparent with the "always" setting; with the inactive setting,
        // only while the editor is neither focused nor hot.
        item->Data.Transparent =
            transparency == ebtAlways || (transparency == ebtInactive && !Focused && !EditFocusedOrHot);
        item->Data.BackgroundColor = info->BackgroundColor;
        item->IsDesigning = IsDesigning;
    }
}

// Reports the size the buttons need. With no items it is one line high and zero wide. Without a
// given width, the width is the widest caption (with prefix marks removed) plus glyph room, times
// the columns, plus the spacing. With a width, each column's text width is derived from it, and
// the row height grows to the tallest caption as drawn, wrapped or on a single line.
void TqzButtonGroupViewData::GetConstantPartSize(TqzCanvas* canvas, const TqzEditSizeParameters& sizeParameters,
                                                 TSize& size, TqzCustomEditViewInfo* viewInfo, TSize& minContentSize) {
    TqzCustomButtonGroupProperties* p = GetButtonGroupProperties();
    const Integer count = p->GetItems()->GetCount();
    TSize margins{};
    GetContentMargins(margins);
    canvas->SelectFont(FStyle->GetEffectiveFont());
    // One line is the height of a sample text in the effective font plus the vertical content
    // margins.
    const Integer lineHeight = canvas->TextHeightOf("Zg") + margins.cy;
    minContentSize = TSize{0, 0};
    if (count == 0) {
        size = TSize{0, lineHeight};
        return;
    }
    TqzButtonGroupMetrics m;
    GetButtonMetrics(canvas, m);
    const Integer columns = std::max<Integer>(1, p->GetColumnCount());
    const Integer rows = p->GetRowCount();
    if (sizeParameters.Width <= 0) {
        Integer widest = 0;
        for (Integer i = 0; i < count; ++i)
            widest = std::max(widest, canvas->TextWidthOf(RemoveAcceleratorPrefixes(p->GetItems()->GetItem(i)->GetCaption())));
        size.cx = (widest + m.GlyphToTextWidth + m.GlyphWidth) * columns + (columns - 1) * m.ColumnSpacing +
                  m.WidthAdjustment;
        size.cy = std::max(m.GlyphHeight, lineHeight) * rows;
        return;
    }
    // For example, width 300, 3 columns, spacing 10, no right adjustment, glyph width 13 and text
    // offset 4 give (300 - 20) / 3 - 17 = 76 pixels of text per column; the result is never less
    // than 1.
    const Integer textWidth =
        std::max<Integer>(1, (sizeParameters.Width + m.RightAdjustment - (columns - 1) * m.ColumnSpacing) / columns -
                                 m.GlyphWidth - m.TextOffset);
    Integer rowHeight = lineHeight;
    for (Integer i = 0; i < count; ++i) {
        TRect r{0, 0, textWidth, 0};
        const Integer flags = p->GetWordWrap() ? (qzGraphics::tfWordBreak | qzGraphics::tfAlignTop | qzGraphics::tfShowPrefix) : (qzGraphics::tfSingleLine | qzGraphics::tfShowPrefix);
        canvas->CalcTextBounds(p->GetItems()->GetItem(i)->GetCaption(), r, TqzTextFlags(flags));
        rowHeight = std::max(rowHeight, Height(r) + margins.cy);
    }
    size = TSize{sizeParameters.Width, rowHeight * rows};
}

// ---- Button group ------------------------------------------------------------------------------------

TqzCustomButtonGroup::TqzCustomButtonGroup(TComponent* owner, bool isInplace)
    : TqzCustomGroupBox(owner, isInplace, true) {
    // Same deferred pattern as the group box, so Initialize resolves to this class's override.
    InitializeEditor();
}

TqzCustomButtonGroup::TqzCustomButtonGroup(TComponent* owner, bool isInplace, bool deferInitialization)
    : TqzCustomGroupBox(owner, isInplace, deferInitialization) {}

// Deletes every child button; with a count of 0, SyncButtonCount always takes its full path.
TqzCustomButtonGroup::~TqzCustomButtonGroup() { SyncButtonCount(0); }

void TqzCustomButtonGroup::Initialize() {
    inherited::Initialize();
    // Unlike a plain group box, the button group itself is a tab stop.
    SetTabStop(true);
}

void TqzCustomButtonGroup::ForgetButton(TWinControl* button) {
    // Removes every occurrence of the button; a button not in the list is ignored.
    FButtons.erase(std::remove(FButtons.begin(), FButtons.end(), button), FButtons.end());
}

// Returns the index of the child button that has focus, or -1 when none has.
Integer TqzCustomButtonGroup::GetFocusedButtonIndex() const {
    for (size_t i = 0; i < FButtons.size(); ++i)
        if (FButtons[i]->Focused()) return Integer(i);
    return -1;
}

// The group counts as focused while one of its buttons has focus.
bool TqzCustomButtonGroup::Focused() const { return inherited::Focused() || GetFocusedButtonIndex() >= 0; }

// Brings the number of child buttons to count. During an item update (see ItemChanged), an
// addition creates one button and a deletion deletes the button at the changed index, and nothing
// else happens. Otherwise buttons are deleted from the end or created until the count matches. The
// deleting loop relies on each deleted button leaving FButtons.
void TqzCustomButtonGroup::SyncButtonCount(Integer count) {
    auto* properties = dynamic_cast<TqzCustomButtonGroupProperties*>(GetPropertiesInUse());
    TqzButtonGroupItems* items = properties ? properties->GetItems() : nullptr;
    if (items && items->IsItemUpdate() && count > 0) {
        const Integer index = items->GetChangedItemIndex();
        if (items->GetChangedItemAction() == 0 && Integer(FButtons.size()) < count) {
            TWinControl* button = CreateButton();
            InitializeButton(button);
            return;
        }
        if (items->GetChangedItemAction() == 1 && index >= 0 && index < Integer(FButtons.size())) {
            delete FButtons[size_t(index)];
            return;
        }
    }
    while (Integer(FButtons.size()) > std::max<Integer>(0, count)) delete FButtons.back();
    while (Integer(FButtons.size()) < count) InitializeButton(CreateButton());
}

// Parents the button to the group and routes its keyboard, mouse, drag and wheel events to the
// group's own handlers, so the group reacts the same way whether it or one of its buttons gets the
// input.
void TqzCustomButtonGroup::InitializeButton(TWinControl* button) {
    button->SetParentShowHint(false);
    button->SetParent(this);
    button->OnDragDrop = MakeEvent(this, &TqzCustomButtonGroup::ButtonDragDrop);
    button->OnDragOver = MakeEvent(this, &TqzCustomButtonGroup::ButtonDragOver);
    button->OnKeyDown = MakeEvent(this, &TqzCustomButtonGroup::ButtonKeyDown);
    button->OnKeyPress = MakeEvent(this, &TqzCustomButtonGroup::ButtonKeyPress);
    button->OnKeyUp = MakeEvent(this, &TqzCustomButtonGroup::ButtonKeyUp);
    button->OnMouseDown = MakeEvent(this, &TqzCustomButtonGroup::ButtonMouseDown);
    button->OnMouseMove = MakeEvent(this, &TqzCustomButtonGroup::ButtonMouseMove);
    button->OnMouseUp = MakeEvent(this, &TqzCustomButtonGroup::ButtonMouseUp);
    button->OnMouseWheel = MakeEvent(this, &TqzCustomButtonGroup::ButtonMouseWheel);
}

// Key events are passed on to the group unchanged.
void TqzCustomButtonGroup::ButtonKeyDown(TObject*, Word& key, TShiftState shift) { KeyDown(key, shift); }
void TqzCustomButtonGroup::ButtonKeyPress(TObject*, char32_t& key) { KeyPress(key); }
void TqzCustomButtonGroup::ButtonKeyUp(TObject*, Word& key, TShiftState shift) { KeyUp(key, shift); }

// Mouse coordinates arrive relative to the button; adding its Left and Top gives group
// coordinates, the space the view info's button bounds use. For example, (5, 3) on a button at
// (12, 20) becomes (17, 23).
void TqzCustomButtonGroup::ButtonMouseDown(TObject* sender, TMouseButton button, TShiftState shift, Integer x,
                                           Integer y) {
    auto* control = static_cast<TControl*>(sender);
    MouseDown(button, shift, x + control->GetLeft(), y + control->GetTop());
}

void TqzCustomButtonGroup::ButtonMouseMove(TObject* sender, TShiftState shift, Integer x, Integer y) {
    auto* control = static_cast<TControl*>(sender);
    MouseMove(shift, x + control->GetLeft(), y + control->GetTop());
}

void TqzCustomButtonGroup::ButtonMouseUp(TObject* sender, TMouseButton button, TShiftState shift, Integer x,
                                         Integer y) {
    auto* control = static_cast<TControl*>(sender);
    MouseUp(button, shift, x + control->GetLeft(), y + control->GetTop());
}

void TqzCustomButtonGroup::ButtonDragDrop(TObject* sender, TObject* source, Integer x, Integer y) {
    auto* control = static_cast<TControl*>(sender);
    DragDrop(source, x + control->GetLeft(), y + control->GetTop());
}

void TqzCustomButtonGroup::ButtonDragOver(TObject* sender, TObject* source, Integer x, Integer y, TDragState state,
                                          bool& accept) {
    auto* control = static_cast<TControl*>(sender);
    DragOver(source, x + control->GetLeft(), y + control->GetTop(), state, accept);
}

// The wheel is reported as unhandled.
void TqzCustomButtonGroup::ButtonMouseWheel(TObject*, TShiftState, Integer, TPoint, bool& handled) { handled = false; }

// Moves each child button onto the bounds the view info computed, for as many buttons as both
// have.
void TqzCustomButtonGroup::PlaceButtons() {
    TqzButtonGroupViewInfo* info = GetButtonGroupViewInfo();
    for (Integer i = 0; i < GetButtonCount() && i < info->GetButtonCount(); ++i) {
        const TRect r = info->GetButtonInfo(i)->Bounds;
        GetButton(i)->SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
}

// Gives every button the style's colour, and the style's effective font with the style's text
// colour; a font is built for each button and copied into that button's font.
void TqzCustomButtonGroup::UpdateButtonAppearance() {
    TqzContainerStyle* style = GetActiveStyle();
    if (!style) return;
    for (TWinControl* button : FButtons) {
        button->SetColor(style->GetColor());
        TFont font;
        font.Assign(style->GetEffectiveFont());
        font.SetColor(style->GetTextColor());
        button->GetFont()->Assign(&font);
    }
}

// Matches the buttons to the items, and enables each only when both the group and its item are
// enabled. It then refreshes the view and gives the group's cursor to every button.
void TqzCustomButtonGroup::UpdateButtons() {
    TqzButtonGroupItems* items = GetActiveButtonGroupProperties()->GetItems();
    SyncButtonCount(items->GetCount());
    for (Integer i = 0; i < GetButtonCount() && i < items->GetCount(); ++i)
        GetButton(i)->SetEnabled(GetEnabled() && items->GetItem(i)->GetEnabled());
    UpdateViewAtCursor();
    for (TWinControl* button : FButtons) button->SetCursor(GetCursor());
}

void TqzCustomButtonGroup::ApplyActiveProperties(TObject* properties) {
    // Skipped while streaming, without properties and while the editor is being destroyed;
    // ReadState runs the update after streaming instead.
    if (!GetComponentState().Contains(csReading) && GetProperties() && !IsEditorDestroying()) UpdateButtons();
    inherited::ApplyActiveProperties(properties);
}

void TqzCustomButtonGroup::StyleChanged(TqzContainerStyle* sender) {
    inherited::StyleChanged(sender);
    // FInitializing keeps this from running while the control is still being set up.
    if (!FInitializing && GetProperties() && !IsEditorDestroying()) UpdateButtons();
}

void TqzCustomButtonGroup::HandleCursorChange() {
    inherited::HandleCursorChange();
    for (TWinControl* button : FButtons) button->SetCursor(GetCursor());
}

void TqzCustomButtonGroup::HandleEnabledChange() {
    inherited::HandleEnabledChange();
    UpdateButtons();
}

bool TqzCustomButtonGroup::UpdateViewState(const TPoint& point, Integer button, TShiftState shift, bool isMouseEvent) {
    const bool result = inherited::UpdateViewState(point, button, shift, isMouseEvent);
    // After the view info has been recalculated, the child buttons are moved and restyled to match
    // it.
    PlaceButtons();
    UpdateButtonAppearance();
    return result;
}

void TqzCustomButtonGroup::ReadState(TReader* reader) {
    inherited::ReadState(reader);
    // After loading, the buttons are built for the streamed items and the shown value is
    // synchronised.
    UpdateButtons();
    SynchronizeDisplayValue();
}

void TqzCustomButtonGroup::CreateHandle() {
    inherited::CreateHandle();
    // The same update runs once the window handle exists.
    UpdateButtons();
    SynchronizeDisplayValue();
}

void TqzCustomButtonGroup::GetTabOrderList(std::vector<TWinControl*>& list) const {
    inherited::GetTabOrderList(list);
}

// Arrow keys move focus within the column-major grid: left and right step by the row count, up and
// down by one within the column. For example, with 7 items in 3 rows and focus on item 4 (column
// 1, row 1), right would give 7, past the end, so nothing moves, while down gives 5. Nothing
// happens unless a button has focus.
void TqzCustomButtonGroup::HandleEditKeyDown(Word& key, TShiftState shift) {
    const Integer focused = GetFocusedButtonIndex();
    if (focused < 0) return;
    TqzCustomButtonGroupProperties* p = GetActiveButtonGroupProperties();
    const Integer rows = p->GetRowCount();
    const Integer count = GetButtonCount();
    const Integer column = focused / rows, row = focused % rows;
    Integer target = -1;
    switch (key) {
    case VK_LEFT:
        if (column > 0) target = focused - rows;
        break;
    case VK_UP:
        if (row > 0) target = focused - 1;
        break;
    case VK_RIGHT:
        if (focused + rows < count) target = focused + rows;
        break;
    case VK_DOWN: {
        // The last column may be short: with 7 items in 3 rows, column 2 holds only item 6, so
        // lastRow is 0 there.
        const Integer lastRow = std::min(rows, count - column * rows) - 1;
        if (row < lastRow) target = focused + 1;
        break;
    }
    default:
        break;
    }
    if (target >= 0 && target < count) {
        TWinControl* button = GetButton(target);
        if (button->CanFocus()) button->SetFocus();
        // The key is zeroed before the base sees it, even when the target button cannot take
        // focus.
        key = 0;
    }
    inherited::HandleEditKeyDown(key, shift);
}

// x and y arrive in the parent's client coordinates and are converted to the group's. The button
// under the point gets a synthesized left-button down when the left key is held, and an up
// otherwise, at its own centre, with shift and control carried along. Only the first matching
// button receives it.
void TqzCustomButtonGroup::ActivateByMouse(TShiftState shift, Integer x, Integer y, TqzCustomEditData*& editData) {
    inherited::ActivateByMouse(shift, x, y, editData);
    TPoint p{x, y};
    if (GetParent()) p = ScreenToClient(GetParent()->ClientToScreen(p));
    TqzButtonGroupViewInfo* info = GetButtonGroupViewInfo();
    for (Integer i = 0; i < info->GetButtonCount() && i < GetButtonCount(); ++i) {
        const TRect r = info->GetButtonInfo(i)->Bounds;
        if (!PtInRect(&r, p)) continue;
        TWinControl* button = GetButton(i);
        const LPARAM at = MAKELPARAM((r.right - r.left) / 2, (r.bottom - r.top) / 2);
        WPARAM keys = 0;
        if (shift.Contains(ssShift)) keys |= MK_SHIFT;
        if (shift.Contains(ssCtrl)) keys |= MK_CONTROL;
        if (shift.Contains(ssLeft)) {
            keys |= MK_LBUTTON;
            SendMessageA(button->GetHandle(), WM_LBUTTONDOWN, keys, at);
        } else {
            SendMessageA(button->GetHandle(), WM_LBUTTONUP, keys, at);
        }
        break;
    }
}

void TqzCustomButtonGroup::HandleWindowMessage(TMessage& message) {
    inherited::HandleWindowMessage(message);
    // A transparent group shows what lies behind it, so after a move or resize the group and all
    // its children are invalidated and erased.
    if (message.Msg == WM_WINDOWPOSCHANGED && GetTransparent() && !GetComponentState().Contains(csDestroying) &&
        HandleAllocated())
        RedrawWindow(GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_ERASE);
}

// ---- Streaming ---------------------------------------------------------------------------------------

KOV_PUBLISHED(TqzCustomGroupBoxProperties) {}

KOV_PUBLISHED(TqzCustomButtonGroupProperties) {}

KOV_PUBLISHED(TqzButtonGroupItem) {
    Property("Caption", &TqzButtonGroupItem::GetCaption, &TqzButtonGroupItem::SetCaption);
    // Tag is written only when IsTagStored allows it.
    Property("Tag", &TqzButtonGroupItem::GetTag, &TqzButtonGroupItem::SetTag).Stored(&TqzButtonGroupItem::IsTagStored);
}

KOV_PUBLISHED(TqzCustomGroupBox) {}

KOV_PUBLISHED(TqzCustomButtonGroup) {}

namespace {
// Runs during static initialization and registers the caption alignment names and both properties
// classes; the bool exists only so that the lambda runs.
const bool kGroupBoxTypesRegistered = [] {
    RegisterEnum<TqzCaptionAlignment>("TqzCaptionAlignment",
                                      {"alTopLeft", "alTopCenter", "alTopRight", "alBottomLeft", "alBottomCenter",
                                       "alBottomRight", "alLeftTop", "alLeftCenter", "alLeftBottom", "alRightTop",
                                       "alRightCenter", "alRightBottom", "alCenterCenter"});
    RegisterInterfacedPersistentClass<TqzCustomGroupBoxProperties>();
    RegisterInterfacedPersistentClass<TqzCustomButtonGroupProperties>();
    return true;
}();
} // namespace
