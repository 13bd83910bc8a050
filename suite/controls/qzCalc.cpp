// The calculator keypad and its popup form inside the calculator editor.
#include "suite/controls/qzCalc.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/classlib/Forms.h"
#include "platform/runtime/FormatSettings.h"
#include "platform/runtime/Numbers.h"
#include "platform/runtime/Strings.h"
#include "platform/winapi/Clipboard.h"
#include "platform/winapi/SysMetrics.h"
#include "platform/winapi/WinCore.h"
#include "suite/foundation/qzClasses.h"
#include "suite/foundation/qzLookAndFeels.h"
#include "suite/foundation/ybThemeManager.h"

namespace {

struct TButtonLook {
    const char* Caption;
    TColor Color;
};

// Maroon, red, blue and navy as 0x00BBGGRR.
constexpr TColor kMaroon = TColor(0x000080);
constexpr TColor kRed = TColor(0x0000FF);
constexpr TColor kBlue = TColor(0xFF0000);
constexpr TColor kNavy = TColor(0x800000);

// Entries follow the order of TqzCalcButtonKind, because CreateLayout looks up entry i for the
// kind with value i. Reordering the enum needs this table reordered too. The "," caption is
// replaced by the locale's decimal separator.
const TButtonLook kButtonLooks[qzCalcButtonCount] = {
    {"Back", kMaroon}, {"CE", kMaroon}, {"C", kMaroon},   {"MC", kRed},    {"MR", kRed},    {"MS", kRed},
    {"M+", kRed},      {"0", kBlue},    {"1", kBlue},     {"2", kBlue},    {"3", kBlue},    {"4", kBlue},
    {"5", kBlue},      {"6", kBlue},    {"7", kBlue},     {"8", kBlue},    {"9", kBlue},    {"+/-", kBlue},
    {",", kBlue},      {"/", kRed},     {"*", kRed},      {"-", kRed},     {"+", kRed},     {"sqrt", kNavy},
    {"%", kNavy},      {"1/x", kNavy},  {"=", kRed},
};

// a * b / c rounded to the nearest integer (halves away from zero), as MulDiv does.
Integer MulDivRound(Integer a, Integer b, Integer c) {
    // The product is formed in 64 bits, so a * b cannot overflow Integer before the division.
    // Example: MulDivRound(22, 3, 22) gives (66 + 11) / 22 = 3, and MulDivRound(-5, 1, 2) gives
    // -((5 + 1) / 2) = -3. Every caller here passes a positive constant as c.
    const Int64 product = Int64(a) * Int64(b);
    const Int64 half = c / 2;
    return Integer(product >= 0 ? (product + half) / c : -((-product + half) / c));
}

// These are the operators that wait for a second operand. Square root and reciprocal use this test
// to decide whether their result stays the number being entered.
bool IsArithmetic(TqzCalcButtonKind kind) {
    return kind == ckDivide || kind == ckMultiply || kind == ckSubtract || kind == ckAdd;
}

// The separator is read on every call, so a change in the format settings shows up at the next
// layout or keypress.
String DecimalSeparatorText() { return String(1, FormatSettings.DecimalSeparator); }

// The clipboard's text; false when it holds none.
bool ReadClipboardText(String& text) {
    // Returns false, leaving text untouched, when there is no CF_TEXT data or the clipboard cannot
    // be opened.
    if (!IsClipboardFormatAvailable(CF_TEXT) || !OpenClipboard(nullptr)) return false;
    bool found = false;
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        if (auto* bytes = static_cast<const char*>(GlobalLock(HGLOBAL(data)))) {
            // strnlen is bounded by the block size, so a block with no terminator is not read past
            // its end.
            text.assign(bytes, strnlen(bytes, GlobalSize(HGLOBAL(data))));
            found = true;
        }
        GlobalUnlock(HGLOBAL(data));
    }
    CloseClipboard();
    return found;
}

void WriteClipboardText(HWND owner, const String& text) {
    if (!OpenClipboard(owner)) return;
    EmptyClipboard();
    // The extra byte holds the terminator. Once SetClipboardData succeeds the system owns the
    // block, so it is freed here only when that call fails.
    if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1)) {
        std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
        GlobalUnlock(block);
        if (!SetClipboardData(CF_TEXT, block)) GlobalFree(block);
    }
    CloseClipboard();
}

} // namespace

// ---- The keypad ------------------------------------------------------------------------------

