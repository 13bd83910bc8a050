// Variant construction and conversions, the FMTBcd decimal and the SQL time stamp.
#include "platform/runtime/Variant.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "platform/runtime/DateTime.h"
#include "platform/runtime/Dispatch.h"
#include "platform/runtime/Numbers.h"
#include "platform/runtime/Strings.h"

using kov_variant_detail::RaiseArithmeticOverflow;
using kov_variant_detail::RaiseCastError;
using kov_variant_detail::RaiseConvertOverflow;
using kov_variant_detail::TextOf;
using kov_variant_detail::TextToBoolean;
using kov_variant_detail::TextToDate;
using kov_variant_detail::TextToExtended;
using kov_variant_detail::TextToInt64;

namespace {

using A = TVariantAccess;

// Maps a base type code to its display name and returns nullptr for any code not listed here;
// VarTypeAsText masks off the array flag before calling and turns nullptr into a "$" hex form.
const char* BaseTypeName(TVarType type) {
    switch (type) {
    case varEmpty:
        return "Empty";
    case varNull:
        return "Null";
    case varSmallint:
        return "Smallint";
    case varInteger:
        return "Integer";
    case varSingle:
        return "Single";
    case varDouble:
        return "Double";
    case varCurrency:
        return "Currency";
    case varDate:
        return "Date";
    case varOleStr:
        return "OleStr";
    case varDispatch:
        return "Dispatch";
    case varError:
        return "Error";
    case varBoolean:
        return "Boolean";
    case varVariant:
        return "Variant";
    case varUnknown:
        return "Unknown";
    case varShortInt:
        return "ShortInt";
    case varByte:
        return "Byte";
    case varWord:
        return "Word";
    case varLongWord:
        return "LongWord";
    case varInt64:
        return "Int64";
    case varString:
        return "String";
    case varFMTBcd:
        return "FMTBcd";
    case varSQLTimeStamp:
        return "SQLTimeStamp";
    default:
        return nullptr;
    }
}

// Only space and tab count as blanks, so a newline or other whitespace makes the parsers below
// reject the text.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// ---- Decimal arithmetic on digit strings ----------------------------------------------------
// A magnitude is a string of decimal digits without leading zeros; "" is zero.

void StripLeadingZeros(std::string& digits) {
    // An all-zero string becomes empty, the canonical zero: "000" gives "" and "0070" gives "70".
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos)
        digits.clear();
    else if (first > 0)
        digits.erase(0, first);
}

// This relies on both inputs having no leading zeros, so a longer string is always the larger
// number. Equal lengths compare character by character, which matches numeric order for digit
// strings. The result is always -1, 0 or 1.
int CompareMagnitudes(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

std::string AddMagnitudes(const std::string& a, const std::string& b) {
    std::string result;
    int carry = 0;
    // Digits are added from the least significant end and pushed in reverse order. The loop runs
    // on while a carry remains, so "999" + "1" pushes 0,0,0,1, which reverses to "1000".
    for (std::size_t i = 0; i < std::max(a.size(), b.size()) || carry; ++i) {
        int sum = carry;
        if (i < a.size()) sum += a[a.size() - 1 - i] - '0';
        if (i < b.size()) sum += b[b.size() - 1 - i] - '0';
        result.push_back(static_cast<char>('0' + sum % 10));
        carry = sum / 10;
    }
    std::reverse(result.begin(), result.end());
    // Stripping keeps the result canonical, so the sum of two zeros (two empty strings) stays
    // empty.
    StripLeadingZeros(result);
    return result;
}

// a - b for a >= b.
std::string SubtractMagnitudes(const std::string& a, const std::string& b) {
    // The caller must ensure a >= b. Example "100" - "1": 0-1 borrows to give 9, 0-0-1 borrows to
    // give 9, then 1-1 gives 0; "990" reversed is "099" and strips to "99".
    std::string result;
    int borrow = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        int diff = (a[a.size() - 1 - i] - '0') - borrow;
        if (i < b.size()) diff -= b[b.size() - 1 - i] - '0';
        borrow = diff < 0 ? 1 : 0;
        if (diff < 0) diff += 10;
        result.push_back(static_cast<char>('0' + diff));
    }
    std::reverse(result.begin(), result.end());
    StripLeadingZeros(result);
    return result;
}

std::string MultiplyMagnitudes(const std::string& a, const std::string& b) {
    // An empty magnitude is zero, so the product is the empty zero.
    if (a.empty() || b.empty()) return {};
    // The product of an m-digit and an n-digit number has at most m+n digits. Digit i of a times
    // digit j of b (both counted from the left) lands in cell i+j+1. Cells may exceed 9 until the
    // carry pass below.
    std::vector<int> cells(a.size() + b.size(), 0);
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = 0; j < b.size(); ++j)
            cells[i + j + 1] += (a[i] - '0') * (b[j] - '0');
    // The carry pass runs right to left and leaves each cell a single digit. Cell 0 only collects
    // carries and cannot exceed 9. Example "12" * "3": the cells are [0,3,6], giving "036" and
    // then "36".
    for (std::size_t k = cells.size() - 1; k > 0; --k) {
        cells[k - 1] += cells[k] / 10;
        cells[k] %= 10;
    }
    std::string result;
    for (int cell : cells)
        result.push_back(static_cast<char>('0' + cell));
    StripLeadingZeros(result);
    return result;
}

// The quotient of a / b (b not zero), truncated.
std::string DivideMagnitudes(const std::string& a, const std::string& b) {
    // Long division that brings down one digit of a at a time. Each quotient digit counts how
    // often b can be subtracted from the running remainder, which is at most 9. Example "156" /
    // "12": "1" gives 0, "15" gives 1 with remainder 3, "36" gives 3; "013" strips to "13".
    std::string quotient;
    std::string remainder;
    for (char digit : a) {
        remainder.push_back(digit);
        // Stripping keeps the remainder free of leading zeros, which CompareMagnitudes requires;
        // for example an empty remainder followed by '0' becomes "" again.
        StripLeadingZeros(remainder);
        int count = 0;
        while (CompareMagnitudes(remainder, b) >= 0) {
            remainder = SubtractMagnitudes(remainder, b);
            ++count;
        }
        quotient.push_back(static_cast<char>('0' + count));
    }
    StripLeadingZeros(quotient);
    return quotient;
}

// ±Digits × 10^-Scale.
struct TDecimal {
    // Digits are kept without leading zeros. A negative Scale comes from a positive exponent and
    // means trailing zeros are implied, so "5" with Scale -2 is 500.
    bool Negative = false;
    std::string Digits;
    int Scale = 0;

    bool IsZero() const { return Digits.empty(); }
    void Normalize() {
        StripLeadingZeros(Digits);
        // Zero is never negative, so sign tests elsewhere see a single zero.
        if (Digits.empty()) Negative = false;
    }
};

// Drops the digits beyond newScale, rounding halves to even or away from zero.
void RoundToScale(TDecimal& d, int newScale, bool halvesToEven) {
    // A value that already has newScale decimals or fewer is left untouched.
    if (d.Scale <= newScale) return;
    const std::size_t drop = static_cast<std::size_t>(d.Scale - newScale);
    std::string padded = d.Digits;
    // Padding on the left guarantees at least one kept digit. Example: Digits "7", Scale 3,
    // newScale 0 pads to "0007", keeps "0" and drops "007".
    if (padded.size() < drop + 1) padded.insert(0, drop + 1 - padded.size(), '0');
    std::string kept = padded.substr(0, padded.size() - drop);
    const std::string dropped = padded.substr(padded.size() - drop);
    // Only the first dropped digit and whether any later dropped digit is non-zero decide the
    // rounding.
    const int first = dropped[0] - '0';
    const bool restNonZero = dropped.find_first_not_of('0', 1) != std::string::npos;
    bool up;
    if (halvesToEven)
        up = first > 5 || (first == 5 && (restNonZero || (kept.back() - '0') % 2 == 1));
    else
        up = first >= 5;
    StripLeadingZeros(kept);
    // Rounding up can add a digit ("99" + 1 gives "100"), so callers that limit the digit count
    // must check again afterwards.
    if (up) kept = AddMagnitudes(kept, "1");
    d.Digits = kept;
    d.Scale = newScale;
    d.Normalize();
}

