#!/usr/bin/env python3
"""The sim's rooms and the order they stand in (docs/layout.md): a file may include headers of
its own room, of a room in its own band, or of a lower band. Tests, fuzz targets and benchmarks
may include anything. An include that breaks the order fails the build with its file and line,
unless it is one of the named exceptions below."""
import os
import re
import sys

# (room, band): lower bands never include higher ones. Rooms of one band are peers.
ROOMS = [
    ("platform", 0),
    ("sim/util/kernel", 1),
    ("sim/graphics/draw2d", 2),
    ("sim/util/resources", 3),
    ("sim/graphics/display", 4),
    ("sim/graphics/plugins", 4),
    ("sim/util/world", 5),
    ("sim/graphics/scene", 5),
    ("sim/graphics/world", 5),
    ("sim/units", 5),
    ("sim/cockpit", 5),
    ("sim/audio", 5),
    ("sim/net", 5),
    ("sim/util/main", 6),
    ("sim", 6),  # the library's export unit and core anchor
]

# (including file, included header or room, why). Each is a call up the stack that the game's
# structure needs; new ones need a reason as good.
EXCEPTIONS = [
    ("sim/util/kernel/settings.cpp", "*", "the detail setters push each setting into the subsystem it tunes"),
    ("sim/util/kernel/switches.cpp", "*", "the switch handlers set the flags of the subsystems they name"),
    ("sim/util/kernel/syserr.cpp", "*", "the shutdown after an error tears every subsystem down"),
    ("sim/util/kernel/heap.cpp", "sim/util/world/world.h", "the static pools are sized by the world file's budget table"),
    ("sim/util/resources/reschunks.cpp", "*", "the chunk readers fill cockpit and vehicle records in place"),
    ("sim/util/resources/resource_sim.cpp", "*", "the sim's cache policy reports to the HUD and preloads unit and sound data"),
    ("sim/graphics/draw2d/layout.cpp", "*", "a new screen layout is announced to the cockpit, the sound and the console"),
    ("sim/graphics/draw2d/layout_draw.cpp", "sim/cockpit", "the layout draws the cockpit's registered points"),
    ("sim/util/world/bwd.cpp", "sim/util/main/console.h", "the world loader's trace goes to the debug console"),
    ("sim/graphics/scene/render.cpp", "sim/util/main/console.h", "the frame driver draws the developer overlays"),
    ("sim/cockpit/gamekeys.cpp", "sim/util/main/screenshot.h", "the screenshot key"),
]

SKIP = re.compile(r"/(tests|fuzz|bench)/")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def room_of(path):
    best = None
    for room, band in ROOMS:
        if path == room or path.startswith(room + "/"):
            if best is None or len(room) > len(best[0]):
                best = (room, band)
    return best


def excepted(path, header, target_room):
    for file, what, _ in EXCEPTIONS:
        if file == path and (what == "*" or what == header or what == target_room):
            return True
    return False


def main(top):
    os.chdir(top)
    faults = []
    used = set()
    for folder in ("sim", "platform"):
        for dirpath, _, files in os.walk(folder):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp", ".c")):
                    continue
                path = os.path.join(dirpath, name)
                if SKIP.search("/" + path):
                    continue
                own = room_of(path)
                if own is None:
                    faults.append(f"{path}:1: file outside every room of tools/check_layers.py")
                    continue
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        header = m.group(1)
                        target = room_of(header)
                        if target is None or target[1] <= own[1]:
                            continue
                        if excepted(path, header, target[0]):
                            used.add(path)
                            continue
                        faults.append(f"{path}:{number}: {own[0]} (band {own[1]}) may not include "
                                      f"{header} ({target[0]}, band {target[1]})")
    stale = [e[0] for e in EXCEPTIONS if e[0] not in used]
    for path in stale:
        faults.append(f"tools/check_layers.py: exception for {path} no longer needed: remove it")
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")))
