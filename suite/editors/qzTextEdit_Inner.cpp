// The native edit a text editor hosts, and its helper that answers the editor's questions.
#include "platform/classlib/Forms.h"
#include "platform/runtime/Strings.h"
#include "platform/winapi/WinEdit.h"
#include "suite/editors/qzTextEdit.h"

namespace {

// A flag set for a scope, put back afterwards.
class TUserInputScope {
public:
    // Saves the edit's user-input flag and forces it on for the scope. A null edit makes the whole
    // scope do nothing. The liveness token is taken before anything can run, so the destructor can
    // tell whether the edit still exists.
    explicit TUserInputScope(TqzCustomTextEdit* edit)
        : FEdit(edit), FAlive(edit ? edit->LivenessToken() : TLivenessToken()) {
        if (FEdit) {
            FSaved = FEdit->IsUserInput();
            FEdit->SetUserInput(true);
        }
    }
    // The flag is put back only while the edit is still alive, so an edit destroyed inside the
    // scope is never touched. Because this runs as a destructor, the flag is also restored when
    // the scoped operation throws.
    ~TUserInputScope() {
        if (FEdit && FAlive) FEdit->SetUserInput(FSaved);
    }
    // Copying is disabled so the saved flag is restored exactly once.
    TUserInputScope(const TUserInputScope&) = delete;
    TUserInputScope& operator=(const TUserInputScope&) = delete;

private:
    TqzCustomTextEdit* FEdit;
    TLivenessToken FAlive;
    // Meaningful only when FEdit was non-null at construction.
    bool FSaved = false;
};

} // namespace

// ---- Saved state -----------------------------------------------------------------------------

void SaveInnerTextEditState(IqzInnerTextEdit* edit, bool withText, TqzCustomInnerTextEditPrevState& state) {
    // The flag records whether Text holds anything, so HasInnerTextEditChanged can skip comparing
    // text that was never read. The selection is always saved.
    state.TextSaved = withText;
    if (withText) state.Text = VarToStr(edit->GetEditValue());
    state.SelStart = edit->GetSelStart();
    state.SelLength = edit->GetSelLength();
}

// Reports a change whenever the native edit has no window, then compares the selection first. The
// text is compared only if it was saved, and the comparison ignores case: "abc" becoming "ABC"
// counts as unchanged, while a caret moving from 2 to 3 counts as changed.
bool HasInnerTextEditChanged(IqzInnerTextEdit* edit, const TqzCustomInnerTextEditPrevState& state) {
    TWinControl* control = edit->GetControl();
    if (!control->HandleAllocated()) return true;
    if (edit->GetSelStart() != state.SelStart || edit->GetSelLength() != state.SelLength) return true;
    if (!state.TextSaved) return false;
    return AnsiUpperCase(VarToStr(edit->GetEditValue())) != AnsiUpperCase(state.Text);
}

// ---- Helpers ---------------------------------------------------------------------------------

TWinControl* TqzInnerTextEditHelperBase::GetControl() { return FNative; }

TqzContainer* TqzInnerTextEditHelperBase::GetControlContainer() { return FInner->GetControlContainer(); }

// Calls the native edit's default window procedure directly, past this class's WndProc, so none of
// the routing below runs. Returns 0 when there is no window.
LRESULT TqzInnerTextEditHelperBase::CallDefaultWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!FNative->HandleAllocated()) return 0;
    return CallWindowProcA(FNative->GetDefWndProc(), FNative->GetHandle(), message, wParam, lParam);
}

TNotifyEvent TqzInnerTextEditHelperBase::GetOnChange() { return FNative->OnChange; }

bool TqzInnerTextEditHelperBase::GetReadOnly() { return FNative->GetReadOnly(); }

void TqzInnerTextEditHelperBase::LockBounds(bool lock) { FRouting->LockBounds(lock); }

// Auto-select is switched off while focusing so the focus change does not select the whole text.
// The previous setting is restored on both the normal and the exception path.
void TqzInnerTextEditHelperBase::SetFocus() {
    const bool autoSelect = GetAutoSelect();
    SetAutoSelect(false);
    try {
        FNative->SetFocus();
    } catch (...) {
        SetAutoSelect(autoSelect);
        throw;
    }
    SetAutoSelect(autoSelect);
}

void TqzInnerTextEditHelperBase::SetEditOwner(TqzCustomEdit* editor) { FNative->SetParent(editor); }

void TqzInnerTextEditHelperBase::SetOnChange(const TNotifyEvent& handler) { FNative->OnChange = handler; }

void TqzInnerTextEditHelperBase::SetReadOnly(bool value) { FNative->SetReadOnly(value); }

void TqzInnerTextEditHelperBase::ClearSelection() { FNative->ClearSelection(); }

void TqzInnerTextEditHelperBase::CopyToClipboard() { FNative->CopyToClipboard(); }

TEditCharCase TqzInnerTextEditHelperBase::GetCharCase() { return FNative->GetCharCase(); }

bool TqzInnerTextEditHelperBase::GetHideSelection() { return FNative->GetHideSelection(); }

TImeMode TqzInnerTextEditHelperBase::GetImeMode() { return FNative->GetImeMode(); }

TImeName TqzInnerTextEditHelperBase::GetImeName() { return FNative->GetImeName(); }

// The consumed flag lives in the routing object, where RouteKeyDown, RouteKeyUp and KeyPress set
// it.
bool TqzInnerTextEditHelperBase::GetKeyConsumed() { return FRouting->GetKeyConsumed(); }

