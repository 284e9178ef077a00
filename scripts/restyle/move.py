#!/usr/bin/env python3
"""Moves files with git mv and rewrites every reference to them in the tracked text files.

    move.py vcore      vcore's own files into folders by what they hold
    move.py world      engine/base/vworld_* beside the world in engine/world/

Run from the repository's top on a clean tree; the caller commits.
"""
import os
import re
import subprocess
import sys

# vcore's folders, from the bottom; a folder includes only the ones before it.
VCORE_ORDER = ['locks', 'refs', 'delegates', 'strings', 'containers', 'logs', 'events', 'tasks', 'maths', 'files', 'geometry']
VCORE_FOLDERS = {
    'locks': 'vmutex vmutexlock vreadwritelock',
    'refs': 'vmemoryallocator vmemorymanager vobjectarena vrefcountblock vstrongref vweakref vtracker vspecialtracked vsharedarray vmadeonwrite',
    'delegates': 'vfunctorref vbinder vboundcall vdelegate',
    'strings': 'vstring vstringbuffer vformatter',
    'containers': 'vgeneralobj vlist vobjbtree vkeycontainer_btree vselftree vuniquename',
    'logs': 'vcore vlog vlogfile vlogmanager vlogreader vlogredirect',
    'events': 'veventconnector veventdata veventhandler veventid',
    'tasks': 'vthread vtaskthread vtaskman vtasklist vtaskprocessor vtimeout vundoredotasklist vprogressinterface',
    'maths': 'vmathmatrix vmathquaternion vmathvector vcheckedmath',
    'files': 'vfile vffile vfileread vpath vdirectoryscan vdatablock vdatablockobj vatdatapack vatdatapackfile vatdatapackvfile',
    'geometry': 'vboundingbox vgeometry vpathtriangle',
}
# a file added since the table was written goes by its name's beginning
VCORE_PREFIXES = [('vlog', 'logs'), ('vevent', 'events'), ('vtask', 'tasks'), ('vmath', 'maths'), ('vatdatapack', 'files'),
                  ('vdatablock', 'files'), ('vfile', 'files'), ('vstring', 'strings'), ('vmutex', 'locks'), ('vthread', 'tasks')]
SOURCE_EXTENSIONS = ('.h', '.cpp', '.inl')
TEXT_EXTENSIONS = ('.h', '.cpp', '.inl', '.hlsl', '.cmake', '.txt', '.md', '.sh', '.py', '.in')


def git(*args):
    return subprocess.run(['git', *args], check=True, capture_output=True, text=True).stdout


def tracked_text_files():
    for path in git('ls-files', '-z').split('\0'):
        if path and (path.endswith(TEXT_EXTENSIONS) or os.path.basename(path) == 'CMakeLists.txt') and os.path.isfile(path):
            yield path


def rewrite(pattern, replace, paths=None):
    changed = 0
    for path in paths if paths is not None else tracked_text_files():
        try:
            with open(path, encoding='utf-8') as f:
                text = f.read()
        except UnicodeDecodeError:
            continue
        new = pattern.sub(replace, text)
        if new != text:
            with open(path, 'w', encoding='utf-8') as f:
                f.write(new)
            changed += 1
    return changed


def vcore_folder_of(stem):
    for folder, names in VCORE_FOLDERS.items():
        if stem in names.split():
            return folder
    for prefix, folder in VCORE_PREFIXES:
        if stem.startswith(prefix):
            return folder
    return None


def move_vcore():
    files = [name for name in sorted(os.listdir('vcore')) if os.path.isfile(os.path.join('vcore', name)) and name.endswith(SOURCE_EXTENSIONS)]
    places = {}
    unknown = []
    for name in files:
        stem = os.path.splitext(name)[0]
        folder = vcore_folder_of(stem)
        if folder is None:
            unknown.append(name)
        else:
            places[name] = folder
    if unknown:
        sys.exit('restyle: no vcore folder for ' + ', '.join(unknown) + ' (add it to VCORE_FOLDERS in scripts/restyle/move.py)')
    for name, folder in places.items():
        os.makedirs(os.path.join('vcore', folder), exist_ok=True)
        git('mv', os.path.join('vcore', name), os.path.join('vcore', folder, name))
    names = '|'.join(re.escape(name) for name in sorted(places, key=len, reverse=True))
    # "vcore/<file>" wherever the tree names it: includes, docs, the log's own path
    pattern = re.compile(r'(?<![\w/])vcore/(' + names + r')\b')
    count = rewrite(pattern, lambda m: 'vcore/' + places[m.group(1)] + '/' + m.group(1))
    # the same in a test's pattern for log lines, whose source paths name the new folder
    stems = {os.path.splitext(name)[0]: folder for name, folder in places.items()}
    escaped = '|'.join(re.escape(stem) for stem in sorted(stems, key=len, reverse=True))
    pattern = re.compile(r'(?<![\w/])vcore/(' + escaped + r')(\\\\\.|\\\.)(h|cpp|inl)\b')
    count += rewrite(pattern, lambda m: 'vcore/' + stems[m.group(1)] + '/' + m.group(1) + m.group(2) + m.group(3))
    # the source lists name the sources relative to vcore/
    lists = [os.path.join('vcore', name) for name in os.listdir('vcore') if name.endswith('.cmake') or name == 'CMakeLists.txt']
    pattern = re.compile(r'(?<=[\s/(])(' + names + r')(?=[\s)])')
    rewrite(pattern, lambda m: places[m.group(1)] + '/' + m.group(1), lists)
    print(f'restyle: {len(places)} vcore file(s) moved, {count} file(s) rewritten')


def move_world():
    files = [name for name in sorted(os.listdir('engine/base')) if name.startswith('vworld_') and name.endswith(SOURCE_EXTENSIONS)]
    clash = [name for name in files if os.path.exists(os.path.join('engine/world', name))]
    if clash:
        sys.exit('restyle: engine/world already holds ' + ', '.join(clash))
    for name in files:
        git('mv', os.path.join('engine/base', name), os.path.join('engine/world', name))
    if not files:
        print('restyle: no engine/base/vworld_* file to move')
        return
    names = '|'.join(re.escape(name) for name in sorted(files, key=len, reverse=True))
    count = rewrite(re.compile(r'(?<![\w/])engine/base/(' + names + r')\b'), lambda m: 'engine/world/' + m.group(1))
    count += rewrite(re.compile(r'(?<![\w/])base/(' + names + r')\b'), lambda m: 'world/' + m.group(1), [p for p in tracked_text_files() if p.endswith('.md')])
    print(f'restyle: {len(files)} world file(s) moved, {count} file(s) rewritten')


if __name__ == '__main__':
    {'vcore': move_vcore, 'world': move_world}[sys.argv[1]]()
