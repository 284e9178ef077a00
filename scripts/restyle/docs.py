#!/usr/bin/env python3
"""Brings the guides in line with each step of the restyle; a sentence already changed is left.

    docs.py vcore | world | format
"""
import sys


def edit(path, pairs):
    with open(path, encoding='utf-8') as f:
        text = f.read()
    for old, new in pairs:
        if new in text:
            continue
        if old not in text:
            print(f'restyle: {path}: the passage to change was not found; left as it is:\n  {old[:100]}...', file=sys.stderr)
            continue
        text = text.replace(old, new, 1)
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text)


VCORE_SECTION = '''### Inside `vcore/`

The core is one library in folders by what they hold. From the bottom: `locks/` (the mutex, its
holder, the read-write lock), `refs/` (the memory manager and allocators, the object arena,
strong and weak references with their count block, trackers and liveness tokens, shared arrays,
values made on first write), `delegates/` (functor references, bound calls, delegates),
`strings/` (UTF-16 strings, string buffers, the formatter), `containers/` (the general object,
lists, the object B-tree, the animation key container, self-trees, unique names), `logs/` (the
core's start and clocks, the log and its files, the log manager and reader), `events/` (event
ids, data, handlers and connectors), `tasks/` (threads, the task manager with its lists,
processors and threads, timeouts, undo/redo lists, progress), `maths/` (vectors, matrices,
quaternions, checked arithmetic), `files/` (files, paths, folder scans, data blocks and their
objects, data packs) and `geometry/` (boxes, the pathfinding cut's triangles, triangle geometry).
A folder includes only the folders before it; `scripts/check-layers.sh` checks this order too.

'''


def vcore():
    edit('docs/architecture.md', [('### Inside `engine/`\n', VCORE_SECTION + '### Inside `engine/`\n')])


def world():
    edit('docs/architecture.md', [
        ('''`base/` (what every other folder builds on: event
ids, the message handler and forwarder, input, the world keeper, the registry and factory
templates with their entries and keys, the world events, the names spelled once, and
`VWorld_Services`, the world as the folders below it see it), `world/` (the `VWorld` aggregate,
the class registration and the game-module interface),''',
         '''`base/` (what every other folder builds on: event
ids, the message handler and forwarder, input, the world events, the names spelled once),
`world/` (the world's files: the `VWorld` aggregate, the class registration and the game-module
interface, and, named `vworld_*`, what the folders below see of the world: the world keeper, the
registry and factory templates with their entries and keys, and `VWorld_Services`),'''),
        ('''`render/`, `resource/`, `geometry/`, `world/`; a folder includes only the folders before it.''',
         '''`render/`, `resource/`, `geometry/`, `world/`; a folder includes only the folders before it. The
world's `vworld_*` files rank with `base/`: every folder may include them, and they include only
`base/`.'''),
    ])


def format_():
    edit('docs/developing.md', [
        ('''The root `.clang-format` describes the layout of `vcore/`,
`engine/` and their tests; the `compat/` layers keep their own.''',
         '''The root `.clang-format` describes the layout of every C++
folder; the declarations a header lays out as a table of contents stand between
`// clang-format off` and `// clang-format on` lines and keep their hand alignment.'''),
        ('''(`scripts/check-format.sh`: the folders it names follow `.clang-format`;
`--fix` formats them)''',
         '''(`scripts/check-format.sh`: every C++ folder follows `.clang-format`;
`--fix` formats the files that do not)'''),
    ])


if __name__ == '__main__':
    {'vcore': vcore, 'world': world, 'format': format_}[sys.argv[1]]()
