#!/usr/bin/env python3
"""Builds the Debian packages of the game and the room server into a scratch
folder, unpacks them and checks what they hold: the files, the control data,
the desktop entry, the service unit, the licences and the dependencies; then
runs the unpacked server with its packaged settings file (on a free loopback
port, its paths pointed into the unpacked tree) until it answers /health, and
the unpacked game until it has rendered a frame offscreen.

check_packages.py --build BUILD --source SOURCE [--cpack CPACK] [--keep] [--lintian]
"""

import argparse
import fnmatch
import glob
import gzip
import os
import re
import selectors
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

GAME = 'partycards'
SERVER = 'partycards-server'
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print('FAIL: ' + what)
    return ok


def run(cmd, **kw):
    kw.setdefault('stdout', subprocess.PIPE)
    kw.setdefault('stderr', subprocess.STDOUT)
    kw.setdefault('text', True)
    return subprocess.run(cmd, **kw)


def control_fields(deb):
    out = run(['dpkg-deb', '-f', deb]).stdout
    fields, key = {}, None
    for line in out.splitlines():
        if line.startswith(' ') and key:
            fields[key] += '\n' + line
        elif ':' in line:
            key, value = line.split(':', 1)
            fields[key] = value.strip()
    return fields


def depends_names(fields):
    names = set()
    for part in fields.get('Depends', '').split(','):
        for alt in part.split('|'):
            alt = alt.strip()
            if alt:
                names.add(re.split(r'[\s(]', alt)[0])
    return names


def unpack(deb, into):
    tree, control = os.path.join(into, 'tree'), os.path.join(into, 'control')
    os.makedirs(into)
    r1 = run(['dpkg-deb', '-x', deb, tree])
    r2 = run(['dpkg-deb', '-e', deb, control])
    if r1.returncode or r2.returncode:
        sys.exit('cannot unpack %s:\n%s%s' % (deb, r1.stdout, r2.stdout))
    return tree, control


def png_size(path):
    with open(path, 'rb') as f:
        head = f.read(24)
    if head[:8] != b'\x89PNG\r\n\x1a\n':
        return None
    return struct.unpack('>II', head[16:24])


def multiarch():
    r = run(['dpkg-architecture', '-qDEB_HOST_MULTIARCH'])
    return r.stdout.strip() if r.returncode == 0 else 'x86_64-linux-gnu'


def owning_package(path):
    r = run(['dpkg', '-S', path])
    if r.returncode != 0:
        return None
    return r.stdout.split(':', 1)[0].strip()


def qml_modules_needed(source):
    """The QML modules the game's files import, with what they import in turn."""
    qml_root = '/usr/lib/%s/qt6/qml' % multiarch()
    pending = set()
    for path in glob.glob(os.path.join(source, 'qml', '**', '*.qml'), recursive=True):
        with open(path, encoding='utf-8') as f:
            for line in f:
                m = re.match(r'\s*import\s+([A-Za-z][\w.]*)', line)
                if m and m.group(1) != 'Game':
                    pending.add(m.group(1))
    modules = {}
    while pending:
        name = pending.pop()
        if name in modules:
            continue
        qmldir = os.path.join(qml_root, *name.split('.'), 'qmldir')
        modules[name] = qmldir
        if os.path.exists(qmldir):
            with open(qmldir, encoding='utf-8') as f:
                for line in f:
                    m = re.match(r'(?:import|depends)\s+([A-Za-z][\w.]*)', line)
                    if m and m.group(1) not in modules:
                        pending.add(m.group(1))
    return modules


def copyright_patterns(path):
    patterns, text = [], open(path, encoding='utf-8').read()
    for m in re.finditer(r'^Files:(.*(?:\n .*)*)', text, re.M):
        patterns += m.group(1).split()
    return text, patterns


def covered(rel, patterns):
    """The most specific Files: pattern matching rel (a later match wins, as in the format)."""
    hit = None
    for p in patterns:
        if fnmatch.fnmatchcase(rel, p):
            hit = p
    return hit