// The smaller scale is raised by appending zeros, so both digit strings share one scale and can be
// added or compared digit by digit. Example: 1.5 ("15", 1) and 2 ("2", 0) become ("15", 1) and
// ("20", 1). A zero stays empty so it remains canonical.
void AlignScales(TDecimal& a, TDecimal& b) {
    if (a.Scale < b.Scale) {
        if (!a.IsZero()) a.Digits.append(static_cast<std::size_t>(b.Scale - a.Scale), '0');
        a.Scale = b.Scale;
    } else if (b.Scale < a.Scale) {
        if (!b.IsZero()) b.Digits.append(static_cast<std::size_t>(a.Scale - b.Scale), '0');
        b.Scale = a.Scale;
    }
}

[[noreturn]] void RaiseInvalidBcd() { throw EConvertError("Invalid BCD value"); }

// Reads Precision digits, two per Fraction byte with the high nibble first. The sign comes from
// bit 0x80 of SignSpecialPlaces and the scale from BcdScale. Example: Precision 3, Fraction {0x12,
// 0x30}, scale 1 reads "123" as 12.3. A precision above MaxFMTBcdDigits or any nibble above 9
// throws EConvertError.
TDecimal DecimalFromBcd(const TBcd& bcd) {
    if (bcd.Precision > MaxFMTBcdDigits) RaiseInvalidBcd();
    TDecimal d;
    d.Negative = (bcd.SignSpecialPlaces & 0x80) != 0;
    d.Scale = BcdScale(bcd);
    for (int i = 0; i < bcd.Precision; ++i) {
        const Byte pair = bcd.Fraction[i / 2];
        const int nibble = i % 2 == 0 ? pair >> 4 : pair & 0x0F;
        if (nibble > 9) RaiseInvalidBcd();
        d.Digits.push_back(static_cast<char>('0' + nibble));
    }
    d.Normalize();
    return d;
}

// Fits the value into 64 digits with at most 63 decimals; more integer digits raise
// "Arithmetic overflow".
TBcd BcdFromDecimal(TDecimal d) {
    d.Normalize();
    // A negative scale is made explicit as zeros, so "5" with Scale -2 becomes "500" with Scale 0.
    if (d.Scale < 0) {
        if (!d.IsZero()) d.Digits.append(static_cast<std::size_t>(-d.Scale), '0');
        d.Scale = 0;
    }
    // Decimals beyond 63 are rounded half away from zero, because the scale has to fit beside the
    // sign bit.
    if (d.Scale > 63) RoundToScale(d, 63, false);
    auto integerDigits = [&d] { return std::max(0, static_cast<int>(d.Digits.size()) - d.Scale); };
    if (integerDigits() > MaxFMTBcdDigits) RaiseArithmeticOverflow();
    // When integer plus fraction digits exceed the limit, fraction digits are rounded away. A
    // carry from that rounding can add an integer digit (9.99… becomes 10), so the integer count
    // is checked again.
    if (integerDigits() + d.Scale > MaxFMTBcdDigits) {
        RoundToScale(d, MaxFMTBcdDigits - integerDigits(), false);
        if (integerDigits() > MaxFMTBcdDigits) RaiseArithmeticOverflow();
    }
    // The width is at least 1, so zero is stored as one digit. It is also at least Scale, so a
    // value like 0.05 ("5", Scale 2) is stored as the digits "05" with precision 2.
    const int width = std::max({1, static_cast<int>(d.Digits.size()), d.Scale});
    const std::string padded = std::string(static_cast<std::size_t>(width) - d.Digits.size(), '0') + d.Digits;
    TBcd bcd;
    bcd.Precision = static_cast<Byte>(width);
    // The scale occupies the low bits and the sign takes bit 0x80; a scale capped at 63 fits in
    // the low six bits.
    bcd.SignSpecialPlaces = static_cast<Byte>((d.Negative ? 0x80 : 0) | d.Scale);
    for (int i = 0; i < width; ++i) {
        const int digit = padded[static_cast<std::size_t>(i)] - '0';
        // Digits are packed in the same layout that DecimalFromBcd reads: even positions go to the
        // high nibble, odd positions to the low nibble.
        bcd.Fraction[i / 2] |= static_cast<Byte>(i % 2 == 0 ? digit << 4 : digit);
    }
    return bcd;
}

// Blanks, a sign, digits with at most one decimal separator, an optional exponent, blanks.
bool ParseDecimal(const String& text, char decimalSeparator, TDecimal& out) {
    // Example: "  -12.50e1 " reads the digits "1250" with Scale 2, and the exponent 1 lowers Scale
    // to 1, giving -125.0. A separator with no digits after it, as in "12.", is accepted with
    // scale 0.
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && IsBlank(text[i]))
        ++i;
    TDecimal d;
    if (i < n && (text[i] == '+' || text[i] == '-')) d.Negative = text[i++] == '-';
    bool anyDigit = false;
    bool seenSeparator = false;
    for (; i < n; ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            d.Digits.push_back(c);
            // Scale counts only the digits after the separator. A second separator ends the digit
            // run, and the text then fails because it does not end there.
            if (seenSeparator) ++d.Scale;
            anyDigit = true;
        } else if (c == decimalSeparator && !seenSeparator) {
            seenSeparator = true;
        } else {
            break;
        }
    }
    // Text without any digit, such as "", "-" or ".", fails, and so does an exponent with nothing
    // before it, such as "e5".
    if (!anyDigit) return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
        // An 'e' must be followed by at least one digit, after an optional sign.
        if (i >= n || text[i] < '0' || text[i] > '9') return false;
        int exponent = 0;
        for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i)
            exponent = std::min(exponent * 10 + (text[i] - '0'), 100000);
        d.Scale += negativeExponent ? exponent : -exponent;
    }
    while (i < n && IsBlank(text[i]))
        ++i;
    if (i != n) return false;
    d.Normalize();
    // A zero written with a positive exponent, such as "0e5", ends with scale 0 rather than a
    // negative scale.
    if (d.IsZero()) d.Scale = std::max(0, d.Scale);
    // A value with more than 64 integer digits can never be held; refuse it before padding.
    if (static_cast<long>(d.Digits.size()) - d.Scale > MaxFMTBcdDigits) return false;
    out = d;
    return true;
}

// Zero becomes the empty magnitude instead of "0", which keeps magnitudes canonical.
std::string ToMagnitude(UInt64 value) { return value == 0 ? std::string() : std::to_string(value); }

TDecimal DecimalFromInt64(Int64 value) {
    TDecimal d;
    d.Negative = value < 0;
    // The negation is done in unsigned arithmetic, so INT64_MIN gets its magnitude
    // 9223372036854775808 without signed overflow.
    d.Digits = ToMagnitude(value < 0 ? UInt64{0} - static_cast<UInt64>(value) : static_cast<UInt64>(value));
    return d;
}

// The shortest round-trip text of a float or double, as a decimal.
template <class T> TDecimal DecimalFromFloat(T value) {
    // Infinities and NaN have no decimal form and throw EConvertError quoting FloatToStr's text.
    if (!std::isfinite(value)) throw EConvertError("'" + FloatToStr(value) + "' is not a valid BCD value");
    char buffer[64];
    // With no format given, std::to_chars writes the shortest text that reads back to the same
    // value, so 0.1 becomes "0.1" rather than its full binary expansion. Large or small values
    // come out with an exponent such as "1e+20", which ParseDecimal accepts.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    TDecimal d;
    // The text is parsed with '.' because std::to_chars does not follow the locale.
    ParseDecimal(String(buffer, result.ptr), '.', d);
    return d;
}

