#!/usr/bin/env python3
"""Takes the statements out of the clang-format fences of the given files, then formats them.

A one-off that goes once no fence holds a statement. scripts/check-fences.awk classes each line
inside a fence: S a statement (a whole construct that holds a body, from the start of its
declaration to its closing brace, or code inside a body), D other code, B blank or comment.
For each fence that holds an S line:

  - the fence's own two lines go;
  - the lines between S lines form runs; a run's leading blank lines and its trailing blank
    and comment lines (those above the statement that follows it) are left out of it;
  - a run keeps a fence of its own only when it holds a table: two or more of its code lines
    laid out by hand, with a tab or two spaces between two tokens (the gap before a trailing
    comment does not count, since the formatter aligns those itself); the fence then goes from
    the start of the paragraph (lines between blank lines) of the first such line to the end of
    the paragraph of the last, widened to whole declarations (a closing brace at its start
    stays out, as it ends what came before); a fence line below a line that
    ends in a comment has a blank line between them, or the formatter would take it for that
    comment's continuation and align it there;
  - everything else is left to the formatter.

Fences that hold no statement are left as they are. The file is then formatted in place with
clang-format, and checked again.

    scripts/unfence.py FILE...
"""
import re
import shutil
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
AWK = ROOT / "scripts" / "check-fences.awk"


def classes(path):
    out = subprocess.run(["awk", "-v", "classes=1", "-f", str(AWK), path], capture_output=True, text=True).stdout
    fences = []
    for line in out.splitlines():
        fields = line.rsplit(" ", 3)
        if fields[-2] in ("S", "D", "B"):
            fences[-1][2][int(fields[-3])] = fields[-2]
            fences[-1][3][int(fields[-3])] = fields[-1] == "1"
        else:
            name, a, b = line.rsplit(" ", 2)
            fences.append((int(a), int(b), {}, {}))
    return fences


def code_part(line):
    # the line without a trailing // comment (strings are rare enough in tables to ignore)
    at = line.find("//")
    return line if at < 0 else line[:at]


def hand_aligned(line):
    body = code_part(line).strip()
    return re.search(r"\S([ \t]*\t[ \t]*| {2,})\S", body) is not None


def table_lines(lines, cls, ends, first, last):
    """The part of a run that is a table: from the start of the paragraph (lines between blank
    lines) of its first hand-aligned line to the end of the paragraph of its last, widened to
    whole declarations; None when fewer than two lines are hand-aligned."""
    aligned = [n for n in range(first, last + 1) if cls[n] == "D" and hand_aligned(lines[n - 1])]
    if len(aligned) < 2:
        return None
    # the column is set by the longest line, which may have one space: the whole paragraph
    start = aligned[0]
    while start > first and lines[start - 2].strip() != "" or start > first and not ends[start - 1]:
        start -= 1
    # a closing brace that ends what came before the table stays out of it
    while start < aligned[0] and re.fullmatch(r"[\s}\]);,]*", lines[start - 1]) and ends[start]:
        start += 1
    end = aligned[-1]
    while end < last and lines[end].strip() != "" or end < last and not ends[end]:
        end += 1
    while cls[end] == "B":
        end -= 1
    return start, end


def trailing_comment(line):
    return re.search(r"\S.*//", line) is not None and not line.lstrip().startswith("//")


def indent_of(line):
    return line[: len(line) - len(line.lstrip(" \t"))]


def unfence(path):
    text = Path(path).read_text()
    lines = text.split("\n")
    fences = [f for f in classes(path) if "S" in f[2].values()]
    if not fences:
        return False
    drop = set()
    before = {}  # line number -> fence lines to insert before it
    after = {}
    ends_in_comment = set()
    for off, on, cls, ends in fences:
        drop.add(off)
        drop.add(on)
        n = off + 1
        while n < on:
            if cls[n] == "S":
                n += 1
                continue
            first = n
            while n < on and cls[n] != "S":
                n += 1
            last = n - 1
            while first <= last and lines[first - 1].strip() == "":
                first += 1
            while last >= first and cls[last] == "B":
                last -= 1
            table = table_lines(lines, cls, ends, first, last) if first <= last else None
            if table:
                first, last = table
                indent = min((indent_of(lines[k - 1]) for k in range(first, last + 1) if cls[k] == "D"), key=len)
                before.setdefault(first, []).append(indent + "// clang-format off")
                if trailing_comment(lines[last - 1]) and last < len(lines) and lines[last].strip() == "":
                    last += 1  # below the blank line that is there
                after.setdefault(last, []).append(indent + "// clang-format on")
                ends_in_comment.add(last)
    result = []
    for n, line in enumerate(lines, start=1):
        # the formatter would take a comment right below a trailing comment for its next line
        if n in before and result and trailing_comment(result[-1]):
            result.append("")
        result.extend(before.get(n, []))
        if n not in drop:
            result.append(line)
        if n in ends_in_comment and trailing_comment(line):
            result.append("")
        result.extend(after.get(n, []))
    Path(path).write_text("\n".join(result))
    return True


def main():
    formatter = shutil.which("clang-format-14") or shutil.which("clang-format")
    status = 0
    for path in sys.argv[1:]:
        if unfence(path):
            subprocess.run([formatter, "--style=file", "-i", path], check=True)
            left = subprocess.run(["awk", "-f", str(AWK), path], capture_output=True, text=True).stdout
            if left:
                print(left, end="")
                status = 1
            else:
                print(f"unfence: {path}")
    return status


if __name__ == "__main__":
    sys.exit(main())