def check_copyright(tree, pkg, source):
    path = os.path.join(tree, 'usr/share/doc', pkg, 'copyright')
    if not check(os.path.isfile(path), '%s: /usr/share/doc/%s/copyright' % (pkg, pkg)):
        return
    text, patterns = copyright_patterns(path)
    check(text.startswith('Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/'),
          '%s: copyright in the machine-readable format' % pkg)
    # Every bundled font file falls under a paragraph of its own, and every
    # licence named has its text.
    for font in sorted(os.listdir(os.path.join(source, 'resources/fonts'))):
        if font.endswith(('.ttf', '.otf')):
            check(covered('resources/fonts/' + font, patterns) not in (None, '*'),
                  '%s: copyright covers resources/fonts/%s' % (pkg, font))
    named = set()
    for m in re.finditer(r'^License: (.+)$', text, re.M):
        named.update(x.strip() for x in re.split(r'\band\b|\bor\b', m.group(1)))
    for licence in named:
        has_text = re.search(r'^License: %s\n \S' % re.escape(licence), text, re.M)
        check(has_text, '%s: copyright gives the text of %s' % (pkg, licence))
    check('SIL OPEN FONT LICENSE' in text.upper() or 'PREAMBLE' in text, '%s: OFL text present' % pkg)
    log = os.path.join(tree, 'usr/share/doc', pkg, 'changelog.gz')
    if check(os.path.isfile(log), '%s: changelog.gz' % pkg):
        check(gzip.open(log, 'rt').read().startswith(pkg + ' ('), '%s: changelog names the package' % pkg)


def check_manual(tree, rel, pkg):
    path = os.path.join(tree, rel)
    if check(os.path.isfile(path), '%s: manual page /%s' % (pkg, rel)):
        text = gzip.open(path, 'rt').read()
        check(text.startswith('.TH ') and '@' not in text.split('\n', 1)[0],
              '%s: manual page has its header filled in' % pkg)
        man = shutil.which('man')
        if man:
            r = run([man, '--warnings', '-l', path], env=dict(os.environ, MANWIDTH='80', MAN_KEEP_STDERR='1'))
            check(r.returncode == 0 and 'warning' not in r.stdout.lower(), '%s: man renders it: %s' % (pkg, r.stdout[-400:]))


def no_runpath(binary, what):
    r = run(['readelf', '-d', binary])
    check(r.returncode == 0, what + ': readelf -d')
    check('RPATH' not in r.stdout and 'RUNPATH' not in r.stdout, what + ': no RPATH/RUNPATH into the build tree')