Integer TqzInnerTextEditHelperBase::GetMaxLength() { return FNative->GetMaxLength(); }

bool TqzInnerTextEditHelperBase::GetOEMConvert() { return FNative->GetOEMConvert(); }

String TqzInnerTextEditHelperBase::GetSelText() { return FNative->GetSelText(); }

// Without a window there is nothing to select, so the call is dropped.
void TqzInnerTextEditHelperBase::SelectAll() {
    if (FNative->HandleAllocated()) FNative->SelectAll();
}

void TqzInnerTextEditHelperBase::SetCharCase(TEditCharCase value) { FNative->SetCharCase(value); }

void TqzInnerTextEditHelperBase::SetHideSelection(bool value) { FNative->SetHideSelection(value); }

void TqzInnerTextEditHelperBase::SetKeyConsumed(bool value) { FRouting->SetKeyConsumed(value); }

void TqzInnerTextEditHelperBase::SetImeMode(TImeMode value) { FNative->SetImeMode(value); }

void TqzInnerTextEditHelperBase::SetImeName(const TImeName& value) { FNative->SetImeName(value); }

void TqzInnerTextEditHelperBase::SetMaxLength(Integer value) { FNative->SetMaxLength(value); }

void TqzInnerTextEditHelperBase::SetOEMConvert(bool value) { FNative->SetOEMConvert(value); }

void TqzInnerTextEditHelperBase::SetSelText(const String& value) { FNative->SetSelText(value); }

// The single-line edit's own answers: its alignment and echo, and the selection it keeps while
// an input-method character is pending.

TqzCustomInnerTextEditHelper::TqzCustomInnerTextEditHelper(TqzCustomInnerTextEdit* edit)
    : TqzInnerTextEditHelperBase(edit), FEdit(edit) {}

Variant TqzCustomInnerTextEditHelper::GetEditValue() { return Variant(FEdit->GetText()); }

// The previous text is read before SetText so the two can be compared. At design time, and only
// when the text actually differs, Change is called here directly; at run time this method never
// calls it.
void TqzCustomInnerTextEditHelper::SetEditValue(const Variant& value) {
    const String previous = FEdit->GetText();
    const String text = VarToStr(value);
    FEdit->SetText(text);
    if (FEdit->GetComponentState().Contains(csDesigning) && text != previous) FEdit->Change();
}

TAlignment TqzCustomInnerTextEditHelper::GetAlignment() { return FEdit->GetAlignment(); }

bool TqzCustomInnerTextEditHelper::GetAutoSelect() { return FEdit->GetAutoSelect(); }

TqzEditEchoMode TqzCustomInnerTextEditHelper::GetEchoMode() { return FEdit->GetEchoMode(); }

// A non-zero byte comes back only while two characters are still pending, meaning WMImeChar saw a
// lead byte and neither WM_CHAR has arrived yet. In every other case, including one pending
// character, the result is 0.
char TqzCustomInnerTextEditHelper::GetPendingImeTrailByte() {
    return FEdit->FPendingImeChars == 2 ? FEdit->FPendingImeTrailByte : char(0);
}

char TqzCustomInnerTextEditHelper::GetPasswordChar() { return FEdit->GetInnerPasswordChar(); }

// While IME characters are pending, this reports the selection saved by WMImeChar instead of the
// native edit's live selection, which shifts as each byte arrives.
Integer TqzCustomInnerTextEditHelper::GetSelLength() {
    return FEdit->FPendingImeChars > 0 ? SavedSelLength : FEdit->GetSelLength();
}

Integer TqzCustomInnerTextEditHelper::GetSelStart() {
    return FEdit->FPendingImeChars > 0 ? SavedSelStart : FEdit->GetSelStart();
}

void TqzCustomInnerTextEditHelper::SetAlignment(TAlignment value) { FEdit->SetAlignment(value); }

void TqzCustomInnerTextEditHelper::SetAutoSelect(bool value) { FEdit->SetAutoSelect(value); }

void TqzCustomInnerTextEditHelper::SetEchoMode(TqzEditEchoMode value) { FEdit->SetEchoMode(value); }

void TqzCustomInnerTextEditHelper::SetPasswordChar(char value) { FEdit->SetInnerPasswordChar(value); }

// Dropped without a window. While IME characters are pending, the value goes only into the saved
// copy, which WMChar may reapply once the last byte arrives.
void TqzCustomInnerTextEditHelper::SetSelLength(Integer value) {
    if (!FEdit->HandleAllocated()) return;
    if (FEdit->FPendingImeChars > 0)
        SavedSelLength = value;
    else
        FEdit->SetSelLength(value);
}

// Same rule as SetSelLength: dropped without a window, and stored in the saved copy while IME
// characters are pending.
void TqzCustomInnerTextEditHelper::SetSelStart(Integer value) {
    if (!FEdit->HandleAllocated()) return;
    if (FEdit->FPendingImeChars > 0)
        SavedSelStart = value;
    else
        FEdit->SetSelStart(value);
}

// ---- Routing to the editor ------------------------------------------------------------------

void TqzInnerTextEditRouting::LockBounds(bool lock) {
    // Locks nest as a count. Two locks need two unlocks, and an unlock at zero is ignored, so the
    // count never goes negative. RouteSetBounds drops every bounds change while the count is above
    // zero.
    if (lock)
        ++FBoundsLockCount;
    else if (FBoundsLockCount > 0)
        --FBoundsLockCount;
}

