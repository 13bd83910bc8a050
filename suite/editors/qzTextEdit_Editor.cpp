// The text editor: its value and display flow, selection and clipboard, the text messages, and
// how the native edit follows the properties and is placed and painted.
#include <algorithm>
#include <cstring>

#include "platform/classlib/Forms.h"
#include "platform/runtime/DateTime.h"
#include "platform/runtime/Exceptions.h"
#include "platform/runtime/Numbers.h"
#include "platform/runtime/Strings.h"
#include "platform/runtime/TypInfo.h"
#include "platform/winapi/Clipboard.h"
#include "platform/winapi/WinCaret.h"
#include "platform/winapi/WinEdit.h"
#include "suite/editors/qzTextEdit.h"

namespace {

// Runs once during static initialization. It registers the lookup data class and TqzTextEdit so
// they can be created by class. The bool only anchors the lambda's call.
const bool kTextEditClassesRegistered = [] {
    RegisterInterfacedPersistentClass<TqzCustomTextEditLookupData>();
    RegisterClasses({TqzTextEdit::StaticClass()});
    return true;
}();

// The clipboard's text; false when it holds none.
bool ReadClipboardText(String& text) {
    // The format is checked before the clipboard is opened, so a clipboard without text returns
    // false without being opened. Every path that opens it closes it at the end.
    if (!IsClipboardFormatAvailable(CF_TEXT)) return false;
    if (!OpenClipboard(nullptr)) return false;
    bool found = false;
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        if (auto* bytes = static_cast<const char*>(GlobalLock(HGLOBAL(data)))) {
            // The length is bounded by GlobalSize, so a block without a terminating zero is not
            // read past its end. For a 16-byte block holding "abc" followed by a zero, text
            // becomes "abc".
            text.assign(bytes, strnlen(bytes, GlobalSize(HGLOBAL(data))));
            found = true;
        }
        GlobalUnlock(HGLOBAL(data));
    }
    CloseClipboard();
    return found;
}

// The first count characters of text as bytes.
std::size_t BytesOfChars(const String& text, Integer count) {
    // Walks code points with Utf8Next and stops at the end of the text, so a count past the length
    // gives text.size(), and a count of zero or less gives 0. For "héllo" with count 2, 'h' takes
    // one byte and 'é' takes two, so the result is 3.
    std::size_t pos = 0;
    for (Integer i = 0; i < count && pos < text.size(); ++i)
        pos = Utf8Next(text, pos);
    return pos;
}

// Change events collected for a scope.
class TChangeEventsScope {
public:
    // LockChangeEvents is switched on for the scope's lifetime. On release, its second argument
    // tells whether the scope ended normally or while an exception was unwinding. The destructor
    // is noexcept(false) so the unlock may itself throw. The liveness token skips the unlock if
    // the editor was destroyed inside the scope.
    explicit TChangeEventsScope(TqzCustomEdit* edit) : FEdit(edit), FAlive(edit->LivenessToken()) {
        FEdit->LockChangeEvents(true);
    }
    ~TChangeEventsScope() noexcept(false) {
        if (FAlive) FEdit->LockChangeEvents(false, std::uncaught_exceptions() == 0);
    }
    TChangeEventsScope(const TChangeEventsScope&) = delete;
    TChangeEventsScope& operator=(const TChangeEventsScope&) = delete;

private:
    TqzCustomEdit* FEdit;
    TLivenessToken FAlive;
};

// Holds LockClick on for the scope and releases it only if the editor still exists. SetItemIndex
// uses it so that the edit value change does not click on its own.
class TClickLockScope {
public:
    explicit TClickLockScope(TqzCustomEdit* edit) : FEdit(edit), FAlive(edit->LivenessToken()) {
        FEdit->LockClick(true);
    }
    ~TClickLockScope() {
        if (FAlive) FEdit->LockClick(false);
    }
    TClickLockScope(const TClickLockScope&) = delete;
    TClickLockScope& operator=(const TClickLockScope&) = delete;

private:
    TqzCustomEdit* FEdit;
    TLivenessToken FAlive;
};

// Pushes the modified state on entry and pops it on exit, so display changes made inside the scope
// leave the modified state as it was before. The pop is skipped if the editor is gone.
class TModifiedScope {
public:
    explicit TModifiedScope(TqzCustomEdit* edit) : FEdit(edit), FAlive(edit->LivenessToken()) {
        FEdit->PushModifiedState();
    }
    ~TModifiedScope() {
        if (FAlive) FEdit->PopModifiedState();
    }
    TModifiedScope(const TModifiedScope&) = delete;
    TModifiedScope& operator=(const TModifiedScope&) = delete;

private:
    TqzCustomEdit* FEdit;
    TLivenessToken FAlive;
};

} // namespace

// ---- Construction ----------------------------------------------------------------------------

TqzCustomTextEdit::TqzCustomTextEdit(TComponent* owner) : TqzCustomTextEdit(owner, false) {}

// The three-argument constructor skips InitializeEditor, so each public constructor runs it
// exactly once. Here that happens after delegation, and the one-argument constructor reaches this
// one.
TqzCustomTextEdit::TqzCustomTextEdit(TComponent* owner, bool isInplace)
    : TqzCustomTextEdit(owner, isInplace, true) {
    InitializeEditor();
}

TqzCustomTextEdit::TqzCustomTextEdit(TComponent* owner, bool isInplace, bool)
    : TqzCustomEdit(owner, isInplace, true) {}

// Before teardown the current text is saved and FTextDestroying is set, so text messages that
// arrive during destruction are answered from the saved copy by MessageText. The format listener
// added in Initialize is then removed, and the lookup data is released.
TqzCustomTextEdit::~TqzCustomTextEdit() {
    FTextAtDestruction = GetText();
    FTextDestroying = true;
    GetFormatController()->RemoveListener(this);
    FLookupData.reset();
}

