/*
 * Registers a script module of built-in system functions: type names mapped to value kinds,
 * constants, two helper objects, and method signatures grouped by category. The constructor binds
 * each signature to one of six callbacks. At call time a callback matches the method name against
 * upper-case spellings, reads arguments through TkqMethodHelper, and writes `var` parameters back
 * with SetParam. Procedures, and names that match nothing, return Null. String functions count
 * positions in UTF-8 characters, with byte-level shortcuts when the text involved is all ASCII.
 * RegisterSysRTTI lists a factory so each script gets its own instance of the module.
 */
#include "script/kq_isysrtti.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/classlib/Mask.h"
#include "platform/classlib/MsgDlg.h"
#include "platform/runtime/CheckedMath.h"
#include "platform/runtime/DateTime.h"
#include "platform/runtime/Dispatch.h"
#include "platform/runtime/Exceptions.h"
#include "platform/runtime/Format.h"
#include "platform/runtime/Numbers.h"
#include "platform/runtime/Strings.h"
#include "script/kq_itools.h"

namespace {

// Parameter readers by zero-based index: as text through VarToStr, as an integer, or as an
// Extended.
String Arg(TkqMethodHelper* caller, Integer i) { return VarToStr(caller->GetParam(i)); }
Integer IntArg(TkqMethodHelper* caller, Integer i) { return caller->GetParam(i).AsInteger(); }
Extended FloatArg(TkqMethodHelper* caller, Integer i) { return caller->GetParam(i).AsExtended(); }

// Names this callback does not recognise fall through to Null.
Variant CallToStrMethod(TObject*, TClass, const String& name, TkqMethodHelper* caller) {
    // Reads the argument as Int64, so values wider than Integer reach IntToStr uncut.
    if (name == "INTTOSTR") return IntToStr(caller->GetParam(0).AsInt64());
    if (name == "FLOATTOSTR") return FloatToStr(FloatArg(caller, 0));
    // The Extended argument is taken as a date-time serial, so the script passes dates as plain
    // floats.
    if (name == "DATETOSTR") return DateToStr(TDateTime(FloatArg(caller, 0)));
    if (name == "TIMETOSTR") return TimeToStr(TDateTime(FloatArg(caller, 0)));
    if (name == "DATETIMETOSTR") return DateTimeToStr(TDateTime(FloatArg(caller, 0)));
    return Null();
}

// The float result is narrowed to Double. Date results go through VarFromDateTime rather than
// returning the raw serial.
Variant CallStrToMethod(TObject*, TClass, const String& name, TkqMethodHelper* caller) {
    if (name == "STRTOINT") return StrToInt(Arg(caller, 0));
    if (name == "STRTOFLOAT") return Double(StrToFloat(Arg(caller, 0)));
    if (name == "STRTODATE") return VarFromDateTime(StrToDate(Arg(caller, 0)));
    if (name == "STRTOTIME") return VarFromDateTime(StrToTime(Arg(caller, 0)));
    if (name == "STRTODATETIME") return VarFromDateTime(StrToDateTime(Arg(caller, 0)));
    return Null();
}

Variant CallFormatMethod(TObject*, TClass, const String& name, TkqMethodHelper* caller) {
    if (name == "FORMAT") {
        // The script's array argument becomes a TVarRec list that must be freed after Format. The
        // catch frees it on failure and rethrows, so a bad format string does not leak it.
        std::vector<TVarRec> args = VariantArrayToVarRecs(caller->GetParam(1));
        try {
            const String result = Format(Arg(caller, 0), args);
            FreeVarRecs(args);
            return result;
        } catch (...) {
            FreeVarRecs(args);
            throw;
        }
    }
    if (name == "FORMATFLOAT") return FormatFloat(Arg(caller, 0), FloatArg(caller, 1));
    if (name == "FORMATDATETIME") return FormatDateTime(Arg(caller, 0), TDateTime(FloatArg(caller, 1)));
    if (name == "FORMATMASKTEXT") return FormatMaskText(Arg(caller, 0), Arg(caller, 1));
    return Null();
}

// Uses the Gregorian leap rule: 2000 is divisible by 400, so February has 29 days; 1900 is
// divisible by 100 but not 400, so it has 28.
Integer DaysInMonth(Integer year, Integer month) {
    static const Integer days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Checking the month first keeps the table index within 0..11.
    if (month < 1 || month > 12) RaiseRangeError();
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return days[month - 1] + (month == 2 && leap ? 1 : 0);
}

Variant CallDateMethod(TObject*, TClass, const String& name, TkqMethodHelper* caller) {
    if (name == "ENCODEDATE")
        return VarFromDateTime(
            EncodeDate(Word(IntArg(caller, 0)), Word(IntArg(caller, 1)), Word(IntArg(caller, 2))));
    // A procedure: the decoded parts go back through `var` parameters 1 to 3, so the return value
    // is Null.
    if (name == "DECODEDATE") {
        Word year = 0, month = 0, day = 0;
        DecodeDate(TDateTime(FloatArg(caller, 0)), year, month, day);
        caller->SetParam(1, year);
        caller->SetParam(2, month);
        caller->SetParam(3, day);
        return Null();
    }
    if (name == "ENCODETIME")
        return VarFromDateTime(EncodeTime(Word(IntArg(caller, 0)), Word(IntArg(caller, 1)),
                                          Word(IntArg(caller, 2)), Word(IntArg(caller, 3))));
    // Same pattern as DecodeDate, with four outputs written to parameters 1 to 4.
    if (name == "DECODETIME") {
        Word hour = 0, min = 0, sec = 0, msec = 0;
        DecodeTime(TDateTime(FloatArg(caller, 0)), hour, min, sec, msec);
        caller->SetParam(1, hour);
        caller->SetParam(2, min);
        caller->SetParam(3, sec);
        caller->SetParam(4, msec);
        return Null();
    }
    if (name == "DATE") return VarFromDateTime(Date());
    if (name == "TIME") return VarFromDateTime(Time());
    if (name == "NOW") return VarFromDateTime(Now());
    if (name == "DAYOFWEEK") return Word(DayOfWeek(TDateTime(FloatArg(caller, 0))));
    if (name == "ISLEAPYEAR") return IsLeapYear(Word(IntArg(caller, 0)));
    // Uses the local table-based DaysInMonth above, passing the script integers unnarrowed.
    if (name == "DAYSINMONTH") return DaysInMonth(IntArg(caller, 0), IntArg(caller, 1));
    return Null();
}

// Whether every character is one byte (all ASCII), so character positions are byte positions.
// Scanned eight bytes at a time, without an early exit, so the compiler can widen the loop.
bool AllAscii(const char* p, std::size_t n) {
    // ORing every byte into one word leaves bit 7 set in some lane if any byte is 0x80 or above.
    // The mask at the end tests all eight lanes at once.
    std::uint64_t high = 0;
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t word;
        // memcpy reads eight bytes without needing the pointer to be aligned.
        std::memcpy(&word, p, 8);
        high |= word;
    }
    // The tail of fewer than eight bytes lands in the low lane, which the same mask covers.
    for (; n > 0; ++p, --n)
        high |= std::uint64_t(static_cast<unsigned char>(*p));
    return (high & 0x8080808080808080ULL) == 0;
}

