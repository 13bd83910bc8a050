// The memo editor, its properties and view, and the native multi-line edit it hosts.
#include "suite/controls/qzMemo.h"

#include <algorithm>

#include "platform/classlib/Forms.h"
#include "platform/runtime/FlagScope.h"
#include "platform/runtime/Strings.h"
#include "platform/runtime/TypInfo.h"
#include "platform/winapi/WinEdit.h"
#include "platform/winapi/WinScroll.h"
#include "suite/editors/qzEditTextUtils.h"
#include "suite/foundation/qzClasses.h"

namespace {

// Called by the load-time lambda below and by every memo properties constructor, with the same
// class and description.
void RegisterMemoProperties() {
    GetEditPropertiesRegistry()->Register(
        TqzMemoProperties::StaticClass(),
        LocalizeSuiteText("Memo|Represents an edit control that allows editing memo data"));
}

// Runs once while this file's statics are initialised. Both properties classes are registered for
// streaming, then the editor class, then the editor-registry entry.
const bool kMemoClassesRegistered = [] {
    RegisterInterfacedPersistentClass<TqzCustomMemoProperties>();
    RegisterInterfacedPersistentClass<TqzMemoProperties>();
    RegisterClasses({TqzMemo::StaticClass()});
    RegisterMemoProperties();
    return true;
}();

// The editor's clipboard-message and user-input flags for a clipboard message of the inner memo.
class TClipboardMessageScope {
public:
    // Saves both flags before raising them, so the destructor restores the earlier values and a
    // nested scope hands back the outer scope's raised flags rather than false.
    explicit TClipboardMessageScope(TqzCustomMemo* edit) : FEdit(edit), FAlive(edit->LivenessToken()) {
        FSavedUser = edit->IsUserInput();
        FSavedClipboard = edit->IsHandlingClipboardMessage();
        edit->SetUserInput(true);
        edit->SetHandlingClipboardMessage(true);
    }
    // The wrapped operation may destroy the editor; the flags are restored only while the token
    // reports it alive.
    ~TClipboardMessageScope() {
        if (!FAlive) return;
        FEdit->SetUserInput(FSavedUser);
        FEdit->SetHandlingClipboardMessage(FSavedClipboard);
    }
    // Copying is removed because a copy would restore the flags a second time.
    TClipboardMessageScope(const TClipboardMessageScope&) = delete;
    TClipboardMessageScope& operator=(const TClipboardMessageScope&) = delete;

private:
    TqzCustomMemo* FEdit;
    TLivenessToken FAlive;
    bool FSavedUser = false;
    bool FSavedClipboard = false;
};

// True for ssHorizontal and ssBoth; HasVertBar likewise tests ssVertical and ssBoth.
bool HasHorzBar(TScrollStyle bars) { return bars == ssHorizontal || bars == ssBoth; }
bool HasVertBar(TScrollStyle bars) { return bars == ssVertical || bars == ssBoth; }

// No vertical redrawing; horizontal redrawing only while the text wraps to the width. A window
// class keeps the style it was first registered with, so each of the two styles has a class
// name of its own.
void SetMemoRedrawStyle(TCreateParams& params, TScrollStyle bars, bool wordWrap) {
    // Vertical redraw is cleared for every combination.
    params.WindowClass.style &= ~UINT(CS_VREDRAW);
    // ssBoth with wrapping, or ssNone without wrapping, takes the fixed branch and the class name
    // "X" becomes "X.Fixed". ssVertical or ssNone with wrapping keeps the plain name and sets
    // CS_HREDRAW.
    if (HasHorzBar(bars) || !wordWrap) {
        params.WindowClass.style &= ~UINT(CS_HREDRAW);
        params.WinClassName += ".Fixed";
    } else {
        params.WindowClass.style |= CS_HREDRAW;
    }
}

} // namespace

// ---- Text helpers ----------------------------------------------------------------------------

String NormalizeLineBreaks(const String& text) {
    String result;
    result.reserve(text.size());
    std::size_t i = 0;
    // "\r\n" is copied as is, and a "\n\r" pair becomes two "\r\n" pairs. A lone "\r" or "\n", or
    // a final "\r", is copied unchanged. For example "a\n\rb" gives "a\r\n\r\nb", while "a\nb"
    // stays "a\nb".
    while (i < text.size()) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            result += "\r\n";
            i += 2;
        } else if (text[i] == '\n' && i + 1 < text.size() && text[i + 1] == '\r') {
            result += "\r\n\r\n";
            i += 2;
        } else {
            result += text[i++];
        }
    }
    return result;
}

// The limit counts UTF-8 characters; zero, a negative value or one past the length means the whole
// text. The head is then cut before its first CR or LF. Searching bytes is enough because those
// bytes never occur inside a multi-byte UTF-8 sequence. "ab\r\ncd" with limit 250 gives "ab", and
// with limit 1 it gives "a".
String CutToFirstLine(const String& text, Integer limit) {
    const Integer length = Utf8Length(text);
    if (limit <= 0 || limit > length) limit = length;
    const String head = Utf8Copy(text, 1, limit);
    const std::size_t lineBreak = head.find_first_of("\r\n");
    return lineBreak == String::npos ? head : head.substr(0, lineBreak);
}

// ---- Properties ------------------------------------------------------------------------------

TqzCustomMemoProperties::TqzCustomMemoProperties(TPersistent* owner) : TqzCustomTextEditProperties(owner) {
    // Changes are locked while the defaults are set, so construction sends no change notification.
    // AutoSelect false matches its published Default.
    SetChangedLocked(true);
    GetAlignment()->SetVert(taTopJustify);
    SetAutoSelect(false);
    SetChangedLocked(false);
    // Made again when the editor unit was restarted (its end frees the registry).
    RegisterMemoProperties();
}

