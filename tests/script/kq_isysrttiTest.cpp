#include <gtest/gtest.h>

#include <clocale>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/runtime/Strings.h"
#include "tests/script/ScriptHost.h"

using scripthost::ScriptHost;

namespace {

struct Case {
    const char* expression; // printed with Print
    const char* output;
};

// Positions and counts outside the text, zero, negative or MaxInt, on s = 'abcx': a start
// below 1 counts as 1 for Copy and Insert and does nothing for Delete; counts are cut to the
// rest of the text.
TEST(kq_isysrttiTest, CopyDeleteAndInsertTakeAnyPositionAndCount) {
    const Case cases[] = {
        {"s := Copy(s, 2, 2)", "bc"},
        {"s := Copy(s, 0, 2)", "ab"},
        {"s := Copy(s, -2147483647, 2)", "ab"},
        {"s := Copy(s, 2, 2147483647)", "bcx"},
        {"s := Copy(s, -2147483647, 2147483647)", "abcx"},
        {"s := Copy(s, 2147483647, 2147483647)", ""},
        {"s := Copy(s, 2, 0)", ""},
        {"s := Copy(s, 2, -2147483647)", ""},
        {"Delete(s, 2, 2)", "ax"},
        {"Delete(s, 2, 2147483647)", "a"},
        {"Delete(s, 1, 2147483647)", ""},
        {"DeleteStr(s, 4, 2147483647)", "abc"},
        {"Delete(s, 0, 2)", "abcx"},
        {"Delete(s, -2147483647, 2147483647)", "abcx"},
        {"Delete(s, 2147483647, 2147483647)", "abcx"},
        {"Delete(s, 2, 0)", "abcx"},
        {"DeleteStr(s, 2, -2147483647)", "abcx"},
        {"Insert('Z', s, 2)", "aZbcx"},
        {"Insert('Z', s, 0)", "Zabcx"},
        {"Insert('Z', s, -2147483647)", "Zabcx"},
        {"Insert('Z', s, 5)", "abcxZ"},
        {"Insert('Z', s, 2147483647)", "abcxZ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        ScriptHost host;
        EXPECT_EQ(host.Run(String("var s: String;\r\nbegin s := 'abcx'; ") + c.expression + "; Print('[' + s + ']') end."),
                  String("[") + c.output + "]\n");
    }
}

TEST(kq_isysrttiTest, FunctionsGiveTheirValuesAndErrors) {
    const Case cases[] = {
        {"Copy('abc', 0, 2)", "ab"},
        {"'[' + Copy('abc', 4, 1) + ']'", "[]"},
        {"Copy('abc', 2, -1) + '|'", "|"},
        {"Pos('', 'abc')", "0"},
        {"Pos('c', 'abc')", "3"},
        {"Pos('c', 'ébc')", "3"},
        {"Length('ébc')", "3"},
        // Characters counted directly in all-ASCII text, by the code in text with other characters,
        // the first of them before, within and after the first eight bytes.
        {"Length('abcdefgh')", "8"},
        {"Length('abcdefghé')", "9"},
        {"Length('abcéefghijk')", "11"},
        {"Copy('abcdefghij', 9, 5)", "ij"},
        {"Copy('abcdefghij', 10, 2147483647)", "j"},
        {"'[' + Copy('abcdefghij', 11, 1) + ']'", "[]"},
        {"Copy('abcdefghijé', 11, 1)", "é"},
        {"Copy('éabcdefghij', 2, 3)", "abc"},
        {"Copy('abcdefghijé', 10, 2)", "jé"},
        // Only the bytes before the start and inside the range decide: other text after them, a
        // count reaching the end over other text, other text before the start.
        {"Copy('abcdéfghij', 3, 2)", "cd"},
        {"Copy('abcdéfghij', 4, 3)", "déf"},
        {"Copy('abcdefghijé', 3, 2147483647)", "cdefghijé"},
        {"Copy('aé', 2, 1)", "é"},
        {"'[' + Copy('aé', 3, 1) + ']'", "[]"},
        {"'[' + Copy('éa', 3, 1) + ']'", "[]"},
        {"Copy('éabc', 3, 5)", "bc"},
        {"Length(12345)", "5"},
        {"Length(VarArrayCreate([1, 3], varVariant))", "3"},
        {"Round(2.5)", "2"},
        {"Round(3.5)", "4"},
        {"Int(2.7)", "2"},
        {"VarType(Int(2.7))", "5"},
        {"Trunc(-2.7)", "-2"},
        {"Chr(321) = Chr(65)", "True"},
        {"Chr(65)", "A"},
        {"VarType(Ord('a'))", "17"},
        {"Ord('a')", "97"},
        {"DaysInMonth(2000, 2)", "29"},
        {"DaysInMonth(1900, 2)", "28"},
        {"DaysInMonth(2001, 12)", "31"},
        {"IsLeapYear(2000)", "True"},
        {"ValidDate('31.02.2001') or ValidDate('02/31/2001')", "False"},
        {"ValidInt('12x')", "False"},
        {"ValidInt('-12')", "True"},
        {"NameCase(' ab cd')", " ab Cd"},
        {"NameCase('JOHN SMITH')", "John Smith"},
        {"Trim(#9' x '#13)", "x"},
        {"Uppercase('abc')", "ABC"},
        {"CompareText('abc', 'ABC')", "0"},
        {"IntToStr(-42)", "-42"},
        {"Frac(2.5)", "0.5"},
        {"Abs(-3)", "3"},
        {"Sqrt(16)", "4"},
        {"VarType(Null)", "1"},
        {"varString + varArray", "8448"},
        {"Length(Format('%s', [StringOfChars]))", "300"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        ScriptHost host;
        host.Script->AddVariable("StringOfChars", "String", String(300, 'z'));
        EXPECT_EQ(host.Run(String("begin Print(") + c.expression + ") end."), String(c.output) + "\n");
    }
}

TEST(kq_isysrttiTest, VarArgumentsAreWrittenBack) {
    const Case cases[] = {
        {"var s: String; begin s := 'abc'; Delete(s, 0, 1); Print(s) end.", "abc"},
        {"var s: String; begin s := 'abc'; Delete(s, 2, 5); Print(s) end.", "a"},
        {"var s: String; begin s := 'abc'; Insert('x', s, 10); Print(s) end.", "abcx"},
        {"var s: String; begin s := 'abc'; Insert('x', s, 0); Print(s) end.", "xabc"},
        {"var x: Integer; begin x := 1; Inc(x); Inc(x, 5); Dec(x); Print(x) end.", "6"},
        {"var y, m, d: Integer; begin DecodeDate(EncodeDate(2024, 2, 29), y, m, d); Print(y * 10000 + m * "
         "100 + d) end.",
         "20240229"},
        {"var s: Variant; begin s := 'abcdef'; SetLength(s, 2); Print(s) end.", "ab"},
        {"var a: Variant; begin a := VarArrayCreate([1, 2], varVariant); SetLength(a, 5); Print(Length(a)) "
         "end.",
         "5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        ScriptHost host;
        EXPECT_EQ(host.Run(c.expression), String(c.output) + "\n");
    }
}

TEST(kq_isysrttiTest, RuntimeErrorsReachTheScriptsTryBlocks) {
    const Case cases[] = {
        {"Sqrt(-1)", "Invalid floating point operation"},
        {"Ln(0)", "Floating point division by zero"},
        {"StrToInt('x')", "'x' is not a valid integer value"},
        {"Ord('')", "Range check error"},
        {"DaysInMonth(2000, 13)", "Range check error"},
        {"EncodeDate(2001, 2, 31)", "Invalid argument to date encode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        ScriptHost host;
        EXPECT_EQ(host.Run(String("var v: Variant; begin try v := ") + c.expression +
                           "; Print('no error') except Print('caught') end end."),
                  "caught\n");
        ASSERT_TRUE(host.Compile(String("var v: Variant; begin v := ") + c.expression + " end."));
        try {
            host.Script->Execute();
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message, c.output);
        }
    }
}

TEST(kq_isysrttiTest, RaiseExceptionUsesTheTextAndFirstRegistrationWins) {
    ScriptHost host;
    ASSERT_TRUE(host.Compile("begin RaiseException('exactly this') end."));
    try {
        host.Script->Execute();
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "exactly this");
    }
    host.Script->AddConst("True", "Boolean", false);
    host.Script->AddType("Integer", vkString);
    EXPECT_EQ(host.Run("var i: Integer; begin i := 3; Print(True); Print(i + 1) end."), "True\n4\n");
}

} // namespace

namespace {

// Length, Copy, Pos and the other functions that only read their arguments are lent the
// caller's variables for the call instead of copies: the variables keep their values, also
// when one is passed twice, when another argument reads it, and when the call raises.
TEST(kq_isysrttiTest, VariablesLentToReadingFunctionsKeepTheirValues) {
    const Case cases[] = {
        {"Print(Copy(s, 1, Length(s)))", "abcé\n"},
        {"Print(Pos(s, s))", "1\n"},
        {"Print(Copy(s, 2, Length(s)) + s)", "bcéabcé\n"},
        {"Print(CompareText(s, Uppercase(s)))", "0\n"},
        {"Print(Length(v) + Length(v))", "4\n"},
        {"Print(Copy(v, 2, 1) + v)", "yxy\n"},
        {"Print(Pos(Copy(s, Length(s), 1), s))", "4\n"},
        {"try Print(Copy(s, v, 1)) except Print('error') end", "error\n"},
        {"try Print(Copy(v, 1, v)) except Print('error') end", "error\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        ScriptHost host;
        EXPECT_EQ(host.Run(String("var s: String; v: Variant;\r\nbegin s := 'abcé'; v := 'xy'; ") + c.expression +
                           "; Print(s + '|' + v) end."),
                  String(c.output) + "abcé|xy\n");
    }
}

// `x := x + y` joins texts in the variable's own buffer and adds Integers directly (a variable
// declared Integer keeping 32 bits); other operands keep the Variant rules.
TEST(kq_isysrttiTest, SelfAdditionsKeepTheValueRules) {
    const Case cases[] = {
        {"t := s; s := s + 'ab'; Print(t + '|' + s)", "x|xab"},
        {"s := s + s; s := s + s; Print(s)", "xxxx"},
        {"t := 'é'; s := s + t; t := t + 'z'; Print(s + t)", "xééz"},
        {"v := 'a'; v := v + 'b'; v := v + s; Print(v)", "abx"},
        {"v := 1; v := v + '2'; Print(v)", "3"},
        {"v := '1'; v := v + 2; Print(VarType(v))", "5"},
        {"i := 2147483647; i := i + 1; Print(IntToStr(i) + ' ' + IntToStr(VarType(i)))", "-2147483648 3"},
        {"i := -5; i := i + 7; Print(VarType(i))", "3"},
        {"i := 2147483647; i := i + 1; v := -2; i := i + v; Print(IntToStr(i) + ' ' + IntToStr(VarType(i)))", "2147483646 3"},
        {"v := 9223372036854775807; v := v + 1; Print(VarType(v))", "5"},
        {"v := 2; i := 3; i := i + v; Print(i)", "5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        ScriptHost host;
        const String output =
            host.Run(String("var s, t: String; v: Variant; i: Integer;\r\nbegin s := 'x'; ") + c.expression + " end.");
        EXPECT_EQ(output.substr(0, output.find('\n')), c.output);
    }
}

// `s := Copy(s, ...)`, also with texts joined after it, gives the values Copy and + give: the
// target read by a later term, by another argument or by a call joined after it; a Variant
// target holding a number; a var parameter; a failure in the arguments or in the joining leaves
// the variable as it was.
TEST(kq_isysrttiTest, CopyOfTheTargetItselfGivesTheValuesOfCopyAndPlus) {
    const Case cases[] = {
        {"s := Copy(s, 1, Length(s)) + 'ab'", "abcéab|q"},
        {"s := Copy(s, 2, 2)", "bc|q"},
        {"s := Copy(s, 3, 5) + t + 'z'", "céxyz|q"},
        {"s := Copy(s, 4, 1) + 'z'", "éz|q"},
        {"s := Copy(s, 0, 1)", "a|q"},
        {"s := Copy(s, 5, 1) + 'z'", "z|q"},
        {"s := Copy(s, 2, -1) + 'z'", "z|q"},
        {"s := Copy(s, 1, 2) + s", "ababcé|q"},
        {"s := Copy(s, 2, 2) + Copy(s, 1, 1)", "bca|q"},
        {"s := Copy(s, Length(s), 1) + t + s", "éxyabcé|q"},
        {"s := Copy(Copy(s, 2, 3), 2, 1) + s", "cabcé|q"},
        {"v := Copy(v, 1, 1) + 'r'", "abcé|qr"},
        {"v := 12345; v := Copy(v, 2, 2) + 'r'", "abcé|23r"},
        {"P(s)", "bcz|q"},
        {"try s := Copy(s, v, 1) + 'z' except Print('error') end", "error\nabcé|q"},
        {"v := 5; try s := Copy(s, 1, 2) + v except Print('error') end; v := 'q'", "error\nabcé|q"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        ScriptHost host;
        EXPECT_EQ(host.Run(String("var s, t: String; v: Variant; i: Integer;\r\n"
                                  "procedure P(var p: String); begin p := Copy(p, 2, 2) + 'z' end;\r\n"
                                  "begin s := 'abcé'; t := 'xy'; v := 'q'; i := 5; ") +
                           c.expression + "; Print(s + '|' + v) end."),
                  String(c.output) + "\n");
    }
}

// The buffer each Note call was lent (the variable's own).
std::vector<const char*> gNotedBuffers;

Variant NoteBuffer(TObject*, TClass, const String&, TkqMethodHelper* caller) {
    const String* text = caller->ParamValue(0).StrPtr();
    gNotedBuffers.push_back(text != nullptr ? text->data() : nullptr);
    return Null();
}

// An assignment whose value replaces the variable that Copy takes its text from makes the copy
// in the variable's buffer, which grows geometrically: a loop of such assignments on a long
// text moves it to a new buffer only now and then, not every turn (every turn it would
// allocate and free blocks of the text's growing size, whose cost then depends on how the
// C library places and returns them).
TEST(kq_isysrttiTest, CopyOfTheTargetItselfIsMadeInTheVariablesBuffer) {
    struct Loop {
        const char* statement;
        int length; // of s after 2,000 turns, in characters
    } const loops[] = {
        {"s := Copy(s, 1, Length(s)) + 'ab'", 4040},
        {"s := Copy(s, 2, Length(s)) + t + 'é'", 4040},
        {"s := Copy(s, 3, 100000) + t", 40},
    };
    for (const Loop& loop : loops) {
        SCOPED_TRACE(loop.statement);
        ScriptHost host;
        host.Script->AddMethod("procedure Note(s: String)", &NoteBuffer)->LendArguments = true;
        gNotedBuffers.clear();
        EXPECT_EQ(host.Run(String("var i: Integer; s, t: String;\r\n"
                                  "begin s := '0123456789012345678901234567890123456789'; t := 'xy';\r\n"
                                  "  for i := 1 to 2000 do begin ") +
                           loop.statement + "; Note(s) end; Print(Length(s)) end."),
                  std::to_string(loop.length) + "\n");
        ASSERT_EQ(gNotedBuffers.size(), 2000u);
        int moves = 0;
        for (std::size_t i = 1; i < gNotedBuffers.size(); ++i)
            moves += gNotedBuffers[i] != gNotedBuffers[i - 1];
        EXPECT_LE(moves, 12);
    }
}

// Declared Integers follow one rule in every statement form: they are combined in 64 bits,
// wrapping around there, and a variable declared Integer keeps the low 32 bits of what is
// stored in it, so it stays usable in later arithmetic and loops. Each line is what Free Pascal
// prints for the same program: x, x * 1, x div 2, (x + Y) div 2, and the turns of
// "for i := x - 2 to x" and of "for i := x to x + 2".
TEST(kq_isysrttiTest, DeclaredIntegersFollowOneRuleInEveryStatementForm) {
    static const char* const forms[] = {"x := x + Y", "x := Y + x", "x := x + Y + 0", "x := x - Y", "x := x * Y", "Inc(x, Y)"};
    struct Row {
        const char* x;
        const char* y;
        const char* printed[std::size(forms)]; // nullptr: not a Free Pascal program
    };
    const Row rows[] = {
        {"2147483647", "1", {"-2147483648 -2147483648 -1073741824 -1073741823 0 3", "-2147483648 -2147483648 -1073741824 -1073741823 0 3", "-2147483648 -2147483648 -1073741824 -1073741823 0 3", "2147483646 2147483646 1073741823 1073741823 3 0", "2147483647 2147483647 1073741823 1073741824 3 0", "-2147483648 -2147483648 -1073741824 -1073741823 0 3"}},
        {"(-2147483647 - 1)", "(-1)", {"2147483647 2147483647 1073741823 1073741823 3 0", "2147483647 2147483647 1073741823 1073741823 3 0", "2147483647 2147483647 1073741823 1073741823 3 0", "-2147483647 -2147483647 -1073741823 -1073741824 0 3", "-2147483648 -2147483648 -1073741824 -1073741824 0 3", "2147483647 2147483647 1073741823 1073741823 3 0"}},
        {"2147483647", "2147483647", {"-2 -2 -1 1073741822 3 3", "-2 -2 -1 1073741822 3 3", "-2 -2 -1 1073741822 3 3", "0 0 0 1073741823 3 3", "1 1 0 1073741824 3 3", "-2 -2 -1 1073741822 3 3"}},
        {"(-2147483647 - 1)", "(-2147483647 - 1)", {"0 0 0 -1073741824 3 3", "0 0 0 -1073741824 3 3", "0 0 0 -1073741824 3 3", "0 0 0 -1073741824 3 3", "0 0 0 -1073741824 3 3", "0 0 0 -1073741824 3 3"}},
        {"2147483647", "(-2147483647 - 1)", {"-1 -1 0 -1073741824 3 3", "-1 -1 0 -1073741824 3 3", "-1 -1 0 -1073741824 3 3", "-1 -1 0 -1073741824 3 3", "-2147483648 -2147483648 -1073741824 -2147483648 0 3", "-1 -1 0 -1073741824 3 3"}},
        {"1", "9223372036854775807", {"0 0 0 4611686018427387903 3 3", "0 0 0 4611686018427387903 3 3", "0 0 0 4611686018427387903 3 3", "2 2 1 -4611686018427387903 3 3", "-1 -1 0 4611686018427387903 3 3", nullptr}},
        {"-1", "(-9223372036854775807 - 1)", {"-1 -1 0 4611686018427387903 3 3", "-1 -1 0 4611686018427387903 3 3", "-1 -1 0 4611686018427387903 3 3", "-1 -1 0 4611686018427387903 3 3", "0 0 0 -4611686018427387904 3 3", nullptr}},
        {"2147483647", "9223372036854775807", {"2147483646 2147483646 1073741823 -4611686017353646081 3 0", "2147483646 2147483646 1073741823 -4611686017353646081 3 0", "2147483646 2147483646 1073741823 -4611686017353646081 3 0", "-2147483648 -2147483648 -1073741824 4611686017353646079 0 3", "-2147483647 -2147483647 -1073741823 4611686017353646080 0 3", nullptr}},
        {"(-2147483647 - 1)", "(-9223372036854775807 - 1)", {"-2147483648 -2147483648 -1073741824 4611686017353646080 0 3", "-2147483648 -2147483648 -1073741824 4611686017353646080 0 3", "-2147483648 -2147483648 -1073741824 4611686017353646080 0 3", "-2147483648 -2147483648 -1073741824 4611686017353646080 0 3", "0 0 0 -4611686018427387904 3 3", nullptr}},
    };
    const auto with = [](String text, const char* x, const char* y) {
        text = StringReplace(text, "X", x, TReplaceFlags(rfReplaceAll));
        return StringReplace(text, "Y", y, TReplaceFlags(rfReplaceAll));
    };
    for (const Row& row : rows) {
        for (std::size_t f = 0; f < std::size(forms); ++f) {
            if (row.printed[f] == nullptr) continue;
            const String form = with(forms[f], row.x, row.y);
            SCOPED_TRACE(form + " with x = " + row.x);
            ScriptHost host;
            EXPECT_EQ(host.Run(with("var x, i, n, m: Integer;\r\nbegin\r\n  x := X; " + form +
                                        ";\r\n  n := 0; for i := x - 2 to x do n := n + 1;\r\n"
                                        "  m := 0; for i := x to x + 2 do m := m + 1;\r\n"
                                        "  Print(IntToStr(x) + ' ' + IntToStr(x * 1) + ' ' + IntToStr(x div 2) + ' ' +\r\n"
                                        "    IntToStr((x + Y) div 2) + ' ' + IntToStr(n) + ' ' + IntToStr(m)) end.",
                                    row.x, row.y)),
                      String(row.printed[f]) + "\n");
        }
        // The compound assignments and steps of an int in C++Script: the same values.
        const String sum = row.printed[0], difference = row.printed[3], product = row.printed[4];
        const auto firstTwo = [](const String& line) { return line.substr(0, line.find(' ', line.find(' ') + 1)); };
        const std::pair<const char*, String> compound[] = {
            {"x += Y", firstTwo(sum)}, {"x -= Y", firstTwo(difference)}, {"x *= Y", firstTwo(product)},
            {String(row.y) == "1" ? "x++" : String(row.y) == "(-1)" ? "x--" : "x = x + Y", firstTwo(sum)}};
        for (const auto& [form, printed] : compound) {
            SCOPED_TRACE(with(form, row.x, row.y) + " with x = " + row.x);
            ScriptHost host;
            EXPECT_EQ(host.Run(with("int x;\r\n{ x = X; " + String(form) + "; Print(IntToStr(x) + \" \" + IntToStr(x * 1)); }",
                                    row.x, row.y),
                               "C++Script"),
                      printed + "\n");
        }
    }
}

} // namespace

namespace {

// i++ and i-- step a whole number in place by the Variant rules.
TEST(kq_isysrttiTest, StepsOfWholeNumbersKeepTheValueRules) {
    ScriptHost host;
    EXPECT_EQ(host.Run("var i = 2147483647, k = -2147483648, f = 1.5;\r\n"
                       "i++; k--; f++; Print(i); Print(VarType(i)); Print(k); Print(VarType(k)); Print(f);\r\n"
                       "i--; k++; Print(VarType(i)); Print(VarType(k));",
                       "JScript"),
              "2147483648\n20\n-2147483649\n20\n2.5\n20\n20\n");
}

} // namespace

namespace {

// Operands that are constants or plain variables are read where they lie, and two Integers are
// combined and compared directly: the results keep the Variant rules (widening to Int64, mixed
// kinds, modulo by -1), in expressions and in conditions alike.
TEST(kq_isysrttiTest, WholeNumbersReadInPlaceKeepTheValueRules) {
    const Case values[] = {
        {"a + b", "2147483648\n20"},
        {"m - b", "-2147483649\n20"},
        {"a * a", "4611686014132420609\n20"},
        {"b + b - 1", "1\n3"},
        {"a % 7", "1\n3"},
        {"m % 10", "-8\n3"},
        {"m % n", "0\n3"},
        {"d * 2", "5\n5"},
        {"s + b", "6\n5"},
        {"b - s", "-4\n5"},
        {"w + b", "9223372036854775807\n20"},
        {"w - a", "9223372034707292159\n20"},
        {"a * m", "-4611686016279904256\n20"},
        {"w % 4", "2\n20"},
    };
    // The script's variables, then the text under test.
    const auto run = [](const String& text) {
        ScriptHost host;
        return host.Run("var a = 2147483647, b = 1, m, n, d = 2.5, s = \"5\", w = 9223372036854775806;\r\n"
                        "m = -2147483647 - 1; n = -1;\r\n" +
                            text,
                        "JScript");
    };
    for (const Case& c : values) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(run("var r = " + String(c.expression) + ";\r\nPrint(r); Print(VarType(r));"),
                  String(c.output) + "\n");
    }
    const Case conditions[] = {
        {"a < d", "no"}, {"s > b", "yes"}, {"m <= a", "yes"}, {"a != a", "no"},
        {"b == 1", "yes"}, {"w > a", "yes"}, {"b >= s", "no"}, {"w * 2 > w", "yes"}, {"m - w < m", "yes"},
    };
    for (const Case& c : conditions) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(run("if (" + String(c.expression) + ") Print(\"yes\"); else Print(\"no\");"),
                  String(c.output) + "\n");
    }
}

// Loops whose body is one statement: the loop variable changed in the body, widened by the step
// or turned into a float is seen by the condition; a Pascal for keeps its number of turns.
TEST(kq_isysrttiTest, LoopsOfOneStatementSeeTheirVariableChange) {
    const Case loops[] = {
        {"for (i = 2147483646; i <= 2147483648; i++) c++; Print(c); Print(i); Print(VarType(i));",
         "3\n2147483649\n20"},
        {"for (i = 0; i < 10; i++) i = i + 2; Print(i);", "12"},
        {"for (i = 0; i < 3; i++) i = i + 0.5; Print(i); Print(VarType(i));", "3\n5"},
        {"i = 5; while (i > 0) i = i - 2; Print(i);", "-1"},
        {"for (i = 0; i < 5; i++) if (i == 2) break; Print(i);", "2"},
    };
    for (const Case& c : loops) {
        SCOPED_TRACE(c.expression);
        ScriptHost host;
        EXPECT_EQ(host.Run(String("var i, c = 0;\r\n") + c.expression, "JScript"), String(c.output) + "\n");
    }
    ScriptHost host;
    EXPECT_EQ(host.Run("var i, c: Integer;\r\nbegin\r\n  c := 0;\r\n  for i := 3 downto 1 do c := c * 10 + i;\r\n"
                       "  Print(c);\r\nend."),
              "321\n");
}

// The run-line handler hears every statement of a loop of one statement, and Terminate from the
// body stops the loop after that turn, in each kind of loop.
TEST(kq_isysrttiTest, LoopsOfOneStatementReportTheirLinesAndStop) {
    struct Listener {
        TkqScript* Script = nullptr;
        std::vector<String> Lines;
        Integer Ticks = 0;
        void RunLine(TObject*, const String&, const String& pos) { Lines.push_back(pos.substr(0, pos.find(':'))); }
        Variant Tick(TObject*, TClass, const String&, TkqMethodHelper*) {
            if (++Ticks == 3) Script->Terminate();
            return Null();
        }
    };
    {
        ScriptHost host;
        Listener listener;
        host.Script->OnRunLine = MakeEvent(&listener, &Listener::RunLine);
        EXPECT_EQ(host.Run("var i, s = 0;\r\nfor (i = 0; i < 2; i++)\r\n  s = s + i;\r\nPrint(s);", "JScript"), "1\n");
        EXPECT_EQ(listener.Lines, (std::vector<String>{"1", "2", "2", "3", "2", "3", "2", "4"}));
    }
    struct Stopped {
        const char* language;
        const char* text;
    };
    const Stopped stopped[] = {
        {"JScript", "var i;\r\nfor (i = 0; i < 10; i++) Tick();\r\nPrint(i);"},
        {"JScript", "var i = 0;\r\nwhile (i < 10) Tick();\r\nPrint(i);"},
        {"PascalScript", "var i: Integer;\r\nbegin\r\n  for i := 1 to 10 do Tick;\r\n  Print(i);\r\nend."},
    };
    for (const Stopped& c : stopped) {
        SCOPED_TRACE(c.text);
        ScriptHost host;
        Listener listener;
        listener.Script = host.Script.get();
        host.Script->AddMethod("procedure Tick", TkqModuleCallback(&listener, &Listener::Tick));
        EXPECT_EQ(host.Run(c.text, c.language), "");
        EXPECT_EQ(listener.Ticks, 3);
    }
}

} // namespace
