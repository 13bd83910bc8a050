// The masked editor: keys, caret moves, the clipboard and the value flow through the mask mode.
#include "suite/editors/qzMaskEdit.h"

#include <cstring>

#include "platform/runtime/FlagScope.h"
#include "platform/runtime/Strings.h"
#include "platform/runtime/TypInfo.h"
#include "platform/runtime/Variant.h"
#include "platform/winapi/Clipboard.h"
#include "platform/winapi/WinCaret.h"
#include "platform/winapi/WinCore.h"
#include "platform/winapi/WinEdit.h"

namespace {

// Registers TqzMaskEdit with the class registry during static initialization of this unit; the
// stored bool exists only so the lambda runs.
const bool kMaskEditRegistered = [] {
    RegisterClasses({TqzMaskEdit::StaticClass()});
    return true;
}();

// The clipboard's text; false when it holds none.
bool ReadClipboardText(String& text) {
    // When no CF_TEXT is present it returns false before opening the clipboard, so an empty or
    // non-text clipboard leaves text untouched.
    if (!IsClipboardFormatAvailable(CF_TEXT)) return false;
    if (!OpenClipboard(nullptr)) return false;
    bool found = false;
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        if (auto* bytes = static_cast<const char*>(GlobalLock(HGLOBAL(data)))) {
            // strnlen bounds the read by the global block's size, so the text stops at the first
            // NUL or at the block's end, whichever comes first.
            text.assign(bytes, strnlen(bytes, GlobalSize(HGLOBAL(data))));
            found = true;
        }
        GlobalUnlock(HGLOBAL(data));
    }
    // Once the clipboard has been opened, it is closed on every path, whether or not text was
    // found.
    CloseClipboard();
    return found;
}

} // namespace

// The properties name the published TqzMaskEdit as their container class.
TClass TqzCustomMaskEditProperties::GetContainerClass() const { return TqzMaskEdit::StaticClass(); }

// ---- Construction ----------------------------------------------------------------------------

TqzCustomMaskEdit::TqzCustomMaskEdit(TComponent* owner) : TqzCustomMaskEdit(owner, false) {}

// The three-argument constructor does not initialize the editor, so this overload calls
// InitializeEditor itself, after all base construction has finished.
TqzCustomMaskEdit::TqzCustomMaskEdit(TComponent* owner, bool isInplace)
    : TqzCustomMaskEdit(owner, isInplace, true) {
    InitializeEditor();
}

// The unnamed bool only selects this overload. It builds the base without InitializeEditor, so
// derived constructors such as TqzMaskEdit's run it themselves.
TqzCustomMaskEdit::TqzCustomMaskEdit(TComponent* owner, bool isInplace, bool)
    : TqzCustomTextEdit(owner, isInplace, true) {}

TqzCustomMaskEdit::~TqzCustomMaskEdit() = default;

// The base runs first so that GetProperties is ready. The mode is always created here as the
// standard kind; ApplyActiveProperties rebuilds it when the properties' mask kind differs. The
// empty mask text is then derived from that mode.
void TqzCustomMaskEdit::Initialize() {
    inherited::Initialize();
    auto* properties = static_cast<TqzCustomMaskEditProperties*>(GetProperties());
    FMode.reset(properties->GetModeClass(emkStandard)(this, properties));
    ExtendSelection = false;
    properties->SetEmptyMaskText(BuildEmptyText());
}

TqzCustomMaskEditProperties* TqzCustomMaskEdit::GetMaskProperties() {
    return static_cast<TqzCustomMaskEditProperties*>(GetActiveProperties());
}

// Masking needs both a mode object and a mask in the active properties, so this is false until
// Initialize has created FMode.
bool TqzCustomMaskEdit::IsMasked() { return FMode && GetMaskProperties()->IsMasked(); }

String TqzCustomMaskEdit::BuildEmptyText() { return FMode ? FMode->BuildEmptyMaskText() : String(); }

void TqzCustomMaskEdit::AdoptTextIfMasked(const String& text) {
    if (IsMasked()) FMode->AdoptText(text);
}