// The order matters here. Key-down notifications go to KeyDownNotification first. Then the editor
// may claim the message through InnerWindowProc. Next, a left press or double click on an editor
// with automatic drag mode at run time starts a drag and never reaches the native edit. Anything
// left over goes to the inherited procedure.
void TqzInnerTextEditRouting::RouteWndProc(TMessage& message, TqzInnerStep<void()> inheritedWndProc) {
    TqzCustomTextEdit* edit = GetRoutedEdit();
    if (edit && (message.Msg == CN_KEYDOWN || message.Msg == CN_SYSKEYDOWN)) {
        KeyDownNotification(message, edit, inheritedWndProc);
        return;
    }
    if (edit && edit->InnerWindowProc(message)) return;
    if ((message.Msg == WM_LBUTTONDOWN || message.Msg == WM_LBUTTONDBLCLK) && edit &&
        edit->GetDragMode() == dmAutomatic && !edit->IsDesigning()) {
        edit->BeginDrag(false);
        return;
    }
    inheritedWndProc();
}

// The application loop announces a key-down before it translates and dispatches it. The
// editor's key handling runs here, offered the key as the inner key-down, ahead of the form's
// dialog keys. A key it took is neither dispatched nor translated by the loop, yet its character
// still follows, as after any handled key-down: the editor's key-press handling expects it
// (Enter after a validation or a closed popup), unless the editor removed it (the click key). A
// key it left goes on as usual, and its dispatched key-down does not run the editor's handling a
// second time.
void TqzInnerTextEditRouting::KeyDownNotification(TMessage& message, TqzCustomTextEdit* edit,
                                                  TqzInnerStep<void()> inheritedWndProc) {
    // Both tokens are taken before the editor runs code that may destroy either control.
    const TLivenessToken alive = FRoutedControl->LivenessToken();
    const TLivenessToken editAlive = edit->LivenessToken();
    // Counting the queued character removals before the offer shows afterwards whether the editor
    // removed the key's character, in which case the key must not be translated.
    const Integer removals = edit->GetQueuedCharRemovals();
    // Any mark from an earlier key is cleared, so only the key left in this call can be skipped
    // later.
    FNotifiedKey = 0;
    if (OfferInnerKeyDown(edit, message)) {
        // A taken key is translated only if both controls survived, the window still exists and no
        // character removal was queued during the offer.
        if (alive && editAlive && FRoutedControl->HandleAllocated() &&
            edit->GetQueuedCharRemovals() == removals)
            TranslateTakenKeyDown(FRoutedControl->GetHandle(), message);
        return;
    }
    if (!alive) return;
    // Marks the key left by the editor, so RouteKeyDown skips the editor's handling when this same
    // key-down is dispatched.
    FNotifiedKey = Word(message.WParam);
    inheritedWndProc();
    // A non-zero result means the key-down was handled here and will not be dispatched. The mark
    // is dropped so it cannot match a later key-down with the same code.
    if (alive && message.Result != 0) FNotifiedKey = 0;
}

// True means the editor handled the message, and DefaultHandler then skips the native default.
bool TqzInnerTextEditRouting::RouteDefaultHandler(void* message) {
    TqzCustomTextEdit* edit = GetRoutedEdit();
    return edit && edit->InnerDefaultHandler(*static_cast<TMessage*>(message));
}

// A hosted native edit lets the editor decide focusability. Only a native edit without an editor
// uses the inherited rule.
bool TqzInnerTextEditRouting::RouteCanFocus(TqzInnerStep<bool()> inheritedCanFocus) const {
    TqzCustomTextEdit* edit = GetRoutedEdit();
    return edit ? edit->CanReceiveFocus() : inheritedCanFocus();
}

// The inherited handling runs first. If the routed control died during it, true is returned so
// callers do no more work on it. Only then is the editor's data binding asked, and a missing
// editor or binding yields false.
bool TqzInnerTextEditRouting::RouteExecuteAction(TBasicAction* action, TqzInnerStep<bool()> inheritedAction) {
    const TLivenessToken alive = FRoutedControl->LivenessToken();
    if (inheritedAction()) return true;
    if (!alive) return true;
    TqzCustomTextEdit* edit = GetRoutedEdit();
    return edit != nullptr && edit->GetDataBinding() != nullptr &&
           edit->GetDataBinding()->ExecuteAction(action);
}

// Same order as RouteExecuteAction: inherited handling, then the liveness check, then the data
// binding's update.
bool TqzInnerTextEditRouting::RouteUpdateAction(TBasicAction* action, TqzInnerStep<bool()> inheritedAction) {
    const TLivenessToken alive = FRoutedControl->LivenessToken();
    if (inheritedAction()) return true;
    if (!alive) return true;
    TqzCustomTextEdit* edit = GetRoutedEdit();
    return edit != nullptr && edit->GetDataBinding() != nullptr &&
           edit->GetDataBinding()->UpdateAction(action);
}

// Bounds changes are dropped during construction and while LockBounds holds the count. The
// editor's align lock covers the inherited call and is released on both the normal and the
// exception path.
void TqzInnerTextEditRouting::RouteSetBounds(TqzInnerStep<void()> inheritedSetBounds) {
    if (FConstructing || FBoundsLockCount > 0) return;
    TqzCustomTextEdit* edit = GetRoutedEdit();
    if (edit) edit->SetAlignLock(true);
    try {
        inheritedSetBounds();
    } catch (...) {
        if (edit) edit->SetAlignLock(false);
        throw;
    }
    if (edit) edit->SetAlignLock(false);
}

