/*
 * Registers the hyperlink editor's classes when the file loads, and supplies the properties,
 * style, view and editor that turn a text editor into a link. The properties keep the prefix, link
 * colour, single-click flag, start key and start-click handler; the style and view info read the
 * link colour from them and add an underline. The editor calls OpenLink on the start key, on a
 * left double click when SingleClick is off, or on a left button release with no selection when it
 * is on. OpenLink runs the start-click handlers of its own properties and of its repository item,
 * and passes the prefixed display text to ShellExecuteA only when neither handler is assigned. The
 * hand cursor is taken when the pointer enters the editor or its native edit, and the cursor saved
 * in FSavedCursor comes back once it is over neither.
 */
#include "suite/controls/qzHyperLinkEdit.h"

#include "platform/classlib/Forms.h"
#include "platform/classlib/Menus.h"
#include "platform/runtime/Filer.h"
#include "platform/runtime/Strings.h"
#include "platform/runtime/TypInfo.h"
#include "platform/winapi/Shell.h"
#include "suite/foundation/qzClasses.h"

namespace {

// Called by the load-time lambda below and by every properties constructor, so both register the
// same class with the same localised description.
void RegisterHyperLinkEditProperties() {
    GetEditPropertiesRegistry()->Register(
        TqzHyperLinkEditProperties::StaticClass(),
        LocalizeSuiteText("HyperLink|Represents a text editor with hyperlink functionality"));
}

// Runs once while this file's statics are initialised; the bool only holds the lambda's result.
// Both properties classes are registered for streaming first, then the editor class, then the
// editor-registry entry.
const bool kHyperLinkEditClassesRegistered = [] {
    RegisterInterfacedPersistentClass<TqzCustomHyperLinkEditProperties>();
    RegisterInterfacedPersistentClass<TqzHyperLinkEditProperties>();
    RegisterClasses({TqzHyperLinkEdit::StaticClass()});
    RegisterHyperLinkEditProperties();
    return true;
}();

} // namespace

// ---- Properties ------------------------------------------------------------------------------

TqzCustomHyperLinkEditProperties::TqzCustomHyperLinkEditProperties(TPersistent* owner)
    : TqzCustomTextEditProperties(owner), FPrefix(DefaultPrefix()) {
    // Matches the published Default(false) for AutoSelect, so a new instance writes nothing for
    // it.
    SetAutoSelect(false);
    // Made again when the editor unit was restarted (its end frees the registry).
    RegisterHyperLinkEditProperties();
}

// Localised on each call; DefineProperties compares against this value to decide whether Prefix is
// written.
String TqzCustomHyperLinkEditProperties::DefaultPrefix() { return LocalizeSuiteText("http://"); }

// The reader lambda sets FPrefix directly instead of calling SetPrefix. The last argument tells
// the filer whether there is data to write: a prefix of "x:" is written, while a prefix equal to
// DefaultPrefix() is not, and on load the constructor's default then stays.
void TqzCustomHyperLinkEditProperties::DefineProperties(TFiler* filer) {
    inherited::DefineProperties(filer);
    filer->DefineProperty(
        "Prefix", [this](TReader* reader) { FPrefix = reader->ReadString(); },
        [this](TWriter* writer) { writer->WriteString(FPrefix); }, FPrefix != DefaultPrefix());
}

