#!/usr/bin/env python3
"""Synthesises every narration and spoken name listed by build_documents.js.

Each sentence is spoken on its own, measured, and the sentences are joined with short pauses
into one 22.05 kHz mono track that lame encodes to MPEG audio. Mandarin is spoken by espeak-ng
from reviewed pinyin (see reading_check.py); English by festival with the HTS voice
cmu_us_slt_arctic_hts, which sounds far less mechanical to a child, and with the lexicon
content/src/lexicon_en.tsv for the names this content uses. The lyric file's time stamps are
where each sentence is heard in the encoded file as a decoder plays it, so that the highlighted
line follows the voice.

Outputs: content/audioAndlrc/<file>.mp3 and .lrc, content/src/durations.tsv.
Incremental: a narration whose speech text and settings are unchanged is skipped.
"""
import concurrent.futures
import hashlib
import json
import os
import re
import struct
import subprocess
import sys
import tempfile
import wave

TOOLS = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(TOOLS))
OUT = os.path.join(ROOT, 'content', 'audioAndlrc')
WORK = os.path.join(TOOLS, '.work')
DURATIONS = os.path.join(ROOT, 'content', 'src', 'durations.tsv')
LEXICON = os.path.join(ROOT, 'content', 'src', 'lexicon_en.tsv')

RATE = 22050
LEAD_IN = 0.25      # seconds of silence before the first sentence
GAP = 0.5           # pause between sentences: longer than any pause inside one, so a sentence start is heard
TAIL = 0.3          # after the last sentence, so the last line is seen before the end
VOICES = {'zh': ('espeak-ng', 'cmn-latn-pinyin', 150), 'en': ('festival', 'cmu_us_slt_arctic_hts', 1.0)}
BITRATE = 32
VERSION = 7         # bump to force a full regeneration after changing the steps below


def read_lexicon():
    """(text, word, pronunciation) rows: the names of this content the English voice would
    otherwise guess from their letters (Qufu, Zheng He, ger)."""
    rows = []
    lines = open(LEXICON, encoding='utf-8').read().splitlines()
    for n, line in enumerate(lines[1:], 2):
        if not line.strip():
            continue
        cells = line.split('\t')
        if len(cells) != 3 or not re.fullmatch(r'[a-z]+', cells[1]):
            raise ValueError(f'lexicon_en.tsv line {n}: want text, a lower-case word, pronunciation: {line!r}')
        syllables = []
        for syl in cells[2].split(' . '):
            phones = syl.split()
            stress = [p[-1] for p in phones if p[-1].isdigit()]
            if len(stress) != 1:
                raise ValueError(f'lexicon_en.tsv line {n}: syllable {syl!r} needs one vowel with a stress digit')
            syllables.append((' '.join(p.rstrip('0123456789') for p in phones), stress[0]))
        rows.append((cells[0], cells[1], syllables))
    return rows


LEXICON_ROWS = read_lexicon()
# Festival reads the entries after the voice is chosen: the voice brings its own lexicon, and the
# entries are added to that one.
LEXICON_SCHEME = ' '.join(
    f'(lex.add.entry \'("{word}" nil ({" ".join(f"(({p}) {st})" for p, st in syl)})))'
    for _, word, syl in LEXICON_ROWS)
LEXICON_HASH = hashlib.sha256(LEXICON_SCHEME.encode('utf-8')).hexdigest()[:16]
# Written names the voice cannot take as they are (an apostrophe, an accent, two words) are
# replaced by the lexicon's word before speaking.
LEXICON_SUBS = [(re.compile(r'(?<![A-Za-z])' + re.escape(text) + r'(?![A-Za-z])'), word)
                for text, word, _ in LEXICON_ROWS if text.lower() != word]


def en_voice_text(text):
    for pattern, word in LEXICON_SUBS:
        text = pattern.sub(word, text)
    return text


