# SPDX-License-Identifier: MIT
"""The manual page describes exactly the options smptool has.

Runs the built smptool's --help texts (smptool, info, convert, batch,
thumbnail)
and reads the options each lists. The page's OPTIONS section has
subsections that say whose options they are ("Global options", "Options of
convert and batch", ...); each option is the tag of a .TP entry. For every
command, the options of the subsections that name it are the ones its help
lists: none missing, none that the tool does not have.

  man_page_options.py SMPTOOL PAGE
"""

import re
import subprocess
import sys

COMMANDS = ["", "info", "convert", "batch", "thumbnail"]
OPTION = re.compile(r"(?<![\w-])(--?[A-Za-z][\w-]*)")


def help_options(smptool, command):
    """The options of one --help text: the first word of each line of its
    Options: part, split at commas (-j,--jobs)."""
    text = subprocess.run([smptool, *([command] if command else []), "--help"], capture_output=True, text=True,
                          check=True).stdout
    part = text.split("\nOptions:\n", 1)[1].split("\n\n", 1)[0]
    found = set()
    for line in part.split("\n"):
        if line.startswith("  -"):
            found.update(line.split()[0].split(","))
    if not found:
        raise SystemExit("FAIL: no options in `smptool %s --help`:\n%s" % (command, text))
    return found


def plain(roff):
    """A roff line's text: escapes of hyphens and fonts undone, macros dropped."""
    text = re.sub(r"\\f[BIRP]|\\%|\\&", "", roff).replace("\\-", "-")
    return re.sub(r"^\.[A-Z]{1,2}\s+", "", text).replace('"', "")


def page_options(path):
    """{command: options} from the .TP tags of the OPTIONS section."""
    lines = open(path, encoding="utf-8").read().split("\n")
    options = {command: set() for command in COMMANDS}
    section = subsection = None
    for number, line in enumerate(lines):
        if line.startswith(".SH "):
            section, subsection = plain(line).strip(), None
        elif line.startswith(".SS ") and section == "OPTIONS":
            title = plain(line).strip()
            if title == "Global options":
                subsection = [""]
            elif title.startswith("Options of "):
                subsection = re.split(r", | and ", title[len("Options of ") :])
                unknown = [name for name in subsection if name not in COMMANDS]
                if unknown:
                    raise SystemExit("FAIL: %s:%d: no command %s" % (path, number + 1, ", ".join(unknown)))
            else:
                raise SystemExit("FAIL: %s:%d: a subsection of OPTIONS that names no command: %s"
                                 % (path, number + 1, title))
        elif line == ".TP" and section == "OPTIONS":
            if subsection is None:
                raise SystemExit("FAIL: %s:%d: an option outside the subsections" % (path, number + 1))
            for command in subsection:
                options[command].update(OPTION.findall(plain(lines[number + 1])))
    return options


def main():
    smptool, page = sys.argv[1], sys.argv[2]
    described = page_options(page)
    problems = []
    for command in COMMANDS:
        listed = help_options(smptool, command)
        name = ("smptool " + command).strip()
        for option in sorted(listed - described[command]):
            problems.append("`%s --help` lists %s, which the page does not describe for it" % (name, option))
        for option in sorted(described[command] - listed):
            problems.append("the page describes %s for `%s`, which its --help does not list" % (option, name))
        print("%s: %d options, %s" % (name, len(listed), " ".join(sorted(listed))))
    for problem in problems:
        print("FAIL: " + problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
