#!/usr/bin/env python3
"""Puts the hand-laid tables of contents of the given C++ files between clang-format off/on lines.

The formatter cannot keep a header's table of contents (each name in one column, short comments
beside it), so every statement at namespace scope that is laid out so is kept as written: a
class, struct, union or enum whose body holds such a line is kept whole, with the statements
around it that are laid out so too. Function bodies are left to the formatter.
"""
import re
import sys

OFF = '// clang-format off'
ON = '// clang-format on'
TYPE_RE = re.compile(r'(^|[^\w])(class|struct|union|enum)\b')
NAMESPACE_RE = re.compile(r'(^|[^\w])namespace\b|extern\s+""')


def strip_code(line, state):
    """The line's code with comments blanked and strings emptied; state carries open comments."""
    out = []
    i = 0
    n = len(line)
    while i < n:
        if state['comment']:
            end = line.find('*/', i)
            if end < 0:
                return ''.join(out)
            state['comment'] = False
            i = end + 2
            continue
        if state['raw'] is not None:
            end = line.find(state['raw'], i)
            if end < 0:
                return ''.join(out)
            i = end + len(state['raw'])
            state['raw'] = None
            out.append('""')
            continue
        c = line[i]
        if line.startswith('//', i):
            break
        if line.startswith('/*', i):
            state['comment'] = True
            i += 2
            continue
        m = re.match(r'(?:u8|u|U|L)?R"([^(\s]*)\(', line[i:])
        if m and (i == 0 or not (line[i - 1].isalnum() or line[i - 1] == '_')):
            state['raw'] = ')' + m.group(1) + '"'
            i += m.end()
            continue
        if c == '"' or (c == "'" and not (i > 0 and line[i - 1].isdigit() and i + 1 < n and line[i + 1].isalnum())):
            q = c
            i += 1
            while i < n and line[i] != q:
                i += 2 if line[i] == '\\' else 1
            i += 1
            out.append(q + q)
            continue
        out.append(c)
        i += 1
    return ''.join(out)


def hand_laid(line, depth):
    """A line laid out by hand: a tab after the start of its text, more leading tabs than its
    depth, or a trailing comment set apart by more than one space."""
    text = line.lstrip('\t ')
    if not text or text.startswith(('//', '*', '/*', '#')):
        return False
    code = text.split('//', 1)
    if re.fullmatch(r'[{}();,\s]*', code[0]):
        return False
    if '\t' in text.rstrip():
        return True
    leading = len(line) - len(line.lstrip('\t'))
    if leading > depth + 1:
        return True
    return len(code) == 2 and re.search(r'\S {2,}$', code[0]) is not None and '"' not in code[0]


def statements(lines):
    """(first, last, laid) for each statement at namespace scope, in order; a function definition
    is never laid."""
    state = {'comment': False, 'raw': None}
    stack = []
    result = []
    current = None          # [first, last, laid] of the statement being read
    text = ''               # its code so far at its own level
    directive = False       # inside a preprocessor line continued with backslashes
    head_text = ''          # the code before the first brace of the statement being read
    macro = None
    for index, line in enumerate(lines):
        in_comment = state['comment'] or state['raw'] is not None
        if not in_comment and (directive or line.lstrip().startswith('#')):
            # a macro's body is left whole: no marker may split it, and its braces are its own;
            # a macro of several lines laid out by hand is kept as a statement of its own
            if not directive:
                macro = [index, index, False] if current is None and line.rstrip().endswith('\\') else None
            if macro is not None:
                macro[1] = index
                macro[2] = macro[2] or '\t' in line.lstrip('\t ').rstrip(' \\\t')
            directive = line.rstrip().endswith('\\')
            if not directive and macro is not None:
                result.append(tuple(macro))
                macro = None
            if current is not None:
                current[1] = index
            continue
        code = strip_code(line, state)
        depth = len(stack)
        at_namespace = all(kind == 'namespace' for kind in stack)
        in_type = any(kind == 'type' for kind in stack)
        if code.strip().startswith('#') and at_namespace and current is None:
            continue
        if not in_comment and code.strip():
            if current is None and at_namespace:
                current = [index, index, False, False]
                text = ''
                head_text = ''
            if current is not None and (at_namespace or in_type) and hand_laid(line, depth):
                current[2] = True
            # a table at namespace scope with several entries on a line is laid out by hand
            if current is not None and not at_namespace and not in_type and '=' in head_text and re.search(r'\}\s*,\s*\{', code):
                current[2] = True
        for c in code:
            if c == '{':
                head = text
                if all(kind == 'namespace' for kind in stack):
                    head_text = head
                    if NAMESPACE_RE.search(head) and '=' not in head:
                        kind = 'namespace'
                        current = None
                    elif TYPE_RE.search(head) and '=' not in head and '(' not in head:
                        kind = 'type'
                    else:
                        kind = 'block'
                        # a function's definition is the formatter's, whatever its signature's layout
                        if current is not None and '=' not in head:
                            current[3] = True
                else:
                    kind = 'type' if TYPE_RE.search(head) and '=' not in head and '(' not in head else 'block'
                stack.append(kind)
                text = ''
            elif c == '}':
                if stack:
                    stack.pop()
                text = ''
                if all(kind == 'namespace' for kind in stack) and current is not None:
                    # a function body ends its statement here; a type or an initializer at ';'
                    if not current_needs_semicolon(lines, index, code):
                        current[1] = index
                        result.append((current[0], current[1], current[2] and not current[3]))
                        current = None
                elif all(kind == 'namespace' for kind in stack):
                    pass
            elif c == ';':
                if all(kind == 'namespace' for kind in stack) and current is not None:
                    current[1] = index
                    result.append((current[0], current[1], current[2] and not current[3]))
                    current = None
                text = ''
            else:
                text += c
        if current is not None:
            current[1] = index
    return result


def current_needs_semicolon(lines, index, code):
    """Whether the brace closed on this line is followed by a ';' (a type or an initializer)."""
    after = code[code.rfind('}') + 1:].strip()
    if after:
        return after.startswith((';', ',', ')')) or re.match(r'\w', after) is not None
    for next_line in lines[index + 1:index + 3]:
        stripped = next_line.strip()
        if stripped:
            return stripped.startswith(';')
    return False


def regions(lines):
    found = []
    for first, last, laid in statements(lines):
        if not laid:
            continue
        if found:
            between = lines[found[-1][1] + 1:first]
            if all(not l.strip() or l.strip().startswith('//') for l in between):
                found[-1][1] = last
                continue
        found.append([first, last])
    return found


def process(path):
    with open(path, encoding='utf-8') as f:
        text = f.read()
    if OFF in text:
        return False
    lines = text.split('\n')
    found = regions(lines)
    if not found:
        return False
    starts = {first: last for first, last in found}
    ends = {last: first for first, last in found}
    out = []
    for index, line in enumerate(lines):
        if index in starts:
            out.append(re.match(r'[\t ]*', line).group(0) + OFF)
        out.append(line)
        if index in ends:
            out.append(re.match(r'[\t ]*', lines[ends[index]]).group(0) + ON)
    with open(path, 'w', encoding='utf-8') as f:
        f.write('\n'.join(out))
    return True


if __name__ == '__main__':
    changed = sum(1 for p in sys.argv[1:] if process(p))
    print(f'regions: {changed} file(s) keep hand-laid declarations', file=sys.stderr)