// A source that is not hyperlink properties only gets the inherited copy. EndUpdate runs on both
// the normal and the exception path, so a failing setter still leaves BeginUpdate balanced.
void TqzCustomHyperLinkEditProperties::Assign(TPersistent* source) {
    auto* other = dynamic_cast<TqzCustomHyperLinkEditProperties*>(source);
    if (!other) {
        inherited::Assign(source);
        return;
    }
    BeginUpdate();
    try {
        inherited::Assign(source);
        SetAutoComplete(other->GetAutoComplete());
        SetLinkColor(other->GetLinkColor());
        SetPrefix(other->GetPrefix());
        SetSingleClick(other->GetSingleClick());
        SetStartKey(other->GetStartKey());
        OnStartClick = other->OnStartClick;
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

TClass TqzCustomHyperLinkEditProperties::GetContainerClass() const { return TqzHyperLinkEdit::StaticClass(); }

TqzContainerStyleClass TqzCustomHyperLinkEditProperties::GetStyleClass() const {
    return &TqzHyperLinkStyle::CreateInstance;
}

TqzCustomEditViewDataClass TqzCustomHyperLinkEditProperties::GetViewDataClass() const {
    return &TqzHyperLinkEditViewData::CreateInstance;
}

TqzCustomEditViewInfoClass TqzCustomHyperLinkEditProperties::GetViewInfoClass() const {
    return &TqzHyperLinkEditViewInfo::CreateInstance;
}

// Setting bit 0 can only add it: with an inherited result of 6 and SingleClick on the result is 7,
// and an inherited result that already has bit 0 keeps it with SingleClick off.
Integer TqzCustomHyperLinkEditProperties::GetSupportedOperations() {
    return inherited::GetSupportedOperations() | (FSingleClick ? 1 : 0);
}

// The prefix goes on before the inherited validation, so that validation sees the completed text;
// with prefix "x:", "ab" is validated as "x:ab".
void TqzCustomHyperLinkEditProperties::ValidateDisplayValue(Variant& displayValue, String& errorText, bool& error,
                                                            TqzCustomEdit* editor) {
    if (FAutoComplete) {
        String text;
        AddPrefix(VarToStr(displayValue), text);
        displayValue = text;
    }
    inherited::ValidateDisplayValue(displayValue, errorText, error, editor);
}

// The start test is on the trimmed text and is case-sensitive. With prefix "x:", "  ab " gives
// "x:ab", "  x:ab " is returned unchanged with its spaces, and "x" (shorter than the prefix) gets
// the prefix, giving "x:x".
void TqzCustomHyperLinkEditProperties::AddPrefix(const String& text, String& result) {
    const String trimmed = Trim(text);
    if (FPrefix.empty() || trimmed.empty() || trimmed.compare(0, FPrefix.size(), FPrefix) == 0)
        result = text;
    else
        result = FPrefix + trimmed;
}

// Changed runs only for a new value. The inline setters for Prefix, AutoComplete and StartKey
// store the value without calling Changed.
void TqzCustomHyperLinkEditProperties::SetLinkColor(TColor value) {
    if (FLinkColor == value) return;
    FLinkColor = value;
    Changed();
}

// This flag feeds GetSupportedOperations, IsSingleClick in the view info and the editor's mouse,
// cursor and SelectAll decisions.
void TqzCustomHyperLinkEditProperties::SetSingleClick(bool value) {
    if (FSingleClick == value) return;
    FSingleClick = value;
    Changed();
}

KOV_PUBLISHED(TqzCustomHyperLinkEditProperties) {}

// Each Default must equal the field's initial value in the header: a value equal to the Default is
// not stored, so on load the object keeps whatever its constructor set.
KOV_PUBLISHED(TqzHyperLinkEditProperties) {
    using P = TqzHyperLinkEditProperties;
    Property("AssignedValues", &P::GetAssignedValues, &P::SetAssignedValues);
    Property("AutoComplete", &P::GetAutoComplete, &P::SetAutoComplete).Default(true);
    Property("AutoSelect", &P::GetAutoSelect, &P::SetAutoSelect).Default(false);
    Property("ImeMode", &P::GetImeMode, &P::SetImeMode).Default(imDontCare);
    Property("ImeName", &P::GetImeName, &P::SetImeName).TypeName("TImeName");
    Property("IncrementalSearch", &P::GetIncrementalSearch, &P::SetIncrementalSearch).Default(true);
    Property("LinkColor", &P::GetLinkColor, &P::SetLinkColor).TypeName("TColor").Default(TColor(0xFF0000));
    Property("LookupItems", &P::GetLookupItems, &P::SetLookupItems);
    Property("LookupItemsSorted", &P::GetLookupItemsSorted, &P::SetLookupItemsSorted).Default(false);
    // Stored through DefineProperties, only when it is not the default.
    Property("Prefix", &P::GetPrefix, &P::SetPrefix).Stored(false);
    Property("SingleClick", &P::GetSingleClick, &P::SetSingleClick).Default(false);
    Property("StartKey", &P::GetStartKey, &P::SetStartKey).TypeName("TShortCut").Default(TShortCut(16397));
    Property("ValidateOnEnter", &P::ValidateOnEnter).Default(false);
    Property("OnStartClick", &P::OnStartClick);
}

// ---- Style and view --------------------------------------------------------------------------

TqzContainerStyle* TqzHyperLinkStyle::CreateInstance(TPersistent* owner, Integer state,
                                                     TqzContainerStyle* normalStyle, bool directAccess) {
    // The factory that GetStyleClass hands out.
    return new TqzHyperLinkStyle(owner, state, normalStyle, directAccess);
}

// A directly accessed style reports its stored colour. Otherwise the colour comes from the owning
// editor's properties in use. When the owner is not an editor, or its properties are not hyperlink
// properties, the fixed colour that also serves as LinkColor's default is returned.
TColor TqzHyperLinkStyle::GetTextColor() {
    if (IsDirectAccess()) return inherited::GetTextColor();
    auto* edit = dynamic_cast<TqzCustomEdit*>(GetOwnerContainer());
    auto* properties =
        edit ? dynamic_cast<TqzCustomHyperLinkEditProperties*>(edit->GetPropertiesInUse()) : nullptr;
    return properties ? properties->GetLinkColor() : TColor(0xFF0000);
}

// The underline is added in both access modes, unlike the colour.
TFontStyles TqzHyperLinkStyle::GetTextStyle() {
    TFontStyles styles = inherited::GetTextStyle();
    styles.Include(fsUnderline);
    return styles;
}

TqzCustomEditViewData* TqzHyperLinkEditViewData::CreateInstance(TqzCustomEditProperties* properties,
                                                                TqzCustomEditStyle* style, bool isInplace) {
    // The factory that GetViewDataClass hands out.
    return CreateEditViewData<TqzHyperLinkEditViewData>(properties, style, isInplace);
}

void TqzHyperLinkEditViewData::Calculate(TqzCanvas* canvas, const TRect& bounds, const TPoint& p, Integer button,
                                         TShiftState shift, TqzCustomEditViewInfo* viewInfo, bool isMouseEvent) {
    inherited::Calculate(canvas, bounds, p, button, shift, viewInfo, isMouseEvent);
    // HasEditControl records whether a live editor backs this calculation; AdjustPaintFont leaves
    // the font alone when it does.
    if (auto* info = dynamic_cast<TqzHyperLinkEditViewInfo*>(viewInfo)) info->HasEditControl = Edit != nullptr;
}

// False when the properties are not hyperlink properties.
bool TqzHyperLinkEditViewInfo::IsSingleClick() {
    auto* properties = dynamic_cast<TqzCustomHyperLinkEditProperties*>(Properties);
    return properties && properties->GetSingleClick();
}

// Only painting without an editor changes the font. Highlighted text takes SelTextColor over the
// link colour. With properties of another class the colour is left as given, but the underline is
// still added.
void TqzHyperLinkEditViewInfo::AdjustPaintFont(TFont* font) {
    if (HasEditControl) return;
    TFontStyles styles = font->GetStyle();
    styles.Include(fsUnderline);
    font->SetStyle(styles);
    auto* properties = dynamic_cast<TqzCustomHyperLinkEditProperties*>(Properties);
    if (Highlighted)
        font->SetColor(SelTextColor);
    else if (properties)
        font->SetColor(properties->GetLinkColor());
}

// The inherited answer still counts when SingleClick is off; with it on, every point is treated as
// over a button.
bool TqzHyperLinkEditViewInfo::HasHotButton() { return inherited::HasHotButton() || IsSingleClick(); }

bool TqzHyperLinkEditViewInfo::IsPointOverButton(const TPoint& p) {
    return inherited::IsPointOverButton(p) || IsSingleClick();
}

// ---- Editor ----------------------------------------------------------------------------------

TqzCustomHyperLinkEdit::TqzCustomHyperLinkEdit(TComponent* owner) : TqzCustomHyperLinkEdit(owner, false) {}

// The three-argument constructor skips InitializeEditor. This one calls it after that constructor
// finishes, and TqzHyperLinkEdit calls it from its own constructors, so each object runs it
// exactly once.
TqzCustomHyperLinkEdit::TqzCustomHyperLinkEdit(TComponent* owner, bool isInplace)
    : TqzCustomHyperLinkEdit(owner, isInplace, true) {
    InitializeEditor();
}

TqzCustomHyperLinkEdit::TqzCustomHyperLinkEdit(TComponent* owner, bool isInplace, bool)
    : TqzCustomTextEdit(owner, isInplace, true) {}

// Active properties win when they are hyperlink properties; otherwise the editor's own properties
// are used.
TqzCustomHyperLinkEditProperties* TqzCustomHyperLinkEdit::GetActiveHyperLinkProperties() {
    if (auto* active = dynamic_cast<TqzCustomHyperLinkEditProperties*>(GetActiveProperties())) return active;
    return GetHyperLinkProperties();
}

// The prefix comes from the editor's own properties, even when active repository properties are in
// use.
void TqzCustomHyperLinkEdit::OpenLink() {
    TqzCustomHyperLinkEditProperties* own = GetHyperLinkProperties();
    auto* item = GetRepositoryItem()
                     ? dynamic_cast<TqzCustomHyperLinkEditProperties*>(GetRepositoryItem()->GetProperties())
                     : nullptr;
    // Taken before any handler runs, so a handler that clears an event does not lead to the shell
    // opening the link as well.
    const bool handled = bool(own->OnStartClick) || (item && item->OnStartClick);
    const TLivenessToken alive = LivenessToken();
    if (own->OnStartClick) own->OnStartClick(this);
    // A handler may destroy the editor; each later step runs only while the token reports it
    // alive.
    if (!alive) return;
    if (item && item->OnStartClick) item->OnStartClick(this);
    if (!alive || handled) return;
    String text;
    ReadDisplayText(text);
    // Blank text, such as "   ", opens nothing.
    if (Trim(text).empty()) return;
    String target;
    own->AddPrefix(text, target);
    // A target the desktop cannot open leaves the editor as it is.
    ShellExecuteA(nullptr, "OPEN", target.c_str(), nullptr, nullptr, SW_SHOWMAXIMIZED);
}

// After the inherited apply, StyleChanged makes the style read the link colour again from the
// properties now in use, unless the inherited call destroyed the editor.
void TqzCustomHyperLinkEdit::ApplyActiveProperties(TObject* properties) {
    const TLivenessToken alive = LivenessToken();
    inherited::ApplyActiveProperties(properties);
    if (alive) StyleChanged(GetStyle());
}

void TqzCustomHyperLinkEdit::HandleKeyDown(Word& key, TShiftState shift) {
    // A zero key never matches. A matching key is zeroed and never reaches the inherited handler.
    if (key != 0 && ShortCut(key, shift) == GetActiveHyperLinkProperties()->GetStartKey()) {
        key = 0;
        OpenLink();
        return;
    }
    inherited::HandleKeyDown(key, shift);
}

// False while there is no view info. The test uses the view info's ClientRect, so a press outside
// it does not open the link.
bool TqzCustomHyperLinkEdit::InClient(Integer x, Integer y) {
    return GetViewInfo() && PtInRect(&GetViewInfo()->ClientRect, POINT{x, y});
}

void TqzCustomHyperLinkEdit::HandleMouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) {
    const TLivenessToken alive = LivenessToken();
    inherited::HandleMouseDown(button, shift, x, y);
    if (!alive) return;
    // With SingleClick off, only a double click opens the link here; with it on, HandleMouseUp
    // does the opening, so each mode has one path.
    if (button == mbLeft && InClient(x, y) && !GetActiveHyperLinkProperties()->GetSingleClick() &&
        shift.Contains(ssDouble))
        OpenLink();
}

void TqzCustomHyperLinkEdit::HandleMouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y) {
    const TLivenessToken alive = LivenessToken();
    inherited::HandleMouseUp(button, shift, x, y);
    if (!alive) return;
    // Requires an empty selection, so releasing the button after a drag that selected text does
    // not open the link.
    if (button == mbLeft && InClient(x, y) && GetActiveHyperLinkProperties()->GetSingleClick() &&
        GetSelLength() == 0)
        OpenLink();
}