void TqzInnerTextEditRouting::RouteCreateHandle(TqzInnerStep<void()> inheritedCreateHandle) {
    // The editor's region for the inner control is reset before each window creation.
    if (TqzCustomTextEdit* edit = GetRoutedEdit()) edit->ResetInnerControlRegion();
    inheritedCreateHandle();
}

// Inherited click handling runs first. The editor hears of the click only if the native edit
// survived it.
void TqzInnerTextEditRouting::RouteClick(TqzInnerStep<void()> inheritedClick) {
    const TLivenessToken alive = FRoutedControl->LivenessToken();
    inheritedClick();
    if (alive)
        if (TqzCustomTextEdit* edit = GetRoutedEdit()) edit->InnerClick();
}

void TqzInnerTextEditRouting::RouteDblClick(TqzInnerStep<void()> inheritedDblClick) {
    const TLivenessToken alive = FRoutedControl->LivenessToken();
    inheritedDblClick();
    if (alive)
        if (TqzCustomTextEdit* edit = GetRoutedEdit()) edit->InnerDblClick();
}

// Coordinates are shifted by the native edit's Left and Top into the editor's client space; for
// example, x = 5 with Left = 3 reaches the editor as 8.
void TqzInnerTextEditRouting::RouteDragOver(TObject* source, Integer x, Integer y, TDragState state,
                                            bool& accept) {
    if (TqzCustomTextEdit* edit = GetRoutedEdit())
        edit->InnerDragOver(source, x + FRoutedControl->GetLeft(), y + FRoutedControl->GetTop(), state,
                            accept);
}

void TqzInnerTextEditRouting::RouteDragDrop(TObject* source, Integer x, Integer y) {
    if (TqzCustomTextEdit* edit = GetRoutedEdit())
        edit->InnerDragDrop(source, x + FRoutedControl->GetLeft(), y + FRoutedControl->GetTop());
}

// The editor may zero the key. FKeyConsumed ends true when the key is 0 afterwards, and the
// inherited handling runs only for a non-zero key. A key already offered through
// KeyDownNotification is not handed to the editor again. A zero key never matches the mark,
// because of the non-zero test.
void TqzInnerTextEditRouting::RouteKeyDown(Word& key, TShiftState shift,
                                           TqzInnerStep<void()> inheritedKeyDown) {
    const TLivenessToken alive = FRoutedControl->LivenessToken();
    FKeyConsumed = false;
    const bool notified = FNotifiedKey != 0 && FNotifiedKey == key;
    FNotifiedKey = 0;
    if (TqzCustomTextEdit* edit = GetRoutedEdit(); edit && !notified) edit->HandleKeyDown(key, shift);
    if (!alive) return;
    FKeyConsumed = key == 0;
    if (key != 0) inheritedKeyDown();
}

// Unlike key-down there is no notification mark. A key already zeroed, such as Tab from KeyUp,
// reaches neither the editor nor the inherited handling.
void TqzInnerTextEditRouting::RouteKeyUp(Word& key, TShiftState shift, TqzInnerStep<void()> inheritedKeyUp) {
    const TLivenessToken alive = FRoutedControl->LivenessToken();
    FKeyConsumed = false;
    TqzCustomTextEdit* edit = GetRoutedEdit();
    if (edit && key != 0) edit->HandleKeyUp(key, shift);
    if (!alive) return;
    FKeyConsumed = key == 0;
    if (key != 0) inheritedKeyUp();
}

// The forwarding flag is raised while the editor handles the press. Its previous value is restored
// afterwards, so nested forwarding keeps the outer state, and the restore happens on the exception
// path too. Restoring is skipped if the editor died meanwhile.
void TqzInnerTextEditRouting::RouteMouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y,
                                             TqzInnerStep<void()> inheritedMouseDown) {
    const TLivenessToken alive = FRoutedControl->LivenessToken();
    inheritedMouseDown();
    TqzCustomTextEdit* edit = alive ? GetRoutedEdit() : nullptr;
    if (!edit) return;
    const bool forwarding = edit->IsForwardingInnerPress();
    edit->SetForwardingInnerPress(true);
    const TLivenessToken editAlive = edit->LivenessToken();
    try {
        edit->HandleMouseDown(button, shift, x + FRoutedControl->GetLeft(), y + FRoutedControl->GetTop());
    } catch (...) {
        if (editAlive) edit->SetForwardingInnerPress(forwarding);
        throw;
    }
    if (editAlive) edit->SetForwardingInnerPress(forwarding);
}

// Inherited handling runs first; the editor gets the move in its own coordinates only if the
// native edit survived.
void TqzInnerTextEditRouting::RouteMouseMove(TShiftState shift, Integer x, Integer y,
                                             TqzInnerStep<void()> inheritedMouseMove) {
    const TLivenessToken alive = FRoutedControl->LivenessToken();
    inheritedMouseMove();
    if (alive)
        if (TqzCustomTextEdit* edit = GetRoutedEdit())
            edit->HandleMouseMove(shift, x + FRoutedControl->GetLeft(), y + FRoutedControl->GetTop());
}

void TqzInnerTextEditRouting::RouteMouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y,
                                           TqzInnerStep<void()> inheritedMouseUp) {
    const TLivenessToken alive = FRoutedControl->LivenessToken();
    inheritedMouseUp();
    if (alive)
        if (TqzCustomTextEdit* edit = GetRoutedEdit())
            edit->HandleMouseUp(button, shift, x + FRoutedControl->GetLeft(), y + FRoutedControl->GetTop());
}