TqzCustomCalculator::TqzCustomCalculator(TComponent* owner) : TqzControl(owner) {
    TControlStyle style = GetControlStyle();
    style.Include(csCaptureMouse);
    style.Include(csOpaque);
    SetControlStyle(style);
    // 198 by 131 is the default size, and SetCalcSize uses the same ratio to fit the buttons when
    // AutoFontSize is on.
    SetBounds(GetLeft(), GetTop(), 198, 131);
    SetParentColor(false);
    SetColor(clBtnFace);
    SetTabStop(true);
    // Asks for arrows, characters and Tab, so these keys reach HandleKeyDown and HandleKeyPress
    // instead of moving focus.
    SetWantedKeys(TqzControlWantedKeys{wantAllKeys, wantArrows, wantChars, wantTab});
    // Builds captions and button rectangles from the current metrics, and also resets the
    // calculation.
    CreateLayout();
}

TqzLookAndFeelPainterClass TqzCustomCalculator::GetPainter() {
    // This is the default painter; the popup calculator overrides it to follow its editor.
    return PainterClass<TqzStandardLookAndFeelPainter>();
}

void TqzCustomCalculator::HidePopup(TObject* sender, Integer reason) {
    if (OnHidePopup) OnHidePopup(sender, reason);
}

void TqzCustomCalculator::SetAutoFontSize(bool value) {
    if (FAutoFontSize == value) return;
    FAutoFontSize = value;
    // Sends a font-change notification, so the new setting takes effect through the usual
    // font-change handling.
    Perform(CM_FONTCHANGED, 0, 0);
}

void TqzCustomCalculator::SetCalcBorderStyle(TBorderStyle value) {
    if (FBorderStyle == value) return;
    FBorderStyle = value;
    // The border style is applied only in CreateParams, so the window must be recreated for it to
    // show.
    RecreateWnd();
}

void TqzCustomCalculator::SetShowFocusRect(bool value) {
    if (FShowFocusRect == value) return;
    FShowFocusRect = value;
    // The focus rectangle is drawn only inside the Equals button, so only that button is
    // repainted.
    InvalidateButton(ckEquals);
}

void TqzCustomCalculator::Beep() {
    // Error beeps sound only when FBeepOnError is set.
    if (FBeepOnError) MessageBeep(0);
}

// -- Sizing and layout --

void TqzCustomCalculator::SetCalcSize(Integer width, Integer height) {
    // The button height starts at 22, and every other metric is scaled from it in proportion to
    // 22.
    Integer h = 22;
    if (FAutoFontSize) {
        // The target height is the smaller of the client height and the height that keeps the
        // 198:131 ratio for this width. Example: width 396 and height 500 give a target of 262.
        const Integer target = std::min(height, MulDivRound(width, 131, 198));
        // Approximates the keypad height for a button height n: five rows plus six gaps. For n =
        // 22 this is 110 + 18 = 128.
        auto total = [](Integer n) { return 5 * n + 6 * MulDivRound(n, 3, 22); };
        // Climbs from 22 while h + 1 comes strictly closer to the target, so h is never below 22.
        // For a target of 262: total(44) = 256 and total(45) = 261, which is closer, while
        // total(46) = 266 is not, so h ends at 45.
        while (std::abs(total(h + 1) - target) < std::abs(total(h) - target))
            ++h;
    } else {
        TqzCanvas* canvas = GetControlCanvas();
        // Without auto size the height is twice the font height, with 13 used when there is no
        // canvas.
        h = 2 * (canvas ? canvas->MeasureFontHeight(GetFont()) : 13);
    }
    FButtonHeight = h;
    // Example for h = 22: width 28, spacing 3, wide buttons 48, font size 8, keypad height 5 * 25
    // + 3 = 128 and width 6 * 31 + 6 + 4 = 196.
    FButtonWidth = MulDivRound(h, 28, 22);
    FHorzSpacing = FVertSpacing = MulDivRound(h, 3, 22);
    FWideButtonWidth = MulDivRound(FButtonWidth, 17, 10);
    FFontSize = MulDivRound(h, 8, 22);
    FCalcHeight = 5 * (FVertSpacing + h) + FVertSpacing;
    FCalcWidth = 6 * (FHorzSpacing + FButtonWidth) + 2 * FHorzSpacing + 4;
    // CreateLayout ends in ResetCalculation, so every resize clears the memory and any pending
    // operator.
    CreateLayout();
}

