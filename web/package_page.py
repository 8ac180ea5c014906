#!/usr/bin/env python3
"""Puts the web build's page together in its served folder.

Every file but index.html is named by the build's hash (the first 12 hex
digits of a SHA-256 over all of them: zandrik-0123456789ab.wasm), so a new
build is never mixed with a cached old one and a server can keep them
immutable; index.html is rewritten to name them, and carries a manifest of
the names, the build's hash and the programs' sizes for page.js (its loading
progress and the key of the data it keeps for the next visit). Beside every
compressible file go NAME.br (brotli, best) and NAME.gz (gzip -9) for a
server to send as they are. The favicon and the picture a shared link shows
are given as PNG files (drawn by the native tools at build time).

usage: package_page.py MADE_DIR OUT_DIR ICON.png SHARE.png
"""
import gzip
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys

# The page's files as the build makes them, and what each is called when served.
ASSETS = ['page.css', 'page.js', 'screen.js', 'vga_shader.js', 'viewer.js', 'zandrik.js', 'zandrik.wasm', 'forge.js',
          'forge.wasm', 'forge_worker.js']
COMPRESSED = ('.html', '.js', '.css', '.wasm', '.json')


def fail(message):
    print('package_page: ' + message, file=sys.stderr)
    sys.exit(1)


def served_name(name, build):
    stem, extension = os.path.splitext(name)
    return '%s-%s%s' % (stem.replace('_', '-'), build, extension)


def compress(path):
    with open(path, 'rb') as source:
        data = source.read()
    with open(path + '.gz', 'wb') as out:
        out.write(gzip.compress(data, compresslevel=9, mtime=0))
    try:
        subprocess.run(['brotli', '--best', '--force', '--output=' + path + '.br', path], check=True)
    except FileNotFoundError:
        fail('no brotli command (Debian: apt-get install brotli, or scripts/install-deps)')
    except subprocess.CalledProcessError as error:
        fail('brotli failed on %s (exit %d)' % (path, error.returncode))


def main():
    if len(sys.argv) != 5:
        fail('usage: package_page.py MADE_DIR OUT_DIR ICON.png SHARE.png')
    made, out, icon, share = sys.argv[1:]
    files = {}
    for name in ASSETS + ['index.html']:
        try:
            with open(os.path.join(made, name), 'rb') as source:
                files[name] = source.read()
        except OSError as error:
            fail('cannot read %s: %s' % (os.path.join(made, name), error.strerror))
    for name, path in (('icon.png', icon), ('share.png', share)):
        try:
            with open(path, 'rb') as source:
                files[name] = source.read()
        except OSError as error:
            fail('cannot read %s: %s' % (path, error.strerror))
    digest = hashlib.sha256()
    for name in sorted(files):
        digest.update(name.encode() + b'\0' + hashlib.sha256(files[name]).digest())
    build = digest.hexdigest()[:12]
    names = {name: served_name(name, build) for name in files if name != 'index.html'}

    page = files['index.html'].decode('utf-8')
    for name, served in names.items():
        page = re.sub(r'(src|href|content)="%s"' % re.escape(name), r'\1="%s"' % served, page)
    manifest = {
        'build': build,
        'files': {name: names[name] for name in ('zandrik.js', 'zandrik.wasm', 'forge.js', 'forge.wasm',
                                                 'forge_worker.js')},
        'bytes': {name: len(files[name]) for name in ('zandrik.js', 'zandrik.wasm', 'forge.wasm')},
    }
    marker = '<script id="build" type="application/json">{}</script>'
    if marker not in page:
        fail('index.html has no %s to fill' % marker)
    page = page.replace(marker, marker.replace('{}', json.dumps(manifest, sort_keys=True)))
    for name in names:
        if re.search(r'(src|href)="%s"' % re.escape(name), page):
            fail('index.html still names %s' % name)

    # A fresh folder: no file of an older build stays to be served.
    if os.path.isdir(out):
        shutil.rmtree(out)
    os.makedirs(out)
    for name, served in names.items():
        with open(os.path.join(out, served), 'wb') as target:
            target.write(files[name])
    with open(os.path.join(out, 'index.html'), 'w', encoding='utf-8') as target:
        target.write(page)
    for entry in sorted(os.listdir(out)):
        if entry.endswith(COMPRESSED):
            compress(os.path.join(out, entry))
    print('package_page: build %s in %s' % (build, out))


if __name__ == '__main__':
    main()