// The magnitude as an unsigned 64-bit value, when it fits.
bool MagnitudeToUInt64(const std::string& digits, UInt64& value) {
    // UINT64_MAX has 20 digits, so longer magnitudes cannot fit. Within 20 digits, the check
    // before each step catches overflow. An empty magnitude gives 0.
    if (digits.size() > 20) return false;
    value = 0;
    for (char c : digits) {
        const unsigned digit = static_cast<unsigned>(c - '0');
        if (value > (UINT64_MAX - digit) / 10) return false;
        value = value * 10 + digit;
    }
    return true;
}

// Rounded to an integer (halves to even); false beyond Int64.
bool DecimalToInt64(TDecimal d, Int64& value) {
    // Rounds halves to even, so 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
    RoundToScale(d, 0, true);
    if (d.Scale > 0) d.Scale = 0; // only zero can be left with a scale here
    UInt64 magnitude = 0;
    if (!MagnitudeToUInt64(d.Digits, magnitude)) return false;
    if (d.Negative) {
        // A negative magnitude may reach 2^63, which is INT64_MIN; a positive one may reach only
        // INT64_MAX.
        if (magnitude > UInt64{1} << 63) return false;
        value = static_cast<Int64>(UInt64{0} - magnitude);
    } else {
        if (magnitude > static_cast<UInt64>(INT64_MAX)) return false;
        value = static_cast<Int64>(magnitude);
    }
    return true;
}

Extended DecimalToExtended(const TDecimal& d) {
    if (d.IsZero()) return 0;
    // Builds text such as "-125e-1" and lets std::from_chars do the single rounding to long
    // double.
    const std::string text = (d.Negative ? "-" : "") + d.Digits + "e-" + std::to_string(d.Scale);
    long double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

TDecimal DecimalAdd(TDecimal a, TDecimal b) {
    // Equal signs add magnitudes and keep the sign. Different signs subtract the smaller magnitude
    // from the larger and take the larger one's sign. Example: 1.5 + -2 aligns to 15 and 20; since
    // 15 < 20 the result is 20 - 15 = 5 with the minus sign, which is -0.5.
    AlignScales(a, b);
    TDecimal r;
    r.Scale = a.Scale;
    if (a.Negative == b.Negative) {
        r.Digits = AddMagnitudes(a.Digits, b.Digits);
        r.Negative = a.Negative;
    } else if (CompareMagnitudes(a.Digits, b.Digits) >= 0) {
        r.Digits = SubtractMagnitudes(a.Digits, b.Digits);
        r.Negative = a.Negative;
    } else {
        r.Digits = SubtractMagnitudes(b.Digits, a.Digits);
        r.Negative = b.Negative;
    }
    // A zero result, as in 1 + -1, loses its sign here.
    r.Normalize();
    return r;
}

Integer DecimalCompare(TDecimal a, TDecimal b) {
    // Two zeros are equal whatever their scales.
    if (a.IsZero() && b.IsZero()) return 0;
    if (a.Negative != b.Negative) return a.Negative ? -1 : 1;
    AlignScales(a, b);
    const int c = CompareMagnitudes(a.Digits, b.Digits);
    // For negative values the larger magnitude is the smaller number: -3 against -2 gives c = 1,
    // which is returned as -1.
    return a.Negative ? -c : c;
}

// ---- Conversions ---------------------------------------------------------------------------

[[noreturn]] void Cast(const Variant& v, TVarType to) { RaiseCastError(v.VType(), to); }

// A text the target cannot take: a number too large for it overflows, anything else is no
// conversion at all.
[[noreturn]] void RejectText(const Variant& v, TVarType to) {
    // A text that reads as a number but that the target rejected raises an overflow error; any
    // other text raises a cast error.
    Extended x = 0;
    if (TextToExtended(TextOf(v), x)) RaiseConvertOverflow(v.VType(), to);
    Cast(v, to);
}

Int64 RoundExtended(Extended x, TVarType from, TVarType to) {
    // The range [-2^63, 2^63) is checked before rounding, so NaN and huge values never reach
    // nearbyintl. It is checked again after rounding, because a value just below 2^63 can round up
    // to 2^63.
    if (std::isnan(x) || !(x >= -0x1p63L && x < 0x1p63L)) RaiseConvertOverflow(from, to);
    const Extended rounded = std::nearbyintl(x); // the default mode rounds halves to even
    if (!(rounded >= -0x1p63L && rounded < 0x1p63L)) RaiseConvertOverflow(from, to);
    return static_cast<Int64>(rounded);
}

// The value as a whole number (floats rounded halves to even), before the target's range check.
Int64 ToInt64For(const Variant& v, TVarType to) {
    // Boolean true counts as -1. Example: Double 2.5 gives 2, and String "12.5" gives 12 after the
    // float parse.
    switch (v.VType()) {
    case varEmpty:
        return 0;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
        return A::Int(v);
    case varBoolean:
        return A::Int(v) ? -1 : 0;
    case varSingle:
        return RoundExtended(A::Sgl(v), v.VType(), to);
    case varDouble:
    case varDate:
        return RoundExtended(A::Dbl(v), v.VType(), to);
    case varCurrency:
        return Currency::FromRaw(A::Int(v)).ToInt64();
    case varString:
    case varOleStr: {
        const String text = TextOf(v);
        Int64 whole = 0;
        // Integer text is tried first, so a 19-digit whole number keeps every digit instead of
        // going through a float.
        if (TextToInt64(text, whole)) return whole;
        Extended x = 0;
        if (TextToExtended(text, x)) return RoundExtended(x, v.VType(), to);
        // Cast never returns, so control cannot fall into the FMTBcd case below.
        Cast(v, to);
    }
    case varFMTBcd: {
        Int64 whole = 0;
        // An FMTBcd is rounded halves to even in decimal, and any value beyond Int64 becomes a
        // conversion overflow.
        if (!DecimalToInt64(DecimalFromBcd(A::Bcd(v)), whole)) RaiseConvertOverflow(v.VType(), to);
        return whole;
    }
    case varSQLTimeStamp:
        return RoundExtended(SQLTimeStampToDateTime(A::Stamp(v)), v.VType(), to);
    default:
        Cast(v, to);
    }
}

Int64 ToRangedInt(const Variant& v, TVarType to, Int64 low, Int64 high) {
    const Int64 value = ToInt64For(v, to);
    // The range check runs on the Int64 result, so AsByte of 300 and AsWord of -1 both raise a
    // conversion overflow naming the source and target types.
    if (value < low || value > high) RaiseConvertOverflow(v.VType(), to);
    return value;
}

Extended ToExtendedFor(const Variant& v, TVarType to) {
    // Gives the value as Extended. Boolean true gives -1, an FMTBcd goes through its exact decimal
    // text, and a time stamp gives its date-time number.
    switch (v.VType()) {
    case varEmpty:
        return 0;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
        return static_cast<Extended>(A::Int(v));
    case varBoolean:
        return A::Int(v) ? -1 : 0;
    case varSingle:
        return A::Sgl(v);
    case varDouble:
    case varDate:
        return A::Dbl(v);
    case varCurrency:
        return Currency::FromRaw(A::Int(v)).ToExtended();
    case varString:
    case varOleStr: {
        Extended x = 0;
        if (!TextToExtended(TextOf(v), x)) Cast(v, to);
        return x;
    }
    case varFMTBcd:
        return DecimalToExtended(DecimalFromBcd(A::Bcd(v)));
    case varSQLTimeStamp:
        return SQLTimeStampToDateTime(A::Stamp(v));
    default:
        Cast(v, to);
    }
}

String ToTextFor(const Variant& v, TVarType to) {
    switch (v.VType()) {
    case varEmpty:
        return {};
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
        return IntToStr(A::Int(v));
    case varBoolean:
        return A::Int(v) ? "True" : "False";
    case varSingle:
        // A Single is shown with 7 significant digits in general format, so 0.1f shows as "0.1"
        // rather than its double expansion.
        return FloatToStrF(A::Sgl(v), ffGeneral, 7, 0);
    case varDouble:
        return FloatToStr(A::Dbl(v));
    case varDate: {
        // A time of day alone (the date part 0) shows as the time alone.
        const double dateTime = A::Dbl(v);
        return std::trunc(dateTime) == 0 ? TimeToStr(dateTime) : DateTimeToStr(dateTime);
    }
    case varCurrency:
        return CurrToStr(Currency::FromRaw(A::Int(v)));
    case varString:
        return A::Str(v);
    case varOleStr:
        return WideToString(A::WStr(v));
    case varFMTBcd:
        return BcdToStr(A::Bcd(v));
    case varSQLTimeStamp:
        // An empty format makes SQLTimeStampToStr use DateTimeToStr.
        return SQLTimeStampToStr("", A::Stamp(v));
    default:
        Cast(v, to);
    }
}

// Gives the exact decimal used for FMTBcd conversions. Text is read with the locale's decimal
// separator, and floats use their shortest round-trip text.
TDecimal ToDecimal(const Variant& v) {
    switch (v.VType()) {
    case varEmpty:
        return {};
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
        return DecimalFromInt64(A::Int(v));
    case varBoolean:
        return DecimalFromInt64(A::Int(v) ? -1 : 0);
    case varSingle:
        // A non-finite float is reported as a conversion overflow to FMTBcd here, before
        // DecimalFromFloat could throw its EConvertError.
        if (!std::isfinite(A::Sgl(v))) RaiseConvertOverflow(v.VType(), varFMTBcd);
        return DecimalFromFloat(A::Sgl(v));
    case varDouble:
    case varDate:
        if (!std::isfinite(A::Dbl(v))) RaiseConvertOverflow(v.VType(), varFMTBcd);
        return DecimalFromFloat(A::Dbl(v));
    case varCurrency: {
        // Currency's raw integer is taken with four decimals, so raw 12345 becomes 1.2345.
        TDecimal d = DecimalFromInt64(A::Int(v));
        d.Scale = 4;
        return d;
    }
    case varString:
    case varOleStr: {
        TDecimal d;
        if (!ParseDecimal(TextOf(v), FormatSettings.DecimalSeparator, d)) RejectText(v, varFMTBcd);
        return d;
    }
    case varFMTBcd:
        return DecimalFromBcd(A::Bcd(v));
    case varSQLTimeStamp:
        return DecimalFromFloat(SQLTimeStampToDateTime(A::Stamp(v)));
    default:
        Cast(v, varFMTBcd);
    }
}

void InstallFormatConverters() {
    // These callbacks let a TVarRec made from a Variant be formatted as text, Int64 or Extended.
    // The string callback goes through VarToStr, so Null formats as an empty string. operator
    // TVarRec installs them once.
    TVarRecVariantConverters converters;
    converters.ToString = [](const void* v) { return VarToStr(*static_cast<const Variant*>(v)); };
    converters.ToInt64 = [](const void* v) { return static_cast<const Variant*>(v)->AsInt64(); };
    converters.ToExtended = [](const void* v) { return static_cast<const Variant*>(v)->AsExtended(); };
    SetVarRecVariantConverters(converters);
}

} // namespace