// Sets the defaults and a 121 by 21 size while keeping the position. When the properties name a
// lookup data class, an instance is created. If that instance is not text edit lookup data, it is
// deleted before the exception, so nothing leaks. Item selections in the lookup are routed to
// UpdateEditValueFromLookup.
void TqzCustomTextEdit::Initialize() {
    inherited::Initialize();
    FBeepOnEnter = true;
    FFindSelection = false;
    if (TqzCustomInnerTextEdit* inner = GetInnerTextEditControl()) inner->SetColor(clWindow);
    SetBounds(GetLeft(), GetTop(), 121, 21);
    TClass lookupClass = GetTextProperties()->GetLookupDataClass();
    if (lookupClass) {
        TqzInterfacedPersistent* made = TqzInterfacedPersistent::Create(lookupClass, this);
        auto* lookup = dynamic_cast<TqzCustomTextEditLookupData*>(made);
        if (!lookup) {
            delete made;
            throw EInvalidOperation("The lookup data class of a text editor is not a lookup data class");
        }
        FLookupData.reset(lookup);
        FLookupData->OnSelectItem = MakeEvent(this, &TqzCustomTextEdit::UpdateEditValueFromLookup);
    }
    GetFormatController()->AddListener(this);
}

void TqzCustomTextEdit::Loaded() {
    inherited::Loaded();
    // After streaming, the view is recalculated so loaded property values show.
    UpdateViewAtCursor();
}

// ---- Access ----------------------------------------------------------------------------------

IqzInnerTextEdit* TqzCustomTextEdit::GetInnerTextEdit() const {
    // Each of these casts yields null when the inner edit, control or view info is not of the text
    // kind, and the callers in this file test for null. The property getters use static_cast and
    // do no check.
    return dynamic_cast<IqzInnerTextEdit*>(GetInnerEdit());
}

TqzCustomInnerTextEdit* TqzCustomTextEdit::GetInnerTextEditControl() const {
    return dynamic_cast<TqzCustomInnerTextEdit*>(GetInnerControl());
}

TqzCustomTextEditViewInfo* TqzCustomTextEdit::GetTextViewInfo() const {
    return dynamic_cast<TqzCustomTextEditViewInfo*>(GetViewInfo());
}

TqzCustomTextEditProperties* TqzCustomTextEdit::GetTextProperties() const {
    return static_cast<TqzCustomTextEditProperties*>(GetProperties());
}

TqzCustomTextEditProperties* TqzCustomTextEdit::GetActiveProperties() {
    return static_cast<TqzCustomTextEditProperties*>(GetPropertiesInUse());
}

String TqzCustomTextEdit::GetText() { return TControl::GetText(); }

void TqzCustomTextEdit::SetText(const String& value) { TControl::SetText(value); }

// ---- Selection -------------------------------------------------------------------------------

Integer TqzCustomTextEdit::GetSelStart() {
    IqzInnerTextEdit* inner = GetInnerTextEdit();
    const TqzTextEditingStyle style = GetActiveProperties()->GetEditingStyle();
    // NoEdit never reports a selection. FixedList reports one only while find-selection is on;
    // otherwise a fixed list reads as having its caret at 0 with nothing selected.
    if (!inner || style == NoEdit || (style == FixedList && !FFindSelection)) return 0;
    return inner->GetSelStart();
}

Integer TqzCustomTextEdit::GetSelLength() {
    IqzInnerTextEdit* inner = GetInnerTextEdit();
    const TqzTextEditingStyle style = GetActiveProperties()->GetEditingStyle();
    if (!inner || style == NoEdit || (style == FixedList && !FFindSelection)) return 0;
    return inner->GetSelLength();
}

String TqzCustomTextEdit::GetSelText() {
    IqzInnerTextEdit* inner = GetInnerTextEdit();
    return inner ? inner->GetSelText() : String();
}

void TqzCustomTextEdit::SetSelStart(Integer value) {
    IqzInnerTextEdit* inner = GetInnerTextEdit();
    // Selection setters are ignored only for NoEdit. FixedList still moves the native selection,
    // which prefix search and CopyToClipboard rely on.
    if (inner && GetActiveProperties()->GetEditingStyle() != NoEdit) inner->SetSelStart(value);
}

void TqzCustomTextEdit::SetSelLength(Integer value) {
    IqzInnerTextEdit* inner = GetInnerTextEdit();
    if (inner && GetActiveProperties()->GetEditingStyle() != NoEdit) inner->SetSelLength(value);
}

void TqzCustomTextEdit::SetSelection(Integer start, Integer length) {
    SetSelStart(start);
    SetSelLength(length);
}

void TqzCustomTextEdit::SetSelText(const String& value) {
    String newText;
    Integer caret = 0;
    // ValidateTextInsertion builds the whole resulting text and the caret after the insertion. The
    // text is applied as the display value in one step, then the caret is placed, but only if
    // events raised while applying did not destroy the editor.
    if (!ValidateTextInsertion(value, newText, caret)) return;
    const TLivenessToken alive = LivenessToken();
    ApplyDisplayValue(Variant(newText));
    if (alive) SetSelStart(caret);
}

void TqzCustomTextEdit::SelectAll() {
    TqzCustomInnerTextEdit* inner = GetInnerTextEditControl();
    if (inner && inner->HandleAllocated()) inner->SelectAll();
}

void TqzCustomTextEdit::ClearSelection() {
    if (GetSelLength() == 0) return;
    String text;
    ReadDisplayText(text);
    const Integer start = GetSelStart();
    // Character positions are turned into byte offsets before cutting. For "abcdef" with start 1
    // and length 2, from is 1 and to is 3, so rest is "adef". The caret returns to 1 only if the
    // new text was accepted.
    const std::size_t from = BytesOfChars(text, start);
    const std::size_t to = BytesOfChars(text, start + GetSelLength());
    const String rest = text.substr(0, from) + text.substr(to);
    const TLivenessToken alive = LivenessToken();
    if (CanSetDisplayText(rest) && alive) SetSelStart(start);
}