// Nothing is reported while either control or the editor's container is being destroyed. Per
// WM_SETFOCUS, WParam is the window that lost focus. If that window is the editor's own, focus
// only moved inside the editor and no change is reported.
void TqzInnerTextEditRouting::RouteSetFocusMessage(TMessage& message, TqzInnerStep<void()> inheritedMessage) {
    const TLivenessToken alive = FRoutedControl->LivenessToken();
    inheritedMessage();
    if (!alive || FRoutedControl->GetComponentState().Contains(csDestroying)) return;
    TqzCustomTextEdit* edit = GetRoutedEdit();
    if (!edit || edit->IsDestroyingContainer()) return;
    if (edit->HandleAllocated() && HWND(message.WParam) == edit->GetHandle()) return;
    edit->HandleFocusChange();
}

// Unlike set-focus, a kill-focus is always reported unless something is being destroyed.
void TqzInnerTextEditRouting::RouteKillFocusMessage(TMessage& message,
                                                    TqzInnerStep<void()> inheritedMessage) {
    const TLivenessToken alive = FRoutedControl->LivenessToken();
    inheritedMessage();
    if (!alive || FRoutedControl->GetComponentState().Contains(csDestroying)) return;
    TqzCustomTextEdit* edit = GetRoutedEdit();
    if (edit && !edit->IsDestroyingContainer()) edit->HandleFocusChange();
}

// The single-line edit's clipboard messages are the user's input; the memo adds its own flag.
void TqzInnerTextEditRouting::RunClipboardMessage(TqzCustomTextEdit* edit, TqzInnerStep<void()> operation) {
    // The scope keeps the editor's user-input flag on while the operation runs and restores it
    // afterwards, even if the operation throws.
    TUserInputScope userInput(edit);
    operation();
}

// A read-only native edit turns a cut into a copy, so the clipboard is filled but the text stays.
void TqzInnerTextEditRouting::RouteCut() {
    TqzCustomTextEdit* edit = GetRoutedEdit();
    if (!edit) return;
    RunClipboardMessage(edit, [&] {
        if (FRoutedControl->GetReadOnly())
            edit->CopyToClipboard();
        else
            edit->CutToClipboard();
    });
}

// A paste is dropped entirely when there is no editor or the native edit is read-only.
void TqzInnerTextEditRouting::RoutePaste() {
    TqzCustomTextEdit* edit = GetRoutedEdit();
    if (!edit || FRoutedControl->GetReadOnly()) return;
    RunClipboardMessage(edit, [&] { edit->PasteFromClipboard(); });
}

// Same rule as paste: no editor or read-only means the clear does nothing.
void TqzInnerTextEditRouting::RouteClear() {
    TqzCustomTextEdit* edit = GetRoutedEdit();
    if (!edit || FRoutedControl->GetReadOnly()) return;
    RunClipboardMessage(edit, [&] { edit->ClearSelection(); });
}

// ---- Native edit -----------------------------------------------------------------------------

TqzCustomInnerTextEdit::TqzCustomInnerTextEdit(TComponent* owner)
    : TCustomEdit(owner), TqzInnerTextEditRouting(this) {
    // While this is set, RouteSetBounds ignores bounds changes made by the setup steps below.
    FConstructing = true;
    // The helper is created before any setup step that may query it.
    FHelper = std::make_unique<TqzCustomInnerTextEditHelper>(this);
    TControlStyle style = GetControlStyle();
    style.Include(csDoubleClicks);
    SetControlStyle(style);
    SetParentColor(true);
    SetParentFont(false);
    FAlignment = taLeftJustify;
    FKeyConsumed = false;
    FEchoMode = eemNormal;
    // With echo mode normal, this clears the native password character.
    RefreshPasswordChar();
    FConstructing = false;
}

// The helper is released first, before the base classes are torn down.
TqzCustomInnerTextEdit::~TqzCustomInnerTextEdit() { FHelper.reset(); }

// The parent is preferred over the owner. The result is null when neither one is a text editor,
// and every caller checks for that.
TqzCustomTextEdit* TqzCustomInnerTextEdit::GetTextEdit() const {
    if (auto* edit = dynamic_cast<TqzCustomTextEdit*>(GetParent())) return edit;
    return dynamic_cast<TqzCustomTextEdit*>(GetOwner());
}

TqzContainer* TqzCustomInnerTextEdit::GetControlContainer() { return GetTextEdit(); }

bool TqzCustomInnerTextEdit::ExecuteAction(TBasicAction* action) {
    return RouteExecuteAction(action, [&] { return TCustomEdit::ExecuteAction(action); });
}

bool TqzCustomInnerTextEdit::UpdateAction(TBasicAction* action) {
    return RouteUpdateAction(action, [&] { return TCustomEdit::UpdateAction(action); });
}

void TqzCustomInnerTextEdit::SetEchoMode(TqzEditEchoMode value) {
    if (FEchoMode == value) return;
    FEchoMode = value;
    RefreshPasswordChar();
}

// The character is stored in any echo mode but applied only in password mode. In normal mode it
// takes effect when SetEchoMode later switches to password.
void TqzCustomInnerTextEdit::SetInnerPasswordChar(char value) {
    if (FPasswordChar == value) return;
    FPasswordChar = value;
    if (FEchoMode == eemPassword) RefreshPasswordChar();
}

// Normal echo clears the password character. Any other mode uses the stored character, or '*' when
// none is stored; for example, password mode with FPasswordChar 0 shows '*'.
void TqzCustomInnerTextEdit::RefreshPasswordChar() {
    if (FEchoMode == eemNormal)
        SetPasswordChar(0);
    else
        SetPasswordChar(FPasswordChar == 0 ? '*' : FPasswordChar);
}