bool AllAscii(const String& s) { return AllAscii(s.data(), s.size()); }

// The number of characters, taken directly in all-ASCII text.
Integer CharCount(const String& s) { return AllAscii(s) ? Integer(s.size()) : Utf8Length(s); }

// The bytes Copy takes of count characters from the character `from` (1-based, at least 1):
// their start and length; none for a negative count or a start past the end. Only the bytes
// that decide the range are looked at: where the bytes before the start are all ASCII the start
// is a byte position, a count that reaches the end takes the rest as it is, and an all-ASCII
// range is taken directly; else the characters are counted as Utf8Copy counts them.
std::pair<std::size_t, std::size_t> CharCopyRange(const String& s, Integer from, Integer count) {
    // A zero or negative count yields the empty range before `from` is used.
    if (count <= 0) return {0, 0};
    // `from` is at least 1, so `skip` never wraps. It is the byte offset of the start only when
    // the bytes before it are all ASCII.
    const std::size_t skip = std::size_t(from) - 1;
    // Bounded by the size, so a start far past the end scans only the text that exists.
    if (AllAscii(s.data(), std::min(skip, s.size()))) {
        if (skip >= s.size()) return {0, 0};
        const std::size_t rest = s.size() - skip;
        // A count reaching the end takes every remaining byte without inspecting them. For
        // "abcdef", from 3, count 10: skip 2, rest 4, giving {2, 4} = "cdef".
        if (std::size_t(count) >= rest) return {skip, rest};
        // For "abcdef", from 2, count 3, the range is ASCII, giving {1, 3} = "bcd".
        if (AllAscii(s.data() + skip, std::size_t(count))) return {skip, std::size_t(count)};
    }
    // Slow path: a start beyond the character count yields nothing.
    if (from > Utf8Length(s)) return {0, 0};
    std::size_t begin = 0;
    // Steps over from − 1 characters. It stops at the end of the text, so `begin` never passes the
    // size.
    for (Integer n = from - 1; n > 0 && begin < s.size(); --n)
        begin = Utf8Next(s, begin);
    std::size_t end = begin;
    // Steps over up to `count` characters. A count past the end just stops at the size.
    for (Integer n = count; n > 0 && end < s.size(); --n)
        end = Utf8Next(s, end);
    return {begin, end - begin};
}