void TqzCustomCalculator::CreateLayout() {
    const Integer w = FButtonWidth, h = FButtonHeight, s = FHorzSpacing, v = FVertSpacing;
    // b is the width of the memory column: its button, spacing on both sides and 4 more pixels.
    // The digit grid starts at b + s.
    const Integer b = w + 2 * s + 4;
    for (Integer i = 0; i < qzCalcButtonCount; ++i) {
        TqzCalcButton& button = FButtons[std::size_t(i)];
        button.Kind = TqzCalcButtonKind(i);
        button.Caption = i == ckDecimal ? DecimalSeparatorText() : String(kButtonLooks[i].Caption);
        button.FontColor = kButtonLooks[i].Color;
        button.Down = false;
        button.Grayed = false;
    }
    auto place = [&](TqzCalcButtonKind kind, Integer left, Integer top, Integer width) {
        FButtons[kind].Bounds = TRect{left, top, left + width, top + h};
    };
    const TqzCalcButtonKind memory[4] = {ckMemClear, ckMemRecall, ckMemStore, ckMemAdd};
    // The memory buttons fill rows 1 to 4 of the first column; row 0 holds the wide buttons. A
    // row's top is v + k * (h + v).
    for (Integer k = 1; k <= 4; ++k)
        place(memory[k - 1], s, v + k * (h + v), w);
    const TqzCalcButtonKind rows[4][5] = {{ckDigit7, ckDigit8, ckDigit9, ckDivide, ckSqrt},
                                          {ckDigit4, ckDigit5, ckDigit6, ckMultiply, ckPercent},
                                          {ckDigit1, ckDigit2, ckDigit3, ckSubtract, ckReciprocal},
                                          {ckDigit0, ckSign, ckDecimal, ckAdd, ckEquals}};
    // Example with w = 28, h = 22 and s = v = 3: b = 38, so the first grid column starts at 41 and
    // the next at 72, and row 1 starts at 28.
    for (Integer k = 1; k <= 4; ++k)
        for (Integer c = 0; c < 5; ++c)
            place(rows[k - 1][c], b + s + c * (w + s), v + k * (h + v), w);
    // This is the right edge of the last grid column. C, CE and Back are placed leftwards from it,
    // each v apart.
    const Integer right = b + s + 4 * (w + s) + w;
    place(ckClear, right - FWideButtonWidth, v, FWideButtonWidth);
    place(ckClearEntry, FButtons[ckClear].Bounds.left - v - FWideButtonWidth, v, FWideButtonWidth);
    place(ckBack, FButtons[ckClearEntry].Bounds.left - v - FWideButtonWidth, v, FWideButtonWidth);
    ResetCalculation();
}

void TqzCustomCalculator::ResetCalculation() {
    // ckEquals as the last operator means no operation is pending.
    FLastOperator = ckEquals;
    FInputState = isNewNumber;
    FMemory = 0;
    UpdateMemoryButtons();
}

void TqzCustomCalculator::UpdateMemoryButtons() {
    // MC and MR are grayed while the memory holds zero. Grayed buttons ignore mouse presses and
    // paint disabled, but keyboard shortcuts still reach them.
    FButtons[ckMemClear].Grayed = FMemory == 0;
    FButtons[ckMemRecall].Grayed = FMemory == 0;
}

TqzCalcButtonKind TqzCustomCalculator::ButtonAtPoint(Integer x, Integer y) {
    // Uses a half-open rectangle test and returns the first match. The layout places no two
    // buttons over each other.
    for (const TqzCalcButton& button : FButtons)
        if (x >= button.Bounds.left && x < button.Bounds.right && y >= button.Bounds.top &&
            y < button.Bounds.bottom)
            return button.Kind;
    return ckNone;
}

void TqzCustomCalculator::InvalidateButton(TqzCalcButtonKind button) {
    // ckNone would also index past FButtons.
    if (button == ckNone || !HandleAllocated()) return;
    RECT r = FButtons[button].Bounds;
    // FALSE skips erasing the background, since Paint fills the background itself.
    InvalidateRect(GetHandle(), &r, FALSE);
}

void TqzCustomCalculator::HandleResize() {
    // The token is taken before the inherited call, so a handler that destroys the control is
    // detected afterwards.
    const TLivenessToken alive = LivenessToken();
    inherited::HandleResize();
    // FSettingSize stops re-entry, because setting the client size below raises another resize.
    if (!alive || FSettingSize) return;
    FSettingSize = true;
    try {
        // The current client size decides the metrics, and then the client size is snapped to the
        // computed keypad size.
        SetCalcSize(GetClientWidth(), GetClientHeight());
        SetClientWidth(FCalcWidth);
        SetClientHeight(FCalcHeight);
    } catch (...) {
        FSettingSize = false;
        throw;
    }
    FSettingSize = false;
    Invalidate();
}

// -- The display --

Extended TqzCustomCalculator::GetDisplayValue() {
    // In the error state the display shows the message text, so the value reads as 0.
    if (FInputState == isError) return 0;
    String text = Trim(GetEditText());
    if (text.empty()) text = "0";
    RemoveThousandSeparators(text);
    return StrToFloat(text);
}

String TqzCustomCalculator::NumberText(Extended value) const {
    // Uses the general format with at least 2 significant digits. The same minimum also caps how
    // many digits can be typed.
    return FloatToStrF(value, ffGeneral, std::max<Integer>(2, FPrecision), 0);
}

