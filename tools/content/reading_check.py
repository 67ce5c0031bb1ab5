#!/usr/bin/env python3
"""Checks that every Chinese narration is read the way its text means.

The Mandarin voice is given pinyin, and a character with several readings (长 cháng or zhǎng,
得 dé or de) read without its meaning makes the voice say something else than the line a child
follows. content/src/polyphones.tsv lists those characters; for a character marked `phrase`
every occurrence in a spoken text must lie inside a phrase of content/src/readings.tsv, whose
pinyin a person has checked. This script fails when:

  - a spoken text holds such a character outside every phrase (it names the text and the two
    words around the character, to be added to readings.tsv with their checked pinyin);
  - equally long phrases over one character disagree;
  - a phrase is not one syllable per character, or gives a character a reading it does not have;
  - the syllables the narrations were voiced with (content/src/speech_zh.tsv, written by the
    generator) differ from the table, i.e. the audio was made from other readings.

    reading_check.py [--content DIR]
"""
import argparse
import json
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SYLLABLE = re.compile(r'^[a-z]+[1-5]$')


def is_han(ch):
    return '\u3400' <= ch <= '\u9fff' or '\uf900' <= ch <= '\ufaff'


def read_tsv(path):
    with open(path, encoding='utf-8') as f:
        lines = [l for l in f.read().split('\n') if l.strip()]
    head = lines[0].split('\t')
    rows = []
    for n, line in enumerate(lines[1:], 2):
        cells = line.split('\t')
        if len(cells) != len(head):
            raise ValueError(f'{os.path.basename(path)} line {n}: {len(cells)} fields, expected {len(head)}')
        rows.append(dict(zip(head, cells)))
    return rows


class Tables:
    def __init__(self, polyphones, readings):
        self.faults = []
        self.poly = {}
        for r in polyphones:
            if r['rule'] not in ('phrase', 'context'):
                self.faults.append(f'polyphones.tsv: {r["char"]}: rule {r["rule"]!r} is neither phrase nor context')
            self.poly[r['char']] = (r['readings'].split(), r['rule'])
        self.phrases = []
        for r in readings:
            syl = r['pinyin'].split()
            if len(syl) != len(r['phrase']) or not all(SYLLABLE.match(s) for s in syl):
                self.faults.append(f'readings.tsv: {r["phrase"]}: "{r["pinyin"]}" is not one syllable per character')
                continue
            for ch, s in zip(r['phrase'], syl):
                if ch in self.poly and s not in self.poly[ch][0]:
                    self.faults.append(f'readings.tsv: {r["phrase"]}: {ch} has no reading {s} in polyphones.tsv')
            self.phrases.append((r['phrase'], syl))

    @staticmethod
    def load(content):
        src = os.path.join(content, 'src')
        return Tables(read_tsv(os.path.join(src, 'polyphones.tsv')), read_tsv(os.path.join(src, 'readings.tsv')))

    def decide(self, text):
        """The reviewed syllable of each character of text (None where no phrase covers it), and the
        disagreements between equally long phrases."""
        cover = [[] for _ in text]
        for phrase, syl in self.phrases:
            at = text.find(phrase)
            while at >= 0:
                for k in range(len(phrase)):
                    cover[at + k].append((len(phrase), syl[k], phrase))
                at = text.find(phrase, at + 1)
        decided, conflicts = [], []
        for k, c in enumerate(cover):
            if not c:
                decided.append(None)
                continue
            longest = max(n for n, _, _ in c)
            top = [x for x in c if x[0] == longest]
            if len({s for _, s, _ in top}) > 1:
                conflicts.append(f'{top[0][2]} and {top[1][2]} read {text[k]} differently in {text}')
            decided.append(top[0][1])
        return decided, conflicts

    def unreviewed(self, owner, text):
        """Lines naming each occurrence of a phrase-rule character that no phrase covers."""
        decided, out = self.decide(text)
        out = [f'{owner}: {c}' for c in out]
        for k, ch in enumerate(text):
            if decided[k] is None and self.poly.get(ch, (None, ''))[1] == 'phrase':
                words = [text[a:a + 2] for a in (k - 1, k) if a >= 0 and a + 2 <= len(text)
                         and is_han(text[a]) and is_han(text[a + 1])]
                out.append(f'{owner}: {ch} ({" ".join(self.poly[ch][0])}) has no reviewed reading in '
                           f'「{text[max(0, k - 6):k + 7]}」; add {" or ".join(words) or ch} to readings.tsv')
        return out


def spoken_texts(content):
    """(owner, text) for every Chinese text the narration voices: narrations and spoken names."""
    src = os.path.join(content, 'src')
    text = os.path.join(src, 'text')
    out = []
    for r in read_tsv(os.path.join(src, 'countries.tsv')):
        out.append((f'countries.tsv {r["alpha2"]} name', r['name_zh']))
    for r in read_tsv(os.path.join(text, 'countries.tsv')):
        out.append((f'text/countries.tsv {r["alpha2"]}', r['text_zh']))
    for f in ('knowledge.tsv', 'scenic.tsv', 'models.tsv', 'moon.tsv'):
        for r in read_tsv(os.path.join(text, f)):
            out.append((f'text/{f} {r["name_zh"]} name', r['name_zh']))
            out.append((f'text/{f} {r["name_zh"]}', r['text_zh']))
    with open(os.path.join(text, 'routes.json'), encoding='utf-8') as f:
        for route in json.load(f)['routes']:
            out.append((f'text/routes.json {route["lineName"]}', route['text']))
            for s in route['stops']:
                out.append((f'text/routes.json {route["lineName"]} {s["name"]}', s['text']))
    return out


def voiced_faults(tables, rows):
    """Faults of the syllables the narrations were voiced with (rows of speech_zh.tsv)."""
    faults = []
    for r in rows:
        chars = [c for c in r['text'] if is_han(c)]
        syl = r['pinyin'].split()
        if len(chars) != len(syl):
            faults.append(f'speech_zh.tsv {r["file"]}: {len(chars)} characters but {len(syl)} syllables: {r["text"]}')
            continue
        decided, _ = tables.decide(r['text'])
        at = [k for k, c in enumerate(r['text']) if is_han(c)]
        for k, s in zip(at, syl):
            want = decided[k]
            if want is not None and s != want:
                faults.append(f'speech_zh.tsv {r["file"]}: {r["text"][k]} voiced {s}, reviewed {want}, in '
                              f'「{r["text"]}」 (run tools/content/build_content.sh)')
    return faults


def check(content):
    tables = Tables.load(content)
    faults = list(tables.faults)
    for owner, text in spoken_texts(content):
        faults += tables.unreviewed(owner, text)
    faults += voiced_faults(tables, read_tsv(os.path.join(content, 'src', 'speech_zh.tsv')))
    return faults


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--content', default=os.path.join(ROOT, 'content'))
    args = ap.parse_args()
    faults = check(args.content)
    for f in faults:
        print('reading_check: ' + f)
    if faults:
        print(f'reading_check: {len(faults)} faults; a new phrase goes into content/src/readings.tsv as '
              'phrase<TAB>pinyin with tone digits (5 for the neutral tone)')
        return 1
    print('reading_check: every polyphonic character of the spoken texts has its reviewed reading')
    return 0


if __name__ == '__main__':
    sys.exit(main())