Integer TqzCustomTextEdit::GetCaretCharIndex() {
    TqzCustomInnerTextEdit* inner = GetInnerTextEditControl();
    if (!inner || !inner->HandleAllocated()) return 0;
    HWND window = inner->GetHandle();
    const Integer length = Utf8Length(inner->GetText());
    auto xOf = [window](Integer index) {
        const LRESULT position = SendMessageA(window, EM_POSFROMCHAR, WPARAM(index), 0);
        // The low word of the result is the x coordinate. It is read as signed, so characters
        // scrolled left of the client area give negative positions instead of large ones.
        return Integer(SmallInt(LOWORD(DWORD(position))));
    };
    // The focused edit owns the thread's caret: its position is where the caret really stands
    // (at either end of a selection). Unfocused, the caret is taken at the selection's end.
    POINT caret{0, 0};
    if (GetFocus() != window || !GetCaretPos(&caret)) {
        DWORD selStart = 0, selEnd = 0;
        SendMessageA(window, EM_GETSEL, WPARAM(&selStart), LPARAM(&selEnd));
        // When the selection end is at or after the last character, no character position is
        // needed; the caret stands after the text.
        if (Integer(selEnd) >= length) return length;
        caret.x = xOf(Integer(selEnd));
    }
    // Full-width indexes: a 16-bit index would wrap past 32767 characters.
    Integer lo = 0, hi = length - 1;
    if (hi < 0) return 0;
    // Before the first character the caret stands in the margin, left of the text.
    if (caret.x <= xOf(0)) return 0;
    // Binary search on x, which assumes x grows with the index. lo stays on a character left of
    // the caret, because xOf(0) is below caret.x and lo moves only on a smaller x. Example:
    // characters at x 2, 8, 14, 20, 26 with the caret at 20. The range goes from 0..4 to 2..4,
    // then to 2..3, and index 3 matches. A caret at 32 ends the range at 3..4, matches neither
    // end, and returns 5, which is after the text.
    do {
        const Integer mid = (lo + hi) / 2;
        if (xOf(mid) < caret.x)
            lo = mid;
        else
            hi = mid;
    } while (hi - lo >= 2);
    if (xOf(lo) == caret.x) return lo;
    if (xOf(hi) == caret.x) return hi;
    return hi + 1;
}

// ---- Clipboard -------------------------------------------------------------------------------

void TqzCustomTextEdit::CopyToClipboard() {
    IqzInnerTextEdit* inner = GetInnerTextEdit();
    if (!inner) return;
    const TqzTextEditingStyle style = GetActiveProperties()->GetEditingStyle();
    // These styles report no selection through GetSelLength, so the whole text is selected first.
    // The native selection length decides whether anything is copied.
    if (style == FixedList || style == NoEdit) {
        // These styles report no selection: the whole text is what they show.
        SelectAll();
        if (inner->GetSelLength() > 0) inner->CopyToClipboard();
        return;
    }
    if (GetSelLength() > 0) inner->CopyToClipboard();
}

void TqzCustomTextEdit::CutToClipboard() {
    IqzInnerTextEdit* inner = GetInnerTextEdit();
    if (!inner || GetSelLength() == 0) return;
    // A user cut is checked as inserting nothing over the selection. If that is accepted, the
    // native edit's default WM_CUT handling does the cut itself. A programmatic cut copies, then
    // removes the selection through SetSelText, which runs the same validation.
    if (IsUserChange()) {
        String newText;
        Integer caret = 0;
        if (ValidateTextInsertion(String(), newText, caret)) inner->CallDefaultWindowProc(WM_CUT, 0, 0);
        return;
    }
    inner->CopyToClipboard();
    SetSelText(String());
}

void TqzCustomTextEdit::PasteFromClipboard() {
    IqzInnerTextEdit* inner = GetInnerTextEdit();
    String text;
    // The clipboard is read before anything else, so a missing inner edit or a clipboard without
    // text leaves the editor unchanged.
    if (!inner || !ReadClipboardText(text)) return;
    if (IsUserChange()) {
        String newText;
        Integer caret = 0;
        // As with cut, user input is only validated here and the native default WM_PASTE inserts
        // the text. Programmatic pastes go through SetSelText.
        if (ValidateTextInsertion(text, newText, caret)) inner->CallDefaultWindowProc(WM_PASTE, 0, 0);
        return;
    }
    SetSelText(text);
}

// ---- Value and text --------------------------------------------------------------------------

void TqzCustomTextEdit::ReadDisplayText(String& text) {
    // While the inner edit is unavailable, the display text reads as empty, even if the native
    // control still holds text.
    IqzInnerTextEdit* inner = IsInnerEditUnavailable() ? nullptr : GetInnerTextEdit();
    text = inner ? VarToStr(inner->GetEditValue()) : String();
}

String TqzCustomTextEdit::GetEditingText() {
    String text;
    ReadDisplayText(text);
    return text;
}

bool TqzCustomTextEdit::SetEditingText(const String& text) { return CanSetDisplayText(text); }

// IsTextValueValid may rewrite value, and the rewritten value is the one applied. User changes
// must also obtain editing permission. On a refusal nothing is changed and false is returned.
bool TqzCustomTextEdit::CanSetDisplayText(const String& text) {
    Variant value = text;
    if (!GetActiveProperties()->IsTextValueValid(value, IsEditFocused())) return false;
    if (IsUserChange() && !RequestEditing()) return false;
    ApplyDisplayValue(value);
    return true;
}

void TqzCustomTextEdit::ApplyDisplayValue(const Variant& value) {
    const TLivenessToken alive = LivenessToken();
    GetDataBinding()->SetDisplayValue(value);
    // For a user change, the work ends once the binding holds the display value. A programmatic
    // change also leaves find-selection, recomputes the edit value from the new display, and
    // clears the modified flag.
    if (!alive || IsUserChange()) return;
    ResetFindSelection();
    RefreshEditValueFromDisplay();
    if (alive) SetModifiedFlag(false);
}

void TqzCustomTextEdit::DisplayValueToInnerEdit(const Variant& value) {
    if (IqzInnerTextEdit* inner = GetInnerTextEdit()) inner->SetEditValue(value);
}

void TqzCustomTextEdit::DisplayToEditValue(const Variant& displayValue, Variant& editValue, bool&) {
    // Text is its own edit value, and the validity flag is left untouched.
    editValue = displayValue;
}

void TqzCustomTextEdit::StoreDisplayValue(const Variant& value) {
    TqzCustomTextEditProperties* properties = GetActiveProperties();
    // In FreeText with lookup data, text that is not in the lookup first raises the new-text
    // event. If a handler destroys the editor, the value is not stored.
    if (properties->GetEditingStyle() == FreeText && FLookupData) {
        const String text = VarToStr(value);
        if (!properties->IsLookupText(text)) {
            const TLivenessToken alive = LivenessToken();
            DoNewLookupDisplayText(text);
            if (!alive) return;
        }
    }
    inherited::StoreDisplayValue(value);
}