void TqzCustomCalculator::SetDisplayValue(Extended value) {
    const String text = NumberText(value);
    // A value the display cannot show turns into the error state instead.
    if (!CanShowNumber(text)) {
        ShowError();
        return;
    }
    // Unchanged text neither sets the display nor fires OnDisplayChange.
    if (text == GetEditText()) return;
    SetEditText(text);
    if (OnDisplayChange) OnDisplayChange(this);
}

void TqzCustomCalculator::BeginNewNumber() {
    // Only the first key of a new number resets the display to "0"; later keys append to it.
    if (FInputState != isNewNumber) return;
    FInputState = isEntering;
    SetEditText("0");
}

void TqzCustomCalculator::ShowError() {
    FInputState = isError;
    // While in this state, any button other than C and CE shows the error again.
    SetEditText(LocalizeSuiteText("Error"));
    Beep();
}

void TqzCustomCalculator::ShowResult(Extended value) {
    // A non-finite result, such as an overflow to infinity or NaN, becomes an error instead of
    // being shown.
    if (std::isfinite(value))
        SetDisplayValue(value);
    else
        ShowError();
}

// Both C and CE come here, and neither touches the memory.
void TqzCustomCalculator::ClearAll() {
    FInputState = isNewNumber;
    SetDisplayValue(0);
    FLastOperator = ckEquals;
}

void TqzCustomCalculator::ButtonClick(TqzCalcButtonKind button) {
    const TLivenessToken alive = LivenessToken();
    // The handler runs first and may destroy the control, which the token catches.
    if (OnButtonClick) OnButtonClick(this, button);
    if (!alive || button == ckNone) return;
    if (FInputState == isError && button != ckClear && button != ckClearEntry) {
        ShowError();
        return;
    }
    if (button == ckDecimal) {
        BeginNewNumber();
        const String text = GetEditText();
        const String separator = DecimalSeparatorText();
        // The separator is added only once per number.
        if (text.find(separator) == String::npos) SetEditText(text + separator);
        return;
    }
    if (button >= ckDigit0 && button <= ckDigit9) {
        BeginNewNumber();
        String text = GetEditText();
        // The leading "0" is dropped, so the first digit replaces it.
        if (text == "0") text.clear();
        const std::size_t minus = text.find('-');
        // The limit is max(2, FPrecision) characters plus everything up to and including a minus
        // sign. Example: FPrecision 15 and text "-12" give a limit of 16. A decimal separator
        // counts toward the length as well.
        const Integer limit = (minus == String::npos ? 0 : Integer(minus) + 1) + std::max<Integer>(2, FPrecision);
        if (Utf8Length(text) < limit)
            SetEditText(text + char('0' + (button - ckDigit0)));
        else
            Beep();
        return;
    }
    switch (button) {
    case ckBack: {
        BeginNewNumber();
        const String text = GetEditText();
        const Integer length = Utf8Length(text);
        // A single character, or a minus sign with one digit, goes back to "0" instead of becoming
        // empty or a lone "-".
        if (length <= 1 || (length == 2 && text[0] == '-'))
            SetEditText("0");
        else
            SetEditText(Utf8Copy(text, 1, length - 1));
        break;
    }
    case ckSign:
        SetDisplayValue(-GetDisplayValue());
        break;
    case ckClearEntry:
    case ckClear:
        ClearAll();
        break;
    case ckSqrt:
    case ckReciprocal: {
        // After an arithmetic operator the result stays the operand being entered, so the next
        // operator applies the pending one to it. Example: 9 + 16 sqrt = shows 4 and then 13.
        FInputState = IsArithmetic(FLastOperator) ? isEntering : isNewNumber;
        const Extended value = GetDisplayValue();
        if (button == ckSqrt) {
            if (value < 0)
                ShowError();
            else
                SetDisplayValue(std::sqrt(value));
        } else if (value == 0) {
            ShowError();
        } else {
            ShowResult(1 / value);
        }
        break;
    }
    case ckDivide:
    case ckMultiply:
    case ckSubtract:
    case ckAdd:
    case ckPercent:
    case ckEquals: {
        // The pending operation runs only when a number was entered since the last operator.
        // Pressing two operators in a row just replaces the pending one.
        if (FInputState == isEntering) {
            FInputState = isNewNumber;
            Extended x = GetDisplayValue();
            // After * or /, x becomes x / 100. After + or -, x becomes that percentage of the
            // operand: 200 + 10 % gives x = 20 and shows 220.
            if (button == ckPercent) {
                if (FLastOperator == ckDivide || FLastOperator == ckMultiply)
                    x = x / 100;
                else if (FLastOperator == ckSubtract || FLastOperator == ckAdd)
                    x = FOperand * x / 100;
            }
            // For a last operator of =, %, sqrt or any other non-arithmetic button, nothing is
            // computed and the display stands.
            switch (FLastOperator) {
            case ckDivide:
                if (x == 0)
                    ShowError();
                else
                    ShowResult(FOperand / x);
                break;
            case ckMultiply:
                ShowResult(FOperand * x);
                break;
            case ckSubtract:
                ShowResult(FOperand - x);
                break;
            case ckAdd:
                ShowResult(FOperand + x);
                break;
            default:
                break;
            }
        }
        // The operand is read back from the display, which now holds the result, or reads as 0
        // after an error.
        FLastOperator = button;
        FOperand = GetDisplayValue();
        // OnResult fires only for = and %.
        if ((button == ckPercent || button == ckEquals) && OnResult) OnResult(this);
        break;
    }
    case ckMemStore:
    case ckMemAdd:
    case ckMemRecall:
        FInputState = isNewNumber;
        if (button == ckMemRecall) {
            // State was just set to isNewNumber, so BeginNewNumber switches to entering, and the
            // recalled value then acts like a typed operand.
            BeginNewNumber();
            SetDisplayValue(FMemory);
            break;
        }
        if (button == ckMemStore) {
            FMemory = GetDisplayValue();
        } else {
            const Extended sum = FMemory + GetDisplayValue();
            // A sum that is not finite shows the error and leaves the memory unchanged.
            if (!std::isfinite(sum)) {
                ShowError();
                break;
            }
            FMemory = sum;
        }
        UpdateMemoryButtons();
        // Repaints MC and MR, since storing a value may change whether they are grayed.
        InvalidateButton(ckMemClear);
        InvalidateButton(ckMemRecall);
        break;
    case ckMemClear:
        FMemory = 0;
        UpdateMemoryButtons();
        InvalidateButton(ckMemClear);
        InvalidateButton(ckMemRecall);
        break;
    default:
        break;
    }
}