// ---- Errors and helpers shared by the implementation files -----------------------------------

namespace kov_variant_detail {

// Both type codes are ignored, and the message is always the same.
void RaiseCastError(TVarType, TVarType) { throw EVariantTypeCastError("Invalid variant type conversion"); }

void RaiseConvertOverflow(TVarType from, TVarType to) {
    // Names both types through VarTypeAsText, for example "Overflow while converting variant of
    // type (Double) into type (Byte)".
    throw EVariantOverflowError("Overflow while converting variant of type (" + VarTypeAsText(from) +
                                ") into type (" + VarTypeAsText(to) + ")");
}

void RaiseInvalidOperation() { throw EVariantInvalidOpError("Invalid variant operation"); }

void RaiseArithmeticOverflow() { throw EVariantOverflowError("Arithmetic overflow"); }

bool TextToExtended(const String& text, Extended& value) { return TryStrToFloat(text, value); }

// Blanks are trimmed at both ends and one sign is allowed. The limit is 2^63 for a negative value,
// so "-9223372036854775808" is accepted while "9223372036854775808" fails.
bool TextToInt64(const String& text, Int64& value) {
    std::size_t i = 0;
    std::size_t n = text.size();
    while (i < n && IsBlank(text[i]))
        ++i;
    while (n > i && IsBlank(text[n - 1]))
        --n;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // A text with no digits, such as "" or "-", fails.
    if (i == n) return false;
    const UInt64 limit = negative ? UInt64{1} << 63 : static_cast<UInt64>(INT64_MAX);
    UInt64 magnitude = 0;
    for (; i < n; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        const auto digit = static_cast<UInt64>(text[i] - '0');
        // The bound is tested before multiplying, so magnitude never wraps.
        if (magnitude > (limit - digit) / 10) return false;
        magnitude = magnitude * 10 + digit;
    }
    value = static_cast<Int64>(negative ? UInt64{0} - magnitude : magnitude);
    return true;
}

// "True" and "False" match case-insensitively after trimming. Any other text must read as a
// number, and a non-zero number is true: "2" gives true and "0.0" gives false.
bool TextToBoolean(const String& text, bool& value) {
    const String trimmed = Trim(text);
    if (SameText(trimmed, "True")) {
        value = true;
        return true;
    }
    if (SameText(trimmed, "False")) {
        value = false;
        return true;
    }
    Extended x = 0;
    if (!TextToExtended(text, x)) return false;
    value = x != 0;
    return true;
}

namespace {

// The order of day, month and year in a date format, as letters "D", "M" and "Y"; letters the
// format lacks follow in month, day, year order.
String DateFieldOrder(const String& format) {
    // Example: "yyyy/mm/dd" gives "YMD"; "d.m" gives "DM" and then "Y" is appended, giving "DMY".
    // Text inside single or double quotes is literal and is skipped.
    String order;
    char quote = 0;
    for (char c : format) {
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            continue;
        }
        const char u = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
        // Only the first occurrence of each letter counts, so "dd" adds one D.
        if ((u == 'D' || u == 'M' || u == 'Y') && order.find(u) == String::npos) order += u;
    }
    for (char u : {'M', 'D', 'Y'})
        if (order.find(u) == String::npos) order += u;
    return order;
}

// 1..12 for a long or short month name of the locale (case-insensitive), else 0.
int MonthOfName(const String& word, const TFormatSettings& fs) {
    // Long names are tried before short names. Empty names are skipped, so an empty word never
    // matches.
    for (int m = 0; m < 12; ++m)
        if (!fs.LongMonthNames[m].empty() && AnsiSameText(word, fs.LongMonthNames[m])) return m + 1;
    for (int m = 0; m < 12; ++m)
        if (!fs.ShortMonthNames[m].empty() && AnsiSameText(word, fs.ShortMonthNames[m])) return m + 1;
    return 0;
}

bool AllDigits(const String& s) {
    // An empty string is not all digits.
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A date whose day, month and year stand apart by blanks (or the date separator), the month
// possibly a name, optionally followed by a time: "24 12 2026", "24 Dec 2026 10:30",
// "December 24". The numbers take the places of the short date format's order; a month name
// takes the month's place wherever it stands. The date is rewritten with the date separator
// and read by the ordinary rules, which decide two-digit years and ranges.
bool TextToLooseDate(const String& text, TDateTime& value) {
    const TFormatSettings& fs = FormatSettings;
    auto isGap = [&](char c) { return IsBlank(c) || c == fs.DateSeparator; };
    std::vector<String> parts;
    int namedMonth = 0;
    std::size_t namedAt = 0;
    std::size_t pos = 0;
    // Leading blanks are skipped before the first word.
    while (pos < text.size() && IsBlank(text[pos]))
        ++pos;
    std::size_t end = pos;
    while (parts.size() < 3) {
        std::size_t start = end;
        if (!parts.empty()) {
            while (start < text.size() && isGap(text[start]))
                ++start;
            // After the first word, the next one must be separated by at least one blank or date
            // separator; otherwise reading stops.
            if (start == end) break;
        }
        std::size_t stop = start;
        while (stop < text.size() && !isGap(text[stop]))
            ++stop;
        const String word = text.substr(start, stop - start);
        // A number may have at most 4 digits. At most one month name is accepted. Any other word
        // ends the date part.
        if (AllDigits(word) && word.size() <= 4) {
            parts.push_back(word);
        } else if (namedMonth == 0 && !word.empty() && (namedMonth = MonthOfName(word, fs)) != 0) {
            namedAt = parts.size();
            // The month name is recorded as its number at the position where it appeared.
            parts.push_back(IntToStr(Integer(namedMonth)));
        } else {
            break;
        }
        end = stop;
    }
    // Fewer than two date parts are not treated as a date.
    if (parts.size() < 2) return false;

    std::vector<String> ordered = parts;
    if (namedMonth != 0) {
        // The numbers fill the day and year places in the format's order around the month.
        std::vector<String> numbers;
        for (std::size_t k = 0; k < parts.size(); ++k)
            if (k != namedAt) numbers.push_back(parts[k]);
        String full = DateFieldOrder(fs.ShortDateFormat);
        // A date with two parts has no year, so the year's place is dropped. Example: with a short
        // date format of "d/m/yyyy", "December 24" orders as D M and gives 24 then 12.
        if (parts.size() == 2) full.erase(full.find('Y'), 1);
        ordered.clear();
        std::size_t next = 0;
        // Example: with "d/m/yyyy", "24 Dec 2026" has the numbers 24 and 2026 around the month 12,
        // which are ordered D, M, Y as 24, 12, 2026. Without a month name, the numbers keep the
        // order they were written in.
        for (char field : full)
            ordered.push_back(field == 'M' ? parts[namedAt] : numbers[next++]);
    }

    TFormatSettings settings = fs;
    // '/' is used as the separator unless the time or decimal separator is already '/', in which
    // case '-' is used, so the rewritten date cannot be confused with the time part.
    settings.DateSeparator = (fs.TimeSeparator != '/' && fs.DecimalSeparator != '/') ? '/' : '-';
    String rewritten = ordered[0];
    for (std::size_t k = 1; k < ordered.size(); ++k)
        rewritten += settings.DateSeparator + ordered[k];
    // Whatever follows the last accepted word, such as a time "10:30", is appended after one
    // blank.
    const String rest = Trim(text.substr(end));
    if (!rest.empty()) rewritten += " " + rest;
    return TryStrToDateTime(rewritten, value, settings);
}

} // namespace

bool TextToDate(const String& text, TDateTime& value) {
    Extended x = 0;
    if (TextToExtended(text, x)) {
        // Numeric text is taken as a date-time number directly, for example "45000.5". The negated
        // comparison also rejects NaN and values beyond double's range.
        if (!(std::fabs(x) <= DBL_MAX)) return false;
        value = static_cast<TDateTime>(x);
        return true;
    }
    // Standard date parsing is tried first; the loose form is the last fallback.
    return TryStrToDateTime(text, value) || TextToLooseDate(text, value);
}

// Callers use this only for varString and varOleStr variants; wide text is converted to String.
String TextOf(const Variant& v) { return v.VType() == varOleStr ? WideToString(A::WStr(v)) : A::Str(v); }

TIntfRef::TIntfRef(IUnknown* object) : FObject(object) {
    // Each TIntfRef holding a non-null object owns exactly one reference on it.
    if (FObject) FObject->AddRef();
}

TIntfRef::TIntfRef(const TIntfRef& other) : FObject(other.FObject) {
    if (FObject) FObject->AddRef();
}

TIntfRef& TIntfRef::operator=(const TIntfRef& other) {
    // The new object is referenced before the old one is released, so assigning a reference to
    // itself never drops the object's count to zero in between.
    if (other.FObject) other.FObject->AddRef();
    IUnknown* old = FObject;
    FObject = other.FObject;
    if (old) old->Release();
    return *this;
}

TIntfRef& TIntfRef::operator=(TIntfRef&& other) noexcept {
    if (this != &other) {
        IUnknown* old = FObject;
        // The reference is taken over without AddRef, and the source is left null so its
        // destructor releases nothing.
        FObject = other.FObject;
        other.FObject = nullptr;
        if (old) old->Release();
    }
    return *this;
}

TIntfRef::~TIntfRef() {
    if (FObject) FObject->Release();
}

} // namespace kov_variant_detail

