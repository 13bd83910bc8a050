// The script interpreter, compiled once and run per iteration, beside Debian's Lua 5.4 running
// the same loops (the peer: a small interpreter of the same kind):
// - a loop of integer arithmetic and a comparison, 1,000,000 rounds, in PascalScript, JScript
//   and Lua, each doing the same operations;
// - a counting loop summing 1 to 10,000,000;
// - strings: appending 'ab' to a string 200,000 times, and taking the whole string with Copy and
//   Length before appending, 100,000 times (also as the first run of a fresh process, the
//   program's allocation policy chosen at its start as the program does). Their floor is the
//   same loop without the string;
// - a chain of 100,000 string terms s + s + ... + s, beside the same chain of integers.
//
// Lua runs as a process of its own (lua5.4 on the PATH, or KOV_LUA): the script measures the
// processor time of its loop with os.clock and prints it, and that is the time reported, so the
// interpreter's start is not counted (as the compilation of our scripts is not).
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "platform/runtime/Heap.h"
#include "platform/runtime/StringLists.h"
#include "script/kq_iilparser.h"
#include "script/kq_iinterpreter.h"
#include "script/kq_isysrtti.h"

namespace {

const char* const PascalLoop = "var i, a: Integer;\r\n"
                               "begin\r\n"
                               "  a := 0;\r\n"
                               "  for i := 1 to 1000000 do\r\n"
                               "  begin\r\n"
                               "    a := a + i * 3 - (i mod 7);\r\n"
                               "    if a > 100000 then a := a - 100000;\r\n"
                               "  end;\r\n"
                               "end.";

const char* const JScriptLoop = "var i, a = 0;\r\n"
                                "for (i = 1; i <= 1000000; i++)\r\n"
                                "{\r\n"
                                "  a = a + i * 3 - (i % 7);\r\n"
                                "  if (a > 100000) a = a - 100000;\r\n"
                                "}\r\n";

const char* const LuaLoop = "local a = 0\n"
                            "for i = 1, 1000000 do\n"
                            "  a = a + i * 3 - (i % 7)\n"
                            "  if a > 100000 then a = a - 100000 end\n"
                            "end\n";

const char* const PascalSum = "var i, s: Integer;\r\n"
                              "begin\r\n"
                              "  s := 0;\r\n"
                              "  for i := 1 to 10000000 do s := s + i;\r\n"
                              "end.";

const char* const JScriptSum = "var i, s = 0;\r\n"
                               "for (i = 1; i <= 10000000; i++) s = s + i;\r\n";

const char* const LuaSum = "local s = 0\n"
                           "for i = 1, 10000000 do s = s + i end\n";

// The string loops take the round count as a constant: {N} is replaced.
const char* const PascalAppend = "var i: Integer; s: String;\r\n"
                                 "begin\r\n"
                                 "  s := '';\r\n"
                                 "  for i := 1 to {N} do s := s + 'ab';\r\n"
                                 "end.";

const char* const PascalCopyLength = "var i: Integer; s: String;\r\n"
                                     "begin\r\n"
                                     "  s := '';\r\n"
                                     "  for i := 1 to {N} do s := Copy(s, 1, Length(s)) + 'ab';\r\n"
                                     "end.";

// A chain of `terms` operands joined by +: of the string s ('ab') or of the integer i.
std::string Chain(const char* operand, long terms) {
    std::string text = operand;
    for (long i = 1; i < terms; ++i)
        text.append(" + ").append(operand);
    return std::string("var s, t: String; i, k: Integer;\r\nbegin\r\n  s := 'ab'; i := 1;\r\n  ") +
           (operand[0] == 's' ? "t := " : "k := ") + text + ";\r\nend.";
}

const char* const PascalEmptyLoop = "var i: Integer; s: String;\r\n"
                                    "begin\r\n"
                                    "  s := '';\r\n"
                                    "  for i := 1 to {N} do s := 'ab';\r\n"
                                    "end.";

std::string WithRounds(const char* text, long rounds) {
    std::string result = text;
    const std::size_t at = result.find("{N}");
    if (at != std::string::npos) result.replace(at, 3, std::to_string(rounds));
    return result;
}

void RunScript(benchmark::State& state, const char* language, const std::string& text, double items) {
    TkqScript script(nullptr);
    script.CurrentRegistrant = BindingRegistrant();
    script.Add("", new TkqSysRTTIFunctions(&script));
    script.CurrentRegistrant = nullptr;
    script.GetLines()->SetText(text);
    script.SetSyntaxType(language);
    if (!script.Compile()) {
        state.SkipWithError((script.LastErrorText + " at " + script.LastErrorPos).c_str());
        return;
    }
    for (auto _ : state)
        script.Execute();
    state.SetItemsProcessed(int64_t(double(state.iterations()) * items));
}

// The processor seconds the Lua loop took, as the script printed them; negative when Lua could
// not be run.
double RunLua(const char* loop) {
    const char* lua = std::getenv("KOV_LUA");
    std::string command = std::string(lua ? lua : "lua5.4") + " - 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "w");
    if (!pipe) return -1;
    // The script writes its measurement to a file, since the pipe goes the other way.
    char name[] = "/tmp/kov571-lua-bench-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) {
        pclose(pipe);
        return -1;
    }
    close(fd);
    std::fprintf(pipe, "local t0 = os.clock()\ndo\n%send\nlocal f = io.open('%s', 'w')\n"
                       "f:write(string.format('%%.9f', os.clock() - t0))\nf:close()\n",
                 loop, name);
    double seconds = -1;
    if (pclose(pipe) == 0)
        if (FILE* in = std::fopen(name, "r")) {
            if (std::fscanf(in, "%lf", &seconds) != 1) seconds = -1;
            std::fclose(in);
        }
    std::remove(name);
    return seconds;
}