def speak(text, lang, wav_path):
    engine, voice, speed = VOICES[lang]
    if engine == 'espeak-ng':
        cmd = ['espeak-ng', '-v', voice, '-s', str(speed), '-w', wav_path, text]
    else:
        txt = wav_path[:-4] + '.txt'
        with open(txt, 'w', encoding='utf-8') as f:
            f.write(en_voice_text(text) + '\n')
        cmd = ['text2wave', '-eval', f'(voice_{voice})', '-eval', f'(begin {LEXICON_SCHEME})',
               '-F', str(RATE), '-o', wav_path, txt]
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    return read_wav(wav_path, engine)


def read_wav(path, maker):
    with wave.open(path, 'rb') as w:
        if w.getframerate() != RATE or w.getnchannels() != 1 or w.getsampwidth() != 2:
            raise RuntimeError(f'unexpected {maker} output format for {path}')
        pcm = w.readframes(w.getnframes())
        # A full disk leaves a header that promises more than was written; such a file would
        # become a narration that stops mid-sentence.
        if len(pcm) != 2 * w.getnframes() or not pcm:
            raise RuntimeError(f'{maker} wrote a short file {path}')
        return pcm


def trim_silence(pcm, threshold=300):
    """Cuts the silence espeak leaves around an utterance, keeping 20 ms either side."""
    n = len(pcm) // 2
    samples = struct.unpack(f'<{n}h', pcm)
    first = next((i for i, s in enumerate(samples) if abs(s) > threshold), 0)
    last = next((i for i in range(n - 1, -1, -1) if abs(samples[i]) > threshold), n - 1)
    keep = int(0.02 * RATE)
    a, b = max(0, first - keep), min(n, last + keep + 1)
    return pcm[a * 2:b * 2]


def heard_onset(pcm, after, level=0.005):
    """Seconds where a voice is first heard at or after `after` seconds: the first 10 ms window
    (on the clip's own 10 ms grid) louder than level (RMS, full scale 1)."""
    window = RATE // 100
    n = len(pcm) // 2
    samples = struct.unpack(f'<{n}h', pcm)
    floor = (level * 32768) ** 2 * window
    first = int(after * 100) * window
    for a in range(first, n - window + 1, window):
        if sum(x * x for x in samples[a:a + window]) > floor:
            return a / RATE
    raise RuntimeError('no voice heard after %.2f s' % after)


# A line lights this long before its sentence is heard, so the eye is there when the voice is.
LINE_LEAD = 0.03

# The files carry no Xing/Info frame (lame -t; at 32 kbps and 22.05 kHz a frame is too small to
# hold one anyway), so no decoder can trim the start: every player outputs lame's encoder delay
# of 576 samples plus the layer III decoder's own 529 before the first sound of the source.
START_PADDING = (576 + 529) / RATE


def lrc_time(seconds):
    cs = int(round(seconds * 100))
    return f'[{cs // 6000:02d}:{(cs // 100) % 60:02d}.{cs % 100:02d}]'


def job_hash(job):
    # Only what shapes this file's sound: a new English name re-voices the English files alone.
    voice = [VOICES[job['lang']], LEXICON_HASH if job['lang'] == 'en' else '']
    blob = json.dumps([VERSION, voice, BITRATE, LEAD_IN, GAP, TAIL, job], ensure_ascii=False, sort_keys=True)
    return hashlib.sha256(blob.encode('utf-8')).hexdigest()[:16]