// ---- Variant -------------------------------------------------------------------------------

void Variant::CopyPayload(const Variant& other) { FPayload = other.FPayload; }

void Variant::TakePayload(Variant& other) noexcept {
    FPayload = std::move(other.FPayload);
    // The source is left holding std::monostate, so it no longer holds a string or interface.
    other.FPayload.emplace<std::monostate>();
}

// Ends the payload's lifetime in place without constructing a new one.
void Variant::DropPayload() noexcept { std::destroy_at(&FPayload); }

// Both assignments go through a temporary, since the source may live inside this variant's own
// array.
Variant& Variant::AssignPayload(const Variant& other) {
    if (this != &other) *this = Variant(other);
    return *this;
}

Variant& Variant::MovePayload(Variant& other) noexcept {
    // The previous contents of this variant end up in taken and are destroyed when taken goes out
    // of scope, after this variant already holds the new value.
    Variant taken(std::move(other));
    std::swap(FType, taken.FType);
    std::swap(FScalar, taken.FScalar);
    FPayload.swap(taken.FPayload);
    return *this;
}

// A null pointer gives an empty string rather than a null payload.
Variant::Variant(const char* value) : FType(varString), FPayload(String(value ? value : "")) {}

Variant::Variant(const char16_t* value) : FType(varOleStr), FPayload(WideString(value ? value : u"")) {}

// An IDispatch is stored through its IUnknown in a TIntfRef, which adds a reference.
Variant::Variant(IDispatch* object)
    : FType(varDispatch), FPayload(kov_variant_detail::TIntfRef(static_cast<IUnknown*>(object))) {}

Variant::Variant(IUnknown* object) : FType(varUnknown), FPayload(kov_variant_detail::TIntfRef(object)) {}

Variant::operator TVarRec() const {
    static std::once_flag installed;
    // std::call_once installs the format converters exactly once, even under concurrent first
    // calls, before any TVarRec is made from a Variant.
    std::call_once(installed, InstallFormatConverters);
    return TVarRec::FromVariant(this);
}

void Variant::Clear() {
    // Clearing moves an empty variant into this one through the ordinary move assignment.
    Variant empty;
    *this = std::move(empty);
}

bool Variant::ConvertToBoolean() const {
    // Numbers are true when non-zero and Empty is false. Text goes through TextToBoolean, an
    // FMTBcd is true when its decimal is non-zero, and a time stamp is true when its date-time is
    // non-zero. Null and all other types raise a cast error.
    switch (FType) {
    case varEmpty:
        return false;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varBoolean:
    case varCurrency:
        return FScalar.I != 0;
    case varSingle:
        return FScalar.S != 0;
    case varDouble:
    case varDate:
        return FScalar.D != 0;
    case varString:
    case varOleStr: {
        bool value = false;
        if (!TextToBoolean(TextOf(*this), value)) Cast(*this, varBoolean);
        return value;
    }
    case varFMTBcd:
        return !DecimalFromBcd(std::get<TBcd>(FPayload)).IsZero();
    case varSQLTimeStamp:
        return SQLTimeStampToDateTime(std::get<TSQLTimeStamp>(FPayload)) != 0;
    default:
        Cast(*this, varBoolean);
    }
}

