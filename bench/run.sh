#!/usr/bin/env bash
# Builds the benchmarks (a release build of their own, build-bench), runs every one of them and
# prints one table: what was measured, the median of the repetitions (wall clock, and the
# processor time where the work is the process's own), the unit and the figure it is compared
# with. KOV_BENCH_REPETITIONS sets the repetitions (5); KOV_BENCH_BUILD the build directory.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
kov_install_packages "${KOV_PACKAGES[@]}" libbenchmark-dev xvfb xauth python3 lua5.4 strace
# The data benchmark's peer, an in-memory SQLite database.
kov_install_packages libsqlite3-dev

export CCACHE_BASEDIR="$(pwd -P)"
export CCACHE_NOHASHDIR=1

build=${KOV_BENCH_BUILD:-build-bench}
repetitions=${KOV_BENCH_REPETITIONS:-5}
jobs=$(nproc 2>/dev/null || echo 2)
out=$(mktemp -d)
# Background load of the radio figure (busy processes), ended with the script whatever happens.
busy=()
trap 'kill "${busy[@]}" 2>/dev/null || true; rm -rf "$out"' EXIT

echo "Building the benchmarks in $build ..." >&2
if ! { cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKOV_BUILD_BENCH=ON -DKOV_BUILD_TESTS=OFF &&
    cmake --build "$build" -j "$jobs" --target bench_startup bench_program bench_radio radio-sim bench_report bench_script &&
    cmake --build "$build" -j "$jobs" --target bench_data; } \
    >"$out/build.log" 2>&1; then
    tail -40 "$out/build.log" >&2
    exit 1
fi
export QT_QPA_PLATFORM=offscreen
failed=0

# run NAME COMMAND...: the benchmark program's results go to $out/NAME.json.
run() {
    local name=$1
    shift
    echo "Running $name ..." >&2
    if ! "$@" --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
        --benchmark_out="$out/$name.json" --benchmark_out_format=json >"$out/$name.log" 2>&1; then
        echo "$name failed:" >&2
        tail -20 "$out/$name.log" >&2
        failed=1
    fi
    grep '^failed: ' "$out/$name.log" >&2 || true # the radio's transfers that failed, with their prompts
}

# Start-up also on a real X server: the benchmark runs the program with QT_QPA_PLATFORM=xcb under
# a virtual one.
run startup xvfb-run -a -s "-screen 0 1280x1024x24" "$build/bench/bench_startup"
run program "$build/bench/bench_program"
# The radio figure also against the radio-sim program, and once more beside a busy processor: one
# endless loop per core at the lowest priority, stopped as soon as the figure is taken.
export KOV_RADIO_SIM="$build/radio-sim"
run radio "$build/bench/bench_radio" --benchmark_filter=-BM_PacketTransfers/program
for ((i = 0; i < jobs; i++)); do
    nice -n 19 bash -c 'while :; do :; done' &
    busy+=($!)
done
run radio_loaded "$build/bench/bench_radio" --benchmark_filter=-BM_PacketTransfers/program
kill "${busy[@]}" 2>/dev/null
wait "${busy[@]}" 2>/dev/null || true
busy=()
# The transfers through an adapter's packets once more on two cores crowded at normal priority:
# eight endless loops beside the benchmark there, once (the simulated radio's line runs above
# them where the system allows, as a device is never late).
for ((i = 0; i < 8; i++)); do
    taskset -c 0,1 bash -c 'while :; do :; done' &
    busy+=($!)
done
repetitions=1 run radio_crowded taskset -c 0,1 "$build/bench/bench_radio" --benchmark_filter=BM_PacketTransfers/iterations
kill "${busy[@]}" 2>/dev/null
wait "${busy[@]}" 2>/dev/null || true
busy=()
# And against the radio-sim program on one core beside eight endless loops at normal priority
# there: the program's threads wait for that core, the radio runs above the loops (nice -10, its
# line's thread at a real-time priority where the system allows it), as a radio never waits for
# the computer. Its log tells which commands it answered, and when each reached it.
for ((i = 0; i < 8; i++)); do
    taskset -c 0 bash -c 'while :; do :; done' &
    busy+=($!)
done
repetitions=1 run radio_one_core taskset -c 0 "$build/bench/bench_radio" --benchmark_filter=BM_PacketTransfers/program
kill "${busy[@]}" 2>/dev/null
wait "${busy[@]}" 2>/dev/null || true
busy=()
run report "$build/bench/bench_report"
run script "$build/bench/bench_script"
run data "$build/bench/bench_data"