def check_game(deb, work, source):
    fields = control_fields(deb)
    tree, control = unpack(deb, os.path.join(work, 'game'))
    check(fields.get('Package') == GAME, 'game: package name')
    check(fields.get('Section') == 'games', 'game: section games')
    binary = os.path.join(tree, 'usr/games/partycards')
    if check(os.access(binary, os.X_OK), 'game: /usr/games/partycards executable'):
        no_runpath(binary, 'game')

    deps = depends_names(fields)
    # dpkg-shlibdeps ran: the Qt and C libraries the binary links.
    for lib in ('libc6', 'libstdc++6', 'libqt6core6', 'libqt6gui6', 'libqt6qml6', 'libqt6quick6',
                'libqt6multimedia6', 'libqt6websockets6'):
        check(lib in deps, 'game: Depends on %s (from the linked libraries)' % lib)
    # The SVG image plugin: the icons are SVG files.
    check('libqt6svg6' in deps, 'game: Depends on libqt6svg6 (the SVG image plugin)')
    # What Qt loads at run time: every QML module the game imports, directly
    # or through the modules it imports.
    for module, qmldir in sorted(qml_modules_needed(source).items()):
        pkg = owning_package(qmldir) if os.path.exists(qmldir) else None
        if check(pkg is not None, 'game: QML module %s installed here (%s)' % (module, qmldir)):
            check(pkg in deps, 'game: Depends on %s for the QML module %s' % (pkg, module))
    check('fonts-noto-color-emoji' in deps, 'game: Depends on the emoji font')

    desktop = os.path.join(tree, 'usr/share/applications/partycards.desktop')
    if check(os.path.isfile(desktop), 'game: desktop entry'):
        entry = dict(line.split('=', 1) for line in open(desktop, encoding='utf-8').read().splitlines()
                     if '=' in line and not line.startswith('#'))
        check(entry.get('Type') == 'Application', 'game: desktop entry Type=Application')
        exe = entry.get('Exec', '').split()[0] if entry.get('Exec') else ''
        check(exe == '/usr/games/partycards' and os.access(tree + exe, os.X_OK), 'game: desktop Exec names the binary')
        check(entry.get('Icon') == 'partycards', 'game: desktop Icon=partycards')
        validator = shutil.which('desktop-file-validate')
        if validator:
            r = run([validator, desktop])
            check(r.returncode == 0 and not r.stdout.strip(), 'game: desktop-file-validate: ' + r.stdout.strip())
        else:
            print('SKIP: desktop-file-validate not installed (desktop-file-utils)')
    icons = glob.glob(os.path.join(tree, 'usr/share/icons/hicolor/*/apps/partycards.png'))
    check(len(icons) >= 5, 'game: icons in several sizes (%d)' % len(icons))
    for icon in icons:
        folder = os.path.basename(os.path.dirname(os.path.dirname(icon)))
        w, h = map(int, folder.split('x'))
        check(png_size(icon) == (w, h), 'game: %s is a %dx%d PNG' % (os.path.relpath(icon, tree), w, h))
    check(os.path.isfile(os.path.join(tree, 'usr/share/icons/hicolor/scalable/apps/partycards.svg')),
          'game: scalable icon')
    check_copyright(tree, GAME, source)
    check_manual(tree, 'usr/share/man/man6/partycards.6.gz', GAME)

    # The unpacked binary, away from the build tree, run from a folder of its own.
    env = {k: v for k, v in os.environ.items() if not k.startswith('GAME_')}
    env.update(QT_QPA_PLATFORM='offscreen', HOME=os.path.join(work, 'home'))
    os.makedirs(env['HOME'], exist_ok=True)
    r = run([binary, '--help'], cwd=work, env=env, timeout=60)
    check(r.returncode == 0 and '--screenshot' in r.stdout, 'game: --help from the unpacked tree:\n' + r.stdout)
    shot = os.path.join(work, 'shot.png')
    r = run([binary, '--screenshot', shot, '--size', '270x480', '--language', 'ENG',
             '--data-dir', os.path.join(work, 'gamedata')], cwd=work, env=env, timeout=120)
    if check(r.returncode == 0 and os.path.isfile(shot), 'game: --screenshot from the unpacked tree:\n' + r.stdout):
        check(png_size(shot) == (270, 480), 'game: screenshot size')
        try:
            from PIL import Image
            colours = Image.open(shot).convert('RGB').getcolors(maxcolors=1 << 16)
            check(colours is None or len(colours) > 50, 'game: the screenshot shows a drawn screen')
        except ImportError:
            print('SKIP: python3-pil missing, the screenshot is not looked at')
    return os.path.getsize(deb)


def unit_settings(path):
    settings = {}
    for line in open(path, encoding='utf-8'):
        line = line.strip()
        if line and not line.startswith(('#', ';', '[')) and '=' in line:
            key, value = line.split('=', 1)
            settings.setdefault(key.strip(), []).append(value.strip())
    return settings


def files_under(folder):
    found = []
    for dirpath, _, files in os.walk(folder):
        found += [os.path.relpath(os.path.join(dirpath, f), folder) for f in files]
    return sorted(found)