ShortInt Variant::AsShortInt() const {
    // Each of these narrowing getters passes its own target type and range to ToRangedInt, for
    // example -128..127 here.
    return static_cast<ShortInt>(ToRangedInt(*this, varShortInt, INT8_MIN, INT8_MAX));
}
Byte Variant::AsByte() const { return static_cast<Byte>(ToRangedInt(*this, varByte, 0, UINT8_MAX)); }
SmallInt Variant::AsSmallInt() const {
    return static_cast<SmallInt>(ToRangedInt(*this, varSmallint, INT16_MIN, INT16_MAX));
}
Word Variant::AsWord() const { return static_cast<Word>(ToRangedInt(*this, varWord, 0, UINT16_MAX)); }
Integer Variant::ConvertToInteger() const {
    return static_cast<Integer>(ToRangedInt(*this, varInteger, INT32_MIN, INT32_MAX));
}
LongWord Variant::AsLongWord() const {
    return static_cast<LongWord>(ToRangedInt(*this, varLongWord, 0, UINT32_MAX));
}
// Int64 needs no extra range check; ToInt64For already rejects anything outside Int64.
Int64 Variant::ConvertToInt64() const { return ToInt64For(*this, varInt64); }

Single Variant::AsSingle() const {
    if (FType == varSingle) return FScalar.S;
    const Extended x = ToExtendedFor(*this, varSingle);
    // Only finite values beyond FLT_MAX raise an overflow, for example 1e39. Infinities and NaN
    // pass through the cast unchanged.
    if (std::isfinite(x) && std::fabs(x) > FLT_MAX) RaiseConvertOverflow(FType, varSingle);
    return static_cast<Single>(x);
}

Double Variant::AsDouble() const {
    if (FType == varDouble) return FScalar.D;
    const Extended x = ToExtendedFor(*this, varDouble);
    if (std::isfinite(x) && std::fabs(x) > DBL_MAX) RaiseConvertOverflow(FType, varDouble);
    return static_cast<Double>(x);
}

// Errors name Double as the target type, since there is no separate Extended type code.
Extended Variant::AsExtended() const { return ToExtendedFor(*this, varDouble); }

Currency Variant::AsCurrency() const {
    // maxUnits bounds whole units so that multiplying by Currency::Scale stays within Int64;
    // integers beyond it raise a conversion overflow.
    constexpr Int64 maxUnits = INT64_MAX / Currency::Scale;
    switch (FType) {
    case varEmpty:
        return {};
    case varCurrency:
        return Currency::FromRaw(FScalar.I);
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varBoolean: {
        const Int64 units = ToInt64For(*this, varCurrency);
        if (units > maxUnits || units < -maxUnits) RaiseConvertOverflow(FType, varCurrency);
        return Currency(units);
    }
    case varString:
    case varOleStr: {
        const String text = TextOf(*this);
        Currency value;
        // TryStrToCurr is tried first. If it fails, RejectText reports numeric text as an overflow
        // and anything else as a cast error.
        if (TryStrToCurr(text, value)) return value;
        RejectText(*this, varCurrency);
    }
    case varFMTBcd:
        return BcdToCurr(std::get<TBcd>(FPayload));
    default: {
        const Extended x = ToExtendedFor(*this, varCurrency);
        try {
            // Floats, dates and time stamps go through FloatToCurr, and its EConvertError is
            // reported as a conversion overflow naming both types.
            return FloatToCurr(x);
        } catch (const EConvertError&) {
            RaiseConvertOverflow(FType, varCurrency);
        }
    }
    }
}

TDateTime Variant::AsDateTime() const {
    switch (FType) {
    case varDate:
        return FScalar.D;
    case varString:
    case varOleStr: {
        TDateTime value = 0;
        // Text is read as a date-time number, then by the standard rules, then in the loose form.
        if (!TextToDate(TextOf(*this), value)) RejectText(*this, varDate);
        return value;
    }
    default: {
        const Extended x = ToExtendedFor(*this, varDate);
        if (std::isfinite(x) && std::fabs(x) > DBL_MAX) RaiseConvertOverflow(FType, varDate);
        return static_cast<TDateTime>(x);
    }
    }
}

String Variant::AsString() const { return ToTextFor(*this, varString); }

WideString Variant::AsWideString() const {
    // A wide string is returned as it is, without a round trip through String.
    if (FType == varOleStr) return std::get<WideString>(FPayload);
    return StringToWide(ToTextFor(*this, varOleStr));
}

TBcd Variant::AsBcd() const {
    if (FType == varFMTBcd) return std::get<TBcd>(FPayload);
    const TDecimal d = ToDecimal(*this);
    try {
        return BcdFromDecimal(d);
    } catch (const EVariantOverflowError&) {
        RaiseConvertOverflow(FType, varFMTBcd);
    }
}

TSQLTimeStamp Variant::AsSQLTimeStamp() const {
    switch (FType) {
    case varSQLTimeStamp:
        return std::get<TSQLTimeStamp>(FPayload);
    default: {
        TDateTime dateTime = 0;
        if (FType == varString || FType == varOleStr) {
            if (!TextToDate(TextOf(*this), dateTime)) RejectText(*this, varSQLTimeStamp);
        } else {
            const Extended x = ToExtendedFor(*this, varSQLTimeStamp);
            if (!(std::fabs(x) <= DBL_MAX)) RaiseConvertOverflow(FType, varSQLTimeStamp);
            dateTime = static_cast<TDateTime>(x);
        }
        // A time stamp holds dates from the year 1 to 9999 only.
        const TSQLTimeStamp stamp = DateTimeToSQLTimeStamp(dateTime);
        // Year 0 is treated as a date-time outside the range a time stamp can hold.
        if (stamp.Year == 0) RaiseConvertOverflow(FType, varSQLTimeStamp);
        return stamp;
    }
    }
}

Integer Variant::AsError() const {
    // Only a varError variant gives an error code; every other type raises a cast error.
    if (FType != varError) Cast(*this, varError);
    return static_cast<Integer>(FScalar.I);
}

IDispatch* Variant::AsDispatch() const {
    switch (FType) {
    case varEmpty:
        return nullptr;
    case varDispatch:
        return static_cast<IDispatch*>(A::Intf(*this));
    case varUnknown: {
        IUnknown* object = A::Intf(*this);
        // A null IUnknown gives nullptr. A non-null one that QueryDispatch cannot turn into an
        // IDispatch raises a cast error.
        if (!object) return nullptr;
        IDispatch* dispatch = object->QueryDispatch();
        if (!dispatch) Cast(*this, varDispatch);
        return dispatch;
    }
    default:
        Cast(*this, varDispatch);
    }
}

IUnknown* Variant::AsUnknown() const {
    switch (FType) {
    case varEmpty:
        return nullptr;
    case varDispatch:
    case varUnknown:
        return A::Intf(*this);
    default:
        Cast(*this, varUnknown);
    }
}

// ---- Free functions ------------------------------------------------------------------------

Variant Unassigned() { return {}; }

// Null is made with the varNull type and a zero value.
Variant Null() { return TVariantAccess::MakeInt(varNull, 0); }

Variant VarFromDateTime(TDateTime value) { return TVariantAccess::MakeDouble(varDate, value); }

Variant VarAsError(Integer code) { return TVariantAccess::MakeInt(varError, code); }

