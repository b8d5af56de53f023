# SPDX-License-Identifier: MIT
"""Lists the functions that the installed headers declare without defining
them and that no installed library defines: a program that calls one of them
compiles and then fails to link.

    unexported_declarations.py INCLUDE_DIR SYMBOLS < AST

AST is clang's JSON dump (-Xclang -ast-dump=json) of a translation unit that
includes every installed header; SYMBOLS is a file of the installed
libraries' defined symbols, one mangled name a line. The dump is read a line
at a time (it is hundreds of megabytes, mostly the standard library's), which
works because clang writes it one key a line, each level indented by two
more spaces, and names a location's file only when it differs from the last
location written: the file of a declaration is the last one named before its
"range", in the order the lines come.
"""

import re
import sys

FUNCTIONS = {"FunctionDecl", "CXXMethodDecl", "CXXConstructorDecl", "CXXDestructorDecl", "CXXConversionDecl"}
# Declarations inside these are instantiated or local: defined where they are.
DEFINED_WHERE_DECLARED = ("TemplateDecl", "TemplatePartialSpecializationDecl", "LambdaExpr")
# A declaration with one of these is defined in the header or never.
NOT_LINKED = ('"inline": true', '"constexpr": true', '"explicitlyDeleted": true', '"explicitlyDefaulted"',
              '"pure": true', '"isImplicit": true')

LINE = re.compile(r'^( *)(?:"([A-Za-z]+)": ?(.*?),?|([}\]]),?)$')


def main():
    include_dir = sys.argv[1].rstrip("/") + "/"
    exported = set(open(sys.argv[2]).read().split())
    current_file = None
    previous_key = None
    stack = []  # open nodes: [indent, kind, file, facts, has_body]
    declared = {}  # mangled name -> (file, name)
    defined = set()
    for text in sys.stdin:
        match = LINE.match(text.rstrip("\n"))
        if not match:
            previous_key = None
            continue
        indent, key, value, closing = len(match.group(1)), match.group(2), match.group(3), match.group(4)
        if closing == "}":
            if stack and stack[-1][0] == indent + 2:
                finish(stack.pop(), stack, include_dir, declared, defined)
            previous_key = None
            continue
        if key == "file" and previous_key != "includedFrom":
            current_file = value.strip('"')
        elif key == "kind":
            kind = value.strip('"')
            if kind == "CompoundStmt" and stack and stack[-1][1] in FUNCTIONS and stack[-1][0] + 4 == indent:
                stack[-1][4] = True
            stack.append([indent, kind, None, [], False])
        elif stack and stack[-1][0] == indent:
            if key == "range" and stack[-1][2] is None:
                stack[-1][2] = current_file
            stack[-1][3].append('"%s": %s' % (key, value))
        previous_key = key
    missing = sorted((file, name) for mangled, (file, name) in declared.items()
                     if mangled not in defined and mangled not in exported)
    for file, name in missing:
        print("%s: %s" % (file[len(include_dir):], name))
    return 1 if missing else 0


def finish(node, ancestors, include_dir, declared, defined):
    indent, kind, file, facts, has_body = node
    if kind not in FUNCTIONS:
        return
    mangled = next((fact.split(": ", 1)[1].strip('"') for fact in facts if fact.startswith('"mangledName"')), None)
    name = next((fact.split(": ", 1)[1].strip('"') for fact in facts if fact.startswith('"name"')), "?")
    if mangled is None:
        return
    if has_body:
        defined.add(mangled)
        return
    if any(a[1] in FUNCTIONS or a[1].endswith(DEFINED_WHERE_DECLARED) for a in ancestors):
        return
    if any(fact.startswith(flag) for fact in facts for flag in NOT_LINKED):
        return
    if kind == "FunctionDecl" and '"storageClass": "static"' in facts:
        return  # internal linkage: the header's own
    if file is not None and file.startswith(include_dir):
        declared.setdefault(mangled, (file, name))


if __name__ == "__main__":
    sys.exit(main())