void TqzCustomTextEdit::DoNewLookupDisplayText(const String& text) {
    const TLivenessToken alive = LivenessToken();
    // The editor's own properties' handler runs first, then the repository item's handler, each
    // only if assigned. The second is skipped if the first destroyed the editor.
    if (TqzCustomTextEditProperties* own = GetTextProperties())
        if (own->OnNewLookupDisplayText) own->OnNewLookupDisplayText(this, text);
    if (!alive || !GetRepositoryItem()) return;
    auto* item = dynamic_cast<TqzCustomTextEditProperties*>(GetRepositoryItem()->GetProperties());
    if (item && item->OnNewLookupDisplayText) item->OnNewLookupDisplayText(this, text);
}

void TqzCustomTextEdit::SetTextIfEditable(const String& text) {
    // Nothing changes unless editing is granted. A successful set marks the editor as modified
    // since entry.
    if (!RequestEditing()) return;
    const TLivenessToken alive = LivenessToken();
    SetText(text);
    if (alive) SetModifiedAfterEntry(true);
}

bool TqzCustomTextEdit::IsEditable() { return GetActiveProperties()->GetEditingStyle() != NoEdit; }

bool TqzCustomTextEdit::AcceptsChar(char32_t ch) {
    if (inherited::AcceptsChar(ch)) return true;
    bool currency = false, sourceFormat = false;
    String format;
    // Characters the base class refuses are still accepted whenever the properties yield an edit
    // format or report sourceFormat.
    GetActiveProperties()->CalculateEditFormat(currency, sourceFormat, format, this);
    return !format.empty() || sourceFormat;
}

void TqzCustomTextEdit::SynchronizeDisplayValue() {
    TqzCustomTextEditProperties* properties = GetActiveProperties();
    const bool focused = IsEditFocused();
    const Variant editValue = GetEditValue();
    Variant display;
    // A valid edit value is prepared for display. An invalid one shows the default display while
    // focused. Unfocused, it shows its raw string, with dates formatted by DateTimeToStr and
    // unconvertible variants shown as empty text.
    if (properties->CanValidate()) {
        Variant copy = editValue;
        const bool valid = properties->IsEditValueValid(copy, focused);
        if (valid || focused) {
            if (valid)
                properties->PrepareDisplayValue(editValue, display, focused);
            else
                properties->GetDefaultDisplayValue(display);
        } else {
            try {
                display = VarType(editValue) == varDate ? DateTimeToStr(VarToDateTime(editValue))
                                                        : VarToStr(editValue);
            } catch (const EVariantError&) {
                display = String();
            }
        }
    } else {
        properties->PrepareDisplayValue(editValue, display, focused);
    }
    const TLivenessToken alive = LivenessToken();
    // The modified state is pushed and FSynchronizingDisplayValue is set while the binding takes
    // the display value, so this refresh does not count as an edit. The same cleanup runs on the
    // error path and on the normal path, each only if the editor still exists.
    PushModifiedState();
    FSynchronizingDisplayValue = true;
    try {
        GetDataBinding()->SetDisplayValue(display);
    } catch (...) {
        if (alive) {
            FSynchronizingDisplayValue = false;
            PopModifiedState();
            ResetFindSelection();
            UpdateDrawValue();
        }
        throw;
    }
    if (!alive) return;
    FSynchronizingDisplayValue = false;
    PopModifiedState();
    ResetFindSelection();
    UpdateDrawValue();
}

void TqzCustomTextEdit::RefreshEditValueFromDisplay() {
    TqzCustomTextEditProperties* properties = GetActiveProperties();
    const bool compare = properties->ComparesEditValues();
    // The old value is read only when the properties compare edit values. Otherwise changed stays
    // false and no change notification is sent from here.
    const Variant old = compare ? GetEditValue() : Null();
    String text;
    ReadDisplayText(text);
    Variant value;
    bool isValid = true;
    // The validity flag from the conversion is not consulted. The converted value is stored as it
    // is.
    DisplayToEditValue(Variant(text), value, isValid);
    FEditValue = value;
    const bool changed = compare && !VariantsEqualSameType(old, FEditValue);
    // User input marks the editor modified since entry, while programmatic refreshes clear the
    // modified flag. Both happen before the change test, so they happen even when the value is
    // unchanged.
    if (IsUserChange())
        SetModifiedAfterEntry(true);
    else
        SetModifiedFlag(false);
    if (!changed) return;
    const TLivenessToken alive = LivenessToken();
    NotifyEditValueChanged();
    // NotifyChange follows NotifyEditValueChanged only when the properties do not keep separate
    // change events, and only if the first notification left the editor alive.
    if (alive && !properties->HasSeparateChangeEvents()) NotifyChange();
}

void TqzCustomTextEdit::HandleContentChange(TObject* sender) {
    // Change events raised during the content change are collected until this scope ends.
    TChangeEventsScope events(this);
    const TLivenessToken alive = LivenessToken();
    inherited::HandleContentChange(sender);
    if (!alive) return;
    TqzCustomTextEditViewInfo* viewInfo = GetTextViewInfo();
    // When the native edit is hidden, the painted text has to be refreshed by hand, because
    // nothing else shows the new content.
    if (viewInfo && !viewInfo->InnerEditVisible) UpdateDrawValue();
    TqzCustomTextEditProperties* properties = GetActiveProperties();
    // Separators are reformatted live only while focused, for numeric values whose properties use
    // thousand separators.
    if (Focused() && properties->IsEditValueNumeric() && properties->UsesThousandSeparator(true))
        ReformatThousandSeparators();
}

void TqzCustomTextEdit::ReformatThousandSeparators() {
    IqzInnerTextEdit* inner = GetInnerTextEdit();
    if (!inner) return;
    const String old = GetText();
    String text = old;
    InsertThousandSeparators(text);
    String plain = text;
    RemoveThousandSeparators(plain);
    Extended number = 0;
    // If the text without separators is not a number, the edit is left as the user typed it.
    if (!TryStrToFloat(plain, number)) return;
    // The characters before the caret that are not separators.
    const Integer caret = inner->GetSelStart();
    const char separator = FormatSettings.ThousandSeparator;
    // The caret is kept by counting non-separator characters before it and finding the same count
    // in the new text. Example with ',' as the separator: "12345" with the caret at 4 gives n = 4.
    // If the new text is "12,345", the walk passes 1, 2, the comma, 3 and 4 and stops at position
    // 5, which is again after the 4.
    Integer n = 0;
    {
        std::size_t pos = 0;
        for (Integer i = 0; i < caret && pos < old.size(); ++i) {
            if (old[pos] != separator) ++n;
            pos = Utf8Next(old, pos);
        }
    }
    DisplayValueToInnerEdit(Variant(text));
    Integer position = 0, seen = 0;
    std::size_t pos = 0;
    while (pos < text.size() && seen < n) {
        if (text[pos] != separator) ++seen;
        pos = Utf8Next(text, pos);
        ++position;
    }
    // If the new text has fewer digits than counted, the caret goes to the end.
    if (seen < n) position = Utf8Length(text);
    inner->SetSelStart(position);
    inner->SetSelLength(0);
}