void RunLuaLoop(benchmark::State& state, const char* loop, double items) {
    for (auto _ : state) {
        const double seconds = RunLua(loop);
        if (seconds < 0) {
            state.SkipWithError("lua5.4 could not be run (install Debian's lua5.4, or set KOV_LUA)");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(int64_t(double(state.iterations()) * items));
}

void BM_PascalScriptLoop(benchmark::State& state) { RunScript(state, "PascalScript", PascalLoop, 1e6); }
void BM_JScriptLoop(benchmark::State& state) { RunScript(state, "JScript", JScriptLoop, 1e6); }
void BM_LuaLoop(benchmark::State& state) { RunLuaLoop(state, LuaLoop, 1e6); }
void BM_PascalScriptSum(benchmark::State& state) { RunScript(state, "PascalScript", PascalSum, 1e7); }
void BM_JScriptSum(benchmark::State& state) { RunScript(state, "JScript", JScriptSum, 1e7); }
void BM_LuaSum(benchmark::State& state) { RunLuaLoop(state, LuaSum, 1e7); }

// The full round counts and a tenth of them, to show how the cost grows (linear: x10).
void StringLoop(benchmark::State& state, const char* text) {
    RunScript(state, "PascalScript", WithRounds(text, long(state.range(0))), double(state.range(0)));
}
void BM_PascalScriptAppend(benchmark::State& state) { StringLoop(state, PascalAppend); }
void BM_PascalScriptCopyLength(benchmark::State& state) { StringLoop(state, PascalCopyLength); }
void BM_PascalScriptStringFloor(benchmark::State& state) {
    RunScript(state, "PascalScript", WithRounds(PascalEmptyLoop, long(state.range(0))), double(state.range(0)));
}

void BM_PascalScriptStringChain(benchmark::State& state) {
    RunScript(state, "PascalScript", Chain("s", long(state.range(0))), double(state.range(0)));
}
void BM_PascalScriptIntegerChain(benchmark::State& state) {
    RunScript(state, "PascalScript", Chain("i", long(state.range(0))), double(state.range(0)));
}

// The Copy loop as the only work of a process of its own (this program started again with
// FreshCopyLoopFlag), its first run: the seconds the child measured around its one run.
const char* const FreshCopyLoopFlag = "--fresh-copy-loop";

double RunFreshCopyLoop(long rounds) {
    char name[] = "/tmp/kov571-script-bench-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return -1;
    close(fd);
    const std::string command = std::string("/proc/") + std::to_string(getpid()) + "/exe " + FreshCopyLoopFlag +
                                " " + std::to_string(rounds) + " " + name;
    double seconds = -1;
    if (std::system(command.c_str()) == 0)
        if (FILE* in = std::fopen(name, "r")) {
            if (std::fscanf(in, "%lf", &seconds) != 1) seconds = -1;
            std::fclose(in);
        }
    std::remove(name);
    return seconds;
}

void BM_PascalScriptCopyLengthFreshProcess(benchmark::State& state) {
    for (auto _ : state) {
        const double seconds = RunFreshCopyLoop(long(state.range(0)));
        if (seconds < 0) {
            state.SkipWithError("the benchmark program could not be started again");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(int64_t(double(state.iterations()) * double(state.range(0))));
}

// The child's side: one run of the Copy loop, its wall-clock seconds written to the file.
int FreshCopyLoop(long rounds, const char* file) {
    TkqScript script(nullptr);
    script.CurrentRegistrant = BindingRegistrant();
    script.Add("", new TkqSysRTTIFunctions(&script));
    script.CurrentRegistrant = nullptr;
    script.GetLines()->SetText(WithRounds(PascalCopyLength, rounds));
    script.SetSyntaxType("PascalScript");
    if (!script.Compile()) return 1;
    timespec start{}, end{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    script.Execute();
    clock_gettime(CLOCK_MONOTONIC, &end);
    FILE* out = std::fopen(file, "w");
    if (!out) return 1;
    std::fprintf(out, "%.9f\n", double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) * 1e-9);
    std::fclose(out);
    return 0;
}

BENCHMARK(BM_PascalScriptLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JScriptLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaLoop)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PascalScriptSum)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JScriptSum)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaSum)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PascalScriptAppend)->Args({20000, 200000})->Args({200000, 200000})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PascalScriptCopyLength)
    ->Args({10000, 100000})
    ->Args({100000, 100000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_PascalScriptStringFloor)->Arg(200000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PascalScriptCopyLengthFreshProcess)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_PascalScriptStringChain)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PascalScriptIntegerChain)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    // The program's allocation policy, as its main block chooses it: figures taken without it
    // would not be the program's.
    if (!UseSteadyHeap()) {
        std::fprintf(stderr, "the memory allocator refused the program's heap settings\n");
        return 1;
    }
    if (argc == 4 && std::string(argv[1]) == FreshCopyLoopFlag) return FreshCopyLoop(std::atol(argv[2]), argv[3]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