// The early return keeps FSavedCursor from being overwritten with the hand, which
// GiveHandCursorBack would otherwise later restore.
void TqzCustomHyperLinkEdit::TakeHandCursor() {
    if (GetCursor() == crHandPoint) return;
    FSavedCursor = GetCursor();
    SetCursor(crHandPoint);
    if (TWinControl* inner = GetInnerControl()) inner->SetCursor(crHandPoint);
}

void TqzCustomHyperLinkEdit::HandleMouseEnter(TControl* control) {
    const TLivenessToken alive = LivenessToken();
    inherited::HandleMouseEnter(control);
    if (alive && GetActiveHyperLinkProperties()->GetSingleClick()) TakeHandCursor();
}

// Uses the real pointer position, not the control passed with the leave event. Leaving the editor
// for its native edit, a child window, keeps the hand. Without a window handle the saved cursor is
// restored at once.
void TqzCustomHyperLinkEdit::GiveHandCursorBack() {
    if (!GetActiveHyperLinkProperties()->GetSingleClick()) return;
    if (HandleAllocated()) {
        const TPoint cursor = QueryCursorPos();
        const HWND under = WindowFromPoint(POINT{cursor.x, cursor.y});
        if (under && (under == GetHandle() || IsChild(GetHandle(), under))) return;
    }
    SetCursor(FSavedCursor);
    if (TWinControl* inner = GetInnerControl()) inner->SetCursor(FSavedCursor);
}

