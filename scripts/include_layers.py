#!/usr/bin/env python3
"""Checks the layers of the sources: every include of a project header goes to
the same layer or one below, no two modules (a header and its source)
include each other round a circle, and the engine includes no header of the operating system.

The layers, lowest first (a file is in the first layer whose pattern its
path matches):

  core    the operating-system seam (platform/); the job record; the
          solver; the table writer and the parameter reader, side by side;
          one job's sequence; the flag loop; the solver's main
  engine  engine/: the plate computations, free of the operating system
  python  python/: the Python module over the engine, beside plate_ctl
  sys     plate_ctl's operating-system calls and generic helpers
  exports tables, CSV, workbooks and plots written out
  resident and study, side by side: the solver's process and protocol, and
          the worker processes of a study; neither includes the other
  cli     the command table and one file a command
  main    plate_ctl's main

Run from the repository's top folder; prints each fault and exits 1 when
there is one.
"""
import os
import re
import sys

# (pattern, layer, rank); within a rank, layers of different names may not
# include each other.
LAYERS = [
    (r'src/platform/', 'platform', 0),
    (r'src/job/plate_job\.', 'record', 1),
    (r'src/solver/', 'solver', 2),
    (r'src/output/', 'output', 3),
    (r'src/input/', 'input', 3),
    (r'src/job/job_sequence\.', 'sequence', 4),
    (r'src/job/job_loop\.', 'loop', 5),
    (r'src/job/solver_arguments\.', 'arguments', 5),
    (r'src/main\.cpp$', 'solver main', 6),
    (r'engine/', 'engine', 10),
    (r'python/', 'python', 15),
    (r'tools/plate_ctl/src/engine_names\.h$', 'sys', 20),
    (r'tools/plate_ctl/src/sys/', 'sys', 20),
    (r'tools/plate_ctl/src/exports/', 'exports', 30),
    (r'tools/plate_ctl/src/resident/', 'resident', 40),
    (r'tools/plate_ctl/src/study/', 'study', 40),
    (r'tools/plate_ctl/src/cli/', 'cli', 50),
    (r'tools/plate_ctl/src/main\.cpp$', 'main', 60),
]

# Where a quoted include is looked for, in order.
INCLUDE_DIRS = ['src', '.', 'tools/plate_ctl/src']

# System headers that the engine may not include: it opens no file, starts
# no process, and reads no clock, terminal or environment.
ENGINE_FORBIDDEN = re.compile(
    r'^(unistd\.h|fcntl\.h|sys/.*|windows\.h|fstream|filesystem|thread|chrono|iconv\.h|'
    r'dirent\.h|signal\.h|csignal|pthread\.h|xlsxwriter\.h|CLI/.*)$')

# The one engine header that may start threads: a study's checks spread over
# the cores (engine/case_ranges.h).
ENGINE_THREADS = {'engine/case_ranges.h'}
ENGINE_THREAD_HEADERS = {'thread', 'system_error'}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]', re.M)


def layer_of(path):
    for pattern, name, rank in LAYERS:
        if re.match(pattern, path):
            return name, rank
    return None


def sources():
    for top in ['src', 'engine', 'python', 'tools/plate_ctl/src']:
        for folder, _, names in os.walk(top):
            for name in names:
                if not name.endswith(('.cpp', '.h')) or name.endswith('_test.cpp'):
                    continue
                path = os.path.join(folder, name).replace(os.sep, '/')
                if '/tests/' in path:
                    continue
                yield path


def module_of(path):
    """A header and its source are one module: the path without its extension."""
    return os.path.splitext(path)[0]


def resolve(including, target):
    here = os.path.dirname(including)
    for base in [here] + INCLUDE_DIRS:
        candidate = os.path.normpath(os.path.join(base, target)).replace(os.sep, '/')
        if os.path.isfile(candidate):
            return candidate
    return None


def main():
    faults = []
    files = sorted(sources())
    graph = {}
    for path in files:
        text = open(path, encoding='utf-8', errors='replace').read()
        own = layer_of(path)
        if own is None:
            faults.append(f'{path}: in no layer (add its folder to scripts/include_layers.py)')
            continue
        graph.setdefault(module_of(path), [])
        for kind, target in INCLUDE.findall(text):
            if kind == '<':
                if own[0] == 'engine' and ENGINE_FORBIDDEN.match(target) and not (
                        path in ENGINE_THREADS and target in ENGINE_THREAD_HEADERS):
                    faults.append(f'{path}: the engine includes <{target}>')
                continue
            found = resolve(path, target)
            if found is None:
                continue
            if module_of(found) != module_of(path):
                graph[module_of(path)].append(module_of(found))
            other = layer_of(found)
            if other is None:
                continue
            if other[1] > own[1]:
                faults.append(f'{path} ({own[0]}) includes {found}, of the higher layer {other[0]}')
            elif other[1] == own[1] and other[0] != own[0]:
                faults.append(f'{path} ({own[0]}) includes {found}, of the layer {other[0]} '
                              f'beside it')

    # Circles of includes between modules, by depth-first search.
    state = {}
    stack = []

    def visit(node):
        state[node] = 'open'
        stack.append(node)
        for nxt in graph.get(node, []):
            if state.get(nxt) == 'open':
                circle = stack[stack.index(nxt):] + [nxt]
                faults.append('a circle of includes between modules: ' + ' -> '.join(circle))
            elif nxt not in state:
                visit(nxt)
        stack.pop()
        state[node] = 'done'

    sys.setrecursionlimit(10000)
    for node in graph:
        if node not in state:
            visit(node)

    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