bool TqzCustomTextEdit::ValidateTextInsertion(const String& insertion, String& newText, Integer& newCaret) {
    String text = insertion;
    // Anything from an embedded zero character onwards is dropped, as a zero-terminated source
    // would.
    if (const std::size_t nul = text.find('\0'); nul != String::npos) text.erase(nul);
    newText.clear();
    newCaret = 0;
    TqzCustomTextEditProperties* properties = GetActiveProperties();
    const TqzTextEditingStyle style = properties->GetEditingStyle();
    const bool userInput = IsUserChange();
    // NoEdit refuses user input outright. For FixedList and NoEdit, everything is selected so the
    // insertion replaces the whole text.
    if (userInput && style == NoEdit) return false;
    if (style == FixedList || style == NoEdit) SelectAll();
    String current;
    ReadDisplayText(current);
    IqzInnerTextEdit* inner = GetInnerTextEdit();
    const Integer selStart = inner ? inner->GetSelStart() : 0;
    const Integer selLength = inner ? inner->GetSelLength() : 0;
    const std::size_t before = BytesOfChars(current, selStart);
    const std::size_t after = BytesOfChars(current, selStart + selLength);
    const Integer maxLength = properties->GetMaxLength();
    // Typed FreeText is capped at the maximum length. Example: "abcdef" with a maximum of 8, the
    // caret at 6 and "xyz" inserted. head is "abcdefxyz" with 9 characters, so position is min(9,
    // 8) = 8, head is cut to "abcdefxy", and the caret lands at 8.
    if (userInput && style == FreeText && maxLength > 0) {
        String head = current.substr(0, before) + text;
        Integer position = std::min(Utf8Length(head), maxLength);
        // If the text before the selection already exceeds the maximum, the cap would fall before
        // the caret, and the insertion is refused. For example, a maximum of 4 with the caret at 6
        // gives position 4, which is less than 6.
        if (position < selStart) return false;
        head = head.substr(0, BytesOfChars(head, position));
        newText = head + current.substr(after);
        // The text after the selection is cut so the total stays at the maximum length.
        if (Utf8Length(newText) > maxLength) newText = newText.substr(0, BytesOfChars(newText, maxLength));
        newCaret = position;
    } else if (style == FixedList) {
        // For FixedList the inserted text alone becomes the new text; nothing of the current text
        // is kept.
        newText = text;
        newCaret = selStart + Utf8Length(text);
    } else {
        newText = current.substr(0, before) + text + current.substr(after);
        newCaret = selStart + Utf8Length(text);
    }
    Variant value = newText;
    bool result = properties->IsTextValueValid(value, IsEditFocused());
    if (result && userInput) result = RequestEditing();
    // Validation may rewrite the value, and the caller receives the rewritten text.
    if (result) newText = VarToStr(value);
    return result;
}

void TqzCustomTextEdit::ValidateLookupText() {
    if (!GetInnerTextEdit() || IsInnerEditUnavailable()) return;
    TqzCustomTextEditProperties* properties = GetActiveProperties();
    const TqzTextEditingStyle style = properties->GetEditingStyle();
    if (style == RestrictedText || style == FixedList) {
        // Restricted and fixed-list text is checked against the lookup when it was edited since
        // entry, or when the editor is neither in place nor data bound. Invalid text is replaced
        // by the default display with the modified state kept as it was. The edit value is
        // refreshed only if the user has not modified the text since entry.
        if (GetModifiedAfterEnter() || NeedsLookupValidation()) {
            String text;
            ReadDisplayText(text);
            Variant value = text;
            if (!properties->IsTextValueValid(value, true)) {
                Variant display;
                properties->GetDefaultDisplayValue(display);
                {
                    TModifiedScope modified(this);
                    GetDataBinding()->SetDisplayValue(display);
                }
                if (!GetModifiedAfterEnter()) RefreshEditValueFromDisplay();
            }
        } else {
            // Unedited restricted or fixed-list text is simply shown again from the edit value.
            SynchronizeDisplayValue();
        }
    } else if (!GetModifiedAfterEnter()) {
        // Other styles take a fresh display value from the binding, but only when the user has not
        // edited since entry.
        GetDataBinding()->UpdateDisplayValue();
    }
}

void TqzCustomTextEdit::EnforceValueBounds() {
    TqzCustomTextEditProperties* properties = GetActiveProperties();
    // Clamping happens only when every condition holds: the binding reports designing, the value
    // is numeric, a usable inner edit exists, and bounds are defined.
    if (GetDataBinding()->IsEditorDesigning() && properties->IsEditValueNumeric() && GetInnerTextEdit() &&
        !IsInnerEditUnavailable() && properties->IsValueBoundsDefined())
        ClampValueToBounds();
}

Integer TqzCustomTextEdit::GetTextHeight() {
    TqzScreenCanvas* canvas = GetScreenCanvas();
    if (TWinControl* inner = GetInnerControl()) canvas->SelectFont(inner->GetFont());
    // Height is measured in the inner edit's font when there is one. "Qq" spans both a capital and
    // a descender.
    return canvas->TextHeightOf("Qq");
}

void TqzCustomTextEdit::FormatChanged() {
    // The properties recompute their format first, so the display that follows uses it.
    GetActiveProperties()->FormatChanged();
    SynchronizeDisplayValue();
}

// ---- Lookup ----------------------------------------------------------------------------------

Integer TqzCustomTextEdit::LookupKeyToItemIndex(const Variant& key) {
    // A null or empty key means no item, which gives -1. Any other key is taken directly as the
    // item index.
    if (VarIsNull(key) || VarIsEmpty(key)) return -1;
    return key.AsInteger();
}

Integer TqzCustomTextEdit::GetItemIndex() {
    return FLookupData ? LookupKeyToItemIndex(FLookupData->GetCurrentKey()) : -1;
}