// The editor's properties can force left alignment while editing, overriding the requested value.
// Alignment is a window style set in CreateParams, so a change recreates an existing window.
void TqzCustomInnerTextEdit::SetAlignment(TAlignment value) {
    TqzCustomTextEdit* edit = GetTextEdit();
    if (edit && edit->GetActiveProperties()->GetUseLeftAlignmentOnEditing()) value = taLeftJustify;
    if (FAlignment == value) return;
    FAlignment = value;
    if (HandleAllocated()) RecreateWnd();
}

void TqzCustomInnerTextEdit::SetBounds(Integer aLeft, Integer aTop, Integer aWidth, Integer aHeight) {
    RouteSetBounds([&] { inherited::SetBounds(aLeft, aTop, aWidth, aHeight); });
}

// The inherited alignment bits are cleared first so exactly one of left, right or centre applies.
// Border and frame styles are removed, and text scrolls horizontally instead of stopping at the
// edge.
void TqzCustomInnerTextEdit::CreateParams(TCreateParams& params) {
    inherited::CreateParams(params);
    params.Style &= ~(ES_CENTER | ES_RIGHT);
    if (FAlignment == taRightJustify) params.Style |= ES_RIGHT;
    if (FAlignment == taCenter) params.Style |= ES_CENTER;
    params.Style &= ~(WS_BORDER | WS_DLGFRAME | WS_THICKFRAME);
    params.Style |= ES_AUTOHSCROLL;
    params.ExStyle &= ~WS_EX_CLIENTEDGE;
}

void TqzCustomInnerTextEdit::CreateHandle() {
    RouteCreateHandle([&] { inherited::CreateHandle(); });
}

// The text is read before the window exists. The window is created with an empty caption, and the
// text is then set through the default window procedure, which bypasses this class's WndProc
// routing.
void TqzCustomInnerTextEdit::CreateWindowHandle(const TCreateParams& params) {
    const String text = GetText();
    TCreateParams withoutCaption = params;
    withoutCaption.Caption.clear();
    inherited::CreateWindowHandle(withoutCaption);
    if (HandleAllocated()) CallWindowProcA(GetDefWndProc(), GetHandle(), WM_SETTEXT, 0, LPARAM(text.c_str()));
}

// Each new window counts one more creation and gets its margins again, since a recreated window
// does not keep them.
void TqzCustomInnerTextEdit::CreateWnd() {
    inherited::CreateWnd();
    ++FWindowCreationCount;
    ApplyMargins();
}

void TqzCustomInnerTextEdit::ApplyMargins() {
    // A stand-alone editor's native edit keeps the column before its text (the content offset it
    // stands in) as its own left margin, where the caret stands before the first letter.
    TqzCustomTextEdit* edit = GetTextEdit();
    // An in-place editor gets no left margin. MAKELONG puts the left margin in the low word, and
    // the right margin is always 1 in the high word.
    const WORD left = edit && !edit->IsInplace() ? WORD(kInnerTextLeftMargin) : 0;
    if (HandleAllocated())
        SendMessageA(GetHandle(), EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(left, 1));
}

bool TqzCustomInnerTextEdit::CanFocus() const {
    return RouteCanFocus([&] { return inherited::CanFocus(); });
}

void TqzCustomInnerTextEdit::WndProc(TMessage& message) {
    RouteWndProc(message, [&] { inherited::WndProc(message); });
}

// The native default handler runs only when the editor did not handle the message.
void TqzCustomInnerTextEdit::DefaultHandler(void* message) {
    if (!RouteDefaultHandler(message)) inherited::DefaultHandler(message);
}

void TqzCustomInnerTextEdit::Change() { inherited::Change(); }

void TqzCustomInnerTextEdit::Click() {
    RouteClick([&] { inherited::Click(); });
}

void TqzCustomInnerTextEdit::DblClick() {
    RouteDblClick([&] { inherited::DblClick(); });
}

// The wheel is the editor's alone: the single-line edit has nothing of its own to scroll (the
// memo's multi-line edit scrolls what the editor leaves).
bool TqzCustomInnerTextEdit::DoMouseWheel(TShiftState shift, Integer wheelDelta, POINT mousePos) {
    // Returns false when there is no editor.
    TqzCustomTextEdit* edit = GetTextEdit();
    return edit ? edit->HandleMouseWheel(shift, wheelDelta, mousePos) : false;
}

void TqzCustomInnerTextEdit::DragOver(TObject* source, Integer x, Integer y, TDragState state, bool& accept) {
    RouteDragOver(source, x, y, state, accept);
}

void TqzCustomInnerTextEdit::DragDrop(TObject* source, Integer x, Integer y) { RouteDragDrop(source, x, y); }

void TqzCustomInnerTextEdit::KeyDown(Word& key, TShiftState shift) {
    RouteKeyDown(key, shift, [&] { inherited::KeyDown(key, shift); });
}

