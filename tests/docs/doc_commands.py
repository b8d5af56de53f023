# SPDX-License-Identifier: MIT
"""Every command the docs show is run, or accounted for.

Reads every fenced block of README.md and docs/*.md. What a block is for is
said by an HTML comment on the line before its fence:

  ```sh, no comment        run here: the page's blocks in order, each with
                           `bash -euo pipefail`, in a scratch folder of the
                           page's own (under $TMPDIR, removed after) holding a
                           copy of samples/ and examples/, build/default linked
                           to the build this test runs in, HOME the scratch
                           folder (as "."), the built smptool first on PATH and
                           SOURCE_DATE_EPOCH set. A line whose every command is
                           a build step this test stands on (STANDING) is not
                           run. A block that fails ends its page's run.
  <!-- needs: TOOL -->     the same, skipped (and said so) without TOOL.
  <!-- run by: FILE... --> not run here (it installs, builds, runs the suite,
                           the Windows build or benchmarks); each FILE exists,
                           and each command of the block is a command of one
                           FILE (see `matches`) or a STANDING step; a block
                           that the FILE reads from the page itself (as
                           scripts/test-slurm.sh reads its job script) passes
                           when a command of FILE takes the page's path as a
                           word of its own (see `reads_page`).
  ``` with <!-- output of: COMMAND -->
                           COMMAND's standard output is exactly the block.

Other blocks (python, cmake, sample output) are read, not run.

  doc_commands.py SOURCE BUILD SMPTOOL
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

# The steps that made the build this test runs in: a page shows them so that a
# reader can make it too.
STANDING = {
    "scripts/install-deps.sh",
    "cmake --preset default",
    "cmake --build --preset default",
    "cmake --build --preset default --target smptool",
}
# One date for every run, as reruns and shards use.
SOURCE_DATE_EPOCH = "1767225600"
ANNOTATION = re.compile(r"^<!--\s*(run by|needs|output of):\s*(.*?)\s*-->$")
FENCE = re.compile(r"^( *)```(\w*)\s*$")
SHELL_KEYWORDS = {"if", "!", "then", "elif", "while", "until", "do", "exec", "time"}
ASSIGNMENT = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*=")
EXPANSION = re.compile(r"\$\{[^}]*\}|\$[A-Za-z_][A-Za-z0-9_]*|\$\(.*")


class Block:
    def __init__(self, page, line, language, text, annotation):
        self.page, self.line, self.language, self.text = page, line, language, text
        self.kind, self.value = annotation if annotation else (None, None)

    def where(self):
        return "%s:%d" % (self.page, self.line)


def blocks_of(source, page):
    """The fenced blocks of one page, dedented to their fence, with the
    annotation on the line before each."""
    lines = (source / page).read_text(encoding="utf-8").split("\n")
    found, number = [], 0
    while number < len(lines):
        opening = FENCE.match(lines[number])
        if not opening:
            number += 1
            continue
        indent, language = len(opening.group(1)), opening.group(2)
        end = number + 1
        while end < len(lines) and lines[end].strip() != "```":
            end += 1
        if end == len(lines):
            raise SystemExit("%s:%d: a block that is never closed" % (page, number + 1))
        before = lines[number - 1].strip() if number > 0 else ""
        annotation = ANNOTATION.match(before)
        if before.startswith("<!--") and not annotation:
            raise SystemExit("%s:%d: an annotation this test does not know: %s" % (page, number, before))
        text = "\n".join(line[indent:] for line in lines[number + 1 : end])
        found.append(Block(page, number + 1, language, text, annotation.groups() if annotation else None))
        number = end + 1
    return found


def logical_lines(text):
    """Lines with backslash continuations joined, comments dropped."""
    joined, pending = [], ""
    for line in text.split("\n"):
        if line.endswith("\\"):
            pending += line[:-1] + " "
            continue
        joined.append(re.sub(r"(^|\s)#.*$", "", pending + line).strip())
        pending = ""
    return joined


def commands(line):
    """The simple commands of one line, as words without their quotes: split at
    &&, ||, ;, | and at command substitutions."""
    found = []
    for part in re.split(r"&&|\|\||;|\||\$\(|\)", line):
        words = [word.replace('"', "").replace("'", "") for word in part.split()]
        if words:
            found.append(words)
    return found


def file_pattern(word):
    """A word of a script: its variables stand for any text, a variable
    before a slash for any folder or none."""
    pieces, position = [], 0
    for expansion in EXPANSION.finditer(word):
        folder = word.startswith("/", expansion.end())
        # "$root/python" is ./python or python as the page runs it.
        pieces.append(re.escape(word[position : expansion.start()]) + ("(?:.+/)?" if folder else ".+"))
        position = expansion.end() + (1 if folder else 0)
    return re.compile("".join(pieces) + re.escape(word[position:]))


def matches(shown, script):
    """A command a page shows is one a script runs when the two programs are
    the same and the page's further words are the script's, in order, the
    script free to add words of its own (options, redirections). The script's
    variables stand for any text; its leading assignments and shell keywords
    are not part of the command."""
    while len(script) > 1 and (script[0] in SHELL_KEYWORDS or ASSIGNMENT.match(script[0])):
        script = script[1:]
    if not script or not file_pattern(script[0]).fullmatch(shown[0]):
        return False
    rest = iter(script[1:])
    return all(any(file_pattern(word).fullmatch(wanted) for word in rest) for wanted in shown[1:])


def is_standing(line):
    return bool(line) and all(" ".join(command) in STANDING for command in commands(line))


def reads_page(script, page):
    """The script reads the page itself: the page's path is a word of one of
    its commands, as a file is named, not inside a comment or a message."""
    return any(word in (page, '"%s"' % page) for line in logical_lines(script) for word in line.split())


def check_run_by(source, block):
    names = block.value.split()
    problems = [
        "%s: the block is run by %s, which does not exist" % (block.where(), name)
        for name in names
        if not (source / name).is_file()
    ]
    if problems or not names:
        return problems or ["%s: `run by:` names no file" % block.where()]
    texts = {name: (source / name).read_text(encoding="utf-8") for name in names}
    if any(reads_page(text, block.page) for text in texts.values()):
        return []
    ran = [command for text in texts.values() for line in logical_lines(text) for command in commands(line)]
    for line in logical_lines(block.text):
        if not line or is_standing(line):
            continue
        for shown in commands(line):
            if not any(matches(shown, command) for command in ran):
                problems.append(
                    "%s: `%s` is not run by %s (nor a build step this test stands on)"
                    % (block.where(), " ".join(shown), " ".join(names))
                )
    return problems


def run_page(page, blocks, source, build, smptool, scratch):
    """Runs the page's blocks in order in a folder of its own; the first that
    fails ends the page."""
    folder = scratch / page.replace("/", "-")
    folder.mkdir()
    shutil.copytree(source / "samples", folder / "samples")
    shutil.copytree(source / "examples", folder / "examples")
    (folder / "build").mkdir()
    (folder / "build" / "default").symlink_to(build, target_is_directory=True)
    environment = dict(os.environ)
    environment.pop("MANPATH", None)
    environment.update(
        # The page's own folder, as "." so that what a page makes under ~ has
        # a path free of any space in TMPDIR (pkg-config's flags cannot hold one).
        HOME=".",
        PATH=str(Path(smptool).parent) + os.pathsep + os.environ.get("PATH", ""),
        SOURCE_DATE_EPOCH=SOURCE_DATE_EPOCH,
    )
    for block in blocks:
        if block.kind == "needs" and shutil.which(block.value) is None:
            print("%s: SKIP: %s is not installed, so this block is not run" % (block.where(), block.value))
            continue
        # The trap names the failing line; a line this test stands on stays
        # as a no-op so that the numbers keep.
        body, continued = [], False
        for line in block.text.split("\n"):
            whole = not continued and not line.endswith("\\")
            body.append(":" if whole and is_standing(logical_lines(line)[0]) else line)
            continued = line.endswith("\\")
        script = "trap 'echo \"@@ $LINENO $BASH_COMMAND\" >&2' ERR\n" + "\n".join(body) + "\n"
        done = subprocess.run(["bash", "-euo", "pipefail", "-c", script], cwd=folder, env=environment,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True, errors="replace")
        if done.returncode == 0:
            standing = sum(1 for shown, kept in zip(block.text.split("\n"), body) if kept == ":" != shown)
            print("%s: ran %d lines%s" % (block.where(), len([line for line in body if line.strip() not in ("", ":")]),
                                          ", not %d build steps this test stands on" % standing if standing else ""))
            continue
        failed = re.findall(r"^@@ (\d+) (.*)$", done.stderr, re.MULTILINE)
        said = "\n".join(line for line in done.stderr.split("\n") if not line.startswith("@@ "))
        if failed:
            line, command = failed[0]
            where = "%s:%d" % (block.page, block.line + int(line) - 1)
        else:
            where, command = block.where(), block.text
        return ["%s: exit status %d from `%s`\n%s" % (where, done.returncode, command, (said.strip() or "(nothing on stderr)")[-2000:])]
    return []


def check_output(block, smptool, environment):
    words = block.value.split()
    if words[0] != "smptool":
        return ["%s: `output of:` runs smptool only, not %s" % (block.where(), words[0])]
    done = subprocess.run([smptool, *words[1:]], capture_output=True, text=True, env=environment)
    if done.returncode != 0:
        return ["%s: `%s` failed with exit status %d" % (block.where(), block.value, done.returncode)]
    # Exact, but for the blank line that ends CLI11's help.
    if done.stdout.rstrip("\n") != block.text.rstrip("\n"):
        shown, real = block.text.split("\n"), done.stdout.rstrip("\n").split("\n")
        first = next((n for n, (a, b) in enumerate(zip(shown, real)) if a != b), min(len(shown), len(real)))
        return [
            "%s: the page's `%s` differs from the tool's at line %d of the block:\n  page: %s\n  tool: %s"
            % (block.where(), block.value, first + 1, shown[first] if first < len(shown) else "(nothing)",
               real[first] if first < len(real) else "(nothing)")
        ]
    return []


def main():
    source, build, smptool = Path(sys.argv[1]).resolve(), Path(sys.argv[2]).resolve(), str(Path(sys.argv[3]).resolve())
    pages = ["README.md"] + sorted("docs/" + path.name for path in (source / "docs").glob("*.md"))
    problems, checked = [], 0
    environment = dict(os.environ, SOURCE_DATE_EPOCH=SOURCE_DATE_EPOCH)
    scratch = Path(tempfile.mkdtemp(prefix="tarnsmp-docs.", dir=os.environ.get("TMPDIR") or None))
    try:
        for page in pages:
            blocks = blocks_of(source, page)
            runnable = []
            for block in blocks:
                if block.kind == "output of":
                    if block.language:
                        problems.append("%s: `output of:` belongs before a plain ``` block" % block.where())
                    problems += check_output(block, smptool, environment)
                    checked += 1
                elif block.language != "sh":
                    if block.kind:
                        problems.append("%s: `%s:` belongs before a ```sh block" % (block.where(), block.kind))
                elif block.kind == "run by":
                    problems += check_run_by(source, block)
                    checked += 1
                else:
                    runnable.append(block)
            if runnable:
                problems += run_page(page, runnable, source, build, smptool, scratch)
                checked += len(runnable)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    for problem in problems:
        print("FAIL: " + problem, file=sys.stderr)
    if checked == 0:
        print("FAIL: no block of %s was run or checked" % ", ".join(pages), file=sys.stderr)
        return 1
    print("docs: %d blocks of %d pages run or checked, %d problems" % (checked, len(pages), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