// Sends the current text back through ApplyDisplayValue so that the mode formats it.
void TqzCustomMaskEdit::ReformatMaskedText() { ApplyDisplayValue(Variant(GetText())); }

// Text streamed in while csLoading was set skipped the mask, so it is reformatted here with change
// events locked. The lock is released on both the normal and the exception path, so a failure
// cannot leave events suppressed.
void TqzCustomMaskEdit::Loaded() {
    inherited::Loaded();
    if (!IsMasked()) return;
    LockChangeEvents(true);
    try {
        ReformatMaskedText();
    } catch (...) {
        LockChangeEvents(false);
        throw;
    }
    LockChangeEvents(false);
}

// ---- The hosted edit -------------------------------------------------------------------------

String TqzCustomMaskEdit::GetInnerEditText() {
    // Returns empty text when the hosted edit is unavailable or absent.
    TqzCustomInnerTextEdit* inner = IsInnerEditUnavailable() ? nullptr : GetInnerTextEditControl();
    return inner ? inner->GetText() : String();
}

// While the hosted edit has focus, the index is asked of its window directly: EM_CHARFROMPOS takes
// the caret's client coordinates packed as two 16-bit words. Otherwise the base class's index is
// used.
Integer TqzCustomMaskEdit::GetCaretCharIndex() {
    TqzCustomInnerTextEdit* inner = IsInnerEditUnavailable() ? nullptr : GetInnerTextEditControl();
    POINT caret{};
    if (inner && inner->HandleAllocated() && GetFocus() == inner->GetHandle() && GetCaretPos(&caret)) {
        const LRESULT position =
            SendMessageA(inner->GetHandle(), EM_CHARFROMPOS, 0, MAKELPARAM(WORD(caret.x), WORD(caret.y)));
        // Only the low word is the character index; for example, a result of 0x00020005 gives
        // index 5.
        return Integer(LOWORD(DWORD(position)));
    }
    return TqzCustomTextEdit::GetCaretCharIndex();
}

// These set the hosted edit's selection directly. They bypass SetSelStart and SetSelLength below,
// so the mode is not told of a caret move.
void TqzCustomMaskEdit::SetHostedSelStart(Integer value) {
    if (IqzInnerTextEdit* inner = GetInnerTextEdit()) inner->SetSelStart(value);
}

void TqzCustomMaskEdit::SetHostedSelLength(Integer value) {
    if (IqzInnerTextEdit* inner = GetInnerTextEdit()) inner->SetSelLength(value);
}

void TqzCustomMaskEdit::SetDisplayValueThroughBinding(const Variant& value) {
    GetDataBinding()->SetDisplayValue(value);
}

// SimulatingKey is held true only for the send and restored by the scope. HandleKeyDown,
// HandleKeyPress and HandleKeyUp drop keys while it is set, so a simulated key is not handled by
// them a second time. Without a window handle nothing is sent.
void TqzCustomMaskEdit::SendKeyDown(Word key) {
    if (!HandleAllocated()) return;
    TFlagScope simulating(SimulatingKey, true);
    SendMessageA(GetHandle(), WM_KEYDOWN, WPARAM(key), 0);
}

void TqzCustomMaskEdit::SendChar(char32_t ch) {
    if (!HandleAllocated()) return;
    TFlagScope simulating(SimulatingKey, true);
    SendMessageA(GetHandle(), WM_CHAR, WPARAM(ch), 0);
}

// Every selection change made through these setters notifies the mode after the base has applied
// it, so the mode reads the new caret.
void TqzCustomMaskEdit::SetSelStart(Integer value) {
    inherited::SetSelStart(value);
    if (FMode) FMode->CaretMoved();
}

void TqzCustomMaskEdit::SetSelLength(Integer value) {
    inherited::SetSelLength(value);
    if (FMode) FMode->CaretMoved();
}

// ---- Keys ------------------------------------------------------------------------------------

void TqzCustomMaskEdit::HandleKeyDown(Word& key, TShiftState shift) {
    // Keys produced by SendKeyDown or SendChar arrive while the flag is set and are dropped here.
    if (SimulatingKey) return;
    inherited::HandleKeyDown(key, shift);
}

