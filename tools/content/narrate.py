#!/usr/bin/env python3
"""Synthesises every narration and spoken name listed by build_documents.js.

Each sentence is spoken on its own (espeak-ng), measured, and the sentences are joined with
short pauses into one 22.05 kHz mono track that lame encodes to MPEG audio. The lyric file's
time stamps are the measured starts of the sentences, shifted by the encoder delay that lame
writes into the file's header, so that the highlighted line follows the voice.

Outputs: content/audioAndlrc/<file>.mp3 and .lrc, content/src/durations.tsv.
Incremental: a narration whose speech text and settings are unchanged is skipped.
"""
import concurrent.futures
import hashlib
import json
import os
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

RATE = 22050
LEAD_IN = 0.25      # seconds of silence before the first sentence
GAP = 0.35          # pause between sentences
TAIL = 0.3          # after the last sentence, so the last line is seen before the end
VOICES = {'zh': ('cmn-latn-pinyin', 150), 'en': ('en-us', 150)}
BITRATE = 32
VERSION = 4         # bump to force a full regeneration after changing the steps below


def speak(text, lang, wav_path):
    voice, speed = VOICES[lang]
    subprocess.run(['espeak-ng', '-v', voice, '-s', str(speed), '-w', wav_path, text],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    with wave.open(wav_path, 'rb') as w:
        if w.getframerate() != RATE or w.getnchannels() != 1 or w.getsampwidth() != 2:
            raise RuntimeError(f'unexpected espeak output format for {wav_path}')
        return w.readframes(w.getnframes())


def trim_silence(pcm, threshold=300):
    """Cuts the silence espeak leaves around an utterance, keeping 20 ms either side."""
    n = len(pcm) // 2
    samples = struct.unpack(f'<{n}h', pcm)
    first = next((i for i, s in enumerate(samples) if abs(s) > threshold), 0)
    last = next((i for i in range(n - 1, -1, -1) if abs(samples[i]) > threshold), n - 1)
    keep = int(0.02 * RATE)
    a, b = max(0, first - keep), min(n, last + keep + 1)
    return pcm[a * 2:b * 2]


# The files carry no Xing/Info frame (lame -t; at 32 kbps and 22.05 kHz a frame is too small to
# hold one anyway), so no decoder can trim the start: every player outputs lame's encoder delay
# of 576 samples plus the layer III decoder's own 529 before the first sound of the source.
START_PADDING = (576 + 529) / RATE


def lrc_time(seconds):
    cs = int(round(seconds * 100))
    return f'[{cs // 6000:02d}:{(cs // 100) % 60:02d}.{cs % 100:02d}]'


def job_hash(job):
    blob = json.dumps([VERSION, VOICES, BITRATE, LEAD_IN, GAP, TAIL, job], ensure_ascii=False, sort_keys=True)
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
        delay = START_PADDING
        os.makedirs(OUT, exist_ok=True)
        os.replace(tmp_mp3, mp3)
    if job['lrc']:
        lines = [f"[ti:{job['title']}]", '[by:globe content tools]',
                 f'[length:{int(seconds) // 60:02d}:{int(seconds) % 60:02d}]']
        lines += [lrc_time(s + delay) + text for s, text in zip(starts, job['sentences'])]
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
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as ex:
        for name, st, fresh in ex.map(lambda j: run(j, state), jobs):
            results[name] = st
            made += fresh
    rows = ['file\tseconds\thash'] + [f'{j["file"]}\t{results[j["file"]]["seconds"]:.3f}\t{results[j["file"]]["hash"]}'
                                       for j in jobs]
    text = '\n'.join(rows) + '\n'
    if not os.path.exists(DURATIONS) or open(DURATIONS, encoding='utf-8').read() != text:
        with open(DURATIONS, 'w', encoding='utf-8') as f:
            f.write(text)
    wanted = {j['file'] for j in jobs} | {j['file'][:-4] + '.lrc' for j in jobs if j['lrc']}
    print(f'narrate: {made} made, {len(jobs) - made} up to date')
    stale = [f for f in os.listdir(OUT) if (f.endswith('.lrc') or '_zh' in f or '_en' in f) and f not in wanted
             and not f.startswith('music_') and not f.startswith('bgm_')]
    for f in stale:
        print(f'narrate: removing stale {f}')
        os.remove(os.path.join(OUT, f))


if __name__ == '__main__':
    sys.exit(main())