void TqzCustomHyperLinkEdit::HandleMouseLeave(TControl* control) {
    const TLivenessToken alive = LivenessToken();
    inherited::HandleMouseLeave(control);
    if (alive) GiveHandCursorBack();
}

// GetTextEdit may return an editor of another class; the cast then yields null and nothing
// happens.
void TqzHyperLinkInnerEdit::HandleMouseEnter() {
    inherited::HandleMouseEnter();
    auto* edit = dynamic_cast<TqzCustomHyperLinkEdit*>(GetTextEdit());
    if (edit && edit->GetActiveHyperLinkProperties()->GetSingleClick()) edit->TakeHandCursor();
}

void TqzHyperLinkInnerEdit::HandleMouseLeave() {
    const TLivenessToken alive = LivenessToken();
    inherited::HandleMouseLeave();
    if (!alive) return;
    if (auto* edit = dynamic_cast<TqzCustomHyperLinkEdit*>(GetTextEdit())) edit->GiveHandCursorBack();
}

// For an in-place editor with SingleClick, the hand is shown, including on the screen-wide cursor,
// before the inherited activation runs.
void TqzCustomHyperLinkEdit::ActivateByMouse(TShiftState shift, Integer x, Integer y,
                                             TqzCustomEditData*& editData) {
    if (IsInplace() && GetActiveHyperLinkProperties()->GetSingleClick()) {
        TakeHandCursor();
        Screen->SetCursor(crHandPoint);
    }
    inherited::ActivateByMouse(shift, x, y, editData);
}

