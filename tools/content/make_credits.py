#!/usr/bin/env python3
"""Writes data/credits.json, the credits panel's list, from the tables of content/SOURCES.md.

SOURCES.md is the one record of where every picture, sound and piece of data comes from; the
panel shows the same rows, so a source added there is credited in the app by the next build.
Each table row becomes one entry: its name (the "Source" column, else "What"), what it is used
for, its licence and the credit line it asks for. Markdown markup is taken out; the credit is the
line a row asks to be shown (bold or quoted); a row without one keeps its name and licence, so
every source is listed.
"""
import json
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SOURCES = os.path.join(ROOT, 'content', 'SOURCES.md')
OUT = os.path.join(ROOT, 'data', 'credits.json')


def plain(cell):
    cell = re.sub(r'\*\*(.*?)\*\*', r'\1', cell)
    cell = cell.replace('`', '')
    return re.sub(r'\s+', ' ', cell).strip()


def cells(line):
    return [c for c in line.strip().strip('|').split('|')]


def credit_lines(cell):
    """The credit lines a cell asks to be shown: its bold or quoted parts. The rest of the
    column is a note for whoever copies the files ("keep the notice", "as above")."""
    bold = re.findall(r'\*\*(.+?)\*\*', cell)
    found = bold if bold else re.findall(r'"[^"]+"', cell)
    return [plain(f).strip('"') for f in found]


def parse(text):
    sections, section, header = [], None, None
    for line in text.splitlines():
        if line.startswith('## '):
            section = {'title': plain(line[3:]), 'entries': []}
            sections.append(section)
            header = None
            continue
        if not line.startswith('|') or section is None:
            header = None if not line.startswith('|') else header
            continue
        raw = cells(line)
        row = [plain(c) for c in raw]
        if header is None:
            header = [h.lower() for h in row]
            continue
        if all(re.fullmatch(r':?-+:?', c) for c in row):
            continue
        rec = dict(zip(header, row))
        rec_raw = dict(zip(header, raw))
        name = rec.get('source') or rec.get('what') or row[0]
        if name in ('project\'s own',) and rec.get('what'):
            name = rec['what']
        entry = {'name': name}
        used = rec.get('used for') or (rec.get('what') if rec.get('source') else rec.get('where')) or ''
        if used and used != name:
            entry['usedFor'] = used
        if rec.get('package (registry)'):
            entry['package'] = rec['package (registry)']
        entry['licence'] = rec.get('licence', '')
        credit = credit_lines(rec_raw.get('credit asked for', ''))
        if credit:
            entry['credit'] = ' '.join(credit)
        section['entries'].append(entry)
    # What was taken from others comes first: those are the credits owed; the project's own
    # work closes the list.
    sections = [s for s in sections if s['entries']]
    return sorted(sections, key=lambda s: s['title'] == 'Written for this project')


def main():
    with open(SOURCES, encoding='utf-8') as f:
        sections = parse(f.read())
    text = json.dumps({'sections': sections}, ensure_ascii=False, indent=1) + '\n'
    old = open(OUT, encoding='utf-8').read() if os.path.exists(OUT) else None
    if old != text:
        with open(OUT, 'w', encoding='utf-8') as f:
            f.write(text)
    print(f'make_credits: {sum(len(s["entries"]) for s in sections)} sources in {len(sections)} groups')
    return 0


if __name__ == '__main__':
    sys.exit(main())