Variant TqzCustomTextEdit::LookupKeyToEditValue(const Variant& key) {
    const String text = FLookupData ? FLookupData->GetKeyText(key) : String();
    Variant value;
    bool isValid = true;
    DisplayToEditValue(Variant(text), value, isValid);
    return value;
}

bool TqzCustomTextEdit::NeedsLookupValidation() { return !IsInplace() && !IsDataBound(); }

void TqzCustomTextEdit::ResetFindSelection() {
    if (FLookupData) SetFindSelection(false);
}

void TqzCustomTextEdit::SetItemIndex(Integer index) {
    const Integer old = GetItemIndex();
    const TLivenessToken alive = LivenessToken();
    {
        // Clicks stay locked while the key and edit value change. Afterwards Click fires once,
        // with the modified flag cleared, and only if the item index actually changed.
        TClickLockScope clicks(this);
        if (FLookupData) {
            FLookupData->SetCurrentKey(ItemIndexToLookupKey(index).AsInteger());
            const Variant value = LookupKeyToEditValue(FLookupData->GetCurrentKey());
            // SetEditValue is skipped when the lookup's value already equals the current one.
            if (!VariantsEqualSameType(value, GetEditValue())) SetEditValue(value);
        }
    }
    if (!alive || GetItemIndex() == old) return;
    SetModifiedFlag(false);
    Click();
}

void TqzCustomTextEdit::UpdateEditValueFromLookup(TObject*) {
    if (!FLookupData) return;
    const Variant value = LookupKeyToEditValue(FLookupData->GetCurrentKey());
    const bool differs = !VariantsEqualSameType(value, GetEditValue());
    // Editing permission is requested only when the lookup's value differs. Selecting the current
    // item again needs no permission and does not mark the editor modified.
    if (differs && !RequestEditing()) return;
    const TLivenessToken alive = LivenessToken();
    {
        // The modified state is restored after SetEditValueAsUser. Modification since entry is set
        // separately below, only when the value differs.
        TModifiedScope modified(this);
        SetEditValueAsUser(value);
    }
    if (!alive) return;
    if (differs) SetModifiedAfterEntry(true);
    SelectAll();
    UpdateViewAtCursor();
}

void TqzCustomTextEdit::SetFindSelection(bool value) {
    // This does nothing without a window or when the value is unchanged. It affects GetSelStart,
    // GetSelLength and the painted highlight.
    if (!HandleAllocated() || FFindSelection == value) return;
    FFindSelection = value;
    UpdateViewAtCursor();
    UpdateDrawValue();
}

// ---- Properties to the native edit -----------------------------------------------------------

void TqzCustomTextEdit::ApplyActiveProperties(TObject* sender) {
    TqzCustomTextEditProperties* properties = GetActiveProperties();
    IqzInnerTextEdit* inner = IsInnerEditUnavailable() ? nullptr : GetInnerTextEdit();
    const TLivenessToken alive = LivenessToken();
    // Alignment is applied before the lookup refreshes its list, and again with the other native
    // settings below.
    if (inner) inner->SetAlignment(properties->GetAlignment()->GetHorz());
    if (FLookupData) {
        FLookupData->RefreshList();
        // The lookup is not re-synced to the edit text while FLookupChangingText is set.
        if (!FLookupChangingText) FLookupData->SyncWithEditText();
    }
    if (inner && !ShowsInnerEdit()) UpdateDrawValue();
    if (inner) {
        SetImeMode(properties->GetImeMode());
        SetImeName(properties->GetImeName());
        inner->SetAlignment(properties->GetAlignment()->GetHorz());
        // Auto-select on the native edit is off for in-place editors even when the properties ask
        // for it.
        inner->SetAutoSelect(properties->GetAutoSelect() && !IsInplace());
        inner->SetCharCase(properties->GetCharCase());
        inner->SetEchoMode(properties->GetEchoMode());
        inner->SetHideSelection(properties->GetHideSelection());
        inner->SetImeMode(properties->GetImeMode());
        inner->SetImeName(properties->GetImeName());
        inner->SetMaxLength(properties->GetEffectiveMaxLength());
        inner->SetOEMConvert(properties->GetOEMConvert());
        inner->SetPasswordChar(properties->GetPasswordChar());
        EnforceValueBounds();
        // Bounds clamping and lookup validation can raise events that destroy the editor, so each
        // step checks liveness before continuing.
        if (!alive) return;
        // Lookup text is not validated while the editor is posting.
        if (!IsPosting()) ValidateLookupText();
        if (!alive) return;
        UpdateDrawValue();
    }
    inherited::ApplyActiveProperties(sender);
    if (!alive) return;
    if (TWinControl* control = GetInnerControl()) control->Invalidate();
}

// Any native edit of a text editor (the memo's multi-line edit too) takes the colour and font.
void TqzCustomTextEdit::UpdateInnerEditAppearance() {
    IqzInnerTextEdit* inner = GetInnerTextEdit();
    TWinControl* control = GetInnerControl();
    if (!inner || !control || IsConstructing() || !GetViewInfo()) return;
    // The inner edit's bounds are locked while colour and font change, and unlocked on both paths,
    // so a font change does not move or resize it here.
    inner->LockBounds(true);
    try {
        control->SetColor(GetViewInfo()->BackgroundColor);
        control->GetFont()->Assign(GetActiveStyle()->GetFont());
        control->GetFont()->SetColor(GetViewInfo()->TextColor);
    } catch (...) {
        inner->LockBounds(false);
        throw;
    }
    inner->LockBounds(false);
}

// ---- View ------------------------------------------------------------------------------------

bool TqzCustomTextEdit::ShowsInnerEdit() {
    const TqzTextEditingStyle style = GetActiveProperties()->GetEditingStyle();
    // Only FreeText and RestrictedText show the native edit, and never at design time. An inactive
    // editor shows it only for left alignment; other alignments are left to the painter.
    if (style != FreeText && style != RestrictedText) return false;
    if (!GetInnerTextEdit() || IsInnerEditUnavailable() || IsDesigning()) return false;
    return IsActiveControl() || GetActiveProperties()->GetAlignment()->GetHorz() == taLeftJustify;
}

bool TqzCustomTextEdit::UpdateViewState(const TPoint& point, Integer button, TShiftState shift,
                                        bool isMouseEvent) {
    const TLivenessToken alive = LivenessToken();
    const bool changed = inherited::UpdateViewState(point, button, shift, isMouseEvent);
    if (!alive) return changed;
    if (changed) UpdateInnerEditAppearance();
    // Double buffering is on only while the native edit is hidden and the editor paints its own
    // text.
    SetDoubleBuffered(!ShowsInnerEdit());
    return changed;
}