void TqzCustomMaskEdit::HandleKeyPress(char32_t& key) {
    if (SimulatingKey) return;
    inherited::HandleKeyPress(key);
}

void TqzCustomMaskEdit::HandleKeyUp(Word& key, TShiftState shift) {
    if (SimulatingKey) return;
    inherited::HandleKeyUp(key, shift);
}

// Unmasked editing and Tab go straight to the base. For other keys the mode decides: a handler
// returning true lets the key continue, and false consumes it by setting key to 0.
void TqzCustomMaskEdit::HandleEditKeyDown(Word& key, TShiftState shift) {
    if (!IsMasked() || key == VK_TAB) {
        inherited::HandleEditKeyDown(key, shift);
        return;
    }
    // Events and mode handlers called below may destroy the editor, so alive is checked before
    // members are touched again.
    const TLivenessToken alive = LivenessToken();
    // A key refused by AllowsKeyDown still fires the after-key-down event, then is consumed.
    if (!AllowsKeyDown(key, shift)) {
        FireAfterKeyDownEvent(key, shift);
        key = 0;
    }
    if (!alive || key == 0) return;
    // With Shift held, the mode extends the selection instead of moving a bare caret.
    ExtendSelection = shift.Contains(ssShift);
    const bool ctrl = shift.Contains(ssCtrl);
    switch (key) {
    case VK_UP:
    case VK_DOWN:
        // Up and Down are consumed unless a popup is open, and the after-key-down event still
        // fires for them.
        if (!HasOpenPopup()) {
            FireAfterKeyDownEvent(key, shift);
            key = 0;
        }
        break;
    case VK_LEFT:
    case VK_RIGHT: {
        const bool left = key == VK_LEFT;
        bool atEdge = false;
        bool passOn;
        // Ctrl+Left or Ctrl+Right jumps to the start or end: a Home or End key-down is simulated
        // first, then the mode's Home or End handler decides.
        if (ctrl) {
            SendKeyDown(left ? VK_HOME : VK_END);
            passOn = left ? FMode->HandleHome() : FMode->HandleEnd();
        } else {
            // The edge is read before the mode moves the caret. So for Left at position 0, a
            // consumed key also fires the after-key-down event.
            atEdge = left ? FMode->CaretAtStart() : FMode->CaretAtEnd();
            passOn = left ? FMode->HandleLeft() : FMode->HandleRight();
        }
        if (!alive) return;
        if (!passOn) {
            if (atEdge) FireAfterKeyDownEvent(key, shift);
            key = 0;
        }
        break;
    }
    // Plain Delete goes to the mode. Shift+Delete with a selection is left unchanged for the base.
    case VK_DELETE:
        if (!shift.Contains(ssShift)) {
            if (!FMode->HandleDelete()) key = 0;
        } else if (GetSelLength() == 0) {
            // Backspace; the hosted edit would take Shift+Delete for a cut, so it is given the
            // Backspace the mode expects.
            if (FMode->HandleBackspace() && alive) SendChar(U'\b');
            // Shift+Delete without a selection is always consumed. The mode's backspace result
            // only decides whether a Backspace character is sent.
            key = 0;
        }
        break;
    case VK_HOME:
        if (!FMode->HandleHome()) key = 0;
        break;
    case VK_END:
        if (!FMode->HandleEnd()) key = 0;
        break;
    default:
        break;
    }
    // An unconsumed key reaches the base only if the editor still exists.
    if (alive && key != 0) inherited::HandleEditKeyDown(key, shift);
}