TVarType VarType(const Variant& v) { return v.VType(); }
bool VarIsEmpty(const Variant& v) { return v.VType() == varEmpty; }
bool VarIsNull(const Variant& v) { return v.VType() == varNull; }

bool VarIsClear(const Variant& v) {
    // An interface variant holding a null pointer counts as clear, just like Empty.
    return v.VType() == varEmpty || ((v.VType() == varDispatch || v.VType() == varUnknown) && !A::Intf(v));
}

// The array flag is a bit set alongside the base type.
bool VarIsArray(const Variant& v) { return (v.VType() & varArray) != 0; }

bool VarIsOrdinal(const Variant& v) {
    switch (v.VType()) {
    case varSmallint:
    case varInteger:
    // Boolean counts as ordinal here, while Currency does not.
    case varBoolean:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
        return true;
    default:
        return false;
    }
}

bool VarIsFloat(const Variant& v) {
    switch (v.VType()) {
    case varSingle:
    case varDouble:
    // Currency and FMTBcd count as floats, while Date does not.
    case varCurrency:
    case varFMTBcd:
        return true;
    default:
        return false;
    }
}

bool VarIsNumeric(const Variant& v) { return VarIsOrdinal(v) || VarIsFloat(v); }
bool VarIsStr(const Variant& v) { return v.VType() == varString || v.VType() == varOleStr; }
void VarClear(Variant& v) { v.Clear(); }

// Null gives an empty string instead of the cast error that AsString raises for Null.
String VarToStr(const Variant& v) { return v.VType() == varNull ? String() : v.AsString(); }

String VarToStrDef(const Variant& v, const String& defaultValue) {
    return v.VType() == varNull ? defaultValue : v.AsString();
}

WideString VarToWideStr(const Variant& v) { return v.VType() == varNull ? WideString() : v.AsWideString(); }

TDateTime VarToDateTime(const Variant& v) { return v.AsDateTime(); }
TBcd VarToBcd(const Variant& v) { return v.AsBcd(); }
TSQLTimeStamp VarToSQLTimeStamp(const Variant& v) { return v.AsSQLTimeStamp(); }

String VarTypeAsText(TVarType varType) {
    const TVarType base = varType & varTypeMask;
    const char* name = BaseTypeName(base);
    // Example: varArray combined with varInteger gives "Array of Integer", and a base code with no
    // name gives "$" followed by four hex digits.
    String text = name ? String(name) : "$" + IntToHex(static_cast<Integer>(base), 4);
    if (varType & varArray) text = "Array of " + text;
    return text;
}

Variant VarAsType(const Variant& v, TVarType varType) {
    // The checks run in order. Array targets are handed to ArrayAsType. Other bits outside the
    // type mask are invalid. varVariant and the variant's own type return a copy. An array cannot
    // become a scalar, and Null can become only Empty or Null.
    if (varType & varArray) return kov_variant_detail::ArrayAsType(v, varType);
    if (varType & ~varTypeMask) throw EVariantBadVarTypeError("Invalid variant type");
    if (varType == varVariant || varType == v.VType()) return v;
    if (VarIsArray(v)) RaiseCastError(v.VType(), varType);
    if (v.VType() == varNull && varType != varEmpty && varType != varNull) RaiseCastError(varNull, varType);
    switch (varType) {
    case varEmpty:
        return {};
    case varNull:
        return Null();
    case varSmallint:
        return v.AsSmallInt();
    case varInteger:
        return v.AsInteger();
    case varSingle:
        return v.AsSingle();
    case varDouble:
        return v.AsDouble();
    case varCurrency:
        return v.AsCurrency();
    case varDate:
        return VarFromDateTime(v.AsDateTime());
    case varOleStr:
        return v.AsWideString();
    case varDispatch:
        return v.AsDispatch();
    case varError:
        // A varError variant already returned at the same-type check above, so every source that
        // reaches here raises a cast error.
        RaiseCastError(v.VType(), varType);
    case varBoolean:
        return v.AsBoolean();
    case varUnknown:
        return v.AsUnknown();
    case varShortInt:
        return v.AsShortInt();
    case varByte:
        return v.AsByte();
    case varWord:
        return v.AsWord();
    case varLongWord:
        return v.AsLongWord();
    case varInt64:
        return v.AsInt64();
    case varString:
        return v.AsString();
    case varFMTBcd:
        return v.AsBcd();
    case varSQLTimeStamp:
        return v.AsSQLTimeStamp();
    default:
        throw EVariantBadVarTypeError("Invalid variant type");
    }
}

// ---- FMTBcd --------------------------------------------------------------------------------

String BcdToStr(const TBcd& bcd, const TFormatSettings& settings) {
    TDecimal d = DecimalFromBcd(bcd);
    // Trailing fraction zeros are dropped, so 12.500 is shown as "12.5".
    while (d.Scale > 0 && !d.Digits.empty() && d.Digits.back() == '0') {
        d.Digits.pop_back();
        --d.Scale;
    }
    if (d.IsZero()) return "0";
    std::string digits = d.Digits;
    // Pads on the left so at least one integer digit remains. Example: 0.05 ("5", Scale 2) pads to
    // "005" and is shown as "0", the separator, then "05".
    if (static_cast<int>(digits.size()) <= d.Scale)
        digits.insert(0, static_cast<std::size_t>(d.Scale) + 1 - digits.size(), '0');
    String text = d.Negative ? "-" : "";
    text += digits.substr(0, digits.size() - static_cast<std::size_t>(d.Scale));
    if (d.Scale > 0) {
        text += settings.DecimalSeparator;
        text += digits.substr(digits.size() - static_cast<std::size_t>(d.Scale));
    }
    return text;
}

String BcdToStr(const TBcd& bcd) { return BcdToStr(bcd, FormatSettings); }

String BcdToStrF(const TBcd& bcd, TFloatFormat format, Integer precision, Integer digits,
                 const TFormatSettings& settings) {
    // General format with no precision gives the exact decimal text. Every other request goes
    // through Extended, with 18 digits when no precision is given, so digits beyond Extended's
    // precision are lost.
    if (format == ffGeneral && precision <= 0) return BcdToStr(bcd, settings);
    const Extended value = DecimalToExtended(DecimalFromBcd(bcd));
    return FloatToStrF(value, format, precision <= 0 ? 18 : precision, digits, settings);
}

String BcdToStrF(const TBcd& bcd, TFloatFormat format, Integer precision, Integer digits) {
    return BcdToStrF(bcd, format, precision, digits, FormatSettings);
}

bool TryStrToBcd(const String& text, TBcd& bcd, const TFormatSettings& settings) {
    TDecimal d;
    // Returns false both for text that does not parse and for a value whose integer part is too
    // large to fit.
    if (!ParseDecimal(text, settings.DecimalSeparator, d)) return false;
    try {
        bcd = BcdFromDecimal(d);
    } catch (const EVariantOverflowError&) {
        return false;
    }
    return true;
}

bool TryStrToBcd(const String& text, TBcd& bcd) { return TryStrToBcd(text, bcd, FormatSettings); }

TBcd StrToBcd(const String& text, const TFormatSettings& settings) {
    TBcd bcd;
    // The same checks as TryStrToBcd, but a failure throws EConvertError quoting the text.
    if (!TryStrToBcd(text, bcd, settings)) throw EConvertError("'" + text + "' is not a valid BCD value");
    return bcd;
}

TBcd StrToBcd(const String& text) { return StrToBcd(text, FormatSettings); }

// Uses the shortest round-trip text of the double, so 0.1 becomes exactly 0.1. Infinities and NaN
// throw EConvertError.
TBcd DoubleToBcd(double value) { return BcdFromDecimal(DecimalFromFloat(value)); }

double BcdToDouble(const TBcd& bcd) { return static_cast<double>(DecimalToExtended(DecimalFromBcd(bcd))); }

