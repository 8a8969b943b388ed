#!/usr/bin/env python3
"""Lists the functions of C++ sources whose bodies run past a number of lines
(80 unless --limit=N); --tree looks at every source of src/, engine/,
python/ and tools/ apart from tests. Exits 1 when it lists any.

A body is a brace block opened at namespace or class level after a closing
parenthesis (a function's or a lambda's signature, const/noexcept/override and
an initializer list allowed between); its length is the count of lines from the
signature's line to the closing brace. Comments, strings and preprocessor lines
are skipped when the braces are counted.
"""
import re
import sys

def strip(text):
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith('//', i):
            j = text.find('\n', i)
            i = n if j < 0 else j
        elif text.startswith('/*', i):
            j = text.find('*/', i + 2)
            seg = text[i:(n if j < 0 else j + 2)]
            out.append('\n' * seg.count('\n'))
            i = n if j < 0 else j + 2
        elif c == 'R' and text.startswith('R"', i):
            m = re.match(r'R"([^(]*)\(', text[i:])
            end = text.find(')' + m.group(1) + '"', i)
            seg = text[i:end + len(m.group(1)) + 2]
            out.append('""' + '\n' * seg.count('\n'))
            i = end + len(m.group(1)) + 2
        elif c in '"\'':
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == '\\' else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    lines = ''.join(out).split('\n')
    return '\n'.join('' if l.lstrip().startswith('#') else l for l in lines)

def long_functions(path, limit):
    text = strip(open(path, encoding='utf-8', errors='replace').read())
    found = []
    stack = []  # (kind, start line)
    line = 1
    last_sig = None  # line of the ')' most recently seen at this level
    pending = ''
    for i, c in enumerate(text):
        if c == '\n':
            line += 1
        if c == '{':
            head = pending.strip()
            in_function = any(k == 'f' for k, *_ in stack)
            is_function = (not in_function and re.search(
                r'\)\s*(const|noexcept|override|final|mutable|->[^{;]*|\s|:[^;{]*)*$', head)
                and not re.search(r'\b(namespace|struct|class|enum|union)\b[^()]*$', head))
            if is_function:
                # The signature starts where the statement does.
                start = line - head.count('\n')
                stack.append(('f', start, head))
            else:
                stack.append(('b', line, head))
            pending = ''
        elif c == '}':
            if stack:
                kind, start, head = stack.pop()
                if kind == 'f' and line - start + 1 > limit:
                    name = re.findall(r'([~\w:]+)\s*\(', head)
                    found.append((path, start, line - start + 1, name[0] if name else '?'))
            pending = ''
        elif c == ';':
            if not any(k == 'f' for k, *_ in stack):
                pending = ''
        else:
            if not any(k == 'f' for k, *_ in stack):
                pending += c
    return found

def tree_sources():
    """The sources of the solver, the engine and the tools, tests aside."""
    import os
    for top in ['src', 'engine', 'python', 'tools']:
        for folder, _, names in os.walk(top):
            for name in sorted(names):
                path = os.path.join(folder, name).replace(os.sep, '/')
                if (name.endswith(('.cpp', '.h')) and not name.endswith('_test.cpp')
                        and '/tests/' not in path):
                    yield path


def main():
    limit = 80
    args = sys.argv[1:]
    if args and args[0].startswith('--limit='):
        limit = int(args[0].split('=', 1)[1])
        args = args[1:]
    if args == ['--tree']:
        args = sorted(tree_sources())
    found = []
    for path in args:
        found += long_functions(path, limit)
    for path, start, length, name in found:
        print(f'{path}:{start}: {name} is {length} lines (limit {limit})')
    return 1 if found else 0

if __name__ == '__main__':
    sys.exit(main())
