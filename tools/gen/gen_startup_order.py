#!/usr/bin/env python3
"""Writes app/StartupOrder.txt: the program's functions that run from its start to the first
complete paint of its main window and on to its end, one symbol a line, which the linker places
first and together in an optimised build (cmake/CodeOrder.cmake).

Run from the repository root, after an optimised build of the program (bench/run.sh makes one
in build-bench):
    python3 tools/gen/gen_startup_order.py [build-bench/KOV-571]
It runs the program twice under valgrind's callgrind, offscreen and on a virtual X server
(xvfb-run), with the start-up benchmark's probe (KOV571_FIRST_PAINT_FILE) ending it once the
main window is painted, and in a home and port directory of its own. It needs valgrind, xvfb,
xauth and nm (Debian: valgrind xvfb xauth binutils). Regenerate it when start-up changes much;
a function missing from the file only loses its place, the program is the same. Commit it.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

HEADER = """\
# The program's functions that run at its start (and its end), which the linker places first
# and together. Written by tools/gen/gen_startup_order.py from a run of the program; do not edit.
"""


def defined_functions(program):
    out = subprocess.run(["nm", "--defined-only", program], capture_output=True, text=True, check=True).stdout
    names = set()
    for line in out.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3 and parts[1] in "tTwWiI":
            names.add(parts[2])
    return names


def run_profiled(program, scratch, platform, out):
    env = {k: v for k, v in os.environ.items() if not k.startswith(("KOV571_", "QT_QPA_PLATFORM"))}
    env.update(HOME=os.path.join(scratch, "home"), XDG_RUNTIME_DIR=os.path.join(scratch, "runtime"),
               KOV571_PORTS=os.path.join(scratch, "ports"), QT_QPA_PLATFORM=platform,
               KOV571_FIRST_PAINT_FILE=os.path.join(scratch, "first-paint"))
    command = ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, "--demangle=no",
               "--compress-strings=no", "--compress-pos=no", program]
    if platform == "xcb":
        command = ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24"] + command
    subprocess.run(command, env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if not os.path.exists(env["KOV571_FIRST_PAINT_FILE"]):
        sys.exit(f"the program did not reach its first paint ({platform})")
    os.remove(env["KOV571_FIRST_PAINT_FILE"])


def functions_run(program, out):
    """The functions of the program's own object with a cost in the callgrind output."""
    names, current = set(), None
    with open(out, errors="replace") as f:
        for line in f:
            if line.startswith("ob="):
                current = line[3:].strip()
            elif line.startswith("fn=") and current == program:
                # Recursion levels are written as name'2, name'3, ...
                names.add(re.sub(r"'\d+$", "", line[3:].strip()))
    return names


def main():
    program = os.path.realpath(sys.argv[1] if len(sys.argv) > 1 else "build-bench/KOV-571")
    for tool in ("valgrind", "xvfb-run", "nm"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is missing (Debian: valgrind xvfb xauth binutils)")
    defined = defined_functions(program)
    ran = set()
    with tempfile.TemporaryDirectory(prefix="kov571-order-") as scratch:
        for folder in ("home", "ports", "runtime"):
            os.makedirs(os.path.join(scratch, folder), mode=0o700)
        for platform in ("offscreen", "xcb"):
            out = os.path.join(scratch, f"callgrind.{platform}")
            run_profiled(program, scratch, platform, out)
            ran |= functions_run(program, out)
    ordered = sorted(ran & defined)
    if not ordered:
        sys.exit("no function of the program ran (was it built with symbols?)")
    with open(os.path.join("app", "StartupOrder.txt"), "w") as f:
        f.write(HEADER)
        f.writelines(name + "\n" for name in ordered)
    print(f"app/StartupOrder.txt: {len(ordered)} functions")


if __name__ == "__main__":
    main()