// A source that is not memo properties only gets the inherited copy. EndUpdate runs on both the
// normal and the exception path.
void TqzCustomMemoProperties::Assign(TPersistent* source) {
    auto* other = dynamic_cast<TqzCustomMemoProperties*>(source);
    if (!other) {
        inherited::Assign(source);
        return;
    }
    BeginUpdate();
    try {
        inherited::Assign(source);
        SetScrollBars(other->GetScrollBars());
        SetWantReturns(other->GetWantReturns());
        SetWantTabs(other->GetWantTabs());
        SetWordWrap(other->GetWordWrap());
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

TClass TqzCustomMemoProperties::GetContainerClass() const { return TqzMemo::StaticClass(); }

TqzCustomEditViewDataClass TqzCustomMemoProperties::GetViewDataClass() const {
    return &TqzCustomMemoViewData::CreateInstance;
}

TqzCustomEditViewInfoClass TqzCustomMemoProperties::GetViewInfoClass() const {
    return &TqzCustomMemoViewInfo::CreateInstance;
}

// Single-argument callers get the shortened display text.
WideString TqzCustomMemoProperties::GetDisplayTextWide(const Variant& editValue) {
    return GetDisplayTextWide(editValue, false);
}

// Unless fullText is set, only the first line is returned, at most 250 characters long;
// "first\r\nsecond" shows as "first". The text is converted from wide to narrow and back for the
// cut.
WideString TqzCustomMemoProperties::GetDisplayTextWide(const Variant& editValue, bool fullText) {
    const WideString text = inherited::GetDisplayTextWide(editValue);
    if (fullText) return text;
    return StringToWide(CutToFirstLine(WideToString(text), 250));
}

// When the default-values provider reports a blob source, 0 is returned in place of the inherited
// choice. Without a provider the inherited choice stands.
Integer TqzCustomMemoProperties::GetEditValueSource(bool editing) {
    IqzEditDefaultValuesProvider* provider = GetDefaultValuesProvider();
    if (provider && provider->IsBlobValueSource()) return 0;
    return inherited::GetEditValueSource(editing);
}

void TqzCustomMemoProperties::SetScrollBars(TScrollStyle value) {
    if (FScrollBars == value) return;
    FScrollBars = value;
    Changed();
}

// Negative counts are stored as 0, so -3 when the count is already 0 changes nothing and sends no
// notification. A count of 0 means the view data and sizing fall back to inherited behaviour.
void TqzCustomMemoProperties::SetVisibleLineCount(Integer value) {
    if (value < 0) value = 0;
    if (FVisibleLineCount == value) return;
    FVisibleLineCount = value;
    Changed();
}

void TqzCustomMemoProperties::SetWantReturns(bool value) {
    if (FWantReturns == value) return;
    FWantReturns = value;
    Changed();
}

void TqzCustomMemoProperties::SetWantTabs(bool value) {
    if (FWantTabs == value) return;
    FWantTabs = value;
    Changed();
}

void TqzCustomMemoProperties::SetWordWrap(bool value) {
    if (FWordWrap == value) return;
    FWordWrap = value;
    Changed();
}

KOV_PUBLISHED(TqzCustomMemoProperties) {}

KOV_PUBLISHED(TqzMemoProperties) {
    using P = TqzMemoProperties;
    // Alignment and MaxLength are written according to their Stored functions rather than a fixed
    // Default.
    Property("Alignment", &P::GetHorzAlignment, &P::SetHorzAlignment).Stored(&P::IsHorzAlignmentStored);
    Property("AssignedValues", &P::GetAssignedValues, &P::SetAssignedValues);
    Property("AutoSelect", &P::GetAutoSelect, &P::SetAutoSelect).Default(false);
    Property("CharCase", &P::GetCharCase, &P::SetCharCase).Default(ecNormal);
    Property("HideSelection", &P::GetHideSelection, &P::SetHideSelection).Default(true);
    Property("ImeMode", &P::GetImeMode, &P::SetImeMode).Default(imDontCare);
    Property("ImeName", &P::GetImeName, &P::SetImeName).TypeName("TImeName");
    Property("MaxLength", &P::GetMaxLength, &P::SetMaxLength).Stored(&P::IsMaxLengthStored);
    Property("OEMConvert", &P::GetOEMConvert, &P::SetOEMConvert).Default(false);
    Property("ScrollBars", &P::GetScrollBars, &P::SetScrollBars).Default(ssNone);
    Property("VisibleLineCount", &P::GetVisibleLineCount, &P::SetVisibleLineCount).Default(0);
    Property("WantReturns", &P::GetWantReturns, &P::SetWantReturns).Default(true);
    Property("WantTabs", &P::GetWantTabs, &P::SetWantTabs).Default(false);
    Property("WordWrap", &P::GetWordWrap, &P::SetWordWrap).Default(true);
}

// ---- View ------------------------------------------------------------------------------------

TqzCustomEditViewData* TqzCustomMemoViewData::CreateInstance(TqzCustomEditProperties* properties,
                                                             TqzCustomEditStyle* style, bool isInplace) {
    return CreateEditViewData<TqzCustomMemoViewData>(properties, style, isInplace);
}

TqzCustomMemoProperties* TqzCustomMemoViewData::GetMemoProperties() const {
    return dynamic_cast<TqzCustomMemoProperties*>(GetProperties());
}

void TqzCustomMemoViewData::GetTextRect(TRect& margins) {
    // An in-place editor keeps 1 pixel on every side; a standalone one keeps 3 at the bottom.
    margins = IsInplace ? TRect{1, 1, 1, 1} : TRect{1, 1, 1, 3};
}

void TqzCustomMemoViewData::GetContentMargins(TSize& size) {
    TRect margins;
    GetTextRect(margins);
    // Sums opposite margins: {2, 4} standalone, {2, 2} in place.
    size = TSize{margins.left + margins.right, margins.top + margins.bottom};
}

// Right and centre alignment each add their own flag; left alignment adds none.
Integer TqzCustomMemoViewData::GetDrawTextFlags() {
    Integer flags = toWholeRows | toExpandTabs | toNoLeftOverflow;
    if (HorzAlignment == taRightJustify) flags |= toRight;
    if (HorzAlignment == taCenter) flags |= toCenterH;
    TqzCustomMemoProperties* properties = GetMemoProperties();
    // Breaking applies only with WordWrap on and no horizontal bar, the same condition under which
    // SetMemoRedrawStyle keeps horizontal redraw.
    if (properties && properties->GetWordWrap() && !HasHorzBar(properties->GetScrollBars()))
        flags |= toWordBreak | toCharBreak;
    return flags;
}

Integer TqzCustomMemoViewData::GetVisibleLineCount() {
    TqzCustomMemoProperties* properties = GetMemoProperties();
    // A positive VisibleLineCount overrides the inherited count; 0 keeps it.
    if (properties && properties->GetVisibleLineCount() > 0) return properties->GetVisibleLineCount();
    return inherited::GetVisibleLineCount();
}

void TqzCustomMemoViewData::CalculateContentSize(TqzCanvas* canvas, const Variant& editValue, TSize& size,
                                                 const TqzEditSizeParameters& sizeParameters) {
    String text;
    BuildDisplayText(editValue, text);
    TqzCustomMemoProperties* properties = GetMemoProperties();
    // The line limit is 0 without memo properties. The flags from GetDrawTextFlags make the
    // measurement wrap according to WordWrap and ScrollBars.
    CalculateEditTextSize(canvas, this, text, size, true, properties ? properties->GetVisibleLineCount() : 0,
                          sizeParameters, GetDrawTextFlags());
}

void TqzCustomMemoViewData::CalculateConstantPartSize(TqzCanvas* canvas, bool isInplace, TSize& size,
                                                      TqzCustomEditViewInfo* viewInfo, TSize& minContentSize) {
    inherited::CalculateConstantPartSize(canvas, isInplace, size, viewInfo, minContentSize);
    TqzCustomMemoProperties* properties = GetMemoProperties();
    // Adds the horizontal bar's height only when an editor backs the view and the properties ask
    // for a horizontal bar.
    if (Edit && properties && HasHorzBar(properties->GetScrollBars())) {
        TSize metrics;
        GetScrollBarMetrics(metrics);
        size.cy += metrics.cy;
    }
}

void TqzCustomMemoViewInfo::PaintContent(TqzCanvas* canvas) {
    // Nothing is painted for empty text or text whose first byte is NUL.
    if (Text.empty() || Text[0] == '\0') return;
    if (Font) canvas->SelectFont(Font);
    canvas->CurrentFont()->SetColor(TextColor);
    DrawTextEditText(canvas, this, Text, 0, 0, MaxLineCount, SelTextColor, SelBackgroundColor, 0, 0, TextOutFlags,
                     TextRect);
}

// ---- Helper ----------------------------------------------------------------------------------

TqzCustomInnerMemoHelper::TqzCustomInnerMemoHelper(TqzCustomInnerMemo* memo)
    : TqzInnerTextEditHelperBase(memo), FMemo(memo) {}

// The edit value is the lines joined into one text.
Variant TqzCustomInnerMemoHelper::GetEditValue() { return Variant(FMemo->GetLines()->GetText()); }

// Without a window handle the text is set directly, with no event locking. Otherwise change events
// are locked and FValueBeingSet is raised, so WMSetText does not report the new text as a user
// edit.
void TqzCustomInnerMemoHelper::SetEditValue(const Variant& value) {
    const String text = VarToStr(value);
    if (!FMemo->HandleAllocated()) {
        FMemo->SetText(text);
        return;
    }
    TqzCustomMemo* edit = FMemo->GetMemoEdit();
    const TLivenessToken alive = FMemo->LivenessToken();
    const TLivenessToken editAlive = edit ? edit->LivenessToken() : TLivenessToken();
    if (edit) edit->LockChangeEvents(true);
    FMemo->SetValueBeingSet(true);
    // Each object is touched only while its own token reports it alive. The pending edit-value
    // change is cleared before unlocking, so the text set here is not reported as a change once
    // events resume. This runs on both the normal and the exception path.
    auto finish = [&] {
        if (alive) FMemo->SetValueBeingSet(false);
        if (edit && editAlive) {
            edit->GetChangeEventsCatcher()->EditValueChangedPending = false;
            edit->LockChangeEvents(false);
        }
    };
    try {
        // An in-place editor with word wrap empties the lines before setting the new text.
        if (edit && edit->IsInplace() && FMemo->GetWordWrap()) FMemo->GetLines()->Clear();
        FMemo->GetLines()->SetText(text);
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

TAlignment TqzCustomInnerMemoHelper::GetAlignment() { return FMemo->GetAlignment(); }

bool TqzCustomInnerMemoHelper::GetAutoSelect() { return FMemo->GetInnerAutoSelect(); }

Integer TqzCustomInnerMemoHelper::GetSelLength() { return FMemo->GetSelLength(); }

Integer TqzCustomInnerMemoHelper::GetSelStart() { return FMemo->GetSelStart(); }

void TqzCustomInnerMemoHelper::SetAlignment(TAlignment value) { FMemo->SetAlignment(value); }

void TqzCustomInnerMemoHelper::SetAutoSelect(bool value) { FMemo->SetInnerAutoSelect(value); }

// Selection writes without a window handle are dropped; SetSelStart below does the same.
void TqzCustomInnerMemoHelper::SetSelLength(Integer value) {
    if (FMemo->HandleAllocated()) FMemo->SetSelLength(value);
}

void TqzCustomInnerMemoHelper::SetSelStart(Integer value) {
    if (FMemo->HandleAllocated()) FMemo->SetSelStart(value);
}

POINT TqzCustomInnerMemoHelper::GetCaretPos() { return FMemo->GetCaretPos(); }

TStrings* TqzCustomInnerMemoHelper::GetLines() { return FMemo->GetLines(); }

TScrollStyle TqzCustomInnerMemoHelper::GetScrollBars() { return FMemo->GetScrollBars(); }

bool TqzCustomInnerMemoHelper::GetWantReturns() { return FMemo->GetWantReturns(); }

bool TqzCustomInnerMemoHelper::GetWantTabs() { return FMemo->GetWantTabs(); }

bool TqzCustomInnerMemoHelper::GetWordWrap() { return FMemo->GetWordWrap(); }

void TqzCustomInnerMemoHelper::SetCaretPos(POINT value) {
    if (!FMemo->HandleAllocated()) return;
    const LRESULT first = SendMessageA(FMemo->GetHandle(), EM_LINEINDEX, WPARAM(value.y), 0);
    const WPARAM at = WPARAM(first + value.x);
    SendMessageA(FMemo->GetHandle(), EM_SETSEL, at, LPARAM(at));
}

void TqzCustomInnerMemoHelper::SetScrollBars(TScrollStyle value) { FMemo->SetScrollBars(value); }

void TqzCustomInnerMemoHelper::SetWantReturns(bool value) { FMemo->SetWantReturns(value); }

void TqzCustomInnerMemoHelper::SetWantTabs(bool value) { FMemo->SetWantTabs(value); }

void TqzCustomInnerMemoHelper::SetWordWrap(bool value) { FMemo->SetWordWrap(value); }

// ---- Inner memo ------------------------------------------------------------------------------

TqzCustomInnerMemo::TqzCustomInnerMemo(TComponent* owner) : TMemo(owner), TqzInnerTextEditRouting(this) {
    // FConstructing is raised while the control sets up. The I-beam cursor is set only outside
    // design time. Parent colour and font make the native memo follow the editor.
    FConstructing = true;
    if (!GetComponentState().Contains(csDesigning)) SetCursor(crIBeam);
    SetParentColor(true);
    SetParentFont(true);
    FHelper = std::make_unique<TqzCustomInnerMemoHelper>(this);
    FConstructing = false;
}

TqzCustomInnerMemo::~TqzCustomInnerMemo() { FHelper.reset(); }

// The parent is tried before the owner; the result is null when neither is a memo editor.
TqzCustomMemo* TqzCustomInnerMemo::GetMemoEdit() const {
    if (auto* edit = dynamic_cast<TqzCustomMemo*>(GetParent())) return edit;
    return dynamic_cast<TqzCustomMemo*>(GetOwner());
}

TqzContainer* TqzCustomInnerMemo::GetControlContainer() { return GetMemoEdit(); }

TqzCustomTextEdit* TqzCustomInnerMemo::GetRoutedEdit() const { return GetMemoEdit(); }

// Like the other Route wrappers, hands the inherited step to the shared routing base as a lambda.
bool TqzCustomInnerMemo::CanFocus() const {
    return RouteCanFocus([&] { return inherited::CanFocus(); });
}

bool TqzCustomInnerMemo::ExecuteAction(TBasicAction* action) {
    return RouteExecuteAction(action, [&] { return inherited::ExecuteAction(action); });
}

bool TqzCustomInnerMemo::UpdateAction(TBasicAction* action) {
    return RouteUpdateAction(action, [&] { return inherited::UpdateAction(action); });
}

void TqzCustomInnerMemo::SetBounds(Integer aLeft, Integer aTop, Integer aWidth, Integer aHeight) {
    RouteSetBounds([&] { inherited::SetBounds(aLeft, aTop, aWidth, aHeight); });
}

// The native memo gets the same redraw style and class-name split as the editor, from its own
// scroll-bar and wrap settings.
void TqzCustomInnerMemo::CreateParams(TCreateParams& params) {
    inherited::CreateParams(params);
    SetMemoRedrawStyle(params, GetScrollBars(), GetWordWrap());
}

void TqzCustomInnerMemo::CreateHandle() {
    RouteCreateHandle([&] { inherited::CreateHandle(); });
}

// The text is captured before the window is made and written back if the new window lost it.
// FValueBeingSet keeps that write from reaching the editor as a user edit. In-place editors lock
// edit-value changing for the whole step, and the lock is released on the exception path too. The
// overlay scroll bars are updated only after success.
void TqzCustomInnerMemo::CreateWnd() {
    TqzCustomMemo* edit = GetMemoEdit();
    const bool lock = edit && edit->IsInplace();
    const String text = GetText();
    if (lock) edit->LockEditValueChanging(true);
    try {
        inherited::CreateWnd();
        if (HandleAllocated() && GetText() != text) {
            FValueBeingSet = true;
            GetLines()->SetText(text);
            FValueBeingSet = false;
        }
    } catch (...) {
        FValueBeingSet = false;
        if (lock) edit->LockEditValueChanging(false);
        throw;
    }
    if (lock) edit->LockEditValueChanging(false);
    if (edit) edit->UpdateInnerScrollBars();
}

void TqzCustomInnerMemo::DoEnter() {
    inherited::DoEnter();
    // FAutoSelect is the native memo's own auto-select value, set through the helper.
    if (FAutoSelect) SelectAll();
}

void TqzCustomInnerMemo::WndProc(TMessage& message) {
    RouteWndProc(message, [&] { inherited::WndProc(message); });
}

// Escape stays pending while the editor sees the announced key: the multi-line edit, which
// otherwise asks for every key, then leaves Escape to the form (WMGetDlgCode). The single-line
// edit needs no such flag.
void TqzCustomInnerMemo::KeyDownNotification(TMessage& message, TqzCustomTextEdit* edit,
                                             TqzInnerStep<void()> inheritedWndProc) {
    const bool escape = message.WParam == VK_ESCAPE;
    const TLivenessToken alive = LivenessToken();
    // FEscapePending is cleared on both the normal and the exception path, but only while the
    // control is alive.
    if (escape) FEscapePending = true;
    try {
        TqzInnerTextEditRouting::KeyDownNotification(message, edit, inheritedWndProc);
    } catch (...) {
        if (alive) FEscapePending = false;
        throw;
    }
    if (alive) FEscapePending = false;
}

void TqzCustomInnerMemo::DefaultHandler(void* message) {
    // The inherited handler runs only when the routing base does not take the message.
    if (!RouteDefaultHandler(message)) inherited::DefaultHandler(message);
}

void TqzCustomInnerMemo::Click() {
    RouteClick([&] { inherited::Click(); });
}

void TqzCustomInnerMemo::DblClick() {
    RouteDblClick([&] { inherited::DblClick(); });
}

// What the editor leaves of the wheel scrolls the lines (the single-line edit has nothing to
// scroll and leaves it).
bool TqzCustomInnerMemo::DoMouseWheel(TShiftState shift, Integer wheelDelta, POINT mousePos) {
    TqzCustomMemo* edit = GetMemoEdit();
    // The editor sees the wheel first; the native memo scrolls only when the editor does not
    // handle it.
    if (edit && edit->HandleMouseWheel(shift, wheelDelta, mousePos)) return true;
    return inherited::DoMouseWheel(shift, wheelDelta, mousePos);
}

void TqzCustomInnerMemo::DragOver(TObject* source, Integer x, Integer y, TDragState state, bool& accept) {
    RouteDragOver(source, x, y, state, accept);
}

void TqzCustomInnerMemo::DragDrop(TObject* source, Integer x, Integer y) { RouteDragDrop(source, x, y); }

void TqzCustomInnerMemo::KeyDown(Word& key, TShiftState shift) {
    RouteKeyDown(key, shift, [&] { inherited::KeyDown(key, shift); });
}

// Kept apart from the text editor's native edit: a Tab is the memo's text with WantTabs (the
// single-line edit never takes it), and Enter and Esc go on to the multi-line edit after the
// editor's key-press handling (the single-line edit ends them there).
void TqzCustomInnerMemo::KeyPress(char32_t& key) {
    const TLivenessToken alive = LivenessToken();
    // FKeyConsumed ends true when the key was zeroed, either as a Tab without WantTabs or by the
    // editor's HandleKeyPress. A zeroed key never reaches the native memo. If the editor's handler
    // destroyed the control, nothing more is touched.
    FKeyConsumed = false;
    if (key == U'\t' && !GetWantTabs()) key = 0;
    TqzCustomMemo* edit = GetMemoEdit();
    if (edit && key != 0) edit->HandleKeyPress(key);
    if (!alive) return;
    FKeyConsumed = key == 0;
    if (key != 0) inherited::KeyPress(key);
}

void TqzCustomInnerMemo::KeyUp(Word& key, TShiftState shift) {
    // Tab as in KeyPress: the memo's with WantTabs (the single-line edit never takes it).
    if (key == VK_TAB && !GetWantTabs()) key = 0;
    RouteKeyUp(key, shift, [&] { inherited::KeyUp(key, shift); });
}

void TqzCustomInnerMemo::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) {
    RouteMouseDown(button, shift, x, y, [&] { inherited::MouseDown(button, shift, x, y); });
}

void TqzCustomInnerMemo::MouseMove(TShiftState shift, Integer x, Integer y) {
    RouteMouseMove(shift, x, y, [&] { inherited::MouseMove(shift, x, y); });
}

void TqzCustomInnerMemo::MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y) {
    RouteMouseUp(button, shift, x, y, [&] { inherited::MouseUp(button, shift, x, y); });
}

// Kept apart from the text editor's native edit: the memo has no lookup list to pass keys to,
// keeps its overlay scroll bars in step after every key, and leaves Up and Down (which move
// between its lines) out of the report of a key that changed nothing.
void TqzCustomInnerMemo::WMKeyDown(TWMKey& message) {
    TqzCustomMemo* edit = GetMemoEdit();
    const Word key = Word(message.CharCode);
    const TShiftState shift = KeyDataToShiftState(message.KeyData);
    TqzCustomInnerTextEditPrevState state;
    // Snapshot taken before the key, so HasInnerTextEditChanged can tell afterwards whether the
    // key altered anything.
    SaveInnerTextEditState(FHelper.get(), true, state);
    FKeyConsumed = false;
    const TLivenessToken alive = LivenessToken();
    {
        // The inherited handler works on a TMessage copy; CharCode and Result are copied back, so
        // a key zeroed further down, or a result set there, reaches the caller.
        TMessage m;
        m.Msg = message.Msg;
        m.WParam = message.CharCode;
        m.LParam = message.KeyData;
        m.Result = message.Result;
        KOV_INHERITED(m);
        message.CharCode = UINT(m.WParam);
        message.Result = m.Result;
    }
    if (!alive) return;
    // Posted after every key that leaves the control alive, whether or not it changed the text.
    if (edit) PostInnerScrollBarsUpdate(edit);
    // The after-key-down event fires only for a nonzero key that was not consumed and left the
    // saved state unchanged. Up and Down never fire it, even when the caret is already on the
    // first or last line.
    if (!FKeyConsumed && !HasInnerTextEditChanged(FHelper.get(), state) && key != 0 && key != VK_UP &&
        key != VK_DOWN && edit) {
        // A copy, so a handler that changes the key does not alter the message.
        Word after = key;
        edit->FireAfterKeyDownEvent(after, shift);
    }
}

void TqzCustomInnerMemo::WMGetDlgCode(TMessage& message) {
    KOV_INHERITED(message);
    // The high bit of GetKeyState marks a key that is down. Tab is wanted unless Ctrl is held,
    // which leaves Ctrl+Tab to the form.
    if (GetKeyState(VK_CONTROL) >= 0) message.Result |= DLGC_WANTTAB;
    if (FEscapePending) message.Result &= ~LRESULT(DLGC_WANTALLKEYS);
}

// Text set by this control's own code (FValueBeingSet raised) goes straight to the inherited
// handler. Other text is marked while the inherited handler runs, so a nested WM_SETTEXT is not
// reported, and is then passed to the editor as a user value.
void TqzCustomInnerMemo::WMSetText(TMessage& message) {
    if (FValueBeingSet) {
        KOV_INHERITED(message);
        return;
    }
    const TLivenessToken alive = LivenessToken();
    FValueBeingSet = true;
    try {
        KOV_INHERITED(message);
    } catch (...) {
        if (alive) FValueBeingSet = false;
        throw;
    }
    if (!alive) return;
    FValueBeingSet = false;
    if (TqzCustomMemo* edit = GetMemoEdit()) edit->SetEditValueAsUser(Variant(GetLines()->GetText()));
}

// The inserted text has its line breaks normalised and the message carries that buffer during the
// inherited call. The sender's pointer is put back afterwards, since the normalised string ends
// with this method. A null pointer inserts an empty text.
void TqzCustomInnerMemo::WMReplaceSel(TMessage& message) {
    const char* text = reinterpret_cast<const char*>(message.LParam);
    const String normalized = NormalizeLineBreaks(text ? String(text) : String());
    message.LParam = LPARAM(normalized.c_str());
    const TLivenessToken alive = LivenessToken();
    KOV_INHERITED(message);
    message.LParam = LPARAM(text);
    if (!alive) return;
    if (TqzCustomMemo* edit = GetMemoEdit()) edit->RefreshEditValueFromDisplay();
}

// The memo's clipboard messages raise its clipboard-message flag besides the user-input flag:
// its text operations then keep to MaxLength and leave the edit value to the change that follows
// (TqzCustomMemo::SetSelText, FinishTextOperation).
void TqzCustomInnerMemo::RunClipboardMessage(TqzCustomTextEdit* edit, TqzInnerStep<void()> operation) {
    // Editors that are not memos get the routing base's clipboard handling.
    auto* memo = dynamic_cast<TqzCustomMemo*>(edit);
    if (!memo) {
        TqzInnerTextEditRouting::RunClipboardMessage(edit, operation);
        return;
    }
    TClipboardMessageScope scope(memo);
    operation();
}

// Cut and paste always go through the routing base, unlike WM_CLEAR below.
void TqzCustomInnerMemo::WMCut(TMessage&) { RouteCut(); }

void TqzCustomInnerMemo::WMPaste(TMessage&) { RoutePaste(); }

void TqzCustomInnerMemo::WMClear(TMessage& message) {
    TqzCustomMemo* edit = GetMemoEdit();
    // The memo's own ClearSelection clears through this message: the native edit does it then.
    if (!edit || edit->IsClearingSelection()) {
        KOV_INHERITED(message);
        return;
    }
    // Every other clear goes through the routing base.
    RouteClear();
}

void TqzCustomInnerMemo::WMSetFocus(TMessage& message) {
    RouteSetFocusMessage(message, [&] { KOV_INHERITED(message); });
}

void TqzCustomInnerMemo::WMKillFocus(TMessage& message) {
    RouteKillFocusMessage(message, [&] { KOV_INHERITED(message); });
}

void TqzCustomInnerMemo::WMSetFont(TMessage& message) {
    KOV_INHERITED(message);
    TqzCustomMemo* edit = GetMemoEdit();
    // Each font change on an in-place editor is followed by zero left and right margins.
    if (edit && edit->IsInplace() && HandleAllocated())
        SendMessageA(GetHandle(), EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
}

void TqzCustomInnerMemo::WMNCPaint(TMessage& message) {
    // Without scroll-bar information or a window handle, the inherited painting runs unchanged.
    if (!IsScrollBarInfoAvailable() || !HandleAllocated()) {
        KOV_INHERITED(message);
        return;
    }
    HWND window = GetHandle();
    const LONG style = GetWindowLongA(window, GWL_STYLE);
    // Both scroll-bar style bits are removed while the inherited non-client paint runs. On failure
    // the saved style is put back only while the control is alive.
    SetWindowLongA(window, GWL_STYLE, style & ~LONG(WS_HSCROLL | WS_VSCROLL));
    const TLivenessToken alive = LivenessToken();
    try {
        KOV_INHERITED(message);
    } catch (...) {
        if (alive) SetWindowLongA(window, GWL_STYLE, style);
        throw;
    }
    if (!alive) return;
    const TScrollStyle bars = GetScrollBars();
    // The bits are rebuilt from ScrollBars rather than from the saved style: ssVertical sets only
    // WS_VSCROLL, ssBoth sets both.
    LONG restored = style & ~LONG(WS_HSCROLL | WS_VSCROLL);
    if (HasHorzBar(bars)) restored |= WS_HSCROLL;
    if (HasVertBar(bars)) restored |= WS_VSCROLL;
    SetWindowLongA(window, GWL_STYLE, restored);
    // Only ssBoth leaves the corner square between the two bars to paint.
    if (bars != ssBoth) return;
    // The square between both native bars, which neither overlay bar covers.
    SCROLLBARINFO horz{}, vert{};
    horz.cbSize = vert.cbSize = sizeof(SCROLLBARINFO);
    const DWORD hidden = STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_OFFSCREEN;
    // A failed query, or either bar reported invisible or off screen, leaves the corner unpainted.
    if (!QueryScrollBarInfo(window, OBJID_HSCROLL, horz) || !QueryScrollBarInfo(window, OBJID_VSCROLL, vert) ||
        (horz.rgstate[0] & hidden) || (vert.rgstate[0] & hidden))
        return;
    // The corner spans the vertical bar's left and right edges and the horizontal bar's top and
    // bottom edges. It is converted to client coordinates and then shifted by 2 in each direction
    // before painting on the window DC.
    POINT topLeft{vert.rcScrollBar.left, horz.rcScrollBar.top};
    POINT bottomRight{vert.rcScrollBar.right, horz.rcScrollBar.bottom};
    ::ScreenToClient(window, &topLeft);
    ::ScreenToClient(window, &bottomRight);
    RECT corner{topLeft.x + 2, topLeft.y + 2, bottomRight.x + 2, bottomRight.y + 2};
    // The brush is deleted and the DC released right after the fill.
    if (HDC dc = GetWindowDC(window)) {
        HBRUSH brush = CreateSolidBrush(ColorToRGB(clBtnFace));
        FillRect(dc, &corner, brush);
        DeleteObject(brush);
        ReleaseDC(window, dc);
    }
}

void TqzCustomInnerMemo::WMWindowPosChanging(TMessage& message) {
    TqzCustomMemo* edit = GetMemoEdit();
    // The overlay bars are updated before the move and again in WMWindowPosChanged after it, the
    // second time only while the control is alive.
    if (edit) edit->UpdateInnerScrollBars();
    KOV_INHERITED(message);
}

void TqzCustomInnerMemo::WMWindowPosChanged(TMessage& message) {
    const TLivenessToken alive = LivenessToken();
    KOV_INHERITED(message);
    if (!alive) return;
    if (TqzCustomMemo* edit = GetMemoEdit()) edit->UpdateInnerScrollBars();
}

void TqzCustomInnerMemo::CMMouseLeave(TMessage& message) {
    KOV_INHERITED(message);
    // After the inherited leave handling, the editor updates its view for the pointer position.
    if (TqzCustomMemo* edit = GetMemoEdit()) edit->UpdateViewAtCursor();
}

// Only the messages listed here reach these handlers; every other message takes the WndProc route.
KOV_MESSAGE_MAP(TqzCustomInnerMemo) {
    map.Message(WM_KEYDOWN, &TqzCustomInnerMemo::WMKeyDown);
    map.Message(WM_GETDLGCODE, &TqzCustomInnerMemo::WMGetDlgCode);
    map.Message(WM_SETTEXT, &TqzCustomInnerMemo::WMSetText);
    map.Message(EM_REPLACESEL, &TqzCustomInnerMemo::WMReplaceSel);
    map.Message(WM_CUT, &TqzCustomInnerMemo::WMCut);
    map.Message(WM_PASTE, &TqzCustomInnerMemo::WMPaste);
    map.Message(WM_CLEAR, &TqzCustomInnerMemo::WMClear);
    map.Message(WM_SETFOCUS, &TqzCustomInnerMemo::WMSetFocus);
    map.Message(WM_KILLFOCUS, &TqzCustomInnerMemo::WMKillFocus);
    map.Message(WM_SETFONT, &TqzCustomInnerMemo::WMSetFont);
    map.Message(WM_NCPAINT, &TqzCustomInnerMemo::WMNCPaint);
    map.Message(WM_WINDOWPOSCHANGING, &TqzCustomInnerMemo::WMWindowPosChanging);
    map.Message(WM_WINDOWPOSCHANGED, &TqzCustomInnerMemo::WMWindowPosChanged);
    map.Message(CM_MOUSELEAVE, &TqzCustomInnerMemo::CMMouseLeave);
}

KOV_PUBLISHED(TqzCustomInnerMemo) {}

// ---- The memo editor -------------------------------------------------------------------------

TqzCustomMemo::TqzCustomMemo(TComponent* owner) : TqzCustomMemo(owner, false) {}

// The three-argument constructor skips InitializeEditor; this one and each TqzMemo constructor
// call it once.
TqzCustomMemo::TqzCustomMemo(TComponent* owner, bool isInplace) : TqzCustomMemo(owner, isInplace, true) {
    InitializeEditor();
}

TqzCustomMemo::TqzCustomMemo(TComponent* owner, bool isInplace, bool) : TqzCustomTextEdit(owner, isInplace, true) {}

void TqzCustomMemo::Initialize() {
    inherited::Initialize();
    // The editor keeps scroll bars of its own and does not size itself. The default size is 185 by
    // 89 at the current position.
    SetHasOwnScrollBars(true);
    SetAutoSize(false);
    SetBounds(GetLeft(), GetTop(), 185, 89);
}

TqzCustomMemoProperties* TqzCustomMemo::GetActiveMemoProperties() {
    // Active properties win when they are memo properties; otherwise the editor's own properties
    // are used.
    if (auto* active = dynamic_cast<TqzCustomMemoProperties*>(GetActiveProperties())) return active;
    return GetMemoProperties();
}

IqzInnerMemo* TqzCustomMemo::GetInnerMemo() const { return dynamic_cast<IqzInnerMemo*>(GetInnerEdit()); }

TqzCustomInnerMemo* TqzCustomMemo::GetInnerMemoControl() const {
    return dynamic_cast<TqzCustomInnerMemo*>(GetInnerControl());
}

TStrings* TqzCustomMemo::GetLines() const {
    IqzInnerMemo* inner = GetInnerMemo();
    // Null without a native memo; SetLines then does nothing.
    return inner ? inner->GetLines() : nullptr;
}

void TqzCustomMemo::SetLines(TStrings* value) {
    if (TStrings* lines = GetLines()) lines->Assign(value);
}

void TqzCustomMemo::Loaded() {
    inherited::Loaded();
    TStrings* lines = GetLines();
    // After streaming, a memo with lines has the native text converted into FEditValue directly;
    // the validity result is not checked. A memo without lines keeps its edit value.
    if (lines && lines->GetCount() > 0) {
        Variant value;
        bool isValid = true;
        DisplayToEditValue(Variant(GetInnerMemoControl()->GetText()), value, isValid);
        FEditValue = value;
    }
}

void TqzCustomMemo::CreateParams(TCreateParams& params) {
    inherited::CreateParams(params);
    TqzCustomMemoProperties* properties = GetActiveMemoProperties();
    // Without properties the defaults ssNone and wrap on apply, which keep horizontal redraw and
    // the plain class name.
    SetMemoRedrawStyle(params, properties ? properties->GetScrollBars() : ssNone,
                       properties ? properties->GetWordWrap() : true);
}

// -- Keys --

bool TqzCustomMemo::IsMemoKey(Word key, TShiftState shift) {
    // Enter counts with WantReturns, or with Ctrl held whatever WantReturns says; Tab counts with
    // WantTabs. No other key counts.
    TqzCustomMemoProperties* properties = GetActiveMemoProperties();
    if (key == VK_RETURN) return properties->GetWantReturns() || shift.Contains(ssCtrl);
    if (key == VK_TAB) return properties->GetWantTabs();
    return false;
}

bool TqzCustomMemo::IsEditingKey(Word key, TShiftState shift) {
    return inherited::IsEditingKey(key, shift) || IsMemoKey(key, shift);
}

bool TqzCustomMemo::IsEditingChar(char32_t ch) {
    // Only characters below 0x10000 are tried as key codes. Carriage return (13) equals VK_RETURN
    // and tab (9) equals VK_TAB, so typed Enter and Tab follow IsMemoKey's rules.
    return inherited::IsEditingChar(ch) || (ch < 0x10000 && IsMemoKey(Word(ch), GetCurrentShiftState()));
}

void TqzCustomMemo::HandleEditKeyDown(Word& key, TShiftState shift) {
    const TLivenessToken alive = LivenessToken();
    inherited::HandleEditKeyDown(key, shift);
    if (!alive) return;
    // Ctrl+A with neither Shift nor Alt selects everything only when there is at least one line.
    // It then fires the after-key-down event and zeroes the key. In an empty memo the key is left
    // as it was.
    if (key == 'A' && shift.Contains(ssCtrl) && !shift.Contains(ssShift) && !shift.Contains(ssAlt)) {
        TStrings* lines = GetLines();
        if (lines && lines->GetCount() >= 1) {
            if (IqzInnerMemo* inner = GetInnerMemo()) inner->SelectAll();
            FireAfterKeyDownEvent(key, shift);
            key = 0;
        }
    }
}

void TqzCustomMemo::HandleKeyDown(Word& key, TShiftState shift) {
    if (IsInplace() && key == VK_RETURN) {
        const bool wantReturns = GetActiveMemoProperties()->GetWantReturns();
        const bool ctrl = shift.Contains(ssCtrl);
        // In place, Enter skips the inherited handler when exactly one of Ctrl and WantReturns
        // holds: WantReturns without Ctrl, or Ctrl without WantReturns. Both or neither go to the
        // inherited handler.
        if ((ctrl && !wantReturns) || (!ctrl && wantReturns)) {
            HandleEditKeyDown(key, shift);
            return;
        }
    }
    inherited::HandleKeyDown(key, shift);
}

// -- Text operations --

void TqzCustomMemo::SetSelText(const String& value) {
    String text = value;
    // Only during a clipboard message is the text cut to MaxLength, counted from the selection
    // start. With MaxLength 10 and start 7, a 5-character text keeps its first 3 characters; with
    // start 10 nothing is inserted.
    if (FClipboardMessage) {
        const Integer maxLength = GetActiveMemoProperties()->GetMaxLength();
        if (maxLength > 0) {
            const Integer before = GetSelStart();
            if (before + Utf8Length(text) > maxLength) {
                const Integer room = maxLength - before;
                if (room <= 0) return;
                text = Utf8Copy(text, 1, room);
            }
        }
    }
    const bool fromCode = !IsUserChange();
    // A user change needs RequestEditing to agree; a change from code does not.
    if (!fromCode && !RequestEditing()) return;
    IqzInnerMemo* inner = GetInnerMemo();
    if (!inner) return;
    const TLivenessToken alive = LivenessToken();
    // Code inserts the whole text: the native limit is for typing and pasting.
    const Integer limit = inner->GetMaxLength();
    // The native limit is restored on both the normal and the exception path, but only while the
    // editor is alive.
    if (fromCode && !FClipboardMessage) inner->SetMaxLength(0);
    try {
        inner->SetSelText(text);
    } catch (...) {
        if (alive && fromCode && !FClipboardMessage) inner->SetMaxLength(limit);
        throw;
    }
    if (!alive) return;
    if (fromCode && !FClipboardMessage) inner->SetMaxLength(limit);
    // Only changes from code finish here; user changes leave the edit value to the change events
    // that follow.
    if (fromCode) FinishTextOperation();
}

void TqzCustomMemo::ClearSelection() {
    // Nothing happens without a selection.
    if (GetSelLength() <= 0) return;
    const bool fromCode = !IsUserChange();
    if (!fromCode && !RequestEditing()) return;
    IqzInnerMemo* inner = GetInnerMemo();
    if (!inner) return;
    const TLivenessToken alive = LivenessToken();
    {
        // While FClearingSelection is raised, WMClear hands WM_CLEAR to the native edit instead of
        // routing it back here.
        TFlagScope clearing(FClearingSelection, true, alive);
        inner->ClearSelection();
    }
    if (alive && fromCode) FinishTextOperation();
}

void TqzCustomMemo::CutToClipboard() {
    if (GetSelLength() <= 0) return;
    IqzInnerMemo* inner = GetInnerMemo();
    if (!inner) return;
    const TLivenessToken alive = LivenessToken();
    // Copies first, then clears through ClearSelection, so a user cut still has to pass
    // RequestEditing for the removal.
    inner->CopyToClipboard();
    if (alive) ClearSelection();
}

void TqzCustomMemo::FinishTextOperation() {
    // Skipped during a clipboard message. Otherwise the find selection is reset and the edit value
    // refreshed from the display, and the modified flag is cleared only if the editor survived
    // that.
    if (FClipboardMessage) return;
    const TLivenessToken alive = LivenessToken();
    ResetFindSelection();
    RefreshEditValueFromDisplay();
    if (alive) SetModifiedFlag(false);
}

void TqzCustomMemo::SelectAll() {
    if (IqzInnerMemo* inner = GetInnerMemo()) inner->SelectAll();
}

// -- Geometry, scrolling, appearance --

void TqzCustomMemo::AdjustInnerEditPosition() {
    TWinControl* inner = GetInnerControl();
    // FPositioning blocks re-entry from the SetBounds and AlignControls calls below.
    if (FPositioning || !inner || !GetViewInfo()) return;
    TFlagScope positioning(FPositioning, true, LivenessToken());
    const TRect client = GetViewInfo()->ClientRect;
    TRect r = client;
    // The native memo is the client rect grown by 2 on each side: a client of (0,0,100,50) gives
    // bounds (-2,-2) with size 104 by 54. SetBounds runs only when those bounds differ from the
    // current ones.
    InflateRect(&r, 2, 2);
    if (inner->GetLeft() != r.left || inner->GetTop() != r.top || inner->GetWidth() != r.right - r.left ||
        inner->GetHeight() != r.bottom - r.top)
        inner->SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
    RECT rect = client;
    AlignControls(inner, rect);
}

void TqzCustomMemo::AdjustInnerControlBounds() {
    // A nonzero VisibleLineCount uses the inherited layout; 0 fills the client area through
    // AdjustInnerEditPosition.
    if (GetActiveMemoProperties()->GetVisibleLineCount() != 0)
        inherited::AdjustInnerControlBounds();
    else
        AdjustInnerEditPosition();
}

// Auto height applies only to a standalone editor with at least one visible line set.
bool TqzCustomMemo::IsAutoHeight() { return !IsInplace() && GetActiveMemoProperties()->GetVisibleLineCount() >= 1; }

void TqzCustomMemo::GetSizeParameters(TqzEditSizeParameters& parameters) {
    // Calls TqzCustomEdit's version directly, skipping the text editor's, then sets the line limit
    // from VisibleLineCount.
    TqzCustomEdit::GetSizeParameters(parameters);
    parameters.MaxLineCount = GetActiveMemoProperties()->GetVisibleLineCount();
}

void TqzCustomMemo::InitializeViewData(TqzCustomEditViewData* viewData) {
    inherited::InitializeViewData(viewData);
    // The editor's own scroll-bar visibility is switched off in the view data.
    viewData->HScrollBarVisible = false;
    viewData->VScrollBarVisible = false;
}

void TqzCustomMemo::ApplyActiveProperties(TObject* properties) {
    const TLivenessToken alive = LivenessToken();
    // A changed ScrollBars value recreates the editor's window, then the native memo's window if
    // the control is still alive, so the new style and class name apply. The wrap, return and tab
    // settings are copied on every call without recreating anything. The inherited apply runs only
    // while the editor is alive.
    if (!IsInnerEditUnavailable()) {
        TqzCustomMemoProperties* active = GetActiveMemoProperties();
        IqzInnerMemo* inner = GetInnerMemo();
        if (inner) {
            if (inner->GetScrollBars() != active->GetScrollBars()) {
                inner->SetScrollBars(active->GetScrollBars());
                if (HandleAllocated()) RecreateWnd();
                if (alive && GetInnerControl() && GetInnerControl()->HandleAllocated())
                    GetInnerControl()->RecreateWnd();
            }
            if (!alive) return;
            inner->SetWantReturns(active->GetWantReturns());
            inner->SetWantTabs(active->GetWantTabs());
            inner->SetWordWrap(active->GetWordWrap());
        }
    }
    if (alive) inherited::ApplyActiveProperties(properties);
}

// Drives the native memo's default window procedure with the overlay bar's scroll request, then
// writes the native scroll position back into position. Without a native memo or its window
// handle, position is left as it was.
void TqzCustomMemo::ScrollContent(TScrollBarKind kind, TScrollCode code, Integer& position) {
    IqzInnerMemo* inner = GetInnerMemo();
    TWinControl* control = GetInnerControl();
    if (!inner || !control || !control->HandleAllocated()) return;
    HWND window = control->GetHandle();
    if (kind == sbHorizontal) {
        TqzScrollBar* bar = GetHScrollBar();
        inner->CallDefaultWindowProc(WM_HSCROLL, MAKEWPARAM(WORD(code), WORD(position)),
                                     LPARAM(bar && bar->HandleAllocated() ? bar->GetHandle() : nullptr));
        position = GetScrollPos(window, SB_HORZ);
    } else {
        if (code == scLineUp || code == scLineDown) {
            // Vertical line steps scroll exactly one line through EM_LINESCROLL; every other
            // vertical code is sent as WM_VSCROLL with the overlay bar's handle, or null.
            inner->CallDefaultWindowProc(EM_LINESCROLL, 0, code == scLineUp ? -1 : 1);
        } else {
            TqzScrollBar* bar = GetVScrollBar();
            inner->CallDefaultWindowProc(WM_VSCROLL, MAKEWPARAM(WORD(code), WORD(position)),
                                         LPARAM(bar && bar->HandleAllocated() ? bar->GetHandle() : nullptr));
        }
        position = GetScrollPos(window, SB_VERT);
    }
    UpdateInnerScrollBars();
}

void TqzCustomMemo::HandleFontChange() {
    const TLivenessToken alive = LivenessToken();
    inherited::HandleFontChange();
    // A font change updates the bars at once; a content change posts the update instead.
    if (alive) UpdateInnerScrollBars();
}

void TqzCustomMemo::HandleContentChange(TObject* sender) {
    const TLivenessToken alive = LivenessToken();
    inherited::HandleContentChange(sender);
    if (alive) PostInnerScrollBarsUpdate(this);
}

void TqzCustomMemo::HandleWindowMessage(TMessage& message) {
    // Scroll notifications from the native memo update the bars before the inherited handling.
    // Moves, frame recalculation and setting changes post an update afterwards, only while the
    // editor is alive.
    if (message.Msg == WM_COMMAND && GetInnerControl() && GetInnerControl()->HandleAllocated() &&
        HWND(message.LParam) == GetInnerControl()->GetHandle()) {
        const WORD code = HIWORD(message.WParam);
        if (code == EN_HSCROLL || code == EN_VSCROLL) UpdateInnerScrollBars();
    }
    const TLivenessToken alive = LivenessToken();
    inherited::HandleWindowMessage(message);
    if (!alive) return;
    if (message.Msg == WM_WINDOWPOSCHANGED || message.Msg == WM_NCCALCSIZE || message.Msg == CM_WININICHANGE)
        PostInnerScrollBarsUpdate(this);
}

KOV_PUBLISHED(TqzCustomMemo) {}

// Both constructors go through the three-argument base and call InitializeEditor once themselves.
TqzMemo::TqzMemo(TComponent* owner) : TqzCustomMemo(owner, false, true) { InitializeEditor(); }

TqzMemo::TqzMemo(TComponent* owner, bool isInplace) : TqzCustomMemo(owner, isInplace, true) { InitializeEditor(); }

KOV_PUBLISHED(TqzMemo) {
    // Lines are published through GetLines and SetLines, so streamed lines are copied into the
    // native memo's lines.
    Property("Lines", &TqzMemo::GetLines, &TqzMemo::SetLines);
    Property("Properties", &TqzMemo::GetProperties, &TqzMemo::SetProperties);
}