echo
echo "Benchmarks on $(nproc) cores, median of $repetitions repetitions (load average: $(cut -d' ' -f1-3 /proc/loadavg))"
echo "Loaded: beside $jobs endless loops at the lowest priority (nice 19), started by this script;"
echo "crowded: on two cores beside 8 endless loops at normal priority; one core: on one core beside 8 of them"
python3 - "$out" <<'EOF'
import json, math, os, sys

results = {}
failures = {}
for file in sorted(os.listdir(sys.argv[1])):
    if not file.endswith(".json"):
        continue
    with open(os.path.join(sys.argv[1], file)) as f:
        try:
            data = json.load(f)
        except ValueError:
            continue
    # The radio figure taken beside the busy loops is told apart by a prefix.
    prefix = {"radio_loaded.json": "loaded:", "radio_crowded.json": "crowded:", "radio_one_core.json": "one core:"}.get(file, "")
    for b in data.get("benchmarks", []):
        name = b.get("run_name", b["name"]).replace("/manual_time", "")
        name = prefix + name.split("/iterations:")[0]
        if b.get("error_occurred"):
            failures[name] = b.get("error_message", "failed")
            continue
        if b.get("aggregate_name", "median") != "median":
            continue
        results[name] = b


def ms(name, key="real_time"):
    b = results.get(name)
    if not b:
        return None
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
    return b[key] * scale


def counter(name, key):
    b = results.get(name)
    return b.get(key) if b else None


def fmt(value, digits=1):
    return "n/a" if value is None else f"{value:,.{digits}f}"


rows = []


def row(what, value, unit, compared, cpu=None):
    rows.append((what, fmt(value, 2 if value is not None and value < 10 else 1), fmt(cpu, 2) if cpu is not None else "", unit, compared))


INSTANT = "100 ms (an answer that feels instant)"
FRAME = "16.7 ms (one frame at 60 Hz)"
# Start-up: the program, a bare Qt window and the platform's empty window started in turn; the
# ratios are the program's medians over the bare Qt window's in the same run.
# The targets are those of a window mapped on a display (xcb); offscreen, with no display server
# in between, the figures show the program's own fixed costs and are there for reference.
for platform in ("offscreen", "xcb"):
    start, cold = f"BM_StartUp/{platform}", f"BM_ColdStartUp/{platform}"
    aim = (lambda t: f"target {t}") if platform == "xcb" else (lambda t: "for reference")
    row(f"Start-up to the painted channel table, {platform}", counter(start, "program_ms"), "ms",
        f"bare Qt window: {fmt(counter(start, 'bare_ms'))} ms: ratio {fmt(counter(start, 'ratio_to_bare'), 2)}"
        f" ({aim('1.5')}); the platform's empty window: {fmt(counter(start, 'empty_ms'))} ms",
        counter(start, "program_cpu_ms"))
    row(f"Cold start-up (its files dropped from the page cache), {platform}", counter(cold, "program_ms"), "ms",
        f"bare Qt window, cold: {fmt(counter(cold, 'bare_ms'))} ms: ratio {fmt(counter(cold, 'ratio_to_bare'), 2)}"
        f" ({aim('2')}); the empty window, cold: {fmt(counter(cold, 'empty_ms'))} ms",
        counter(cold, "program_cpu_ms"))
    row(f"Peak resident memory at start-up, {platform}", counter(start, "program_peak_MiB"), "MiB",
        f"bare Qt window: {fmt(counter(start, 'bare_peak_MiB'))} MiB: ratio "
        f"{fmt(counter(start, 'peak_ratio_to_bare'), 2)} ({aim('1.6')}); the platform's empty window: "
        f"{fmt(counter(start, 'empty_peak_MiB'))} MiB")
row("Open a data file (992 bytes), table repainted", ms("BM_OpenDataFile"), "ms", INSTANT, ms("BM_OpenDataFile", "cpu_time"))
row("Open a data file whose table differs from the one shown", ms("BM_OpenChangedDataFile"), "ms",
    f"the same file again: {fmt(ms('BM_OpenDataFile'), 2)} ms", ms("BM_OpenChangedDataFile", "cpu_time"))
row("Save a data file (992 bytes)", ms("BM_SaveDataFile"), "ms", INSTANT, ms("BM_SaveDataFile", "cpu_time"))
one = ms("BM_OpenDataFile")
row("Open 100 data files in a row", ms("BM_OpenHundredDataFiles"), "ms",
    f"100 x one open: {fmt(one * 100 if one is not None else None)} ms: ratio "
    f"{fmt(ms('BM_OpenHundredDataFiles') / (one * 100) if one and ms('BM_OpenHundredDataFiles') else None, 2)}",
    ms("BM_OpenHundredDataFiles", "cpu_time"))