void TqzCustomHyperLinkEdit::SelectAll() {
    // Skipping the selection leaves the activating click with an empty selection, so
    // HandleMouseUp's GetSelLength() == 0 test can still open the link.
    if (IsInplace() && GetActiveHyperLinkProperties()->GetSingleClick()) return;
    inherited::SelectAll();
}

void TqzCustomHyperLinkEdit::UpdateInnerEditAppearance() {
    inherited::UpdateInnerEditAppearance();
    TWinControl* inner = GetInnerControl();
    // Nothing is done while constructing or without view info. Only the underline is added here,
    // and a font that is already underlined is left untouched.
    if (!inner || IsConstructing() || !GetViewInfo()) return;
    TFontStyles styles = inner->GetFont()->GetStyle();
    if (styles.Contains(fsUnderline)) return;
    styles.Include(fsUnderline);
    GetInnerEdit()->LockBounds(true);
    inner->GetFont()->SetStyle(styles);
    GetInnerEdit()->LockBounds(false);
}

KOV_PUBLISHED(TqzCustomHyperLinkEdit) {}

// Goes through the three-argument base so InitializeEditor runs once, here, rather than also in
// the two-argument base constructor.
TqzHyperLinkEdit::TqzHyperLinkEdit(TComponent* owner) : TqzCustomHyperLinkEdit(owner, false, true) {
    InitializeEditor();
}

TqzHyperLinkEdit::TqzHyperLinkEdit(TComponent* owner, bool isInplace)
    : TqzCustomHyperLinkEdit(owner, isInplace, true) {
    InitializeEditor();
}

// Setting Properties assigns into the existing properties object instead of replacing it.
KOV_PUBLISHED(TqzHyperLinkEdit) {
    Property("BeepOnEnter", &TqzHyperLinkEdit::GetBeepOnEnter, &TqzHyperLinkEdit::SetBeepOnEnter).Default(true);
    Property("Properties", &TqzHyperLinkEdit::GetProperties, &TqzHyperLinkEdit::SetProperties);
    Property("Style", &TqzHyperLinkEdit::GetStyle, &TqzHyperLinkEdit::SetStyle);
}
