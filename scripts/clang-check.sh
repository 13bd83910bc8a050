#!/bin/bash
# The clang check: every source file of a build is compiled by clang 16 with -fsyntax-only, with
# the flags the build gives it (from the build's compile_commands.json) minus the sanitizer ones,
# and any warning or error fails the check. The code builds without warnings under both g++ 12
# and clang 16.
#
# Usage: scripts/clang-check.sh [build directory] [file pattern]
#   build directory   a configured build (default: build, as ./test.sh leaves it)
#   file pattern      only the sources whose path holds it (default: all)
# CLANGXX names another compiler (default clang++-16, installed through apt when missing);
# KOV_JOBS the number of files checked at once (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh

build=${1:-build}
pattern=${2:-}
commands="$build/compile_commands.json"
if [ ! -f "$commands" ]; then
    echo "No $commands: configure a build first (./test.sh, or cmake -S . -B $build)." >&2
    exit 2
fi
compiler=${CLANGXX:-clang++-16}
if ! command -v "$compiler" >/dev/null 2>&1; then
    if [ -n "${CLANGXX:-}" ]; then
        echo "$compiler is not installed." >&2
        exit 2
    fi
    # Debian 12 has clang 16 as the package clang-16.
    kov_install_packages clang-16 || {
        echo "Install clang 16 (apt-get install clang-16), or name another clang with CLANGXX." >&2
        exit 2
    }
fi
kov_install_packages python3

exec python3 - "$commands" "$compiler" "$pattern" "${KOV_JOBS:-$(nproc)}" <<'EOF'
import concurrent.futures, json, shlex, subprocess, sys

commands, compiler, pattern, jobs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])

def clang_arguments(entry):
    words = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    out, skip = [compiler, "-fsyntax-only"], False
    for word in words[1:]:
        if skip:
            skip = False
            continue
        if word in ("-o", "-c"):
            skip = word == "-o"
            continue
        # The sanitizers, and g++'s parameters of them, are no business of a syntax check.
        if word.startswith(("-fsanitize", "-fno-sanitize", "--param=asan", "--param=hwasan")):
            continue
        out.append(word)
    return out

def check(entry):
    result = subprocess.run(clang_arguments(entry), cwd=entry["directory"], capture_output=True, text=True)
    return entry["file"], result.returncode, result.stdout + result.stderr

entries = [e for e in json.load(open(commands)) if pattern in e["file"]]
failed = 0
with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
    for name, code, output in pool.map(check, entries):
        if code != 0 or output.strip():
            failed += 1
            sys.stdout.write(output if output.endswith("\n") else output + "\n")
print(f"{len(entries)} files checked with {compiler}: " + (f"{failed} with diagnostics" if failed else "no diagnostics"))
sys.exit(1 if failed else 0)
EOF
