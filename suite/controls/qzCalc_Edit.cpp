// The calculator editor: a popup editor for a floating-point number whose drop-down holds a
// popup calculator working on the editor's own text.
#include <cmath>

#include "platform/runtime/FormatSettings.h"
#include "platform/runtime/Numbers.h"
#include "platform/runtime/Strings.h"
#include "platform/runtime/TypInfo.h"
#include "platform/winapi/SysMetrics.h"
#include "suite/controls/qzCalc.h"
#include "suite/foundation/qzClasses.h"

namespace {

// Registers the editor properties class with its localized description; it runs once at load and
// again from each properties constructor.
void RegisterCalcEditProperties() {
    GetEditPropertiesRegistry()->Register(
        TqzCalcEditProperties::StaticClass(),
        LocalizeSuiteText("CalcEdit|Represents an edit control with a dropdown calculator window"));
}

// A namespace-scope initializer, so the lambda runs once during static initialization. It
// registers both properties classes and the editor class for streaming, then the description; the
// bool exists only to force that run.
const bool kCalcEditClassesRegistered = [] {
    RegisterInterfacedPersistentClass<TqzCustomCalcEditProperties>();
    RegisterInterfacedPersistentClass<TqzCalcEditProperties>();
    RegisterClasses({TqzCalcEdit::StaticClass()});
    RegisterCalcEditProperties();
    return true;
}();

// Blank means Null, Empty or an empty string; a string of spaces is not blank here, which is why
// TextToEditValue trims on its own.
bool IsBlank(const Variant& value) {
    return VarIsNull(value) || VarIsEmpty(value) || (VarIsStr(value) && VarToStr(value).empty());
}

} // namespace

// ---- Assigned values -------------------------------------------------------------------------