// -- Clipboard --

void TqzCustomCalculator::CopyToClipboard() {
    WriteClipboardText(HandleAllocated() ? GetHandle() : nullptr, GetEditText());
}

void TqzCustomCalculator::PasteFromClipboard() {
    String text;
    if (!ReadClipboardText(text)) return;
    const String currency = FormatSettings.CurrencyString;
    // Removes every occurrence of the currency string before parsing, searching again from the
    // point of each removal.
    if (!currency.empty())
        for (std::size_t at = text.find(currency); at != String::npos; at = text.find(currency, at))
            text.erase(at, currency.size());
    Extended value = 0;
    // Only a finite value the display can show is accepted; anything else resets the display to 0.
    if (TryStrToFloat(Trim(text), value) && std::isfinite(value) &&
        CanShowNumber(NumberText(value))) {
        SetDisplayValue(value);
        // The state is set after the display, so the pasted value becomes the operand being
        // entered.
        FInputState = isEntering;
    } else {
        SetDisplayValue(0);
    }
}

// -- Keyboard --

TqzCalcButtonKind TqzCustomCalculator::ButtonForChar(char32_t ch) {
    // Digits map by their offset from ckDigit0, which relies on the digit kinds being consecutive,
    // as ButtonClick's range test does too.
    if (ch >= U'0' && ch <= U'9') return TqzCalcButtonKind(ckDigit0 + (ch - U'0'));
    switch (ch) {
    // Code 8 maps to Back. Both '.' and ',' map to the decimal button whatever the locale
    // separator is.
    case 8:
        return ckBack;
    case U'.':
    case U',':
        return ckDecimal;
    case U'/':
        return ckDivide;
    case U'*':
        return ckMultiply;
    case U'-':
        return ckSubtract;
    case U'+':
        return ckAdd;
    // '@' maps to square root. Reciprocal has no character here; it comes from the R key in
    // ButtonForKey.
    case U'@':
        return ckSqrt;
    case U'%':
        return ckPercent;
    case U'=':
        return ckEquals;
    default:
        return ckNone;
    }
}

TqzCalcButtonKind TqzCustomCalculator::ButtonForKey(Word key, TShiftState shift) {
    // Plain C clears, while Ctrl+C returns no button and is left to HandleKeyPress's copy. L, M
    // and P do something only with Ctrl.
    const bool ctrl = shift.Contains(ssCtrl);
    switch (key) {
    case VK_DELETE:
        return ckClearEntry;
    case VK_ESCAPE:
        return ckClear;
    case 'C':
        return ctrl ? ckNone : ckClear;
    case 'L':
        return ctrl ? ckMemClear : ckNone;
    case 'R':
        return ctrl ? ckMemRecall : ckReciprocal;
    case 'M':
        return ctrl ? ckMemStore : ckNone;
    case 'P':
        return ctrl ? ckMemAdd : ckNone;
    case VK_F9:
        return ckSign;
    case VK_RETURN:
        return ckEquals;
    default:
        return ckNone;
    }
}