void TqzCustomMaskEdit::HandleEditKeyPress(char32_t& ch) {
    if (!IsMasked()) {
        inherited::HandleEditKeyPress(ch);
        return;
    }
    // In masked mode, Tab, Escape (27) and characters refused by FilterKeyPress are swallowed.
    if (ch == U'\t' || ch == 27 || !FilterKeyPress(ch)) {
        ch = 0;
        return;
    }
    // Enter is left unchanged and skips both the mode and the base handler.
    if (ch == U'\r') return;
    // The control codes for Ctrl+C, Ctrl+V and Ctrl+X skip the mode and go to the base handler.
    if (ch == 3 || ch == 22 || ch == 24) {
        inherited::HandleEditKeyPress(ch);
        return;
    }
    // Backspace (8) and every other character go to the mode, and a false result swallows the
    // character.
    const bool passOn = ch == 8 ? FMode->HandleBackspace() : FMode->HandleChar(ch);
    if (!passOn) ch = 0;
}

// ---- Mouse and focus -------------------------------------------------------------------------

void TqzCustomMaskEdit::HandleMouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) {
    const TLivenessToken alive = LivenessToken();
    inherited::HandleMouseDown(button, shift, x, y);
    // Only a left click notifies the mode, and only after the base has placed the caret.
    if (alive && button == mbLeft && FMode) FMode->CaretMoved();
}

void TqzCustomMaskEdit::HandleMouseMove(TShiftState shift, Integer x, Integer y) {
    const TLivenessToken alive = LivenessToken();
    inherited::HandleMouseMove(shift, x, y);
    // A drag with the left button held reports a caret move with ExtendSelection forced true for
    // that call only, so the selection grows.
    if (!alive || !shift.Contains(ssLeft) || !FMode) return;
    TFlagScope extend(ExtendSelection, true);
    FMode->CaretMoved();
}

void TqzCustomMaskEdit::HandleDblClick() {
    // The mode is prepared before the base double-click handling runs.
    if (IsMasked()) FMode->PrepareSelectAll();
    inherited::HandleDblClick();
}

void TqzCustomMaskEdit::HandleEnter() {
    // With AutoSelect off, the mode is not prepared on entry.
    if (IsMasked() && GetActiveProperties()->GetAutoSelect()) FMode->PrepareSelectAll();
    inherited::HandleEnter();
}

// ---- Content, display and value --------------------------------------------------------------

void TqzCustomMaskEdit::HandleContentChange(TObject* sender) {
    // EditingText holds the mode's value extracted from the hosted text. It is updated before the
    // base change handling, so handlers see the new value.
    if (FMode) EditingText = FMode->TextToValue(GetInnerEditText());
    inherited::HandleContentChange(sender);
}

// While loading, or when unmasked, the value goes to the base unchanged. Otherwise the full
// formatted text is shown when focused, when the mode kind is not 0, or when
// AlwaysShowBlanksAndLiterals is set; in all other cases only the extracted value is shown.
// Afterward the mode adopts the resulting text.
void TqzCustomMaskEdit::ApplyDisplayValue(const Variant& value) {
    if (!IsMasked() || GetComponentState().Contains(csLoading)) {
        inherited::ApplyDisplayValue(value);
        return;
    }
    const String text = VarToStr(value);
    const TLivenessToken alive = LivenessToken();
    if (IsEditFocused() || FMode->ModeKind() != 0 || GetMaskProperties()->GetAlwaysShowBlanksAndLiterals())
        inherited::ApplyDisplayValue(Variant(FMode->FormatText(text)));
    else
        inherited::ApplyDisplayValue(Variant(FMode->TextToValue(text)));
    if (alive) AdoptTextIfMasked(GetText());
}

void TqzCustomMaskEdit::SynchronizeDisplayValue() {
    const TLivenessToken alive = LivenessToken();
    inherited::SynchronizeDisplayValue();
    if (alive) AdoptTextIfMasked(GetText());
}

// In masked mode isValid is left as the caller passed it.
void TqzCustomMaskEdit::DisplayToEditValue(const Variant& displayValue, Variant& editValue, bool& isValid) {
    if (IsMasked())
        editValue = Variant(FMode->TextToValue(VarToStr(displayValue)));
    else
        inherited::DisplayToEditValue(displayValue, editValue, isValid);
}

// Masked editors report the cached EditingText, which HandleContentChange keeps in step.
String TqzCustomMaskEdit::GetEditingText() { return IsMasked() ? EditingText : inherited::GetEditingText(); }