row("Repaint the whole channel window", ms("BM_RepaintChannelWindow"), "ms", FRAME, ms("BM_RepaintChannelWindow", "cpu_time"))
row("Scroll the channel table by one row", ms("BM_ScrollChannelTable"), "ms", FRAME, ms("BM_ScrollChannelTable", "cpu_time"))
row("Scroll a grid of 100 rows by one row", ms("BM_ScrollGrid/100"), "ms", FRAME, ms("BM_ScrollGrid/100", "cpu_time"))
row("Scroll a grid of 10,000 rows by one row", ms("BM_ScrollGrid/10000"), "ms",
    f"the grid of 100 rows: {fmt(ms('BM_ScrollGrid/100'), 2)} ms", ms("BM_ScrollGrid/10000", "cpu_time"))
for load, loadText in (("", ""), ("loaded:", ", busy processor")):
    # How the machine wakes threads while the radio figure is taken: now and then some
    # milliseconds late on a virtual machine whose processors sit idle.
    wake = load + "BM_ThreadWakeUp"
    for kind, what in (("sleep_", "after its 1.5 ms sleep"), ("pipe_", "woken through a pipe")):
        row(f"A thread run late {what}, 2,000 times{loadText and ' (' + loadText[2:] + ')'}",
            counter(wake, kind + "median_us"), "us",
            f"slowest in 1,000: {fmt(counter(wake, kind + 'p999_us'), 0)} us, slowest: "
            f"{fmt(counter(wake, kind + 'max_us'), 0)} us, over 1 ms: {fmt(counter(wake, kind + 'over_1ms'), 0)}")
    for radio, radioText in (("", ""), ("/program", ", radio-sim program")):
        for what, name in (("Write the whole radio (16 channels, paced", "BM_WriteWholeRadio"),
                           ("Read the whole radio (16 channels, paced", "BM_ReadWholeRadio")):
            name = load + name + radio
            floor, took = counter(name, "floor_ms"), ms(name)
            ratio = took / floor if floor and took is not None else None
            target = "1.02" if load else "1.01"
            compared = f"protocol floor {fmt(floor)} ms: ratio {fmt(ratio, 3)} (target {target})"
            less = counter(name, "ratio_less_radio")
            if less is not None:
                compared += f", {fmt(less, 3)} less the simulated line's own lateness"
            if counter(name, "failed"):
                compared += f"; transfers that failed and were taken again: {fmt(counter(name, 'failed'), 0)}"
            if name in failures:
                compared = f"FAILED: {failures[name]}"
            row(what + radioText + loadText + ")", took, "ms", compared)
# Transfers through an adapter's packets in which the radio answered every command at once.
for load, loadText, bench in (("", "", "BM_PacketTransfers"), ("loaded:", ", busy processor", "BM_PacketTransfers"),
                              ("crowded:", ", two crowded cores", "BM_PacketTransfers"),
                              ("one core:", ", one crowded core, radio-sim program", "BM_PacketTransfers/program")):
    name = load + bench
    if name in failures:
        row(f"Packet transfers{loadText}", None, "", f"FAILED: {failures[name]}")
    elif name in results:
        phases = ("quiet", "noise", "copy")
        total = lambda key: sum(counter(name, p + key) or 0 for p in phases)
        row(f"Packet transfers that failed although the radio answered in time{loadText}", total("_failed"), "",
            f"of {fmt(len([p for p in phases if counter(name, p + '_failed') is not None]) * (counter(name, 'transfers') or 0), 0)} reads and writes; wrong data: "
            f"{fmt(total('_wrong'), 0)}, failed after a command reached the radio too late: "
            f"{fmt(total('_radio_late'), 0)}, failed with the last command never taken by the radio: "
            f"{fmt(total('_undelivered'), 0)}")
row("Print the channel report (16 channels) to PDF", ms("BM_PrintChannelReport"), "ms",
    "1 s (a wait that keeps attention)", ms("BM_PrintChannelReport", "cpu_time"))
for size in (5, 500):
    name = f"PrepareChannelList/{size}"
    pages = counter(name, "pages")
    took = ms(name)
    row(f"Prepare the channel list, {fmt(pages, 0)} pages", took, "ms",
        f"per page: {fmt(took / pages if took is not None and pages else None, 3)} ms", ms(name, "cpu_time"))


def vs(ours, peer, what):
    """ours / peer on processor time, with the peer's own figure."""
    a, b = ms(ours, "cpu_time"), ms(peer)
    return f"{what}: {fmt(b, 2)} ms: ratio {fmt(a / b if a is not None and b else None, 2)}"