// Delete counted in characters: nothing for a start outside the text or a count below 1; the
// count is cut to the rest of the text (so from + count cannot overflow).
String DeleteChars(const String& s, Integer from, Integer count) {
    // Works entirely in characters, so multi-byte letters are never split.
    const Integer length = Utf8Length(s);
    if (from < 1 || from > length || count <= 0) return s;
    // For a five-character text, from 4 and count 10 gives count 2. The text keeps characters 1 to
    // 3, and the tail copy starts at 6, past the end.
    count = std::min(count, length - from + 1);
    return Utf8Copy(s, 1, from - 1) + Utf8Copy(s, from + count, length);
}

// Lower-cases the text, then upper-cases the first character and each character after a space. A
// space in position 1 does not raise the next letter: "ann lee" becomes "Ann Lee", but " ann"
// stays " ann".
String NameCase(const String& s) {
    String lower = AnsiLowerCase(s);
    String result;
    std::size_t i = 0;
    Integer position = 1;
    bool upperNext = true;
    while (i < lower.size()) {
        const std::size_t next = Utf8Next(lower, i);
        const char32_t cp = Utf8CodePointAt(lower, i);
        // Only raised characters are re-encoded from their code point. The rest are copied as
        // their original bytes.
        result += upperNext ? Utf8FromCodePoint(UnicodeToUpper(cp)) : lower.substr(i, next - i);
        upperNext = cp == U' ' && position >= 2;
        i = next;
        ++position;
    }
    return result;
}