TBcd IntegerToBcd(Int64 value) { return BcdFromDecimal(DecimalFromInt64(value)); }

TBcd CurrToBcd(Currency value) {
    TDecimal d = DecimalFromInt64(value.Raw());
    // Currency's raw integer is taken with four decimals, matching ToDecimal.
    d.Scale = 4;
    return BcdFromDecimal(d);
}

Currency BcdToCurr(const TBcd& bcd) {
    TDecimal d = DecimalFromBcd(bcd);
    // Rounds to four decimals with halves to even, then appends zeros up to four decimals so the
    // digits become raw units. Example: 1.5 ("15", Scale 1) becomes "15000", which is raw 15000. A
    // zero stays empty.
    RoundToScale(d, 4, true);
    if (!d.IsZero()) d.Digits.append(static_cast<std::size_t>(4 - std::min(d.Scale, 4)), '0');
    d.Scale = 0;
    Int64 raw = 0;
    // A value beyond Int64 raw units raises a conversion overflow from FMTBcd to Currency.
    if (!DecimalToInt64(d, raw)) RaiseConvertOverflow(varFMTBcd, varCurrency);
    return Currency::FromRaw(raw);
}

Integer BcdCompare(const TBcd& a, const TBcd& b) {
    return DecimalCompare(DecimalFromBcd(a), DecimalFromBcd(b));
}

TBcd BcdAdd(const TBcd& a, const TBcd& b) {
    return BcdFromDecimal(DecimalAdd(DecimalFromBcd(a), DecimalFromBcd(b)));
}

TBcd BcdSubtract(const TBcd& a, const TBcd& b) {
    TDecimal negated = DecimalFromBcd(b);
    // Zero keeps its non-negative sign when negated.
    if (!negated.IsZero()) negated.Negative = !negated.Negative;
    return BcdFromDecimal(DecimalAdd(DecimalFromBcd(a), negated));
}

TBcd BcdMultiply(const TBcd& a, const TBcd& b) {
    const TDecimal x = DecimalFromBcd(a);
    const TDecimal y = DecimalFromBcd(b);
    TDecimal r;
    // Scales add and signs combine by exclusive or. Example: 1.5 × 0.25 gives "15" × "25" = "375"
    // with scale 3, which is 0.375. Excess decimals are rounded in BcdFromDecimal.
    r.Digits = MultiplyMagnitudes(x.Digits, y.Digits);
    r.Scale = x.Scale + y.Scale;
    r.Negative = x.Negative != y.Negative;
    r.Normalize();
    return BcdFromDecimal(r);
}

TBcd BcdDivide(const TBcd& a, const TBcd& b) {
    const TDecimal x = DecimalFromBcd(a);
    const TDecimal y = DecimalFromBcd(b);
    if (y.IsZero()) {
        // 0/0 raises an invalid operation, while any other value divided by zero raises a division
        // by zero.
        if (x.IsZero()) RaiseInvalidOp();
        RaiseZeroDivide();
    }
    if (x.IsZero()) return BcdFromDecimal({});
    // Enough quotient digits for 64 significant ones and the one that decides the rounding.
    const int extra = std::max(0, 66 + static_cast<int>(y.Digits.size()) - static_cast<int>(x.Digits.size()));
    TDecimal r;
    // Example: 1/3 gives extra = 66 + 1 - 1 = 66. The quotient of 1 followed by 66 zeros, divided
    // by 3, is 66 threes at scale 66.
    r.Digits = DivideMagnitudes(x.Digits + std::string(static_cast<std::size_t>(extra), '0'), y.Digits);
    r.Scale = x.Scale - y.Scale + extra;
    r.Negative = x.Negative != y.Negative;
    r.Normalize();
    if (static_cast<int>(r.Digits.size()) > MaxFMTBcdDigits) {
        const int drop = static_cast<int>(r.Digits.size()) - MaxFMTBcdDigits;
        // Only fraction digits are rounded off here, half away from zero; 1/3 keeps 64 threes at
        // scale 64, and BcdFromDecimal later rounds to 63 decimals.
        if (r.Scale >= drop) RoundToScale(r, r.Scale - drop, false);
    }
    // Trailing fraction zeros are trimmed, so 6/2 comes out as 3 at scale 0 rather than 3 followed
    // by 63 zero decimals.
    while (r.Scale > 0 && !r.Digits.empty() && r.Digits.back() == '0') {
        r.Digits.pop_back();
        --r.Scale;
    }
    return BcdFromDecimal(r);
}

// ---- SQL time stamp ------------------------------------------------------------------------

TDateTime SQLTimeStampToDateTime(const TSQLTimeStamp& value) {
    // An all-zero stamp maps to 0 without any validation.
    if (value.Year == 0 && value.Month == 0 && value.Day == 0 && value.Hour == 0 && value.Minute == 0 &&
        value.Second == 0 && value.Fractions == 0)
        return 0;
    if (value.Year < 1) throw EConvertError("Invalid argument to date encode");
    // Fractions are taken as milliseconds, so values above 999 are rejected before EncodeTime sees
    // them.
    if (value.Fractions > 999) throw EConvertError("Invalid argument to time encode");
    const TDateTime date = EncodeDate(static_cast<Word>(value.Year), value.Month, value.Day);
    const TDateTime time =
        EncodeTime(value.Hour, value.Minute, value.Second, static_cast<Word>(value.Fractions));
    // For dates before day 0 the time is subtracted, so the fraction's magnitude still gives the
    // time of day; for example, date -1 with 06:00 gives -1.25.
    return date >= 0 ? date + time : date - time;
}

TSQLTimeStamp DateTimeToSQLTimeStamp(TDateTime value) {
    Word year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    // Milliseconds become Fractions, and the year is narrowed to SmallInt.
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, minute, second, msec);
    TSQLTimeStamp stamp;
    stamp.Year = static_cast<SmallInt>(year);
    stamp.Month = month;
    stamp.Day = day;
    stamp.Hour = hour;
    stamp.Minute = minute;
    stamp.Second = second;
    stamp.Fractions = msec;
    return stamp;
}

String SQLTimeStampToStr(const String& format, const TSQLTimeStamp& value, const TFormatSettings& settings) {
    const TDateTime dateTime = SQLTimeStampToDateTime(value);
    return format.empty() ? DateTimeToStr(dateTime, settings) : FormatDateTime(format, dateTime, settings);
}

String SQLTimeStampToStr(const String& format, const TSQLTimeStamp& value) {
    return SQLTimeStampToStr(format, value, FormatSettings);
}

TSQLTimeStamp StrToSQLTimeStamp(const String& text, const TFormatSettings& settings) {
    // Errors from StrToDateTime reach the caller unchanged.
    return DateTimeToSQLTimeStamp(StrToDateTime(text, settings));
}

TSQLTimeStamp StrToSQLTimeStamp(const String& text) { return StrToSQLTimeStamp(text, FormatSettings); }

bool TryStrToSQLTimeStamp(const String& text, TSQLTimeStamp& value) {
    TDateTime dateTime = 0;
    // On a parse failure, value is left untouched.
    if (!TryStrToDateTime(text, dateTime)) return false;
    value = DateTimeToSQLTimeStamp(dateTime);
    return true;
}

Integer SQLTimeStampCompare(const TSQLTimeStamp& a, const TSQLTimeStamp& b) {
    // Fields are compared in order from Year down to Fractions, widened to Int64, and the first
    // difference decides. The fields are not validated.
    const Int64 left[] = {a.Year, a.Month, a.Day, a.Hour, a.Minute, a.Second, a.Fractions};
    const Int64 right[] = {b.Year, b.Month, b.Day, b.Hour, b.Minute, b.Second, b.Fractions};
    for (int i = 0; i < 7; ++i)
        if (left[i] != right[i]) return left[i] < right[i] ? -1 : 1;
    return 0;
}
