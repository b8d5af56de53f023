#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Holds smptool's includes to its rooms' floors.

Every folder of tools/smptool (and the folder itself, the commands) is a
room whose README.md ends with a line "May include: ROOM, ROOM" (or "May
include: nothing else of smptool's"). A source file may include the headers
of its own room and of the rooms its room's line names, and the rooms so
named must not, through their own lines, come back to it: the rooms stand
on floors. Prints every include that breaks this, and exits 1 if any does.

    check_rooms.py TOOLS_SMPTOOL_FOLDER
"""
import pathlib
import re
import sys

TOP = "."  # the room of the folder itself: the commands
INCLUDE = re.compile(r'^\s*#\s*include\s+"tools/smptool/([^"]+)"')
MAY_INCLUDE = re.compile(r"^May include: (.*)$")
NONE = "nothing else of smptool's"


def room_of(relative: pathlib.PurePosixPath) -> str:
    """The room of a path under tools/smptool: its first folder, or TOP."""
    return relative.parts[0] if len(relative.parts) > 1 else TOP


def declared_uses(folder: pathlib.Path, problems: list) -> set:
    readme = folder / "README.md"
    if not readme.is_file():
        problems.append(f"{readme}: missing: every room says what it holds and what it may include")
        return set()
    lines = [MAY_INCLUDE.match(line) for line in readme.read_text(encoding="utf-8").splitlines()]
    found = [match.group(1).strip() for match in lines if match]
    if len(found) != 1:
        problems.append(f"{readme}: needs exactly one 'May include:' line, has {len(found)}")
        return set()
    if found[0] == NONE:
        return set()
    return {name.strip() for name in found[0].split(",")}


def find_cycle(uses: dict) -> list:
    """A cycle among the rooms' declared uses, as a list of rooms, or []."""
    state = {}
    path = []

    def visit(room):
        state[room] = "open"
        path.append(room)
        for used in sorted(uses.get(room, ())):
            if state.get(used) == "open":
                return path[path.index(used) :] + [used]
            if used not in state:
                cycle = visit(used)
                if cycle:
                    return cycle
        path.pop()
        state[room] = "done"
        return []

    for room in sorted(uses):
        if room not in state:
            cycle = visit(room)
            if cycle:
                return cycle
    return []


def main() -> int:
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    base = pathlib.Path(sys.argv[1])
    problems = []

    rooms = {TOP: base}
    for folder in sorted(path for path in base.iterdir() if path.is_dir()):
        if any(folder.glob("*.cpp")) or any(folder.glob("*.h")):
            rooms[folder.name] = folder
    uses = {room: declared_uses(folder, problems) for room, folder in rooms.items()}
    for room, used in uses.items():
        for name in sorted(used - rooms.keys()):
            problems.append(f"{rooms[room] / 'README.md'}: names '{name}', which is no room")

    cycle = find_cycle(uses)
    if cycle:
        problems.append("the rooms' 'May include' lines go round: " + " -> ".join(cycle))

    sources = sorted(path for path in base.rglob("*") if path.suffix in (".cpp", ".h"))
    if not sources:
        problems.append(f"{base}: no sources found")
    for source in sources:
        relative = pathlib.PurePosixPath(source.relative_to(base).as_posix())
        room = room_of(relative)
        if len(relative.parts) > 2:
            problems.append(f"{source}: rooms hold no folders of their own")
        for number, line in enumerate(source.read_text(encoding="utf-8").splitlines(), start=1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = room_of(pathlib.PurePosixPath(match.group(1)))
            if target != room and target not in uses.get(room, set()):
                shown = "the commands' folder" if target == TOP else f"'{target}'"
                problems.append(f"{source}:{number}: room '{room}' includes from {shown}, which its README does not allow")

    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