def run(job, state):
    mp3 = os.path.join(OUT, job['file'])
    h = job_hash(job)
    old = state.get(job['file'])
    lrc_ok = not job['lrc'] or os.path.exists(mp3[:-4] + '.lrc')
    if old and old['hash'] == h and os.path.exists(mp3) and lrc_ok:
        return job['file'], old, False
    with tempfile.TemporaryDirectory() as tmp:
        is_name = job['kind'] == 'name'
        pieces = []
        starts = []
        t = 0.0 if is_name else LEAD_IN
        if not is_name:
            pieces.append(b'\0\0' * int(LEAD_IN * RATE))
        for k, text in enumerate(job['speech']):
            pcm = trim_silence(speak(text, job['lang'], os.path.join(tmp, f'{k}.wav')))
            if k:
                pieces.append(b'\0\0' * int(GAP * RATE))
                t += int(GAP * RATE) / RATE
            starts.append(t)
            pieces.append(pcm)
            t += len(pcm) / 2 / RATE
        pieces.append(b'\0\0' * int((0.05 if is_name else TAIL) * RATE))
        pcm = b''.join(pieces)
        wav_path = os.path.join(tmp, 'all.wav')
        with wave.open(wav_path, 'wb') as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(pcm)
        seconds = len(pcm) / 2 / RATE
        tmp_mp3 = os.path.join(tmp, 'out.mp3')
        subprocess.run(['lame', '--quiet', '-t', '--noreplaygain', '-m', 'm', '--cbr', '-b', str(BITRATE),
                        '-q', '2', wav_path, tmp_mp3], check=True)
        if job['lrc']:
            # Lines light where the decoded file is heard to speak: lame's low-pass takes away the
            # softest starts (a breath, a hiss) that the source still has. The view's decoder
            # (libmpg123) outputs the start padding too, so its clock is this one.
            dec = os.path.join(tmp, 'heard.wav')
            subprocess.run(['mpg123', '-q', '-w', dec, tmp_mp3], check=True, stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE)
            heard = read_wav(dec, 'mpg123')
            lit = [heard_onset(heard, start + START_PADDING - (GAP / 2 if k else LEAD_IN)) - LINE_LEAD
                   for k, start in enumerate(starts)]
        os.makedirs(OUT, exist_ok=True)
        os.replace(tmp_mp3, mp3)
    if job['lrc']:
        lines = [f"[ti:{job['title']}]", '[by:globe content tools]',
                 f'[length:{int(seconds) // 60:02d}:{int(seconds) % 60:02d}]']
        lines += [lrc_time(s) + text for s, text in zip(lit, job['sentences'])]
        with open(mp3[:-4] + '.lrc', 'w', encoding='utf-8', newline='\n') as f:
            f.write('\n'.join(lines) + '\n')
    return job['file'], {'hash': h, 'seconds': round(seconds, 3)}, True


def main():
    jobs = json.load(open(os.path.join(WORK, 'narrations.json'), encoding='utf-8'))
    # The durations table is committed with the audio and carries each file's source hash, so a
    # fresh checkout does not synthesise again what is already there.
    state = {}
    if os.path.exists(DURATIONS):
        for line in open(DURATIONS, encoding='utf-8').read().splitlines()[1:]:
            f = line.split('\t')
            if len(f) == 3:
                state[f[0]] = {'seconds': float(f[1]), 'hash': f[2]}
    workers = int(os.environ.get('JOBS', os.cpu_count() or 2))
    made = 0
    results = {}
    failure = None
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as ex:
        futures = [ex.submit(run, j, state) for j in jobs]
        for fut in futures:
            try:
                name, st, fresh = fut.result()
            except (OSError, RuntimeError, ValueError, EOFError, wave.Error, subprocess.CalledProcessError) as e:
                failure = failure or e
                continue
            results[name] = st
            made += fresh
    # Files made before a failure keep their new hash, so the next run goes on where this one
    # stopped; the others keep their old row and are made again.
    rows = ['file\tseconds\thash']
    for j in jobs:
        st = results.get(j['file']) or state.get(j['file'])
        if st:
            rows.append(f'{j["file"]}\t{st["seconds"]:.3f}\t{st["hash"]}')
    text = '\n'.join(rows) + '\n'
    if not os.path.exists(DURATIONS) or open(DURATIONS, encoding='utf-8').read() != text:
        with open(DURATIONS, 'w', encoding='utf-8') as f:
            f.write(text)
    if failure:
        print(f'narrate: {made} made, {len(jobs) - len(results)} failed; first failure: {failure}', file=sys.stderr)
        return 1
    wanted = {j['file'] for j in jobs} | {j['file'][:-4] + '.lrc' for j in jobs if j['lrc']}
    print(f'narrate: {made} made, {len(jobs) - made} up to date')
    stale = [f for f in os.listdir(OUT) if (f.endswith('.lrc') or '_zh' in f or '_en' in f) and f not in wanted
             and not f.startswith('music_') and not f.startswith('bgm_')]
    for f in stale:
        print(f'narrate: removing stale {f}')
        os.remove(os.path.join(OUT, f))


if __name__ == '__main__':
    sys.exit(main())