// The button is shown down and painted at once through UpdateWindow before the click runs. Back is
// clicked by HandleKeyPress instead.
void TqzCustomCalculator::PressButton(TqzCalcButtonKind button) {
    if (button == ckNone) return;
    FButtons[button].Down = true;
    InvalidateButton(button);
    if (HandleAllocated()) UpdateWindow(GetHandle());
    if (button != ckBack) ButtonClick(button);
}

// FKeyPressedButton is cleared even when there is no button to release.
void TqzCustomCalculator::ReleaseButton(TqzCalcButtonKind button) {
    if (button != ckNone) {
        FButtons[button].Down = false;
        InvalidateButton(button);
    }
    FKeyPressedButton = ckNone;
}

void TqzCustomCalculator::PressKeyButton(TqzCalcButtonKind button) {
    // A repeated key-down for the button already held does nothing, so auto-repeat does not click
    // again.
    if (button == ckNone || button == FKeyPressedButton) return;
    ReleaseButton(FKeyPressedButton);
    FKeyPressedButton = button;
    PressButton(button);
}

void TqzCustomCalculator::HandleKeyDown(Word& key, TShiftState shift) {
    const TLivenessToken alive = LivenessToken();
    inherited::HandleKeyDown(key, shift);
    if (alive) PressKeyButton(ButtonForKey(key, shift));
}

void TqzCustomCalculator::HandleKeyPress(char32_t& key) {
    const TLivenessToken alive = LivenessToken();
    inherited::HandleKeyPress(key);
    if (!alive) return;
    // Code 22 pastes and code 3 copies. The character is still mapped afterwards, but these codes
    // map to no button.
    if (key == 22)
        PasteFromClipboard();
    else if (key == 3)
        CopyToClipboard();
    PressKeyButton(ButtonForChar(key));
    // Back is clicked on every key press, auto-repeats included, because PressKeyButton ignores a
    // button that is already down.
    if (alive && FKeyPressedButton == ckBack) ButtonClick(ckBack);
}

void TqzCustomCalculator::HandleKeyUp(Word& key, TShiftState shift) {
    const TLivenessToken alive = LivenessToken();
    inherited::HandleKeyUp(key, shift);
    // Any key-up releases whichever keypad button the keyboard holds down.
    if (alive) ReleaseButton(FKeyPressedButton);
}

// -- Mouse --

bool TqzCustomCalculator::CanFocusOnClick() { return !FIsPopup && inherited::CanFocusOnClick(); }

// The Down state follows whether the pointer is over the pressed button, and repaints only when it
// changes.
void TqzCustomCalculator::TrackButton(Integer x, Integer y) {
    if (FMousePressedButton == ckNone) return;
    const bool over = ButtonAtPoint(x, y) == FMousePressedButton;
    TqzCalcButton& button = FButtons[FMousePressedButton];
    if (button.Down == over) return;
    button.Down = over;
    InvalidateButton(FMousePressedButton);
}

void TqzCustomCalculator::StopTracking() {
    if (!FTracking) return;
    FTracking = false;
    // Releases the capture only if this control holds it.
    if (HandleAllocated() && GetCapture() == GetHandle()) ReleaseCapture();
    if (FMousePressedButton != ckNone) {
        FButtons[FMousePressedButton].Down = false;
        InvalidateButton(FMousePressedButton);
    }
}

void TqzCustomCalculator::HandleMouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) {
    const TLivenessToken alive = LivenessToken();
    inherited::HandleMouseDown(button, shift, x, y);
    if (!alive || IsDesigning() || button != mbLeft) return;
    const TqzCalcButtonKind kind = ButtonAtPoint(x, y);
    // Grayed buttons cannot be pressed with the mouse.
    if (kind == ckNone || FButtons[kind].Grayed) return;
    if (HandleAllocated()) SetCapture(GetHandle());
    FTracking = true;
    FMousePressedButton = kind;
    // The pointer is over the button, so this shows it down.
    TrackButton(x, y);
}

void TqzCustomCalculator::HandleMouseMove(TShiftState shift, Integer x, Integer y) {
    const TLivenessToken alive = LivenessToken();
    inherited::HandleMouseMove(shift, x, y);
    if (!alive) return;
    if (FTracking) {
        TrackButton(x, y);
        return;
    }
    // Hot tracking happens only when the painter supports it, the control is enabled, and no drag
    // is in progress.
    if (!GetPainter()->HotTracksButtons() || !GetEnabled() || GetDragAndDropState() == ddsDragging) return;
    const TqzCalcButtonKind kind = ButtonAtPoint(x, y);
    if (kind == FHotButton) return;
    // Repaints the old and new hot buttons. Grayed ones are skipped, since they paint disabled
    // either way.
    if (FHotButton != ckNone && !FButtons[FHotButton].Grayed) InvalidateButton(FHotButton);
    FHotButton = kind;
    if (FHotButton != ckNone && !FButtons[FHotButton].Grayed) InvalidateButton(FHotButton);
}