void TqzCustomTextEdit::UpdateDrawValue() {
    TqzCustomTextEditViewInfo* viewInfo = GetTextViewInfo();
    if (!viewInfo || IsEditorDestroying()) return;
    {
        // The view data exists only to store the draw text into the view info and is freed at the
        // end of this block.
        std::unique_ptr<TqzCustomEditViewData> viewData(CreateViewData());
        String text;
        ReadDisplayText(text);
        if (auto* textViewData = dynamic_cast<TqzCustomTextEditViewData*>(viewData.get()))
            textViewData->StoreDrawText(Variant(text), viewInfo);
    }
    if (!HandleAllocated()) return;
    RecalculateAtCursor();
    const TqzTextEditingStyle style = GetActiveProperties()->GetEditingStyle();
    if (style == FixedList || style == NoEdit) {
        // NoEdit never shows a selection. FixedList shows one only during prefix search with
        // find-selection on.
        if (style == NoEdit || !FFindSelection || !GetActiveProperties()->GetFixedListPrefixSearch()) {
            viewInfo->SelLength = 0;
        } else if (viewInfo->Highlighted) {
            viewInfo->SelStart = 0;
            viewInfo->SelLength = Utf8Length(viewInfo->Text) - GetSelLength();
            viewInfo->SelTextColor = clHighlight;
            viewInfo->SelBackgroundColor = clHighlightText;
        } else {
            viewInfo->SelStart = GetSelStart();
            viewInfo->SelLength = GetSelLength();
            viewInfo->SelTextColor = clHighlightText;
            viewInfo->SelBackgroundColor = clHighlight;
        }
        viewInfo->InvalidateRows();
    }
    RECT r{0, 0, GetWidth(), GetHeight()};
    // The whole client area is invalidated without erasing the background.
    InvalidateRect(GetHandle(), &r, FALSE);
}

void TqzCustomTextEdit::AdjustInnerEditPosition() {
    TWinControl* inner = GetInnerControl();
    // FPositioningInnerEdit blocks re-entry from SetBounds or AlignControls, and it is reset on
    // both the exception path and the normal path.
    if (FPositioningInnerEdit || !inner || !GetViewInfo()) return;
    FPositioningInnerEdit = true;
    try {
        const Integer h = GetTextHeight();
        TRect c = GetViewInfo()->ClientRect;
        if (IsInplace()) {
            c.top += 1;
            c.bottom -= 1;
        }
        // A stand-alone editor keeps its content offsets around the text of the native edit, so
        // the text stands where the painter draws it, clear of the border; the native edit takes
        // the left offset's column as its own margin, where its caret stands before the first
        // letter. In place the grid cell's border widths are the view data's.
        const TRect offsets = IsInplace() ? TRect{0, 0, 0, 0} : qzEditContentOffsets[0];
        const Integer margin = IsInplace() ? 0 : std::min<Integer>(kInnerTextLeftMargin, offsets.left);
        const Integer l = offsets.left - margin, t = offsets.top, r = offsets.right, b = offsets.bottom;
        Integer top = c.top + t;
        // Vertical placement inside the client rect. For a centred editor with c.top 0, c.bottom
        // 21, h 13 and offsets t and b of 2, top is 0 + 2 + (21 - 13 - 4) / 2 = 4.
        switch (GetActiveProperties()->GetAlignment()->GetVert()) {
        case taBottomJustify:
            top = c.bottom - h - b;
            break;
        case taVCenter:
            top = c.top + t + (c.bottom - c.top - h - t - b) / 2;
            break;
        default:
            break;
        }
        // Text taller than the room is kept at the top offset instead of rising above it.
        top = std::max(top, c.top + t);
        const Integer left = c.left + l;
        // The width counts the client rect inclusively, then subtracts the left and right offsets.
        // For a 0..100 rect with l 1 and r 2, it is 98.
        const Integer width = (c.right - c.left + 1) - (l + r);
        // SetBounds is called only when something differs, so an unchanged layout causes no move
        // or resize.
        if (inner->GetLeft() != left || inner->GetTop() != top || inner->GetWidth() != width ||
            inner->GetHeight() != h)
            inner->SetBounds(left, top, width, h);
        if (IsInplace()) {
            RECT rect = c;
            AlignControls(inner, rect);
        }
    } catch (...) {
        FPositioningInnerEdit = false;
        throw;
    }
    FPositioningInnerEdit = false;
}

void TqzCustomTextEdit::CalculateInnerControlRegion(bool& whole, TRect& rect) {
    // When the native edit is hidden, the region is empty and nothing of the inner control is
    // excluded.
    if (!ShowsInnerEdit()) {
        whole = false;
        rect = TRect{0, 0, 0, 0};
        return;
    }
    inherited::CalculateInnerControlRegion(whole, rect);
    auto* viewInfo = GetTextViewInfo();
    const TqzTextEditingStyle style = GetActiveProperties()->GetEditingStyle();
    // For a stand-alone native-style combo editor, a whole-control region is turned into the inner
    // control's rectangle. The region is then shrunk by one pixel on the right and bottom.
    if (viewInfo && viewInfo->IsComboBoxView && viewInfo->NativeStyle && !IsInplace() &&
        (style == FreeText || style == RestrictedText)) {
        if (whole && GetInnerControl()) {
            rect = TRect{0, 0, GetInnerControl()->GetWidth(), GetInnerControl()->GetHeight()};
            whole = false;
        }
        rect.right -= 1;
        rect.bottom -= 1;
    }
}

void TqzCustomTextEdit::GetSizeParameters(TqzEditSizeParameters& parameters) {
    inherited::GetSizeParameters(parameters);
    if (GetViewInfo()) {
        // With view info present, the size is computed for a single line, and the width is left to
        // the base class to decide.
        parameters.MaxLineCount = 1;
        parameters.Width = -1;
    }
}

// ---- Activation and focus --------------------------------------------------------------------

void TqzCustomTextEdit::Activate(TqzCustomEditData*& editData) {
    const TLivenessToken alive = LivenessToken();
    inherited::Activate(editData);
    if (!alive || !HandleAllocated()) return;
    // The caret goes to the start first, then everything is selected if the properties ask for
    // auto-select.
    SetSelStart(0);
    if (GetActiveProperties()->GetAutoSelect()) SelectAll();
}