Variant CallStringMethod(TObject*, TClass, const String& name, TkqMethodHelper* caller) {
    if (name == "LENGTH") {
        // ParamValue gives a reference, so a lent string is measured without copying it.
        const Variant& v = caller->ParamValue(0);
        // Arrays give the element count of the first dimension: bounds 0..4 give 5.
        if (VarIsArray(v)) return VarArrayHighBound(v, 1) - VarArrayLowBound(v, 1) + 1;
        // A string variant is measured in place. Other kinds are converted to text first.
        if (const String* text = v.StrPtr()) return CharCount(*text);
        return CharCount(VarToStr(v));
    }
    if (name == "COPY") {
        // A mutable reference to the argument's value, needed so its buffer can be reused below.
        Variant& v = caller->Param(0)->Value;
        String converted;
        // `converted` holds the text only when the variant is not a string. `s` refers to
        // whichever one holds it.
        const String& s = v.StrPtr() != nullptr ? *v.StrPtr() : (converted = VarToStr(v));
        // The start is raised to at least 1, as CharCopyRange requires, so from 0 or below acts as
        // from 1.
        const auto [start, length] = CharCopyRange(s, std::max<Integer>(IntArg(caller, 1), 1), IntArg(caller, 2));
        // The buffer is reused only when the flag says the first lent variable was given up and
        // the value holds a string. Otherwise a fresh substring is returned.
        String* given = caller->FirstLoanGivenUp ? v.StrPtr() : nullptr;
        if (given == nullptr) return s.substr(start, length);
        // The copy replaces the variable the text was lent from: it is made in the text's buffer.
        given->resize(start + length);
        given->erase(0, start);
        Variant result(std::move(*given));
        // Leaves the moved-from string empty rather than in an unspecified state.
        given->clear();
        return result;
    }
    if (name == "POS") {
        const String sub = Arg(caller, 0);
        const String s = Arg(caller, 1);
        // An empty substring or empty text yields 0, the "not found" value.
        if (sub.empty() || s.empty()) return 0;
        const std::size_t at = s.find(sub);
        // The byte offset of the match becomes a character position by counting the characters
        // before it. In "aéb", "b" is at byte 3, and "aé" has 2 characters, giving 3.
        return at == String::npos ? 0 : Utf8Length(s.substr(0, at)) + 1;
    }
    if (name == "DELETE" || name == "DELETESTR") {
        // The result replaces the `var` argument, so the call returns Null.
        caller->SetParam(0, DeleteChars(Arg(caller, 0), IntArg(caller, 1), IntArg(caller, 2)));
        return Null();
    }
    if (name == "INSERT") {
        const String s = Arg(caller, 0);
        const String target = Arg(caller, 1);
        const Integer length = Utf8Length(target);
        // The position is clamped to 1..length+1: 0 inserts at the front, and 10 into "abc"
        // becomes 4, which appends.
        const Integer at = std::clamp<Integer>(IntArg(caller, 2), 1, length + 1);
        caller->SetParam(1, Utf8Copy(target, 1, at - 1) + s + Utf8Copy(target, at, length));
        return Null();
    }
    if (name == "UPPERCASE") return AnsiUpperCase(Arg(caller, 0));
    if (name == "LOWERCASE") return AnsiLowerCase(Arg(caller, 0));
    // Strips bytes of 32 or less from both ends. UTF-8 continuation and lead bytes are all 0x80 or
    // above, so multi-byte characters are never cut.
    if (name == "TRIM") {
        const String s = Arg(caller, 0);
        std::size_t first = 0, last = s.size();
        while (first < last && Byte(s[first]) <= 32)
            ++first;
        while (last > first && Byte(s[last - 1]) <= 32)
            --last;
        return s.substr(first, last - first);
    }
    if (name == "NAMECASE") return NameCase(Arg(caller, 0));
    if (name == "COMPARETEXT") return AnsiCompareText(Arg(caller, 0), Arg(caller, 1));
    // Keeps only the low 8 bits (321 gives 65, "A") and encodes that code point as a UTF-8
    // character.
    if (name == "CHR") return Utf8FromCodePoint(char32_t(IntArg(caller, 0) & 0xFF));
    if (name == "ORD") {
        const String s = Arg(caller, 0);
        if (s.empty()) RaiseRangeError();
        // Returns the low 8 bits of the first code point. An empty string raises a range error
        // instead.
        return Byte(Utf8CodePointAt(s, 0) & 0xFF);
    }
    // Strings are cut or padded with spaces, counted in characters. Any other value is treated as
    // an array.
    if (name == "SETLENGTH") {
        Variant v = caller->GetParam(0);
        const Integer length = IntArg(caller, 1);
        if (VarType(v) == varString || VarType(v) == varOleStr) {
            const String s = VarToStr(v);
            const Integer have = Utf8Length(s);
            // A negative length truncates to the empty string.
            caller->SetParam(0, length <= have ? Utf8Copy(s, 1, std::max<Integer>(length, 0))
                                               : s + String(std::size_t(length - have), ' '));
        } else {
            // The new high bound is low + length − 1: a low bound of 0 and length 3 give high
            // bound 2.
            VarArrayRedim(v, VarArrayLowBound(v, 1) + length - 1);
            caller->SetParam(0, v);
        }
        return Null();
    }
    return Null();
}