void TqzCustomCalculator::HandleMouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y) {
    const TLivenessToken alive = LivenessToken();
    inherited::HandleMouseUp(button, shift, x, y);
    if (!alive) return;
    const TqzCalcButtonKind pressed = FMousePressedButton;
    // The button clicks only if it was still shown down when the mouse was released, that is,
    // released over it.
    const bool wasDown = pressed != ckNone && FButtons[pressed].Down;
    StopTracking();
    FMousePressedButton = ckNone;
    // Any mouse-up ends tracking, but only the left button clicks.
    if (button == mbLeft && wasDown) ButtonClick(pressed);
}

void TqzCustomCalculator::HandleMouseLeave(TControl* control) {
    const TLivenessToken alive = LivenessToken();
    inherited::HandleMouseLeave(control);
    if (!alive) return;
    if (GetPainter()->HotTracksButtons() && GetEnabled() && GetDragAndDropState() != ddsDragging &&
        FHotButton != ckNone) {
        InvalidateButton(FHotButton);
        FHotButton = ckNone;
    }
}

void TqzCustomCalculator::HandleFontChange() {
    // A font change outside loading makes the font the control's own, so the parent's font no
    // longer replaces it.
    if (!GetComponentState().Contains(csLoading)) SetParentFont(false);
    inherited::HandleFontChange();
}

void TqzCustomCalculator::HandleFocusChange() {
    const TLivenessToken alive = LivenessToken();
    inherited::HandleFocusChange();
    // Equals paints as the default button and holds the focus frame while focused, so it is
    // repainted.
    if (alive) InvalidateButton(ckEquals);
}

void TqzCustomCalculator::SetEnabled(bool value) {
    inherited::SetEnabled(value);
    // Every button's look depends on the enabled state, so the whole control is repainted.
    Invalidate();
}

// -- Window and painting --

void TqzCustomCalculator::CreateParams(TCreateParams& params) {
    inherited::CreateParams(params);
    params.Style |= WS_CLIPCHILDREN | WS_TABSTOP;
    // Without double-click messages, a quick second click arrives as an ordinary press.
    params.WindowClass.style &= ~CS_DBLCLKS;
    params.Style &= ~WS_BORDER;
    params.ExStyle &= ~WS_EX_CLIENTEDGE;
    // Border bits are cleared above and added back only for a non-popup single border: a client
    // edge when Ctl3D is on, otherwise a flat border.
    if (!FIsPopup && FBorderStyle == bsSingle) {
        if (GetCtl3D())
            params.ExStyle |= WS_EX_CLIENTEDGE;
        else
            params.Style |= WS_BORDER;
    }
}

void TqzCustomCalculator::Paint() {
    if (!HandleAllocated()) return;
    TqzCanvas* canvas = GetControlCanvas();
    const TRect client = GetClientRect();
    canvas->SetBrushColor(GetColor());
    canvas->FillRectOrTile(client);
    TFont font;
    font.Assign(GetFont());
    // With auto size the font size is FFontSize, bold from 10 up, which is reached from a button
    // height of 27.
    if (FAutoFontSize) {
        font.SetSize(FFontSize);
        TFontStyles styles = font.GetStyle();
        if (FFontSize >= 10)
            styles.Include(fsBold);
        else
            styles.Exclude(fsBold);
        font.SetStyle(styles);
    }
    TqzLookAndFeelPainterClass painter = GetPainter();
    const bool focused = Focused();
    const TRect clip = canvas->Canvas->GetClipRect();
    for (const TqzCalcButton& button : FButtons) {
        RECT overlap;
        // Buttons outside the clip rectangle are skipped.
        if (!IntersectRect(&overlap, &button.Bounds, &clip)) continue;
        // States take priority in this order: disabled, pressed, hot (not while mouse-pressed),
        // default (Equals while focused), then normal.
        TqzButtonState state = qzbsNormal;
        if (button.Grayed || !GetEnabled())
            state = qzbsDisabled;
        else if (button.Down)
            state = qzbsPressed;
        else if (button.Kind == FHotButton && button.Kind != FMousePressedButton)
            state = qzbsHot;
        else if (button.Kind == ckEquals && focused)
            state = qzbsDefault;
        // The painter draws the button with an empty caption; the caption is drawn next in the
        // button's own color.
        painter->PaintButton(canvas, button.Bounds, clDefault, clDefault, true, state, String());
        canvas->SelectFont(&font);
        canvas->CurrentFont()->SetColor(button.FontColor);
        canvas->CurrentBrush()->SetStyle(bsClear);
        TRect r = button.Bounds;
        if (state == qzbsPressed) {
            // A pressed caption is moved by the painter's press offset.
            const Integer shift = painter->ButtonCaptionPressShift();
            OffsetRect(&r, shift, shift);
        }
        canvas->OutputText(button.Caption, r, state != qzbsDisabled, qzGraphics::tfAlignHCenter | qzGraphics::tfAlignVCenter | qzGraphics::tfSingleLine);
        canvas->CurrentBrush()->SetStyle(bsSolid);
    }
    if (FShowFocusRect && focused) {
        TRect r = FButtons[ckEquals].Bounds;
        // The focus frame sits 3 pixels inside Equals.
        InflateRect(&r, -3, -3);
        canvas->DrawFocusFrame(r);
    }
}