// The text goes through the user path. FEditValue is then set from the extracted EditingText
// rather than from the given text, and masked mode always returns true.
bool TqzCustomMaskEdit::SetEditingText(const String& text) {
    if (!IsMasked()) return inherited::SetEditingText(text);
    const TLivenessToken alive = LivenessToken();
    SetEditValueAsUser(Variant(text));
    if (alive) FEditValue = Variant(EditingText);
    return true;
}

// ---- Properties ------------------------------------------------------------------------------

void TqzCustomMaskEdit::ApplyActiveProperties(TObject* sender) {
    // Compares the mode's recorded mask, kind, char case and echo mode with the properties, then
    // rebuilds or updates the mode for each difference while the properties' change notifications
    // are locked.
    TqzCustomMaskEditProperties* properties = GetMaskProperties();
    if (!FMode || !properties) {
        inherited::ApplyActiveProperties(sender);
        return;
    }
    const TLivenessToken alive = LivenessToken();
    // The lock state restored afterward counts as locked only when the lock was already on and no
    // update count was pending.
    const bool wasLocked = properties->IsChangedLocked() && properties->GetUpdateCount() == 0;
    properties->SetChangedLocked(true);
    const String mask = properties->GetEditMask();
    const bool maskChanged = FMode->MaskText != mask;
    const bool kindChanged = FMode->ModeKind() != Integer(properties->GetMaskKind());
    const bool caseChanged = FMode->RecordedCharCase != properties->GetCharCase();
    const bool echoChanged = FMode->RecordedEchoMode != properties->GetEchoMode();
    Integer savedSelStart = 0, savedSelLength = 0;
    try {
        bool restoreMask = false;
        if (kindChanged) {
            const Integer oldKind = FMode->ModeKind();
            const TEditCharCase recordedCase = FMode->RecordedCharCase;
            const TqzEditEchoMode recordedEcho = FMode->RecordedEchoMode;
            // The old mode is destroyed before its replacement is made. Its recorded case and echo
            // are carried over, so the later comparisons still see those changes.
            FMode.reset();
            // Standard and regular-expression masks do not share a syntax.
            if ((oldKind == 0) != (properties->GetMaskKind() == emkStandard)) {
                properties->SetStoredEditMask(String());
                restoreMask = maskChanged;
            }
            FMode.reset(properties->GetModeClass(properties->GetMaskKind())(this, properties));
            FMode->RecordedCharCase = recordedCase;
            FMode->RecordedEchoMode = recordedEcho;
            const String effective = properties->GetEditMask();
            FMode->CompileMask(effective);
            if (!IsBlankMask(effective)) FMode->RefreshFromValue();
            properties->SetEmptyMaskText(BuildEmptyText());
        }
        if (maskChanged) {
            // MaxLength is reset to 0 before the new mask is compiled.
            properties->SetMaxLength(0);
            FMode->CompileMask(mask);
            if (restoreMask) properties->SetStoredEditMask(mask);
            if (!IsBlankMask(mask)) {
                FMode->RefreshFromValue();
            } else if (FMode->ModeKind() == 0 && HandleAllocated() && GetSelLength() == 1) {
                SetHostedSelLength(0);
            }
            properties->SetEmptyMaskText(BuildEmptyText());
        }
        if (caseChanged) {
            // Only a return to normal case resets the hosted edit and refreshes the text; other
            // cases are just recorded.
            if (properties->GetCharCase() == ecNormal) {
                if (IqzInnerTextEdit* inner = GetInnerTextEdit()) inner->SetCharCase(ecNormal);
                FMode->RefreshFromValue();
            }
            FMode->RecordedCharCase = properties->GetCharCase();
        }
        if (echoChanged && HandleAllocated()) {
            // The selection is saved before an echo-mode change and restored after the base
            // applies the properties.
            savedSelStart = GetSelStart();
            savedSelLength = GetSelLength();
        }
        if ((IsInnerEditUnavailable() || !VarIsNull(GetEditValue())) && properties->IsMasked())
            FMode->ApplyPendingValue();
    } catch (...) {
        // The lock state is restored on an exception only if the editor still exists.
        if (alive) properties->SetChangedLocked(wasLocked);
        throw;
    }
    if (!alive) return;
    properties->SetChangedLocked(wasLocked);
    // Case insensitivity is pushed to the regular-expression mode on every apply.
    if (auto* regExprMode = dynamic_cast<TqzMaskEditRegExprMode*>(FMode.get()))
        regExprMode->Expression->SetIgnoreCase(properties->GetCaseInsensitive());
    inherited::ApplyActiveProperties(sender);
    if (!alive) return;
    if (echoChanged) {
        if (HandleAllocated()) {
            SetHostedSelStart(savedSelStart);
            SetHostedSelLength(savedSelLength);
        }
        FMode->RecordedEchoMode = properties->GetEchoMode();
    }
    // The cached EditingText is rebuilt after any change that alters formatting.
    if (maskChanged || kindChanged || caseChanged) EditingText = FMode->TextToValue(GetInnerEditText());
}

