#!/usr/bin/env bash
# The program's memory over many radio transfers, made as a person makes them: the optimised
# program (build-run, built as ./run.sh builds it) on a virtual X server of its own, the radio-sim
# program with 15 channels in its memory on a port directory of its own, and keys typed with
# xdotool: Read From Radio (Ctrl+R, OK, the success message's OK; from the second read on, No to
# saving the data first) and Write To Radio (Ctrl+W, OK, the success message's OK, Cancel) in
# turn. The program starts in a fresh home folder, with its default settings.
#
#     tools/transfer-memory.sh [--heaptrack FILE] [COUNT] [CHECKPOINT...]
#
# COUNT transfers (300), and at 0, at each CHECKPOINT (1 2 20 100 200 300 by default) and at the
# end one line: the transfers made, the process's anonymous resident memory (RssAnon), its
# threads, and, where gdb is installed, the allocator's figures (malloc_stats, called through gdb
# while the program waits for input): its arenas, the bytes they hold from the system and the
# bytes in use. The program then quits through its menu, asked nothing more. With --heaptrack the
# program runs under heaptrack, which writes FILE.zst (heaptrack_print -f FILE.zst; two runs of
# different counts compared with heaptrack_print -f A.zst -d B.zst); its own bookkeeping then
# counts in RssAnon and in the allocator's figures. The last line tells how many transfers the
# radio saw end: fewer than COUNT when some failed (a failed read stops the run).
# Needs xvfb, xdotool and, for the allocator's figures, gdb (Debian packages of those names).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd -P)

heaptrack=
if [ "${1:-}" = --heaptrack ]; then
    heaptrack=$(realpath -m "$2")
    shift 2
fi
count=${1:-300}
shift || true
checkpoints=${*:-1 2 20 100 200 300}
for tool in Xvfb xdotool ${heaptrack:+heaptrack}; do
    command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done

export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
cmake -S . -B build-run -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOV_BUILD_TESTS=OFF >/dev/null
cmake --build build-run -j "$(nproc)" --target kov571 radio-sim >/dev/null

dir=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$dir"' EXIT
mkdir -p "$dir/home" "$dir/ports" "$dir/run"
chmod 700 "$dir/run"
touch "$dir/ports/nodefaults"
export HOME=$dir/home XDG_CONFIG_HOME=$dir/home/.config XDG_STATE_HOME=$dir/home/.local/state
export XDG_RUNTIME_DIR=$dir/run KOV571_PORTS=$dir/ports
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

# The radio's memory: channels 1 to 16 but 5 at 450.0125 + channel MHz with tones (channel 2
# without), the model record, the message and the function settings.
python3 - "$dir/radio.img" <<'EOF'
import sys
image = bytearray(b"\xff" * 0x400)
def record(address, data):
    image[address:address + len(data)] = bytes(data)
for channel in range(1, 17):
    if channel == 5:
        continue
    mhz = 450 + channel
    hi, lo = ((mhz // 100) << 4) | ((mhz // 10) % 10), (mhz % 10) << 4
    tones = [0xFF] * 4 + [0x04] if channel == 2 else [0x70, 0x06, 0x23, 0x80, 0x0B]
    record(0x10 * channel, [0x50, 0x12, lo, hi, 0x50 if channel == 2 else 0, 0x12 if channel == 2 else 0, lo, hi] + tones)
record(0x3C0, [0x03, 4, 2, 6])
record(0x3D0, [0, 0, 244] + list(b"5742P"))
record(0x2B0, [1, 1, 0, 0, 4, 0, 1, 1, 0, 1])
open(sys.argv[1], "wb").write(image)
EOF

display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
export DISPLAY=:$display
Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >"$dir/xvfb.log" 2>&1 &
pids+=($!)
build-run/radio-sim --port 1 --image "$dir/radio.img" --log "$dir/radio.log" >/dev/null 2>&1 &
pids+=($!)
for ((i = 0; i < 500; i++)); do
    [ -e "$dir/ports/COM1" ] && xdotool getmouselocation >/dev/null 2>&1 && break
    sleep 0.02
done

if [ -n "$heaptrack" ]; then
    heaptrack -o "$heaptrack" build-run/KOV-571 >"$dir/program.log" 2>"$dir/stderr.log" &
    wrapper=$!
    pid=
    for ((i = 0; i < 500; i++)); do
        pid=$(pgrep -P "$wrapper" -x KOV-571 || true)
        [ -n "$pid" ] && break
        sleep 0.02
    done
else
    build-run/KOV-571 >"$dir/program.log" 2>"$dir/stderr.log" &
    wrapper=$!
    pid=$wrapper
fi
pids+=($wrapper)

focus() { xdotool getwindowfocus getwindowname 2>/dev/null || true; }
# Until the window with the keyboard is named $1; with "other", until it is named and not any of
# the names after it, and prints its name. A minute at most.
await() {
    local name i
    for ((i = 0; i < 6000; i++)); do
        name=$(focus)
        if [ "$1" = other ]; then
            local known=0 other
            for other in "${@:2}"; do [ "$name" = "$other" ] && known=1; done
            [ -n "$name" ] && ((known == 0)) && { echo "$name"; return 0; }
        elif [ "$name" = "$1" ]; then
            return 0
        fi
        sleep 0.01
    done
    echo "after $made transfers: waited in vain for the window $* (the keyboard is with '$name')" >&2
    exit 1
}
report() {
    local line
    line=$(printf '%4d transfers: RssAnon %6d kB, threads %2d' "$made" \
        "$(awk '/^RssAnon:/ {print $2}' "/proc/$pid/status")" "$(ls "/proc/$pid/task" | wc -l)")
    if command -v gdb >/dev/null; then
        local before
        before=$(wc -c <"$dir/stderr.log")
        gdb -p "$pid" -batch -ex 'call (void)malloc_stats()' >/dev/null 2>&1 || true
        line+=$(tail -c +$((before + 1)) "$dir/stderr.log" | awk '
            /^Arena/ { arenas++ }
            /^Total/ { total = 1 }
            total && /^system bytes/ { held = $4 }
            total && /^in use bytes/ { used = $5 }
            END { if (total) printf ", arenas %d, heap %d bytes, in use %d", arenas, held, used }')
    fi
    echo "$line"
}

made=0
main=$(await other)
sleep 1
report
# The names of the dialogs and of the prompts, learnt as they come: a fresh program reads without
# asking first.
read= write= prompt=
for ((made = 0; made < count;)); do
    if ((made % 2 == 0)); then
        xdotool key ctrl+r
        shown=$(await other "$main")
        if [ -n "$prompt" ] && [ "$shown" = "$prompt" ]; then
            xdotool key n
            shown=$(await other "$main" "$prompt")
        fi
        read=$shown
        xdotool key Return
        prompt=$(await other "$main" "$read")
        xdotool key Return
        await "$main"
    else
        xdotool key ctrl+w
        write=$(await other "$main")
        xdotool key Return
        await "$prompt"
        xdotool key Return
        await "$write"
        xdotool key Escape
        await "$main"
    fi
    made=$((made + 1))
    for point in $checkpoints; do
        if ((point == made)); then report; fi
    done
done
case " $checkpoints " in *" $count "*) ;; *) report ;; esac

# Exit, leaving unsaved data.
xdotool key ctrl+x
await "$prompt"
xdotool key Return
for ((i = 0; i < 200; i++)); do
    [ "$(focus)" = "$prompt" ] && { xdotool key n; break; }
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.01
done
wait "$wrapper" || true
echo "The radio saw $(grep -c ' E$' "$dir/radio.log") transfers end."