KOV_PUBLISHED(TqzCustomCalculator) {}

// ---- The popup calculator --------------------------------------------------------------------

TqzPopupCalculator::TqzPopupCalculator(TComponent* owner) : TqzCustomCalculator(owner) { FIsPopup = true; }

TqzLookAndFeelPainterClass TqzPopupCalculator::GetPainter() {
    // The popup follows its editor's look and feel, and falls back to the keypad's default painter
    // when there is none.
    TqzLookAndFeel* lookAndFeel = Edit ? Edit->GetStyle()->GetLookAndFeel() : nullptr;
    if (!lookAndFeel) return inherited::GetPainter();
    // A native style uses the themed painter only while button theming is active.
    if (lookAndFeel->GetNativeStyle())
        return IsThemeActiveForType(ttButton) ? NativeLookAndFeelPainterClass()
                                              : PainterClass<TqzStandardLookAndFeelPainter>();
    return lookAndFeel->ActivePainter();
}

bool TqzPopupCalculator::CanShowNumber(const String& text) {
    Extended value = 0;
    // With no editor every number can be shown; otherwise the editor's calculator properties must
    // be able to parse the text.
    return !Edit || Edit->GetActiveCalcProperties()->TextToValue(text, value);
}

String TqzPopupCalculator::GetEditText() { return Edit ? Edit->GetText() : String(); }

void TqzPopupCalculator::SetEditText(const String& text) {
    // If editing cannot start, the text is dropped without notice.
    if (!Edit || !Edit->RequestEditing()) return;
    // The editor's own token is checked, since setting the value may destroy it.
    const TLivenessToken alive = Edit->LivenessToken();
    if (IqzCustomInnerEdit* inner = Edit->GetInnerEdit()) inner->SetEditValue(Variant(text));
    if (alive) Edit->SetModifiedAfterEntry(true);
}

void TqzPopupCalculator::HandleKeyDown(Word& key, TShiftState shift) {
    const TLivenessToken alive = LivenessToken();
    // The base handling runs first, so Return clicks Equals before the popup closes with accept.
    inherited::HandleKeyDown(key, shift);
    if (!alive) return;
    const bool alt = shift.Contains(ssAlt), ctrl = shift.Contains(ssCtrl), shiftKey = shift.Contains(ssShift);
    switch (key) {
    case VK_TAB:
        // Tab goes on to the editor.
        if (Edit) Edit->HandleEditKeyDown(key, shift);
        break;
    case VK_RETURN:
        HidePopup(this, qzcrAccept);
        break;
    case VK_ESCAPE:
        HidePopup(this, qzcrCancel);
        break;
    case VK_UP:
    case VK_DOWN:
        // Only Alt with Up or Down, without Ctrl or Shift, toggles the popup.
        if (alt && !ctrl && !shiftKey) HidePopup(this, qzcrToggle);
        break;
    case VK_F4:
        HidePopup(this, qzcrToggle);
        break;
    case VK_INSERT:
        // Shift+Insert pastes and Ctrl+Insert copies.
        if (shiftKey && !ctrl)
            PasteFromClipboard();
        else if (ctrl && !shiftKey)
            CopyToClipboard();
        break;
    default:
        break;
    }
}

void TqzPopupCalculator::HandleKeyPress(char32_t& key) {
    const TLivenessToken alive = LivenessToken();
    // The key is saved before the base call, since that call takes the key by reference.
    const char32_t typed = key;
    inherited::HandleKeyPress(key);
    if (!alive || typed != U'=' || !Edit) return;
    // "=" closes the popup with accept only when QuickClose is set.
    if (Edit->GetActiveCalcProperties()->GetQuickClose()) HidePopup(this, qzcrAccept);
}

KOV_PUBLISHED(TqzPopupCalculator) {}