void TqzCustomTextEdit::InnerEditWndProc(TMessage& message) {
    // WM_SETFOCUS is not passed on to the base handler. Its only effect here is selecting all when
    // the inner edit auto-selects.
    if (message.Msg == WM_SETFOCUS) {
        IqzInnerTextEdit* inner = GetInnerTextEdit();
        if (inner && inner->GetAutoSelect()) SelectAll();
        return;
    }
    inherited::InnerEditWndProc(message);
}

void TqzCustomTextEdit::UnhookInnerEditWndProc() {
    inherited::UnhookInnerEditWndProc();
    IqzInnerTextEdit* inner = GetInnerTextEdit();
    TWinControl* control = GetInnerControl();
    if (!inner || !control || !control->HandleAllocated()) return;
    const bool autoSelect = inner->GetAutoSelect();
    // Auto-select is turned off while the focus message is sent to the native control, so
    // refocusing does not select all, and it is restored afterwards.
    inner->SetAutoSelect(false);
    control->Perform(WM_SETFOCUS, 0, 0);
    inner->SetAutoSelect(autoSelect);
}

void TqzCustomTextEdit::HandleEnter() {
    const TLivenessToken alive = LivenessToken();
    inherited::HandleEnter();
    // Stand-alone editors select all on entry when auto-select is set. In place, this depends on
    // Activate.
    if (alive && !IsInplace() && GetActiveProperties()->GetAutoSelect()) SelectAll();
}

void TqzCustomTextEdit::HandleExit() {
    const TLivenessToken alive = LivenessToken();
    inherited::HandleExit();
    // Leaving the editor always ends find-selection.
    if (alive) SetFindSelection(false);
}

// ---- Text messages ---------------------------------------------------------------------------

String TqzCustomTextEdit::MessageText() {
    // During destruction, or without properties, the text saved by the destructor is returned
    // instead of the live edit text.
    if (FTextDestroying || !GetProperties()) return FTextAtDestruction;
    return GetEditingText();
}

void TqzCustomTextEdit::WMSetText(TMessage& message) {
    // A nested WM_SETTEXT that arrives while this one is being handled goes to the inherited
    // handler.
    if (FInSetTextMessage) {
        KOV_INHERITED(message);
        return;
    }
    message.Result = 0;
    FInSetTextMessage = true;
    const TLivenessToken alive = LivenessToken();
    try {
        const char* text = reinterpret_cast<const char*>(message.LParam);
        // A null text pointer sets empty text. Result is 1 only when the text was accepted.
        if (SetEditingText(text ? String(text) : String())) message.Result = 1;
    } catch (...) {
        if (alive) FInSetTextMessage = false;
        throw;
    }
    if (alive) FInSetTextMessage = false;
}

void TqzCustomTextEdit::WMGetText(TMessage& message) {
    const Integer size = Integer(message.WParam);
    // A zero-sized buffer or a null pointer receives nothing, and the result is 0.
    if (size < 1 || message.LParam == 0) {
        message.Result = 0;
        return;
    }
    String text = MessageText();
    if (Integer(text.size()) > size - 1) {
        // Cut at a character boundary.
        std::size_t end = std::size_t(size - 1);
        // WParam counts the terminator, so at most size - 1 bytes are kept. The cut backs up over
        // UTF-8 continuation bytes so no character is split. With size 4 and "abé" (4 bytes), end
        // starts at 3 on the second byte of 'é', moves back to 2, and "ab" is copied.
        while (end > 0 && (Byte(text[end]) & 0xC0) == 0x80)
            --end;
        text.resize(end);
    }
    char* buffer = reinterpret_cast<char*>(message.LParam);
    // The copy includes the terminating zero, while the result counts only the text bytes.
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    message.Result = LRESULT(text.size());
}

// The length is the UTF-8 byte count of the same text WM_GETTEXT returns, not a character count.
void TqzCustomTextEdit::WMGetTextLength(TMessage& message) { message.Result = LRESULT(MessageText().size()); }

void TqzCustomTextEdit::WMClear(TMessage&) {
    const bool saved = IsUserChange();
    // WM_CLEAR is treated as user input, so ClearSelection asks for editing permission. The
    // earlier flag is restored afterwards, on the error path too.
    SetUserChange(true);
    const TLivenessToken alive = LivenessToken();
    try {
        // Nothing is cleared when the properties are read-only or the binding's source is not
        // active.
        if (!GetActiveProperties()->GetReadOnly() && GetDataBinding()->IsSourceActive()) ClearSelection();
    } catch (...) {
        if (alive) SetUserChange(saved);
        throw;
    }
    if (alive) SetUserChange(saved);
}

// Routes the four text messages to the handlers above; other messages keep their inherited
// handling.
KOV_MESSAGE_MAP(TqzCustomTextEdit) {
    map.Message(WM_SETTEXT, &TqzCustomTextEdit::WMSetText);
    map.Message(WM_GETTEXT, &TqzCustomTextEdit::WMGetText);
    map.Message(WM_GETTEXTLENGTH, &TqzCustomTextEdit::WMGetTextLength);
    map.Message(WM_CLEAR, &TqzCustomTextEdit::WMClear);
}

KOV_PUBLISHED(TqzCustomTextEdit) {}

// ---- The editor on forms ---------------------------------------------------------------------

TqzTextEdit::TqzTextEdit(TComponent* owner) : TqzCustomTextEdit(owner, false, true) { InitializeEditor(); }

// Both constructors use the three-argument base so InitializeEditor runs once, here.
TqzTextEdit::TqzTextEdit(TComponent* owner, bool isInplace) : TqzCustomTextEdit(owner, isInplace, true) {
    InitializeEditor();
}

KOV_PUBLISHED(TqzTextEdit) {
    // The default of true matches the value Initialize gives FBeepOnEnter.
    Property("BeepOnEnter", &TqzTextEdit::GetBeepOnEnter, &TqzTextEdit::SetBeepOnEnter).Default(true);
    Property("ImeMode", &TqzTextEdit::GetImeMode, &TqzTextEdit::SetImeMode).Default(imDontCare);
    Property("ImeName", &TqzTextEdit::GetImeName, &TqzTextEdit::SetImeName).TypeName("TImeName");
    Property("Properties", &TqzTextEdit::GetTextEditProperties, &TqzTextEdit::SetTextEditProperties);
}