// ---- Clipboard -------------------------------------------------------------------------------

void TqzCustomMaskEdit::CutToClipboard() {
    if (!IsMasked()) {
        inherited::CutToClipboard();
        return;
    }
    // With an empty selection nothing is copied or deleted.
    if (GetSelLength() == 0) return;
    CopyToClipboard();
    // A mode that leaves the deletion to the hosted edit gets it done here: no key follows.
    if (FMode->HandleDelete())
        if (IqzInnerTextEdit* inner = GetInnerTextEdit()) inner->ClearSelection();
}

void TqzCustomMaskEdit::SetSelText(const String& value) {
    if (!IsMasked()) {
        inherited::SetSelText(value);
        return;
    }
    // The mode gets the UTF-8 length of the inserted text before PreparePaste. FinishPaste runs
    // only if the editor survives the base insertion.
    FMode->PasteLength = Utf8Length(value);
    FMode->PreparePaste();
    const TLivenessToken alive = LivenessToken();
    inherited::SetSelText(value);
    if (alive) FMode->FinishPaste();
}

void TqzCustomMaskEdit::PasteFromClipboard() {
    String text;
    // An empty clipboard returns here, even for an unmasked editor.
    if (!ReadClipboardText(text)) return;
    if (!IsMasked()) {
        inherited::PasteFromClipboard();
        return;
    }
    FMode->PasteLength = Utf8Length(text);
    FMode->PreparePaste();
    const TLivenessToken alive = LivenessToken();
    // SetSelText repeats the PasteLength, PreparePaste and FinishPaste sequence around the
    // insertion, so the mode sees nested prepare and finish calls.
    SetSelText(text);
    if (alive) FMode->FinishPaste();
}

// ---- The published editor --------------------------------------------------------------------

TqzMaskEdit::TqzMaskEdit(TComponent* owner) : TqzCustomMaskEdit(owner, false, true) { InitializeEditor(); }

// Both published constructors run InitializeEditor once, after base construction.
TqzMaskEdit::TqzMaskEdit(TComponent* owner, bool isInplace) : TqzCustomMaskEdit(owner, isInplace, true) {
    InitializeEditor();
}

// No properties are published at the custom level.
KOV_PUBLISHED(TqzCustomMaskEdit) {}

KOV_PUBLISHED(TqzMaskEdit) {
    // The Default values mark true and imDontCare as the streaming defaults, and ImeName is
    // published under the type name TImeName.
    Property("BeepOnEnter", &TqzMaskEdit::GetBeepOnEnter, &TqzMaskEdit::SetBeepOnEnter).Default(true);
    Property("ImeMode", &TqzMaskEdit::GetImeMode, &TqzMaskEdit::SetImeMode).Default(imDontCare);
    Property("ImeName", &TqzMaskEdit::GetImeName, &TqzMaskEdit::SetImeName).TypeName("TImeName");
    Property("Properties", &TqzMaskEdit::GetMaskEditProperties, &TqzMaskEdit::SetMaskEditProperties);
}