// Kept apart from the memo's: Tab never reaches the single-line edit's text, and Enter and Esc
// end here what the editor's key-press handling left of them (in place, after a popup closed
// by the key, or Enter without the beep). The memo's Tab is text with WantTabs, and its Enter
// and Esc go on to the multi-line edit.
void TqzCustomInnerTextEdit::KeyPress(char32_t& key) {
    // The token is taken before the editor's key-press handling, which may destroy this control.
    const TLivenessToken alive = LivenessToken();
    FKeyConsumed = false;
    // Tab is zeroed before the editor sees it.
    if (key == U'\t') key = 0;
    TqzCustomTextEdit* edit = GetTextEdit();
    if (edit && key != 0) edit->HandleKeyPress(key);
    if (!alive) return;
    // Enter and Esc stop here when the editor is in place or a popup was closed by the key, and
    // Enter also stops when the editor does not beep on Enter. The popup flag is reset so it
    // affects only one key. For example, a stand-alone editor that beeps on Enter, with no popup
    // closed, passes Enter on.
    if (edit && (key == U'\r' || key == 27)) {
        if (edit->IsInplace() || edit->GetPopupClosedByKey() || (key == U'\r' && !edit->GetBeepOnEnter())) {
            edit->SetPopupClosedByKey(false);
            key = 0;
        }
    }
    FKeyConsumed = key == 0;
    if (key != 0) inherited::KeyPress(key);
}

void TqzCustomInnerTextEdit::KeyUp(Word& key, TShiftState shift) {
    // Tab is the form's, never the single-line edit's (the memo's is text with WantTabs).
    if (key == VK_TAB) key = 0;
    RouteKeyUp(key, shift, [&] { inherited::KeyUp(key, shift); });
}

void TqzCustomInnerTextEdit::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) {
    RouteMouseDown(button, shift, x, y, [&] { inherited::MouseDown(button, shift, x, y); });
}

void TqzCustomInnerTextEdit::MouseMove(TShiftState shift, Integer x, Integer y) {
    RouteMouseMove(shift, x, y, [&] { inherited::MouseMove(shift, x, y); });
}

void TqzCustomInnerTextEdit::MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y) {
    RouteMouseUp(button, shift, x, y, [&] { inherited::MouseUp(button, shift, x, y); });
}

// Asks the editor to refresh its view for the current cursor position.
void TqzCustomInnerTextEdit::HandleMouseLeave() {
    if (TqzCustomTextEdit* edit = GetTextEdit()) edit->UpdateViewAtCursor();
}

// -- Messages --