Variant CallMathMethod(TObject*, TClass, const String& name, TkqMethodHelper* caller) {
    // Round and Trunc narrow their results to Integer, while Int and Frac keep a float.
    if (name == "ROUND") return Integer(Round(FloatArg(caller, 0)));
    if (name == "TRUNC") return Integer(Trunc(FloatArg(caller, 0)));
    if (name == "INT") return Double(Int(FloatArg(caller, 0)));
    if (name == "FRAC") return Double(Frac(FloatArg(caller, 0)));
    if (name == "SQRT") return Double(CheckedSqrt(FloatArg(caller, 0)));
    if (name == "ABS") {
        const Extended e = FloatArg(caller, 0);
        // The sign test keeps the Extended value until the final narrowing to Double.
        return Double(e < 0 ? -e : e);
    }
    if (name == "SIN") return Double(CheckedSin(FloatArg(caller, 0)));
    if (name == "COS") return Double(CheckedCos(FloatArg(caller, 0)));
    if (name == "ARCTAN") return Double(CheckedArcTan(FloatArg(caller, 0)));
    if (name == "TAN") return Double(CheckedTan(FloatArg(caller, 0)));
    if (name == "EXP") return Double(CheckedExp(FloatArg(caller, 0)));
    if (name == "LN") return Double(CheckedLn(FloatArg(caller, 0)));
    if (name == "PI") return Double(3.1415926535897932385L);
    return Null();
}

Variant CallOtherMethod(TObject*, TClass, const String& name, TkqMethodHelper* caller) {
    if (name == "VARTOSTR") return VarToStr(caller->GetParam(0));
    if (name == "INC") {
        // Uses variant arithmetic, so the sum keeps whatever type the addition produces. The
        // increment defaults to 1 from the signature.
        caller->SetParam(0, caller->GetParam(0) + caller->GetParam(1));
        return Null();
    }
    if (name == "DEC") {
        caller->SetParam(0, caller->GetParam(0) - caller->GetParam(1));
        return Null();
    }
    // The text argument becomes the exception message, ending the call.
    if (name == "RAISEEXCEPTION") throw Exception(Arg(caller, 0));
    if (name == "SHOWMESSAGE") {
        ShowMessage(VarToStr(caller->GetParam(0)));
        return Null();
    }
    if (name == "RANDOMIZE") {
        Randomize();
        return Null();
    }
    if (name == "RANDOM") return Double(Random());
    if (name == "VALIDINT") {
        Integer value = 0;
        // Only whether the conversion succeeded is returned. The converted value is discarded.
        return TryStrToInt(Arg(caller, 0), value);
    }
    if (name == "VALIDFLOAT") {
        Extended value = 0;
        return TryStrToFloat(Arg(caller, 0), value);
    }
    if (name == "VALIDDATE") {
        TDateTime value = 0;
        return TryStrToDate(Arg(caller, 0), value);
    }
    if (name == "CREATEOLEOBJECT") return CreateOleObject(Arg(caller, 0));
    if (name == "VARARRAYCREATE") {
        // The bounds array is flattened into a list of integers in index order and passed with the
        // type code.
        const Variant bounds = caller->GetParam(0);
        std::vector<Integer> pairs;
        for (Integer i = VarArrayLowBound(bounds, 1); i <= VarArrayHighBound(bounds, 1); ++i)
            pairs.push_back(VarArrayGet(bounds, {i}).AsInteger());
        return VarArrayCreate(pairs, TVarType(IntArg(caller, 1)));
    }
    if (name == "VARTYPE") return Word(VarType(caller->GetParam(0)));
    return Null();
}

} // namespace