def http_get(port, path):
    try:
        with urllib.request.urlopen('http://127.0.0.1:%d%s' % (port, path), timeout=10) as r:
            return r.status, r.read()
    except urllib.error.HTTPError as e:
        return e.code, e.read()
    except (urllib.error.URLError, ConnectionError) as e:
        return None, str(e).encode()


def check_server(deb, work, build):
    fields = control_fields(deb)
    tree, control = unpack(deb, os.path.join(work, 'server'))
    check(fields.get('Package') == SERVER, 'server: package name')
    deps = depends_names(fields)
    for lib in ('libc6', 'libstdc++6', 'adduser'):
        check(lib in deps, 'server: Depends on %s' % lib)
    binary = os.path.join(tree, 'usr/bin/roomserver')
    if check(os.access(binary, os.X_OK), 'server: /usr/bin/roomserver executable'):
        no_runpath(binary, 'server')

    conffiles_path = os.path.join(control, 'conffiles')
    conffiles = open(conffiles_path).read().split() if os.path.exists(conffiles_path) else []
    check('/etc/partycards-server/roomserver.conf' in conffiles, 'server: the settings file is a conffile')
    for c in conffiles:
        check(os.path.isfile(tree + c), 'server: conffile %s is in the package' % c)
    etc = os.path.join(tree, 'etc')
    for dirpath, _, files in os.walk(etc):
        for f in files:
            rel = '/' + os.path.relpath(os.path.join(dirpath, f), tree)
            check(rel in conffiles, 'server: %s under /etc is listed as a conffile' % rel)
    for script in ('postinst', 'prerm', 'postrm'):
        p = os.path.join(control, script)
        if check(os.access(p, os.X_OK), 'server: maintainer script %s' % script):
            r = run(['sh', '-n', p])
            check(r.returncode == 0, 'server: %s parses: %s' % (script, r.stdout))
    postinst = open(os.path.join(control, 'postinst')).read()

    unit_path = os.path.join(tree, 'lib/systemd/system/partycards-server.service')
    if not check(os.path.isfile(unit_path), 'server: systemd unit'):
        return os.path.getsize(deb)
    unit = unit_settings(unit_path)
    user = unit.get('User', [''])[0]
    check(user == SERVER, 'server: runs as its own user')
    check(re.search(r'adduser --system\b.*\b%s\b' % re.escape(user), postinst.replace('\\\n', ' ')),
          'server: postinst makes the system user the unit runs as')
    exec_start = unit.get('ExecStart', [''])[0].split()
    check(exec_start and os.access(tree + exec_start[0], os.X_OK), 'server: ExecStart names the packaged binary')
    config = exec_start[exec_start.index('--config') + 1] if '--config' in exec_start else ''
    check(config in conffiles, 'server: ExecStart reads the packaged settings file')
    check(any('-HUP' in v and '$MAINPID' in v for v in unit.get('ExecReload', [])), 'server: reload sends SIGHUP')
    hardening = {
        'NoNewPrivileges': 'yes', 'ProtectSystem': 'strict', 'ProtectHome': 'yes', 'PrivateTmp': 'yes',
        'PrivateDevices': 'yes', 'CapabilityBoundingSet': '', 'StateDirectory': SERVER,
        'RestrictNamespaces': 'yes', 'RestrictSUIDSGID': 'yes', 'LockPersonality': 'yes',
        'MemoryDenyWriteExecute': 'yes', 'ProtectKernelTunables': 'yes', 'ProtectControlGroups': 'yes',
    }
    for key, want in hardening.items():
        check(unit.get(key, [None])[-1] == want, 'server: unit has %s=%s (has %s)' % (key, want, unit.get(key)))
    check('@system-service' in unit.get('SystemCallFilter', []), 'server: SystemCallFilter=@system-service')
    families = set(' '.join(unit.get('RestrictAddressFamilies', [])).split())
    check(families and families <= {'AF_INET', 'AF_INET6', 'AF_UNIX'}, 'server: RestrictAddressFamilies')

    analyze = shutil.which('systemd-analyze')
    if analyze:
        # Verified as a copy that names the unpacked binary (the one thing the
        # check looks up on this machine's own file system).
        unit_dir = os.path.join(work, 'unit')
        os.makedirs(unit_dir)
        copy = os.path.join(unit_dir, os.path.basename(unit_path))
        with open(copy, 'w', encoding='utf-8') as f:
            f.write(open(unit_path, encoding='utf-8').read().replace(exec_start[0], tree + exec_start[0]))
        r = run([analyze, 'verify', copy])
        text = r.stdout.strip()
        if r.returncode != 0 and re.search(r'Failed to (initialize|connect|allocate|setup)|not booted', text):
            print('SKIP: systemd-analyze verify cannot run here: ' + text)
        else:
            check(r.returncode == 0 and not text, 'server: systemd-analyze verify: ' + text)
        r = run([analyze, 'security', '--offline=yes', '--root=' + tree,
                 '/lib/systemd/system/partycards-server.service'])
        score = re.search(r'Overall exposure level for \S+: ([\d.]+) (\S+)', r.stdout)
        if score:
            print('systemd-analyze security: exposure %s %s' % (score.group(1), score.group(2)))
            check(float(score.group(1)) <= 3.0, 'server: exposure level at most 3.0 (%s)' % score.group(1))
    else:
        print('SKIP: systemd-analyze not installed; the unit is not verified by systemd')

    share = os.path.join(tree, 'usr/share/partycards-server')
    check(os.path.isfile(os.path.join(share, 'watch/index.html')), 'server: the watch page')
    stickers = files_under(os.path.join(share, 'stickers'))
    check(stickers and stickers == files_under(os.path.join(args.source, 'resources/packaged/Stickers')),
          'server: every sticker file, and only those (%d)' % len(stickers))
    check_copyright(tree, SERVER, args.source)
    check_manual(tree, 'usr/share/man/man1/roomserver.1.gz', SERVER)

    # The packaged settings with every path moved into the unpacked tree (the
    # state folder into the scratch folder); only the port is given on the
    # command line, where it wins over the file.
    state = os.path.join(work, 'state')
    os.makedirs(state)
    text = open(tree + config, encoding='utf-8').read()
    moved = (text.replace('/usr/share/', tree + '/usr/share/').replace('/etc/', tree + '/etc/')
             .replace('/var/lib/partycards-server', state))
    for line in moved.splitlines():
        if line and not line.startswith('#'):
            check(not re.search(r'(^|[=\s])/(usr|etc|var|lib)/', line), 'server: path left outside the tree: ' + line)
    local_config = os.path.join(work, 'roomserver.conf')
    with open(local_config, 'w', encoding='utf-8') as f:
        f.write(moved)
    env = {k: v for k, v in os.environ.items() if not k.startswith('ROOMSERVER_')}
    # A bad line in the settings stops the server before it starts, naming the line.
    bad_config = os.path.join(work, 'bad.conf')
    with open(bad_config, 'w', encoding='utf-8') as f:
        f.write(moved + '\nthreads = many\n')
    r = run([binary, '--config', bad_config, '--port', '0'], cwd=work, env=env, timeout=30)
    bad_line = len((moved + '\n').splitlines()) + 1
    check(r.returncode == 2 and "bad value for --threads: 'many' (set in %s line %d)" % (bad_config, bad_line)
          in r.stdout, 'server: refuses a bad settings line, naming it (%s):\n%s' % (r.returncode, r.stdout))
    proc = subprocess.Popen([binary, '--config', local_config, '--port', '0'], cwd=work, env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    try:
        port, seen, pending = None, [], b''
        sel = selectors.DefaultSelector()
        sel.register(proc.stdout, selectors.EVENT_READ)
        deadline = time.monotonic() + 30
        while port is None and time.monotonic() < deadline:
            if not sel.select(timeout=deadline - time.monotonic()):
                break
            chunk = os.read(proc.stdout.fileno(), 4096)
            if not chunk:
                break
            pending += chunk
            while b'\n' in pending:
                line, pending = pending.split(b'\n', 1)
                seen.append(line.decode(errors='replace') + '\n')
                m = re.search(r'listening on [\d.]+:(\d+)', seen[-1])
                port = port or (int(m.group(1)) if m else None)
        if not check(port, 'server: started from the unpacked tree:\n' + ''.join(seen)):
            return os.path.getsize(deb)
        check(any('services on' in line for line in seen), 'server: the services run with the packaged settings')
        status, body = http_get(port, '/health')
        check(status == 200, 'server: /health answers 200 (%s %r)' % (status, body[:200]))
        # What the unit's reload sends leaves the server running.
        proc.send_signal(signal.SIGHUP)
        status, _ = http_get(port, '/health')
        check(status == 200 and proc.poll() is None, 'server: still answers after SIGHUP (%s)' % status)
        status, body = http_get(port, '/watch/')
        check(status == 200 and b'<html' in body.lower(), 'server: serves the packaged watch page (%s)' % status)
        status, _ = http_get(port, '/stickers/' + (stickers or ['none'])[0])
        check(status == 200, 'server: serves the packaged stickers (%s)' % status)
        check(os.path.isfile(os.path.join(state, 'services.db')), 'server: services database in the state folder')
    finally:
        proc.send_signal(signal.SIGTERM)
        try:
            rest = proc.communicate(timeout=15)[0].decode(errors='replace')
        except subprocess.TimeoutExpired:
            proc.kill()
            rest = proc.communicate()[0].decode(errors='replace')
    check(proc.returncode == 0, 'server: stops on SIGTERM with 0 (%s):\n%s' % (proc.returncode, rest))
    return os.path.getsize(deb)


def main():
    global args
    parser = argparse.ArgumentParser()
    parser.add_argument('--build', required=True)
    parser.add_argument('--source', required=True)
    parser.add_argument('--cpack', default='cpack')
    parser.add_argument('--keep', action='store_true', help='keep the scratch folder')
    parser.add_argument('--lintian', action='store_true', help='also list what lintian finds (slow)')
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix='partycards-packages-')
    try:
        out = os.path.join(work, 'out')
        r = run([args.cpack, '--config', os.path.join(args.build, 'CPackConfig.cmake'), '-B', out])
        if r.returncode != 0:
            sys.exit('cpack failed:\n' + r.stdout)
        debs = {control_fields(p).get('Package'): p for p in glob.glob(os.path.join(out, '*.deb'))}
        check(set(debs) == {GAME, SERVER}, 'two packages, %s and %s (got %s)' % (GAME, SERVER, sorted(debs)))
        sizes = {}
        if GAME in debs:
            sizes[GAME] = check_game(debs[GAME], work, args.source)
        if SERVER in debs:
            sizes[SERVER] = check_server(debs[SERVER], work, args.build)
        for name, deb in sorted(debs.items()):
            fields = control_fields(deb)
            print('%s: %s, %.1f MiB, installed %.1f MiB' % (
                os.path.basename(deb), name, os.path.getsize(deb) / 2**20,
                int(fields.get('Installed-Size', '0')) / 1024))
        lintian = shutil.which('lintian') if args.lintian else None
        if args.lintian and not lintian:
            print('SKIP: lintian not installed')
        if lintian:
            for deb in sorted(debs.values()):
                r = run([lintian, '--tag-display-limit', '0', deb], timeout=300)
                print('lintian %s:\n%s' % (os.path.basename(deb), r.stdout.strip() or '(no findings)'))
    finally:
        if args.keep:
            print('kept ' + work)
        else:
            shutil.rmtree(work, ignore_errors=True)
    if failures:
        print('%d check(s) failed' % len(failures))
        return 1
    print('all package checks passed')
    return 0


if __name__ == '__main__':
    sys.exit(main())