for language in ("PascalScript", "JScript"):
    name = f"BM_{language}Loop"
    row(f"Script loop, 1,000,000 rounds of arithmetic, {language}", ms(name), "ms",
        vs(name, "BM_LuaLoop", "Lua 5.4, the same loop"), ms(name, "cpu_time"))
for language in ("PascalScript", "JScript"):
    name = f"BM_{language}Sum"
    row(f"Script counting loop summing 1 to 10,000,000, {language}", ms(name), "ms",
        vs(name, "BM_LuaSum", "Lua 5.4, the same loop"), ms(name, "cpu_time"))
for what, name, rounds, full in (("s := s + 'ab'", "BM_PascalScriptAppend", 20000, 200000),
                                 ("s := Copy(s, 1, Length(s)) + 'ab'", "BM_PascalScriptCopyLength", 10000, 100000)):
    floor = ms(f"BM_PascalScriptStringFloor/{full}")
    for count in (rounds, full):
        took = ms(f"{name}/{count}/{full}")
        if took is None and count == full:
            continue
        row(f"Script strings, {what} {count:,} times", took, "ms",
            f"the loop assigning 'ab', {full:,} times: {fmt(floor, 2)} ms" if count == full else
            f"a tenth of the rounds (x10 linear, x100 quadratic)", ms(f"{name}/{count}/{full}", "cpu_time"))
row("Script strings, s := Copy(s, 1, Length(s)) + 'ab' 100,000 times, first run of a fresh process",
    ms("BM_PascalScriptCopyLengthFreshProcess/100000"), "ms", "1 s; the same turns in a warm process: "
    f"{fmt(ms('BM_PascalScriptCopyLength/100000/100000'))} ms")
for count in (10000, 100000):
    took = ms(f"BM_PascalScriptStringChain/{count}")
    row(f"Script strings, one expression s + s + ... + s of {count:,} terms", took, "ms",
        f"the same chain of integers: {fmt(ms(f'BM_PascalScriptIntegerChain/{count}'), 2)} ms" if count == 100000 else
        "a tenth of the terms (x10 linear, x100 quadratic)", ms(f"BM_PascalScriptStringChain/{count}", "cpu_time"))

for what, name in (("filter", "Filter"), ("sort by an integer", "SortNumber"), ("sort by a text", "SortText"),
                   ("group by a text", "Group")):
    for count in (10000, 100000, 1000000):
        ours, peer = f"BM_Data{name}/{count}", f"BM_Database{name}/{count}"
        a, b = ms(ours, "cpu_time"), ms(peer, "cpu_time")
        compared = f"in-memory SQLite, the same work: {fmt(b, 2)} ms CPU: ratio {fmt(a / b if a is not None and b else None, 2)}"
        # The growth from 10,000 records, beside what n log n allows (x150 at a million).
        least = ms(f"BM_Data{name}/10000", "cpu_time")
        if count > 10000 and a is not None and least:
            allowed = count / 10000 * math.log(count) / math.log(10000)
            compared += f"; growth from 10,000 records: x{a / least:.0f} (n log n: x{allowed:.0f})"
        row(f"Data controller, {what}, {count:,} records", ms(ours), "ms", compared, a)
    # The same work as the first of a freshly loaded controller, beside the repeated one, the peer
    # and its own growth from 10,000 records.
    for count in (10000, 100000, 1000000):
        first, ours, peer = f"BM_Data{name}First/{count}", f"BM_Data{name}/{count}", f"BM_Database{name}/{count}"
        a, again, b = ms(first, "cpu_time"), ms(ours, "cpu_time"), ms(peer, "cpu_time")
        compared = (f"repeated: {fmt(again, 2)} ms CPU: ratio {fmt(a / again if a is not None and again else None, 2)}; "
                    f"in-memory SQLite: {fmt(b, 2)} ms CPU: ratio {fmt(a / b if a is not None and b else None, 2)}")
        least = ms(f"BM_Data{name}First/10000", "cpu_time")
        if count > 10000 and a is not None and least:
            allowed = count / 10000 * math.log(count) / math.log(10000)
            compared += f"; growth from 10,000 records: x{a / least:.0f} (n log n: x{allowed:.0f})"
        row(f"Data controller, first {what} of a freshly loaded table, {count:,} records", ms(first), "ms", compared, a)

header = ("What", "Median", "CPU", "Unit", "Compared with")
widths = [max(len(r[i]) for r in rows + [header]) for i in range(5)]
line = lambda r: "  ".join([r[0].ljust(widths[0])] + [r[i].rjust(widths[i]) for i in (1, 2)] + [r[3].ljust(widths[3]), r[4]])
print(line(header))
print("  ".join("-" * w for w in widths))
for r in rows:
    print(line(r))
EOF
exit $failed