// Registers everything on the given script. Types come first, then constants, helpers, methods and
// the variant type codes.
TkqSysRTTIFunctions::TkqSysRTTIFunctions(TkqScript* script) : TkqRTTIModule(script) {
    TkqScript* s = script;
    // All these integer-like names share one value kind, so the script does not tell their ranges
    // apart.
    for (const char* name : {"Byte", "Word", "Integer", "Longint", "Cardinal", "TColor"})
        s->AddType(name, vkInteger);
    s->AddType("Boolean", vkBoolean);
    for (const char* name :
         {"Real", "Single", "Double", "Extended", "Currency", "TDate", "TTime", "TDateTime"})
        s->AddType(name, vkFloat);
    s->AddType("Char", vkChar);
    s->AddType("String", vkString);
    s->AddType("Variant", vkVariant);
    // Pointer is stored as a Variant.
    s->AddType("Pointer", vkVariant);
    s->AddType("Array", vkArray);
    s->AddType("Constructor", vkConstructor);

    s->AddConst("True", "Boolean", true);
    s->AddConst("False", "Boolean", false);
    // nil is a Variant holding the byte 0, distinct from the Null constant below.
    s->AddConst("nil", "Variant", Byte(0));
    s->AddConst("Null", "Variant", Null());

    // The helper objects are added under internal double-underscore names.
    s->Add("__StringHelper", new TkqStringHelper());
    s->Add("__ArrayHelper", new TkqArrayHelper("__ArrayHelper", "", vkVariant, -1));

    const TkqModuleCallback toStr = &CallToStrMethod;
    const TkqModuleCallback strTo = &CallStrToMethod;
    const TkqModuleCallback other = &CallOtherMethod;
    // Each signature is given in Pascal-like syntax with its callback and a category.
    s->AddMethod("function IntToStr(i: Integer): String", toStr, CatConv);
    s->AddMethod("function FloatToStr(e: Extended): String", toStr, CatConv);
    s->AddMethod("function DateToStr(e: Extended): String", toStr, CatConv);
    s->AddMethod("function TimeToStr(e: Extended): String", toStr, CatConv);
    s->AddMethod("function DateTimeToStr(e: Extended): String", toStr, CatConv);
    s->AddMethod("function VarToStr(v: Variant): String", other, CatConv);
    s->AddMethod("function StrToInt(s: String): Integer", strTo, CatConv);
    s->AddMethod("function StrToFloat(s: String): Extended", strTo, CatConv);
    s->AddMethod("function StrToDate(s: String): Extended", strTo, CatConv);
    s->AddMethod("function StrToTime(s: String): Extended", strTo, CatConv);
    s->AddMethod("function StrToDateTime(s: String): Extended", strTo, CatConv);

    const TkqModuleCallback format = &CallFormatMethod;
    s->AddMethod("function Format(Fmt: String; Args: array): String", format, CatFormat);
    s->AddMethod("function FormatFloat(Fmt: String; Value: Extended): String", format, CatFormat);
    s->AddMethod("function FormatDateTime(Fmt: String; DateTime: TDateTime): String", format, CatFormat);
    s->AddMethod("function FormatMaskText(EditMask: string; Value: string): string", format, CatFormat);

    const TkqModuleCallback date = &CallDateMethod;
    s->AddMethod("function EncodeDate(Year, Month, Day: Word): TDateTime", date, CatDate);
    s->AddMethod("procedure DecodeDate(Date: TDateTime; var Year, Month, Day: Word)", date, CatDate);
    s->AddMethod("function EncodeTime(Hour, Min, Sec, MSec: Word): TDateTime", date, CatDate);
    s->AddMethod("procedure DecodeTime(Time: TDateTime; var Hour, Min, Sec, MSec: Word)", date, CatDate);
    s->AddMethod("function Date: TDateTime", date, CatDate);
    s->AddMethod("function Time: TDateTime", date, CatDate);
    s->AddMethod("function Now: TDateTime", date, CatDate);
    s->AddMethod("function DayOfWeek(aDate: TDateTime): Integer", date, CatDate);
    s->AddMethod("function IsLeapYear(Year: Word): Boolean", date, CatDate);
    s->AddMethod("function DaysInMonth(nYear, nMonth: Integer): Integer", date, CatDate);

    const TkqModuleCallback str = &CallStringMethod;
    // The functions that only read their arguments borrow the caller's variables.
    for (const char* reader : {"function Length(s: Variant): Integer",
                               "function Copy(s: String; from, count: Integer): String",
                               "function Pos(substr, s: String): Integer"})
        s->AddMethod(reader, str, CatString)->LendArguments = true;
    // These write back through SetParam and are registered without LendArguments.
    s->AddMethod("procedure Delete(var s: String; from, count: Integer)", str, CatString);
    s->AddMethod("procedure DeleteStr(var s: String; from, count: Integer)", str, CatString);
    s->AddMethod("procedure Insert(s: String; var s2: String; pos: Integer)", str, CatString);
    for (const char* reader : {"function Uppercase(s: String): String", "function Lowercase(s: String): String",
                               "function Trim(s: String): String", "function NameCase(s: String): String",
                               "function CompareText(s, s1: String): Integer"})
        s->AddMethod(reader, str, CatString)->LendArguments = true;
    s->AddMethod("function Chr(i: Integer): Char", str, CatString);
    s->AddMethod("function Ord(ch: Char): Integer", str, CatString);
    s->AddMethod("procedure SetLength(var S: Variant; L: Integer)", str, CatString);

    const TkqModuleCallback math = &CallMathMethod;
    s->AddMethod("function Round(e: Extended): Integer", math, CatMath);
    s->AddMethod("function Trunc(e: Extended): Integer", math, CatMath);
    s->AddMethod("function Int(e: Extended): Integer", math, CatMath);
    s->AddMethod("function Frac(X: Extended): Extended", math, CatMath);
    s->AddMethod("function Sqrt(e: Extended): Extended", math, CatMath);
    s->AddMethod("function Abs(e: Extended): Extended", math, CatMath);
    s->AddMethod("function Sin(e: Extended): Extended", math, CatMath);
    s->AddMethod("function Cos(e: Extended): Extended", math, CatMath);
    s->AddMethod("function ArcTan(X: Extended): Extended", math, CatMath);
    s->AddMethod("function Tan(X: Extended): Extended", math, CatMath);
    s->AddMethod("function Exp(X: Extended): Extended", math, CatMath);
    s->AddMethod("function Ln(X: Extended): Extended", math, CatMath);
    s->AddMethod("function Pi: Extended", math, CatMath);

    // The default of 1 in the signature supplies the increment when the script omits it.
    s->AddMethod("procedure Inc(var i: Integer; incr: Integer = 1)", other, CatOther);
    s->AddMethod("procedure Dec(var i: Integer; decr: Integer = 1)", other, CatOther);
    s->AddMethod("procedure RaiseException(Param: String)", other, CatOther);
    s->AddMethod("procedure ShowMessage(Msg: Variant)", other, CatOther);
    s->AddMethod("procedure Randomize", other, CatOther);
    s->AddMethod("function Random: Extended", other, CatOther);
    s->AddMethod("function ValidInt(cInt: String): Boolean", other, CatOther);
    s->AddMethod("function ValidFloat(cFlt: String): Boolean", other, CatOther);
    s->AddMethod("function ValidDate(cDate: String): Boolean", other, CatOther);
    s->AddMethod("function CreateOleObject(ClassName: String): Variant", other, CatOther);
    s->AddMethod("function VarArrayCreate(Bounds: Array; Typ: Integer): Variant", other, CatOther);
    s->AddMethod("function VarType(V: Variant): Integer", other, CatOther);

    // Variant type codes exposed as script constants. Codes that fit in a byte are stored as Byte.
    const std::pair<const char*, Integer> byteCodes[] = {
        {"varEmpty", 0},  {"varNull", 1},     {"varSmallint", 2},  {"varInteger", 3},  {"varSingle", 4},
        {"varDouble", 5}, {"varCurrency", 6}, {"varDate", 7},      {"varOleStr", 8},   {"varDispatch", 9},
        {"varError", 10}, {"varBoolean", 11}, {"varVariant", 12},  {"varUnknown", 13}, {"varShortInt", 16},
        {"varByte", 17},  {"varWord", 18},    {"varLongWord", 19}, {"varInt64", 20},   {"varStrArg", 72}};
    for (const auto& [name, code] : byteCodes)
        s->AddConst(name, "Integer", Byte(code));
    // These codes exceed 255, so they are stored as Word.
    const std::pair<const char*, Integer> wordCodes[] = {
        {"varString", 256}, {"varAny", 257}, {"varTypeMask", 4095}, {"varArray", 8192}, {"varByRef", 16384}};
    for (const auto& [name, code] : wordCodes)
        s->AddConst(name, "Integer", Word(code));
}

// The static flag goes to ListRTTIModuleClass on every call and persists between calls. The lambda
// creates a fresh module for each script.
void RegisterSysRTTI() {
    static bool listed = false;
    ListRTTIModuleClass(listed, [](TkqScript* script) -> TkqRTTIModule* { return new TkqSysRTTIFunctions(script); });
}