void TqzCalcEditPropertiesValues::Assign(TPersistent* source) {
    // A source of another class gets only the inherited copy. Otherwise the copy runs between
    // BeginUpdate and EndUpdate so its change notifications are batched. The catch keeps EndUpdate
    // balanced when the inherited Assign throws.
    auto* other = dynamic_cast<TqzCalcEditPropertiesValues*>(source);
    if (!other) {
        inherited::Assign(source);
        return;
    }
    BeginUpdate();
    try {
        inherited::Assign(source);
        FPrecision = other->FPrecision;
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// Clearing the precision flag together with the inherited flags makes GetPrecision fall back to
// the provider's precision, or 15.
void TqzCalcEditPropertiesValues::ResetAssignedValues() {
    BeginUpdate();
    try {
        inherited::ResetAssignedValues();
        SetPrecision(false);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// This Precision is a flag telling whether the properties hold their own precision; Changed fires
// only when the flag flips.
void TqzCalcEditPropertiesValues::SetPrecision(bool value) {
    if (FPrecision == value) return;
    FPrecision = value;
    Changed();
}

// The default of false means only a set flag is streamed.
KOV_PUBLISHED(TqzCalcEditPropertiesValues) {
    Property("Precision", &TqzCalcEditPropertiesValues::GetPrecision, &TqzCalcEditPropertiesValues::SetPrecision)
        .Default(false);
}

// ---- Properties ------------------------------------------------------------------------------

TqzCustomCalcEditProperties::TqzCustomCalcEditProperties(TPersistent* owner)
    : TqzCustomPopupEditProperties(owner) {
    // BeepOnError is set directly, without Changed. The popup is made fixed-size while change
    // notifications are locked, so construction reports no change for it.
    BeepOnError = true;
    SetChangedLocked(true);
    SetPopupSizeable(false);
    SetChangedLocked(false);
    SetImmediateDropDown(false);
    // Made again when the editor unit was restarted (its end frees the registry).
    RegisterCalcEditProperties();
}

// The precision flag is cleared first and the value is copied only when the source stores its own.
// A source that falls back to its provider therefore leaves this object falling back too, instead
// of pinning the source's derived number.
void TqzCustomCalcEditProperties::Assign(TPersistent* source) {
    auto* other = dynamic_cast<TqzCustomCalcEditProperties*>(source);
    if (!other) {
        inherited::Assign(source);
        return;
    }
    BeginUpdate();
    try {
        inherited::Assign(source);
        SetBeepOnError(other->GetBeepOnError());
        GetCalcAssignedValues()->SetPrecision(false);
        if (other->IsPrecisionStored()) SetPrecision(other->GetPrecision());
        SetQuickClose(other->GetQuickClose());
        SetScientificFormat(other->GetScientificFormat());
        SetUseThousandSeparator(other->GetUseThousandSeparator());
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

TClass TqzCustomCalcEditProperties::GetAssignedValuesClass() const {
    return TqzCalcEditPropertiesValues::StaticClass();
}

TClass TqzCustomCalcEditProperties::GetContainerClass() const { return TqzCalcEdit::StaticClass(); }

// The editing flag is ignored: blank, numeric and any string that parses as a float are all valid.
bool TqzCustomCalcEditProperties::IsEditValueValid(Variant& value, bool) {
    if (IsBlank(value) || VarIsNumeric(value)) return true;
    Extended number = 0;
    return TryStrToFloat(VarToStr(value), number);
}

// A blank value shows empty, and a string that is no number shows unchanged. The display format
// applies only outside editing and only when it is assigned here. Otherwise the text is general or
// exponent format with GetPrecision digits.
void TqzCustomCalcEditProperties::PrepareDisplayValue(const Variant& editValue, Variant& displayValue,
                                                      bool editing) {
    if (IsBlank(editValue)) {
        displayValue = String();
        return;
    }
    Extended value = 0;
    if (VarIsNumeric(editValue)) {
        value = editValue.AsExtended();
    } else if (!TryStrToFloat(VarToStr(editValue), value)) {
        displayValue = VarToStr(editValue);
        return;
    }
    if (!editing && GetCalcAssignedValues()->GetDisplayFormat()) {
        displayValue = FormatFloat(GetDisplayFormat(), value);
        return;
    }
    // In scientific format the mantissa loses its trailing zeros, and the decimal separator goes
    // if nothing follows it. With a point as the separator, "1.00000000000000E+3" becomes "1E+3"
    // and "1.50000000000000E+3" becomes "1.5E+3". Zeros are trimmed only when the mantissa has a
    // separator, so an integer mantissa keeps them.
    String text = FloatToStrF(value, FScientificFormat ? ffExponent : ffGeneral, GetPrecision(), 1);
    if (FUseThousandSeparator && !FScientificFormat) {
        InsertThousandSeparators(text);
    } else if (FScientificFormat) {
        String exponent;
        SplitExponent(text, exponent);
        if (text.find(FormatSettings.DecimalSeparator) != String::npos) {
            while (!text.empty() && text.back() == '0')
                text.pop_back();
            if (!text.empty() && text.back() == FormatSettings.DecimalSeparator) text.pop_back();
        }
        text += exponent;
    }
    displayValue = text;
}

void TqzCustomCalcEditProperties::ValidateDisplayValue(Variant& displayValue, String& errorText, bool& error,
                                                       TqzCustomEdit* editor) {
    // The error flag is reset before the inherited check, so any error reported comes from the
    // inherited validation alone.
    error = false;
    inherited::ValidateDisplayValue(displayValue, errorText, error, editor);
}

// Returns 1 only outside editing, with no own display format and a provider that has an implicit
// display format; otherwise 0.
Integer TqzCustomCalcEditProperties::GetEditValueSource(bool editing) {
    IqzEditDefaultValuesProvider* provider = GetDefaultValuesProvider();
    return !editing && !GetCalcAssignedValues()->GetDisplayFormat() && provider &&
                   provider->HasImplicitDisplayFormat()
               ? 1
               : 0;
}

// Thousand separators are always removed here, unlike in TextToEditValue. A nonzero result must
// lie between the smallest positive subnormal double and the largest double. A text such as
// "1e400" or "1e-400" parses as an Extended but is rejected. On rejection, value keeps whatever
// was parsed.
bool TqzCustomCalcEditProperties::TextToValue(const String& text, Extended& value) {
    String plain = text;
    RemoveThousandSeparators(plain);
    value = 0;
    if (!TryStrToFloat(plain, value)) return false;
    const Extended magnitude = std::fabs(value);
    return value == 0 || (magnitude >= 4.9406564584124654E-324L && magnitude <= 1.7976931348623157E+308L);
}

// Separators are removed only while they are in use. A whitespace-only text gives Null, and the
// number is parsed as a double.
Variant TqzCustomCalcEditProperties::TextToEditValue(const String& text) {
    String plain = text;
    if (FUseThousandSeparator && !FScientificFormat) RemoveThousandSeparators(plain);
    if (Trim(plain).empty()) return Null();
    double value = 0;
    if (TryStrToFloat(plain, value)) return Variant(value);
    return Null();
}

void TqzCustomCalcEditProperties::SetBeepOnError(bool value) {
    if (BeepOnError == value) return;
    BeepOnError = value;
    Changed();
}

// The result is clamped to 0..15. An own precision of 20 yields 15, and a provider's -1 yields 0.
Byte TqzCustomCalcEditProperties::GetPrecision() {
    Integer precision = 15;
    if (GetCalcAssignedValues()->GetPrecision())
        precision = FPrecision;
    else if (IqzEditDefaultValuesProvider* provider = GetDefaultValuesProvider())
        precision = provider->GetDefaultDecimalPrecision();
    return Byte(std::clamp<Integer>(precision, 0, 15));
}

// Setting marks the precision as assigned even when the number is equal. Setting 15 on an
// unassigned object therefore stores it, and it is then streamed.
void TqzCustomCalcEditProperties::SetPrecision(Byte value) {
    if (GetCalcAssignedValues()->GetPrecision() && FPrecision == value) return;
    GetCalcAssignedValues()->SetPrecision(true);
    FPrecision = value;
    Changed();
}

// Like the other setters here, this one notifies only on a real change.
void TqzCustomCalcEditProperties::SetQuickClose(bool value) {
    if (FQuickClose == value) return;
    FQuickClose = value;
    Changed();
}

// Scientific format also switches thousand separators off in UsesThousandSeparator,
// PrepareDisplayValue and TextToEditValue.
void TqzCustomCalcEditProperties::SetScientificFormat(bool value) {
    if (FScientificFormat == value) return;
    FScientificFormat = value;
    Changed();
}

void TqzCustomCalcEditProperties::SetUseThousandSeparator(bool value) {
    if (FUseThousandSeparator == value) return;
    FUseThousandSeparator = value;
    Changed();
}

KOV_PUBLISHED(TqzCustomCalcEditProperties) {}

KOV_PUBLISHED(TqzCalcEditProperties) {
    using P = TqzCalcEditProperties;
    Property("AssignedValues", &P::GetCalcAssignedValues, &P::SetCalcAssignedValues);
    Property("AutoSelect", &P::GetAutoSelect, &P::SetAutoSelect).Default(true);
    Property("BeepOnError", &P::GetBeepOnError, &P::SetBeepOnError).Default(true);
    Property("ButtonGlyph", &P::GetButtonGlyph, &P::SetButtonGlyph);
    Property("DisplayFormat", &P::GetDisplayFormat, &P::SetDisplayFormat).Stored(&P::IsDisplayFormatStored);
    Property("ImeMode", &P::GetImeMode, &P::SetImeMode).Default(imDontCare);
    Property("ImeName", &P::GetImeName, &P::SetImeName).TypeName("TImeName");
    Property("ImmediatePost", &P::ImmediatePost).Default(false);
    // Precision is streamed only when assigned, so a precision taken from the provider is not
    // written.
    Property("Precision", &P::GetPrecision, &P::SetPrecision).Stored(&P::IsPrecisionStored);
    Property("QuickClose", &P::GetQuickClose, &P::SetQuickClose).Default(false);
    Property("ScientificFormat", &P::GetScientificFormat, &P::SetScientificFormat).Default(false);
    Property("UseThousandSeparator", &P::GetUseThousandSeparator, &P::SetUseThousandSeparator).Default(false);
    Property("ValidateOnEnter", &P::ValidateOnEnter).Default(true);
    Property("OnChange", &P::OnChange);
    Property("OnCloseUp", &P::OnCloseUp);
    Property("OnEditValueChanged", &P::OnEditValueChanged);
    Property("OnInitPopup", &P::OnInitPopup);
    Property("OnPopup", &P::OnPopup);
    Property("OnValidate", &P::OnValidate);
}

// ---- Editor ----------------------------------------------------------------------------------

TqzCustomCalcEdit::TqzCustomCalcEdit(TComponent* owner) : TqzCustomCalcEdit(owner, false) {}

// The protected constructor defers initialization, and InitializeEditor runs here in the
// constructor body. TqzCalcEdit calls that protected constructor itself and runs InitializeEditor
// in its own body, so virtual calls made from it reach the most derived overrides, such as
// GetPropertiesClass.
TqzCustomCalcEdit::TqzCustomCalcEdit(TComponent* owner, bool isInplace)
    : TqzCustomCalcEdit(owner, isInplace, true) {
    InitializeEditor();
}

// The unnamed bool only selects this overload; the base is told to defer initialization.
TqzCustomCalcEdit::TqzCustomCalcEdit(TComponent* owner, bool isInplace, bool)
    : TqzCustomPopupEdit(owner, isInplace, true) {}

TqzCustomCalcEdit::~TqzCustomCalcEdit() {
    // Back from the popup window first, then freed (the properties forget it as it goes).
    if (GetPopupWindow() && (GetPopupWindow()->IsOpen() || HasPendingShow())) RestorePopupControl();
    // The calculator was created with this editor as owner in Initialize and is deleted here; the
    // pointer is nulled so later calls see no calculator.
    delete FCalculator;
    FCalculator = nullptr;
}

TqzCustomCalcEditProperties* TqzCustomCalcEdit::GetActiveCalcProperties() {
    // Active properties of an unrelated class fail the cast, and the editor's own properties are
    // used instead.
    if (auto* active = dynamic_cast<TqzCustomCalcEditProperties*>(GetActiveProperties())) return active;
    return GetCalcProperties();
}

void TqzCustomCalcEdit::Initialize() {
    inherited::Initialize();
    // A new editor holds 0 rather than blank. The calculator gets a fixed font size because
    // SetupPopupWindow gives it the style's font, and its hide requests end in ClosePopup.
    SetEditValue(Variant(0.0));
    FCalculator = new TqzPopupCalculator(this);
    if (GetPopupWindow()) FCalculator->SetParent(GetPopupWindow());
    FCalculator->Edit = this;
    FCalculator->SetAutoFontSize(false);
    FCalculator->OnHidePopup = MakeEvent(this, &TqzCustomCalcEdit::CalculatorHidePopup);
    GetActiveCalcProperties()->SetPopupControl(FCalculator);
}

void TqzCustomCalcEdit::CalculatorHidePopup(TObject*, Integer reason) { ClosePopup(reason); }

bool TqzCustomCalcEdit::CanShowPopup() {
    // The popup opens only when neither the properties' read-only flag nor the data binding
    // forbids a change.
    return !GetActiveCalcProperties()->GetReadOnly() && GetDataBinding()->CanModify();
}

void TqzCustomCalcEdit::CreatePopupWindow() {
    inherited::CreatePopupWindow();
    // The calculator's keys work in the popup; it runs no message loop of its own.
    if (GetPopupWindow()) GetPopupWindow()->SetModal(false);
}

void TqzCustomCalcEdit::DoInitPopup() {
    inherited::DoInitPopup();
    // Set again on each initialization, since the active properties may differ from those current
    // at Initialize.
    GetActiveCalcProperties()->SetPopupControl(FCalculator);
}

void TqzCustomCalcEdit::SetupPopupWindow() {
    inherited::SetupPopupWindow();
    if (!FCalculator) return;
    // The calculator's handle exists before the style's font is assigned; then the font change and
    // the resize recompute its sizes in that order.
    FCalculator->HandleNeeded();
    FCalculator->GetFont()->Assign(GetActiveStyle()->GetEffectiveFont());
    FCalculator->HandleFontChange();
    FCalculator->HandleResize();
}

void TqzCustomCalcEdit::PopupWindowShowed(TObject* sender) {
    // The inherited handler may free the editor, so the token is checked before FCalculator is
    // touched. Resetting the key button keeps a key held as the popup opened from counting as
    // pressed.
    const TLivenessToken alive = LivenessToken();
    inherited::PopupWindowShowed(sender);
    if (alive && FCalculator) FCalculator->ResetKeyButton();
}

void TqzCustomCalcEdit::TakeZeroForError() {
    // When the text equals the localized "Error", the value becomes 0, set as the user would.
    if (GetText() == LocalizeSuiteText("Error")) SetEditValueAsUser(Variant(0.0));
}

void TqzCustomCalcEdit::PopupWindowClosing(TObject* sender) {
    // Before the popup hides: a click elsewhere that closes it may leave the editor before the
    // closed handling runs, and leaving would validate the error text into no value.
    const TLivenessToken alive = LivenessToken();
    inherited::PopupWindowClosing(sender);
    if (alive) TakeZeroForError();
}

void TqzCustomCalcEdit::PopupWindowClosed(TObject* sender) {
    // The token is taken before TakeZeroForError, which may free the editor. AutoSelect selects
    // all; otherwise the caret goes to the end, measured in characters.
    const TLivenessToken alive = LivenessToken();
    TakeZeroForError();
    if (!alive) return;
    if (GetActiveCalcProperties()->GetAutoSelect())
        SelectAll();
    else
        SetSelection(Utf8Length(GetText()), 0);
    inherited::PopupWindowClosed(sender);
}

void TqzCustomCalcEdit::ApplyActiveProperties(TObject* properties) {
    TqzCustomCalcEditProperties* active = GetActiveCalcProperties();
    // Nothing is applied while the locale formats change for a passed properties object. Otherwise
    // beep and precision are copied to the calculator after the inherited apply.
    if (properties && active->GetLocaleFormatsChanging()) return;
    const TLivenessToken alive = LivenessToken();
    inherited::ApplyActiveProperties(properties);
    if (!alive || IsInnerEditUnavailable() || !FCalculator) return;
    FCalculator->SetBeepOnError(active->GetBeepOnError());
    FCalculator->SetPrecision(active->GetPrecision());
    // Setting the popup control signals no change.
    active->SetPopupControl(FCalculator);
}

bool TqzCustomCalcEdit::AcceptsChar(char32_t ch) {
    // Control characters always pass. A printable character must be numeric input, and the text it
    // would produce in place of the selection must pass TextToValue. For "123" with the selection
    // starting at 1 with length 1, '9' gives "193". A '-' into a text that would be empty passes
    // although "-" alone is no number.
    if (ch < 32) return true;
    if (!IsNumericInputChar(ch, 2)) return false;
    const String text = GetText();
    const Integer selStart = GetSelStart();
    const Integer selLength = GetSelLength();
    const String rest =
        Utf8Copy(text, 1, selStart) + Utf8Copy(text, selStart + selLength + 1, Utf8Length(text));
    if (ch == U'-' && rest.empty()) return true;
    const String result =
        Utf8Copy(rest, 1, selStart) + Utf8FromCodePoint(ch) + Utf8Copy(rest, selStart + 1, Utf8Length(rest));
    Extended value = 0;
    return GetActiveCalcProperties()->TextToValue(result, value);
}

void TqzCustomCalcEdit::HandleEditKeyPress(char32_t& ch) {
    // Both '.' and ',' become the locale decimal separator. Rejected characters are swallowed,
    // with an optional beep, and never reach the inherited handler.
    if (ch == U'.' || ch == U',') ch = char32_t(static_cast<unsigned char>(FormatSettings.DecimalSeparator));
    if (IsPrintableChar(ch) && !AcceptsChar(ch)) {
        ch = 0;
        if (GetActiveCalcProperties()->GetBeepOnError()) MessageBeep(0);
        return;
    }
    inherited::HandleEditKeyPress(ch);
}

void TqzCustomCalcEdit::PasteFromClipboard() {
    // Pasting goes through the calculator's paste, and only when editing can begin.
    if (!RequestEditing() || !FCalculator) return;
    FCalculator->PasteFromClipboard();
}

void TqzCustomCalcEdit::DisplayToEditValue(const Variant& displayValue, Variant& editValue, bool&) {
    // The isValid flag is left as given; a text that is no number becomes Null.
    editValue = GetActiveCalcProperties()->TextToEditValue(VarToStr(displayValue));
}

void TqzCustomCalcEdit::FormatChanged() { GetDataBinding()->UpdateDisplayValue(); }

void TqzCustomCalcEdit::DoEnter() {
    // The display is synchronized before the inherited enter handling runs.
    SynchronizeDisplayValue();
    inherited::DoEnter();
}

void TqzCustomCalcEdit::DoExit() {
    const TLivenessToken alive = LivenessToken();
    inherited::DoExit();
    // After leaving, the display is rebuilt outside editing, so an assigned display format shows
    // again.
    if (alive) GetDataBinding()->UpdateDisplayValue();
}

// A string value is parsed; one that is no number yields 0.
Extended TqzCustomCalcEdit::GetValue() {
    const Variant value = GetEditValue();
    if (IsBlank(value)) return 0;
    if (VarIsNumeric(value)) return value.AsExtended();
    Extended number = 0;
    return TryStrToFloat(VarToStr(value), number) ? number : 0;
}

// Stored as a double, so Extended precision beyond a double is lost.
void TqzCustomCalcEdit::SetValue(Extended value) { SetEditValueAsUser(Variant(double(value))); }

KOV_PUBLISHED(TqzCustomCalcEdit) {}

TqzCalcEdit::TqzCalcEdit(TComponent* owner) : TqzCustomCalcEdit(owner, false, true) { InitializeEditor(); }

TqzCalcEdit::TqzCalcEdit(TComponent* owner, bool isInplace) : TqzCustomCalcEdit(owner, isInplace, true) {
    InitializeEditor();
}

KOV_PUBLISHED(TqzCalcEdit) {
    Property("Properties", &TqzCalcEdit::GetProperties, &TqzCalcEdit::SetProperties);
    // Value is not streamed; it is derived from the edit value.
    Property("Value", &TqzCalcEdit::GetValue, &TqzCalcEdit::SetValue).Stored(false);
}
