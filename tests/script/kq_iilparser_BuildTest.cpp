/*
 * Tests that script programs in four grammars (PascalScript, C++Script, BasicScript and JScript)
 * compile and run as expected through ScriptHost, whose Compile returns success and whose Run
 * returns the printed output. When a build fails, the host's Script keeps LastErrorText,
 * LastErrorPos and LastErrorUnit. Most cases build a new host, register what they need on its
 * Script, then compile or run one text. The cases cover shared corpus output, build error texts
 * and positions, and how break and continue bind to loops and switches. They also cover random
 * mutations of the corpus, indexed and default properties, macro argument texts, and what a failed
 * build leaves behind.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/runtime/Strings.h"
#include "script/kq_iexpression.h"
#include "script/kq_itools.h"
#include "tests/script/ScriptHost.h"
#include "tests/support/TestSupport.h"

using scripthost::ScriptHost;
using scripthost::TCorpusHost;

// Publishes Caption and OnPing on the host class so that scripts can reach them by name; the error
// cases read Host.Caption, and the "no default property" case names TCorpusHost.
KOV_PUBLISHED(TCorpusHost) {
    Property("Caption", &TCorpusHost::Caption);
    Property("OnPing", &TCorpusHost::OnPing);
}

namespace {

// Reads the raw bytes of a corpus file; the result is compared byte for byte with the printed
// output, so the line endings in expected.txt count too.
String Fixture(const String& name) {
    return testsupport::ReadFileBytes(testsupport::FixturePath(String("script/corpus/") + name));
}

// The same algorithms in each grammar print the same lines.
TEST(kq_iilparser_BuildTest, CorpusRunsAlikeInAllFourLanguages) {
    // All four programs are held to one expected text, so a grammar that prints any line
    // differently fails on its own trace.
    const String expected = Fixture("expected.txt");
    const std::pair<const char*, const char*> programs[] = {{"pascal.txt", "PascalScript"},
                                                            {"cpp.txt", "C++Script"},
                                                            {"basic.txt", "BasicScript"},
                                                            {"js.txt", "JScript"}};
    for (const auto& [file, language] : programs) {
        // The trace names the grammar, since the four checks share one EXPECT line.
        SCOPED_TRACE(language);
        ScriptHost host;
        EXPECT_EQ(host.Run(Fixture(file), language), expected);
    }
}

} // namespace

namespace {

// One build that must fail: what labels the trace, and message and pos are the exact expected
// error text and position.
struct ErrorCase {
    const char* what;
    const char* language;
    const char* text;
    const char* message;
    const char* pos; // nullptr: not checked
};

TEST(kq_iilparser_BuildTest, BuildErrorsGiveTheirMessageAndPosition) {
    const ErrorCase cases[] = {
        {"undeclared", "PascalScript", "begin x := 1 end.", "Undeclared identifier: 'x'", "1:8"},
        {"string into integer", "PascalScript", "var i: Integer;\r\nbegin i := 'x' end.",
         "Incompatible types: 'Integer', 'String'", nullptr},
        {"variable used above its declaration", "PascalScript",
         "procedure P;\r\nbegin\r\n  g := 1\r\nend;\r\nvar g: Integer;\r\nbegin end.",
         "Undeclared identifier: 'g'", "3:4"},
        {"redeclared in one scope", "PascalScript", "var a: Integer;\r\n  a: String;\r\nbegin end.",
         "Identifier redeclared: 'a'", "2:4"},
        {"redeclared local", "PascalScript", "procedure P;\r\nvar a, a: Integer;\r\nbegin end;\r\nbegin end.",
         "Identifier redeclared: 'a'", nullptr},
        {"unknown type", "PascalScript", "var a: TNoSuch;\r\nbegin end.", "Unknown type: 'TNoSuch'", nullptr},
        {"return value from void", "C++Script", "void F() { return 1; }\r\n{ F(); }",
         "Undeclared identifier: 'Result'", nullptr},
        {"parameter as loop variable", "PascalScript",
         "procedure P(n: Integer);\r\nbegin\r\n  for n := 1 to 2 do ;\r\nend;\r\nbegin end.",
         "For loop variable must be numeric variable", "3:8"},
        {"string loop variable", "PascalScript", "var s: String;\r\nbegin for s := 1 to 2 do ; end.",
         "For loop variable must be numeric variable", nullptr},
        {"float bound for integer loop", "PascalScript",
         "var i: Integer;\r\nbegin for i := 1.5 to 2 do ; end.", "Incompatible types: 'Integer', 'Extended'",
         nullptr},
        {"variable with arguments", "PascalScript", "var i: Integer;\r\nbegin i(1) end.",
         "Too many actual parameters", nullptr},
        {"missing argument", "PascalScript", "begin Copy('a', 1) end.", "Not enough actual parameters",
         nullptr},
        {"argument kind", "PascalScript", "begin Print(Copy('a', 'b', 1)) end.",
         "Incompatible types: 'Integer', 'String'", nullptr},
        {"address of a member", "PascalScript", "var v: Variant;\r\nbegin v := @Host.Caption end.",
         "Variable required", nullptr},
        {"member of a string", "PascalScript", "var s: String;\r\nbegin s.Length end.",
         "Strings doesn't have properties or methods", nullptr},
        {"index of an integer", "PascalScript", "var i: Integer;\r\nbegin i[1] := 2 end.",
         "Array type required", nullptr},
        {"unknown member", "PascalScript", "begin Host.NoSuch end.", "Undeclared identifier: 'NoSuch'",
         "1:18"},
        {"no default property", "PascalScript", "begin Print(Host[1]) end.",
         "Class TCorpusHost does not have a default property", nullptr},
        {"assignment to a constant", "PascalScript", "const C = 1;\r\nbegin C := 2 end.",
         "Left side cannot be assigned to", nullptr},
        {"with over a number", "PascalScript", "var i: Integer;\r\nbegin with i do Print(1) end.",
         "Class type required", nullptr},
        {"operator without operand", "PascalScript", "var i: Integer;\r\nbegin i := 1 * 2 * end.",
         "Expression expected", nullptr},
        {"string plus integer", "PascalScript", "var s: String;\r\nbegin s := 'a' + 1 end.",
         "Incompatible types", nullptr},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptHost host;
        // Compile must report failure before the error fields are read; a case that compiled would
        // leave them describing nothing.
        EXPECT_FALSE(host.Compile(c.text, c.language));
        EXPECT_EQ(host.Script->LastErrorText, c.message);
        if (c.pos != nullptr) { EXPECT_EQ(host.Script->LastErrorPos, c.pos); }
    }
}

// One program that must run; output is the exact text its Print calls produce, with each Print
// ending in a newline.
struct RunCase {
    const char* what;
    const char* language;
    const char* text;
    const char* output;
};

TEST(kq_iilparser_BuildTest, ProgramsRunAsBuilt) {
    // Several cases check an array index outside its bounds by catching the raised error in a
    // script try block. For example, a[0] on array[1..3] prints "low", and a[3] on a C++ int a[3]
    // prints "high".
    const RunCase cases[] = {
        {"procedure called above its declaration", "PascalScript",
         "procedure A;\r\nbegin B end;\r\nprocedure B;\r\nbegin Print('b') end;\r\nbegin A end.", "b\n"},
        {"undeclared name in a function becomes a global", "JScript",
         "function F() { g = 5; }\r\nF();\r\nPrint(g);", "5\n"},
        {"undeclared BasicScript global", "BasicScript", "x = 2\r\nPrint(x * 3)", "6\n"},
        {"local may reuse a global name", "PascalScript",
         "var a: Integer;\r\nprocedure P;\r\nvar a: Integer;\r\nbegin a := 2; Print(a) end;\r\nbegin a := 1; "
         "P; "
         "Print(a) end.",
         "2\n1\n"},
        {"initial value assigned at every call", "PascalScript",
         "procedure P;\r\nvar c: Integer = 5;\r\nbegin c := c + 1; Print(c) end;\r\nbegin P; P end.",
         "6\n6\n"},
        {"optional argument from the signature", "PascalScript",
         "var x: Integer;\r\nbegin x := 4; Inc(x); Print(x) end.", "5\n"},
        {"script default parameter", "PascalScript",
         "procedure P(a: Integer; b: Integer = 7);\r\nbegin Print(a + b) end;\r\nbegin P(1); P(1, 2) end.",
         "8\n3\n"},
        {"Pascal bounds 1..3", "PascalScript",
         "var a: array[1..3] of Integer;\r\nbegin a[1] := 1; a[3] := 3; Print(a[1] + a[3]);\r\n"
         "try a[0] := 1 except Print('low') end end.",
         "4\nlow\n"},
        {"C++ size 3", "C++Script",
         "int a[3];\r\n{ a[0] = 1; a[2] = 2; Print(a[0] + a[2]);\r\n"
         "try { a[3] = 1; } except { Print(\"high\"); } }",
         "3\nhigh\n"},
        {"array without bounds has index 0", "PascalScript",
         "var a: array of Integer;\r\nbegin a[0] := 9; Print(a[0]);\r\ntry a[1] := 1 except Print('one') end "
         "end.",
         "9\none\n"},
        {"empty case branch keeps its values", "PascalScript",
         "var x, y: Integer;\r\nbegin x := 1; y := 0;\r\ncase x of 1: ; else y := 9 end;\r\nPrint(y) end.",
         "0\n"},
        {"Basic block IF with empty then", "BasicScript",
         "x = 2\r\nIf x = 1 Then\r\nElse\r\n  Print(\"else\")\r\nEnd If", "else\n"},
        {"Pascal while with empty body", "PascalScript",
         "var i: Integer;\r\nfunction Next: Boolean;\r\nbegin i := i + 1; Result := i < 3 end;\r\n"
         "begin while Next do ; Print(i) end.",
         "3\n"},
        {"C++ for without a body", "C++Script", "int i;\r\n{ for (i = 0; i < 4; i++) }\r\n", "compile"},
        {"C++ return without value only exits", "C++Script",
         "void F() { Print(1); return; Print(2); }\r\n{ F(); }", "1\n"},
        {"procedure inside a Basic IF block", "BasicScript",
         "If True Then\r\n  Sub Inner()\r\n    Print(\"inner\")\r\n  End Sub\r\nEnd If\r\nInner", "inner\n"},
        {"with over an object prefers its member", "PascalScript",
         "var Caption: String;\r\nbegin Caption := 'global';\r\nwith Host do Caption := 'member';\r\n"
         "Print(Host.Caption); Print(Caption) end.",
         "member\nglobal\n"},
        {"with over a Variant resolves at run time", "PascalScript",
         "var v: Variant;\r\nbegin v := Host;\r\nwith v do begin Caption := 'late'; Print(Caption) end end.",
         "late\n"},
        {"field reference calls Get", "PascalScript", "begin Print(<ds.\"F\">) end.", "ds.\"F\"!\n"},
        {"self addition", "PascalScript", "var i: Integer;\r\nbegin i := 1; i := i + 4; Print(i) end.",
         "5\n"},
        {"string indexing", "PascalScript", "var s: String;\r\nbegin s := 'abc'; s[2] := 'x'; Print(s) end.",
         "axc\n"},
        {"Basic concatenation with &", "BasicScript", "s = \"5\"\r\ns = s & 1\r\nPrint(s)", "51\n"},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptHost host;
        // Get is added on every host because the field reference <ds."F"> builds a call to Get
        // with the text inside the brackets. The callback appends "!", so that case prints
        // ds."F"!.
        host.Script->AddMethod(
            "function Get(Name: String): Variant",
            TkqModuleCallback(+[](TObject*, TClass, const String&, TkqMethodHelper* caller) -> Variant {
                return VarToStr(caller->GetParam(0)) + "!";
            }));
        const String output = host.Run(c.text, c.language);
        // For the "compile" marker the check passes only when the run prints nothing: substr(0, 8)
        // of any non-empty output is non-empty. The whole output is streamed on failure.
        if (String(c.output) == "compile")
            EXPECT_EQ(output.substr(0, 8), String()) << output;
        else
            EXPECT_EQ(output, c.output);
    }
}

} // namespace

namespace {

// A break leaves the innermost loop, or the innermost switch of the C-like grammars; a Pascal
// case or a Basic Select Case takes no break of its own, so a break in a branch ends the loop
// around it. With nothing to leave, or a continue without a loop, the program does not
// compile: such a break would silently end the list it stands in and the run pass for a
// success.
TEST(kq_iilparser_BuildTest, BreakLeavesTheLoopOrTheSwitch) {
    // Unlike identifier errors, a misplaced break or continue is reported at the first character
    // of the keyword. For example, in "{ x = 1; break; ..." break starts at column 10, giving
    // 2:10.
    const ErrorCase errors[] = {
        {"break in the main text", "C++Script", "int x;\r\n{ x = 1; break; Print(x); }", "Break outside a loop", "2:10"},
        {"break in the main text", "JScript", "Print(1);\r\nbreak;\r\nPrint(2);", "Break outside a loop", "2:1"},
        {"break in the main text", "BasicScript", "Print(1)\r\nBreak\r\nPrint(2)", "Break outside a loop", "2:1"},
        {"break in the main text", "PascalScript", "begin Print(1); break; Print(2) end.", "Break outside a loop",
         "1:17"},
        {"break in a case outside a loop", "PascalScript",
         "var n: Integer;\r\nbegin n := 1;\r\ncase n of 1: break; end; Print(n) end.", "Break outside a loop", "3:14"},
        {"break in a Select Case outside a loop", "BasicScript",
         "n = 1\r\nSelect Case n\r\nCase 1: Break\r\nEnd Select", "Break outside a loop", "3:9"},
        {"break in a case in a procedure called from a loop", "PascalScript",
         "procedure P(n: Integer);\r\nbegin case n of 1: break; end end;\r\nvar i: Integer;\r\n"
         "begin for i := 1 to 2 do P(i) end.",
         "Break outside a loop", "2:20"},
        {"continue in a switch outside a loop", "C++Script", "int x;\r\n{ switch (x) { case 0: continue; } }",
         "Continue outside a loop", "2:24"},
        {"continue in a function", "JScript", "function F() { continue; }\r\nF();", "Continue outside a loop",
         "1:16"},
        {"break in a function called from a loop", "C++Script", "void F() { break; }\r\n{ while (true) F(); }",
         "Break outside a loop", "1:12"},
        {"break in a Basic IF block", "BasicScript", "If True Then\r\n  Break\r\nEnd If", "Break outside a loop",
         "2:3"},
    };
    for (const ErrorCase& c : errors) {
        // The language joins the label, because the same what text repeats for several grammars.
        SCOPED_TRACE(String(c.language) + ": " + c.what);
        ScriptHost host;
        EXPECT_FALSE(host.Compile(c.text, c.language));
        EXPECT_EQ(host.Script->LastErrorText, c.message);
        // Every case here gives a position, so it is always checked.
        EXPECT_EQ(host.Script->LastErrorPos, c.pos);
    }

    // Each loop prints the turns before the branch that breaks (3) and what follows the loop;
    // a switch only skips the rest of its branch, so its loop runs all five turns.
    const RunCase runs[] = {
        {"case in a for loop", "PascalScript",
         "var i: Integer; t: String;\r\nbegin t := '';\r\n"
         "for i := 1 to 5 do case i of 3: break; else t := t + IntToStr(i); end;\r\nPrint(t + '|' + IntToStr(i)) end.",
         "12|3\n"},
        {"case in a while loop", "PascalScript",
         "var n: Integer; t: String;\r\nbegin n := 0; t := '';\r\n"
         "while n < 5 do begin n := n + 1; case n of 3: break; end; t := t + IntToStr(n) end;\r\nPrint(t) end.",
         "12\n"},
        {"case in a repeat loop", "PascalScript",
         "var n: Integer; t: String;\r\nbegin n := 0; t := '';\r\n"
         "repeat n := n + 1; case n of 2, 3: if n = 3 then break; end; t := t + IntToStr(n) until n = 5;\r\n"
         "Print(t) end.",
         "12\n"},
        {"case in a loop in a case", "PascalScript",
         "var i, k: Integer; t: String;\r\nbegin t := ''; k := 1;\r\ncase k of 1: begin\r\n"
         "for i := 1 to 5 do case i of 3: break; else t := t + IntToStr(i) end; t := t + '.' end end;\r\n"
         "Print(t) end.",
         "12.\n"},
        {"Select Case in a For loop", "BasicScript",
         "t = \"\"\r\nFor i = 1 To 5\r\n  Select Case i\r\n  Case 3: Break\r\n  Case Else: t = t & i\r\n  End Select\r\n"
         "Next\r\nPrint(t)",
         "12\n"},
        {"Select Case in a While loop", "BasicScript",
         "n = 0\r\nt = \"\"\r\nWhile n < 5\r\n  n = n + 1\r\n  Select Case n\r\n  Case 3: Break\r\n  End Select\r\n"
         "  t = t & n\r\nWend\r\nPrint(t)",
         "12\n"},
        {"Select Case in a Do loop", "BasicScript",
         "n = 0\r\nt = \"\"\r\nDo\r\n  n = n + 1\r\n  Select Case n\r\n  Case 3: Break\r\n  End Select\r\n"
         "  t = t & n\r\nLoop Until n = 5\r\nPrint(t)",
         "12\n"},
        {"switch in a for loop", "C++Script",
         "int i; string t;\r\n{ t = \"\"; for (i = 1; i <= 5; i++) { switch (i) { case 3: { t = t + \"b\"; break; t = t + \"x\"; }"
         " default: t = t + IntToStr(i); } } Print(t); }",
         "12b45\n"},
        {"switch in a while loop", "C++Script",
         "int n; string t;\r\n{ n = 0; t = \"\"; while (n < 5) { n++; switch (n) { case 3: break; default: t = t + IntToStr(n); }"
         " t = t + \".\"; } Print(t); }",
         "1.2..4.5.\n"},
        {"switch in a do loop", "C++Script",
         "int n; string t;\r\n{ n = 0; t = \"\"; do { n++; switch (n) { case 3: break; default: t = t + IntToStr(n); } }"
         " while (n < 5); Print(t); }",
         "1245\n"},
        {"switch in a for loop", "JScript",
         "var i, t = \"\";\r\nfor (i = 1; i <= 5; i++) { switch (i) { case 3: { t = t + \"b\"; break; t = t + \"x\"; }"
         " default: t = t + IntToStr(i); } }\r\nPrint(t);",
         "12b45\n"},
        {"switch in a while loop", "JScript",
         "var n = 0, t = \"\";\r\nwhile (n < 5) { n++; switch (n) { case 3: break; default: t = t + IntToStr(n); }"
         " t = t + \".\"; }\r\nPrint(t);",
         "1.2..4.5.\n"},
        {"switch in a do loop", "JScript",
         "var n = 0, t = \"\";\r\ndo { n++; switch (n) { case 3: break; default: t = t + IntToStr(n); } } while (n < 5);\r\n"
         "Print(t);",
         "1245\n"},
        {"switch outside a loop", "C++Script",
         "int x;\r\n{ x = 1; switch (x) { case 1: { Print(1); break; Print(2); } } Print(3); }", "1\n3\n"},
        {"switch outside a loop", "JScript",
         "var x = 1;\r\nswitch (x) { case 1: { Print(1); break; Print(2); } }\r\nPrint(3);", "1\n3\n"},
        {"loop in a switch", "C++Script",
         "int i, x; string t;\r\n{ x = 1; t = \"\"; switch (x) { case 1: { for (i = 1; i < 5; i++) { if (i == 3) break;"
         " t = t + IntToStr(i); } t = t + \".\"; } } Print(t); }",
         "12.\n"},
        {"break and continue in loops", "JScript",
         "var i, n = 0;\r\nfor (i = 0; i < 10; i++) { if (i == 1) continue; if (i == 3) break; n = n + i; }\r\n"
         "Print(n);",
         "2\n"},
        {"continue in a switch in a loop", "C++Script",
         "int i;\r\n{ for (i = 0; i < 2; i++) { switch (i) { case 0: continue; } Print(i); } }", "1\n"},
    };
    // Each program runs on a new host, and its whole output must match, including lines printed
    // after the loop.
    for (const RunCase& c : runs) {
        SCOPED_TRACE(String(c.language) + ": " + c.what);
        ScriptHost host;
        EXPECT_EQ(host.Run(c.text, c.language), c.output);
    }
}

// Mutated corpus programs compile or fail with an error text and a position; nothing raises
// and nothing crashes.
TEST(kq_iilparser_BuildTest, MutatedCorpusProgramsCompileOrReportAnError) {
    const std::pair<const char*, const char*> programs[] = {{"pascal.txt", "PascalScript"},
                                                            {"cpp.txt", "C++Script"},
                                                            {"basic.txt", "BasicScript"},
                                                            {"js.txt", "JScript"}};
    // Tokens spliced into the text, mixing the grammars' brackets, quotes, keywords, comment and
    // line-break characters and member access.
    const char* const inserts[] = {"(",  ")", ";", ",", ".", "'",     "\"",       "begin", "end",
                                   "{",  "}", "[", "]", "<", ">",     "#",        "\r\n",  "_",
                                   "if", "@", "=", ":", "&", "Host.", "with x do"};
    // A fixed seed makes the same mutations on every run, so a failure can be reproduced from its
    // trace.
    std::uint32_t seed = 1211;
    auto next = [&seed](std::uint32_t range) {
        // A 32-bit linear congruential step, wrapping modulo 2^32 through unsigned overflow.
        seed = seed * 134775813u + 1u;
        // Maps the seed into [0, range) by taking the high 32 bits of seed * range. For example, a
        // seed of 2^31 with range 4 gives 2.
        return std::uint32_t((std::uint64_t(seed) * range) >> 32);
    };
    for (const auto& [file, language] : programs) {
        SCOPED_TRACE(language);
        const String source = Fixture(file);
        // One host serves all 60 rounds of a grammar, so later compiles also run after earlier
        // failed ones on the same host.
        ScriptHost host;
        for (int round = 0; round < 60; ++round) {
            String text = source;
            // Each round makes one to three edits to a fresh copy of the corpus text.
            const int edits = 1 + int(next(3));
            // Edits stop once the text is empty, since next(0) would always return 0 and there is
            // nothing left to cut.
            for (int e = 0; e < edits && !text.empty(); ++e) {
                const std::size_t at = next(std::uint32_t(text.size()));
                switch (next(4)) {
                case 0:
                    // Erases one to six characters starting at the chosen offset.
                    text.erase(at, 1 + next(6));
                    break;
                case 1:
                    // Duplicates up to twelve characters at the chosen offset, for example
                    // repeating a keyword or half a string literal.
                    text.insert(at, text.substr(at, 1 + next(12)));
                    break;
                case 2:
                    // Swaps two neighbouring characters; at the last character there is no
                    // neighbour and the edit does nothing.
                    if (at + 1 < text.size()) std::swap(text[at], text[at + 1]);
                    break;
                default:
                    text.insert(at, inserts[next(std::uint32_t(std::size(inserts)))]);
                    break;
                }
            }
            // The mutated text goes into the trace, so a failing round shows exactly what was
            // compiled.
            SCOPED_TRACE(text);
            bool ok = false;
            ASSERT_NO_THROW(ok = host.Compile(text, language));
            // A mutation that still compiles is accepted; only failures must describe themselves.
            if (ok) continue;
            EXPECT_NE(host.Script->LastErrorText, "");
            Integer line = 0;
            Integer column = 0;
            // The reported position must parse as line and column, and both must be at least 1,
            // even for text cut mid-token.
            ASSERT_NO_THROW(ParsePos(host.Script->LastErrorPos, line, column));
            EXPECT_GE(line, 1);
            EXPECT_GE(column, 1);
        }
    }
}

} // namespace

namespace {

// A component whose Stored text records the last indexed assignment, so the test can see what the
// script wrote; it starts as "?".
class TListHost : public TComponent {
    KOV_CLASS(TListHost, TComponent)
public:
    using TComponent::TComponent;
    String Stored = "?";
};

// One callback serves both properties and dispatches on the upper-case property name with .GET or
// .SET. Items reads give "item" plus the index, and Items writes store "index=value". Cells reads
// give the first index times 10 plus the second, for example L[3, 4] gives 34. Any other name
// returns Null.
Variant ListCallback(TObject* instance, TClass, const String& name, TkqMethodHelper* caller) {
    auto* list = static_cast<TListHost*>(instance);
    if (name == "ITEMS.GET") return "item" + IntToStr(caller->GetParam(0).AsInteger());
    if (name == "ITEMS.SET")
        list->Stored = IntToStr(caller->GetParam(0).AsInteger()) + "=" + VarToStr(caller->GetParam(1));
    if (name == "CELLS.GET") return caller->GetParam(0).AsInteger() * 10 + caller->GetParam(1).AsInteger();
    return Null();
}

TEST(kq_iilparser_BuildTest, IndexedAndDefaultPropertiesTakeTheBracketedArguments) {
    ScriptHost host;
    TListHost list(nullptr);
    // The class is registered with parent "TObject" before its properties, which are added to the
    // returned class variable.
    TkqClassVariable* cls = host.Script->AddClass(TListHost::StaticClass(), "TObject");
    cls->AddIndexProperty("Items", "Integer", "String", &ListCallback, false);
    cls->AddDefaultProperty("Cells", "Integer, Integer", "Integer", &ListCallback, true);
    host.Script->AddObject("L", &list);
    // L.Items[2][5] prints "2": Items[2] gives "item2", and the second bracket indexes that string
    // at its fifth character. L[3, 4] takes the default property Cells.
    EXPECT_EQ(
        host.Run("begin Print(L.Items[2]); Print(L.Items[2][5]); Print(L[3, 4]); L.Items[7] := 'x' end."),
        "item2\n2\n34\n");
    EXPECT_EQ(list.Stored, "7=x");
    // Items named without brackets is a call missing its index argument.
    EXPECT_FALSE(host.Compile("begin Print(L.Items) end."));
    EXPECT_EQ(host.Script->LastErrorText, "Not enough actual parameters");
    // A member read straight off Items, with no index in between, is rejected before the member
    // name is looked up.
    EXPECT_FALSE(host.Compile("begin Print(L.Items.Foo) end."));
    EXPECT_EQ(host.Script->LastErrorText, "Index required");
    // The default property accepts reads, as L[3, 4] shows, but assigning to it is rejected at
    // build time.
    EXPECT_FALSE(host.Compile("begin L[1, 2] := 3 end."));
    EXPECT_EQ(host.Script->LastErrorText, "Left side cannot be assigned to");
}

// A macro receives the source texts of its arguments, cut from the text they were written in,
// also inside a unit.
TEST(kq_iilparser_BuildTest, MacroArgumentTextsComeFromTheirOwnUnit) {
    ScriptHost host;
    host.Script->AddVariable("A", "Integer", 1);
    // The callback is a captureless lambda turned into a plain function pointer, so it can reach
    // the list only as a static. It is cleared because a static outlives earlier runs.
    static std::vector<String> texts;
    texts.clear();
    host.Script->AddMethodArrayArgs(
        "macrofunction Text(a: Variant): Variant",
        TkqArrayCallback(+[](TObject*, TClass, const String&, Variant& args) -> Variant {
            // Element 0 of the argument array holds the macro argument's source text, not its
            // value.
            texts.push_back(VarToStr(VarArrayGet(args, {0})));
            return Null();
        }));
    host.Script->OnGetUnit = TkqGetUnitEvent(+[](TObject*, const String&, String& text) {
        // The doubled spaces in the unit's argument show that the text is cut verbatim from the
        // unit's own source, not rebuilt from tokens.
        text = "procedure InUnit;\r\nbegin\r\n  Text(Length('xy')  *  2)\r\nend;\r\nbegin end.";
    });
    // A successful run prints nothing, and the host's error is streamed if it does not succeed.
    EXPECT_EQ(host.Run("uses 'u';\r\nbegin Text(A + 1); InUnit end."), "") << host.Error();
    // The main program's argument comes first because its call runs before InUnit is called.
    EXPECT_EQ(texts, (std::vector<String>{"A + 1", "Length('xy')  *  2"}));
}

} // namespace

namespace {

TEST(kq_iilparser_BuildTest, WhatWasBuiltBeforeAnErrorStaysAndUnitErrorsNameTheirUnit) {
    ScriptHost host;
    EXPECT_FALSE(host.Compile(
        "var a: Integer;\r\nbegin\r\n  a := 1;\r\n  a := 2;\r\n  a := 'x';\r\n  a := 4\r\nend."));
    // The position is just past the string literal: in "  a := 'x';" the closing quote ends at
    // column 10, giving 5:11.
    EXPECT_EQ(host.Script->LastErrorPos, "5:11");
    // An error in the main text names no unit.
    EXPECT_EQ(host.Script->LastErrorUnit, "");
    EXPECT_NE(host.Script->FindLocal("a"), nullptr);
    // The root statement list keeps the two assignments built before the failing line, and the
    // declaration of a also survives.
    EXPECT_EQ(host.Script->RootStatement->Count(), 2);

    host.Script->OnGetUnit = TkqGetUnitEvent(+[](TObject*, const String& name, String& text) {
        // Any unit name other than "good" gets a text that uses an undeclared name on its second
        // line.
        text = name == "good" ? "var g: Integer;\r\nbegin g := 5 end." : "begin\r\n  nothing := 1\r\nend.";
    });
    // A global declared in a unit is visible to the program that uses it, and the unit's own main
    // block runs first, setting g to 5.
    EXPECT_EQ(host.Run("uses 'good';\r\nbegin Print(g) end."), "5\n");
    EXPECT_FALSE(host.Compile("uses 'good', 'bad';\r\nbegin end."));
    EXPECT_EQ(host.Script->LastErrorText, "Undeclared identifier: 'nothing'");
    // The position is within the unit's text: "  nothing := 1" ends the name at column 9, so the
    // error is at 2:10.
    EXPECT_EQ(host.Script->LastErrorPos, "2:10");
    // The failing unit is named, so a caller can tell which text the position refers to.
    EXPECT_EQ(host.Script->LastErrorUnit, "bad");
}

} // namespace
