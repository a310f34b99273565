#!/usr/bin/env python3
"""Builds the watch page into a folder of static files: the page's own files,
the fonts and category icons of the game, and content.json (games,
categories and the texts of both language tables the page shows).

    build_page.py --source DIR --resources DIR --out DIR --app-id ID --game-version V
"""
import argparse
import json
import os
import shutil
import sys

PAGE_FILES = ['index.html', 'watch.css', 'app.js', 'client.js', 'wire.js', 'strings.js']
FONTS = ['Comfortaa-Bold.ttf', 'Inter-Regular.otf', 'Inter-SemiBold.otf', 'Inter-ExtraBold.otf',
         'Comfortaa-OFL.txt', 'Inter-LICENSE.txt']


def read_table(folder):
    """The language table of one language: '#ID# text' lines of every fragment, in name order."""
    table = {}
    for name in sorted(os.listdir(folder)):
        if not name.endswith('.txt'):
            continue
        with open(os.path.join(folder, name), encoding='utf-8') as f:
            for line in f.read().split('\n'):
                line = line.rstrip('\r')
                if not line.startswith('#'):
                    continue
                end = line.find('#', 1)
                if end <= 1:
                    continue
                key = line[1:end]
                value = line[end + 2:] if len(line) > end + 1 else ''
                if len(value) >= 2 and value[0] == '"' and value[-1] == '"':
                    value = value[1:-1]
                table.setdefault(key, value.replace('\\n', '\n'))
    return table


def write_atomically(path, data):
    tmp = path + '.tmp'
    with open(tmp, 'w', encoding='utf-8') as f:
        f.write(data)
    os.replace(tmp, path)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--source', required=True)
    ap.add_argument('--resources', required=True)
    ap.add_argument('--out', required=True)
    ap.add_argument('--app-id', required=True)
    ap.add_argument('--game-version', required=True)
    args = ap.parse_args()

    packaged = os.path.join(args.resources, 'packaged')
    catalogue = os.path.join(packaged, 'Catalogue')
    with open(os.path.join(catalogue, 'games.json'), encoding='utf-8') as f:
        order = json.load(f)['games']
    texts = {code: read_table(os.path.join(args.resources, 'languages', code)) for code in ('PRT', 'ENG')}

    os.makedirs(os.path.join(args.out, 'fonts'), exist_ok=True)
    os.makedirs(os.path.join(args.out, 'icons'), exist_ok=True)
    wanted_ids = set()
    games = []
    for name in order:
        with open(os.path.join(catalogue, name + '.json'), encoding='utf-8') as f:
            g = json.load(f)
        cats = []
        for c in g.get('categories', []):
            icon = c.get('icon', '')
            icon_file = ''
            src = os.path.join(packaged, icon + '.svg')
            if icon and os.path.isfile(src):
                icon_file = 'icons/' + icon.replace('/', '_').replace('Icons_', '') + '.svg'
                shutil.copyfile(src, os.path.join(args.out, icon_file))
            wanted_ids.update([c.get('nameTextId', ''), c.get('smallDescriptionTextId', '')])
            cats.append({
                'categoryName': c.get('categoryName', ''),
                'nameTextId': c.get('nameTextId', ''),
                'color': c.get('color', '#6A3BD1')[:7],
                'icon': icon_file,
                'is18plus': bool(c.get('is18plus', False)),
                'isAICategory': bool(c.get('isAICategory', False)),
            })
        wanted_ids.update([g.get('nameTextId', '')])
        games.append({
            'recordName': g.get('recordName', name),
            'gameName': g.get('gameName', name),
            'gameScene': g.get('gameScene', name),
            'nameTextId': g.get('nameTextId', ''),
            'color': g.get('gameColor', '#E0157A'),
            'categories': [c for c in cats if not c['isAICategory']],
        })
    content = {
        'appId': args.app_id,
        'gameVersion': args.game_version,
        'roundSeconds': 30,
        'games': games,
        'texts': {code: {k: v for k, v in table.items() if k in wanted_ids} for code, table in texts.items()},
    }
    for f in PAGE_FILES:
        shutil.copyfile(os.path.join(args.source, f), os.path.join(args.out, f))
    fonts = os.path.join(args.resources, 'fonts')
    for f in FONTS:
        shutil.copyfile(os.path.join(fonts, f), os.path.join(args.out, 'fonts', f))
    write_atomically(os.path.join(args.out, 'content.json'), json.dumps(content, ensure_ascii=False, indent=1))
    return 0


if __name__ == '__main__':
    sys.exit(main())