// Kept apart from the memo's: the single-line edit passes the lookup's navigation keys to an
// open lookup list, and reports the key after a key-down that changed nothing with the key the
// native edit left. The memo has no lookup, keeps its overlay scroll bars in step, and leaves
// Up and Down (which move between its lines) out of the report.
void TqzCustomInnerTextEdit::WMKeyDown(TWMKey& message) {
    TqzCustomTextEdit* edit = GetTextEdit();
    const Word key = Word(message.CharCode);
    const TShiftState shift = KeyDataToShiftState(message.KeyData);
    // With a popup open, the lookup's navigation keys go straight to the lookup's active list
    // window. The native edit never sees them, and they are not reported.
    if (edit && edit->HasOpenPopup() && edit->GetActiveProperties()->IsLookupNavigationKey(key, shift)) {
        if (IqzTextEditLookupData* lookup = edit->GetLookupDataInterface()) {
            TWinControl* list = lookup->GetActiveControl();
            if (list && list->HandleAllocated()) {
                SendMessageA(list->GetHandle(), WM_KEYDOWN, message.CharCode, message.KeyData);
                return;
            }
        }
    }
    // Text and selection are saved before the native edit handles the key, so any change can be
    // detected afterwards.
    TqzCustomInnerTextEditPrevState state;
    SaveInnerTextEditState(FHelper.get(), true, state);
    FKeyConsumed = false;
    const TLivenessToken alive = LivenessToken();
    {
        // The key is carried in a TMessage for the inherited dispatch. CharCode and Result are
        // copied back because the handlers may have zeroed or answered the key.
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
    // The after-key-down event fires only if the key was neither consumed nor zeroed, the text and
    // selection are unchanged, and an editor exists. The event may replace the key, and the
    // replacement is written back.
    if (!FKeyConsumed && message.CharCode != 0 && !HasInnerTextEditChanged(FHelper.get(), state) && edit) {
        Word after = Word(message.CharCode);
        edit->FireAfterKeyDownEvent(after, shift);
        message.CharCode = after;
    }
}

// Text and selection are saved so WMChar can tell whether the character changed anything.
void TqzCustomInnerTextEdit::WMChar(TWMKey& message) {
    TqzCustomInnerTextEditPrevState state;
    SaveInnerTextEditState(FHelper.get(), true, state);
    FKeyConsumed = false;
    const TLivenessToken alive = LivenessToken();
    {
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
    TqzCustomTextEdit* edit = GetTextEdit();
    // Each WM_CHAR uses up one pending IME character. For a two-byte character the count goes 2,
    // 1, 0. When it reaches 0 and the editor's find selection is on, the selection saved at
    // WM_IME_CHAR is reapplied through the inherited setters, past the helper.
    if (FPendingImeChars > 0) {
        --FPendingImeChars;
        if (FPendingImeChars == 0 && edit && edit->GetFindSelection()) {
            inherited::SetSelStart(FHelper->SavedSelStart);
            inherited::SetSelLength(FHelper->SavedSelLength);
        }
    }
    if (!edit) return;
    // Ends the editor's lookup text change after every character, including IME bytes.
    edit->EndLookupTextChange();
    // A change made by the character, if not consumed, turns the editor's find selection off.
    if (!FKeyConsumed && HasInnerTextEditChanged(FHelper.get(), state)) edit->SetFindSelection(false);
}

// A non-zero high byte in WParam means two WM_CHAR messages follow, one per byte; for example
// 0x1234 gives lead 0x12, trail 0x34 and two pending. The current selection is saved first, and
// the helper reports it until the last byte arrives.
void TqzCustomInnerTextEdit::WMImeChar(TMessage& message) {
    const Byte lead = Byte((message.WParam >> 8) & 0xFF);
    const Byte trail = Byte(message.WParam & 0xFF);
    FPendingImeTrailByte = char(trail);
    FPendingImeChars = lead != 0 ? 2 : 1;
    FHelper->SavedSelStart = inherited::GetSelStart();
    FHelper->SavedSelLength = inherited::GetSelLength();
    KOV_INHERITED(message);
}

void TqzCustomInnerTextEdit::WMCut(TMessage&) { RouteCut(); }

void TqzCustomInnerTextEdit::WMClear(TMessage&) { RouteClear(); }

void TqzCustomInnerTextEdit::WMPaste(TMessage&) { RoutePaste(); }

// A result of 1 tells Windows the background is already erased, so no default erase is painted.
void TqzCustomInnerTextEdit::WMEraseBkgnd(TMessage& message) { message.Result = 1; }

// No inherited call is made, so the native frame is never painted.
void TqzCustomInnerTextEdit::WMNCPaint(TMessage& message) { message.Result = 0; }

void TqzCustomInnerTextEdit::WMEditKey(TMessage& message) {
    TqzCustomTextEdit* edit = GetTextEdit();
    // Without an editor the style counts as free text. Fixed-list and no-edit styles refuse the
    // edit key with result 0.
    const TqzTextEditingStyle style = edit ? edit->GetActiveProperties()->GetEditingStyle() : FreeText;
    if (style == FixedList || style == NoEdit) {
        message.Result = 0;
        return;
    }
    KOV_INHERITED(message);
}

// Characters are always wanted. GetKeyState is negative while Ctrl is down, so Tab is wanted only
// without Ctrl, and Ctrl+Tab stays with the dialog. In place or with a popup open, every key is
// wanted.
void TqzCustomInnerTextEdit::WMGetDlgCode(TMessage& message) {
    KOV_INHERITED(message);
    message.Result |= DLGC_WANTCHARS;
    if (GetKeyState(VK_CONTROL) >= 0) message.Result |= DLGC_WANTTAB;
    TqzCustomTextEdit* edit = GetTextEdit();
    if (edit && (edit->IsInplace() || edit->HasOpenPopup())) message.Result |= DLGC_WANTALLKEYS;
}

void TqzCustomInnerTextEdit::WMSetFocus(TMessage& message) {
    RouteSetFocusMessage(message, [&] { KOV_INHERITED(message); });
}

void TqzCustomInnerTextEdit::WMKillFocus(TMessage& message) {
    RouteKillFocusMessage(message, [&] { KOV_INHERITED(message); });
}

// The text and background colors come from the font and the control. The returned brush comes from
// FBrush for the current color.
void TqzCustomInnerTextEdit::CNCtlColor(TMessage& message) {
    HDC dc = reinterpret_cast<HDC>(message.WParam);
    SetTextColor(dc, COLORREF(ColorToRGB(GetFont()->GetColor())));
    SetBkColor(dc, COLORREF(ColorToRGB(GetColor())));
    message.Result = LRESULT(FBrush.Get(GetColor()));
}

// Margins are set again after every resize.
void TqzCustomInnerTextEdit::WMSize(TMessage& message) {
    KOV_INHERITED(message);
    ApplyMargins();
}

void TqzCustomInnerTextEdit::CMMouseEnter(TMessage& message) {
    KOV_INHERITED(message);
    HandleMouseEnter();
}

void TqzCustomInnerTextEdit::CMMouseLeave(TMessage& message) {
    KOV_INHERITED(message);
    HandleMouseLeave();
}

// Maps each window and control message to its handler above; these handlers receive the messages
// in place of the inherited ones.
KOV_MESSAGE_MAP(TqzCustomInnerTextEdit) {
    map.Message(WM_CHAR, &TqzCustomInnerTextEdit::WMChar);
    map.Message(WM_CUT, &TqzCustomInnerTextEdit::WMCut);
    map.Message(WM_CLEAR, &TqzCustomInnerTextEdit::WMClear);
    map.Message(WM_PASTE, &TqzCustomInnerTextEdit::WMPaste);
    map.Message(WM_ERASEBKGND, &TqzCustomInnerTextEdit::WMEraseBkgnd);
    map.Message(WM_EDITKEY, &TqzCustomInnerTextEdit::WMEditKey);
    map.Message(WM_GETDLGCODE, &TqzCustomInnerTextEdit::WMGetDlgCode);
    map.Message(WM_IME_CHAR, &TqzCustomInnerTextEdit::WMImeChar);
    map.Message(WM_KEYDOWN, &TqzCustomInnerTextEdit::WMKeyDown);
    map.Message(WM_KILLFOCUS, &TqzCustomInnerTextEdit::WMKillFocus);
    map.Message(WM_NCPAINT, &TqzCustomInnerTextEdit::WMNCPaint);
    map.Message(WM_SETFOCUS, &TqzCustomInnerTextEdit::WMSetFocus);
    map.Message(WM_SIZE, &TqzCustomInnerTextEdit::WMSize);
    map.Message(CM_MOUSEENTER, &TqzCustomInnerTextEdit::CMMouseEnter);
    map.Message(CM_MOUSELEAVE, &TqzCustomInnerTextEdit::CMMouseLeave);
}

KOV_PUBLISHED(TqzCustomInnerTextEdit) {}
