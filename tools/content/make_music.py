#!/usr/bin/env python3
"""Writes the background and item music: small MIDI files composed here, rendered offline with
fluidsynth and the General MIDI sound font of fluid-soundfont-gm, then encoded with lame.

Seamless loops: each piece repeats its loop three times in the MIDI file and the middle
repetition is cut out at exact sample positions, so the reverb and release tails that run over
the loop's end are already sounding at its start. lame writes its Info frame with the encoder
delay and padding, which lets a gapless decoder (libmpg123 by default) join the end to the start
without a gap. The MIDI sources are kept beside the tracks in content/music/.
"""
import filecmp
import hashlib
import os
import shutil
import random
import struct
import subprocess
import sys
import tempfile

TOOLS = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(TOOLS))
OUT = os.path.join(ROOT, 'content', 'audioAndlrc')
MIDI_DIR = os.path.join(ROOT, 'content', 'music')
SF2 = '/usr/share/sounds/sf2/FluidR3_GM.sf2'
RATE = 44100
PPQ = 480
VERSION = 4
MIN_SECONDS = 60
BITRATE = 96  # kbit/s, joint stereo at 44.1 kHz

# name: (tempo, key root (MIDI), mode, progression (scale degrees), melody program, pad program,
#        bass program, bars per chord, melody density)
TRACKS = {
    'bgm_earth': (80, 60, 'major', [1, 6, 4, 5, 1, 6, 2, 5], 10, 48, 32, 1, 0.55),
    'music_country': (96, 62, 'major', [1, 4, 1, 5, 6, 4, 2, 5], 73, 24, 32, 1, 0.6),
    'music_animal': (112, 65, 'major', [1, 1, 4, 5, 1, 4, 5, 1], 12, 45, 32, 1, 0.7),
    'music_people': (84, 57, 'minor', [1, 6, 3, 7, 1, 4, 5, 5], 0, 42, 32, 1, 0.5),
    'music_vehicle': (118, 64, 'major', [1, 5, 6, 4, 1, 5, 4, 5], 11, 4, 33, 1, 0.7),
    'music_culture': (90, 62, 'penta', [1, 6, 4, 5, 1, 2, 5, 1], 107, 49, 32, 1, 0.6),
    'music_scenic': (76, 60, 'major', [1, 3, 4, 1, 6, 4, 2, 5], 46, 48, 32, 1, 0.5),
    'music_moon': (66, 57, 'minor', [1, 6, 4, 5, 1, 6, 7, 5], 9, 89, 32, 1, 0.4),
    'music_3d': (100, 67, 'major', [1, 4, 6, 5, 1, 4, 5, 1], 108, 48, 33, 1, 0.6),
    'music_route1': (92, 62, 'minor', [1, 7, 6, 5, 1, 4, 5, 1], 104, 89, 32, 1, 0.6),
    'music_route2': (88, 60, 'major', [1, 5, 6, 3, 4, 1, 2, 5], 73, 46, 32, 1, 0.55),
    'music_route3': (72, 64, 'major', [1, 4, 6, 5, 4, 1, 2, 5], 14, 89, 32, 1, 0.45),
}

SCALES = {'major': [0, 2, 4, 5, 7, 9, 11], 'minor': [0, 2, 3, 5, 7, 8, 10], 'penta': [0, 2, 4, 5, 7, 9, 11]}
PENTA = [0, 2, 4, 7, 9]


def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, (n & 0x7F) | 0x80)
        n >>= 7
    return bytes(out)


def chord(scale, root, degree):
    tones = []
    for k in (0, 2, 4):
        i = degree - 1 + k
        tones.append(root + scale[i % 7] + 12 * (i // 7))
    return tones


# The contrasting middle section of each mode: it leaves the home chord for the subdominant and
# the relative key, and ends on the dominant so the return of the theme sounds like coming home.
CONTRAST = {
    'major': [4, 4, 1, 6, 2, 4, 5, 5],
    'minor': [6, 6, 3, 3, 4, 4, 5, 5],
    'penta': [4, 4, 6, 6, 2, 2, 5, 5],
}


def phrase(rnd, scale, root, mode, prog, bars_per, density, long_notes):
    """A melody over one eight-chord progression, as (tick, note, length) from the section's start.
    The second half restates the first half's opening two bars, so a listener hears the idea
    twice, and the last bar settles on a chord tone held long."""
    bar = 4 * PPQ
    out = []
    prev = root + 12
    chords = len(prog)
    for b, deg in enumerate(prog):
        tones = chord(scale, root + 12, deg)
        if b in (chords // 2, chords // 2 + 1) and out:
            src = [(t, n, d) for t, n, d in out if (b - chords // 2) * bar * bars_per <= t < (b - chords // 2 + 1) * bar * bars_per]
            shift = chords // 2 * bar * bars_per
            out += [(t + shift, n, d) for t, n, d in src]
            if src:
                prev = src[-1][1]
            continue
        if b == chords - 1:
            n = min(tones, key=lambda x: abs(x - prev))
            out.append((b * bar * bars_per, n, bar * bars_per - PPQ // 2))
            continue
        t = 0
        while t < bar * bars_per:
            if long_notes:
                step = 2 * PPQ if rnd.random() > 0.35 else PPQ
            else:
                step = PPQ if rnd.random() > 0.45 else PPQ // 2
            if rnd.random() < density or t == 0:
                if mode == 'penta':
                    pool = [root + 12 + p + o for p in PENTA for o in (0, 12)]
                else:
                    pool = tones + [x + 12 for x in tones] + [root + 12 + s for s in scale]
                pool.sort(key=lambda x: abs(x - prev) + rnd.random() * 4)
                n = pool[0] if rnd.random() < 0.6 else pool[min(2, len(pool) - 1)]
                if t == 0:
                    n = min(tones + [x + 12 for x in tones], key=lambda x: abs(x - prev))
                out.append((b * bar * bars_per + t, n, step))
                prev = n
            t += step
    return out


def compose(name, track):
    """One piece in song form, A A B A: the theme, the theme again, a contrast in other chords
    with longer notes a little higher, and the theme's return. Every piece lasts at least a
    minute, so a child exploring a list does not hear it come round again and again."""
    tempo, root, mode, prog, mel_prog, pad_prog, bass_prog, bars_per, density = track
    scale = SCALES[mode]
    rnd = random.Random(hashlib.sha256(name.encode()).digest())
    bar = 4 * PPQ
    section = len(prog) * bars_per * bar
    contrast = CONTRAST[mode]
    theme = phrase(rnd, scale, root, mode, prog, bars_per, density, False)
    middle = phrase(rnd, scale, root + 5 if mode != 'minor' else root + 3, mode, contrast, bars_per,
                    density * 0.8, True)
    form = [(prog, theme, 0), (prog, theme, 0), (contrast, middle, 1), (prog, theme, 0)]
    sections = len(form)
    while sections * section / PPQ * 60.0 / tempo < MIN_SECONDS:
        form = form + form
        sections = len(form)
    loop_ticks = sections * section
    events = []  # (tick, order, bytes)

    def note(t, ch, n, vel, dur):
        events.append((t, 1, bytes([0x90 | ch, n, vel])))
        events.append((t + dur, 0, bytes([0x80 | ch, n, 0])))

    # The whole form is written three times so the middle round, cut out, starts with the tails
    # of the round before it already sounding.
    for rep in range(3):
        for s, (chords, melody, kind) in enumerate(form):
            base = rep * loop_ticks + s * section
            for b, deg in enumerate(chords):
                tones = chord(scale, root, deg)
                t0 = base + b * bar * bars_per
                for n in tones:
                    note(t0, 1, n, 46 if kind else 52, bar * bars_per - 10)
                if kind:
                    # The contrast walks its bass in quarter notes instead of the theme's halves.
                    for q, k in enumerate((0, 2, 1, 2)):
                        note(t0 + q * bar * bars_per // 4, 2, tones[k] - 24, 64, bar * bars_per // 4 - 10)
                else:
                    note(t0, 2, tones[0] - 24, 70, bar * bars_per // 2 - 10)
                    note(t0 + bar * bars_per // 2, 2, tones[2] - 24, 62, bar * bars_per // 2 - 10)
            for t, n, step in melody:
                note(base + t, 0, n, 72 if kind else 78, int(step * 0.9))
    head = bytes([0x00, 0xFF, 0x51, 0x03]) + struct.pack('>I', 60000000 // tempo)[1:]
    head += bytes([0x00, 0xC0, mel_prog, 0x00, 0xC1, pad_prog, 0x00, 0xC2, bass_prog])
    head += bytes([0x00, 0xB0, 91, 60, 0x00, 0xB1, 91, 70, 0x00, 0xB1, 7, 80, 0x00, 0xB2, 7, 90])
    # Stereo: the tune a little to the left, the chords a little to the right, the bass centred.
    head += bytes([0x00, 0xB0, 10, 48, 0x00, 0xB1, 10, 80, 0x00, 0xB2, 10, 64])
    body = b''
    last = 0
    for t, _, data in sorted(events):
        body += vlq(t - last) + data
        last = t
    body += vlq(PPQ * 8) + bytes([0xFF, 0x2F, 0x00])  # room for the tails after the third round
    track = head + body
    midi = b'MThd' + struct.pack('>IHHH', 6, 0, 1, PPQ) + b'MTrk' + struct.pack('>I', len(track)) + track
    loop_seconds = loop_ticks / PPQ * 60.0 / tempo
    return midi, loop_seconds


def build(name, track):
    midi, loop_seconds = compose(name, track)
    mid_path = os.path.join(MIDI_DIR, name + '.mid')
    mp3_path = os.path.join(OUT, name + '.mp3')
    digest = hashlib.sha256(midi + repr((VERSION, RATE, BITRATE)).encode()).hexdigest()[:16]
    stamp = os.path.join(MIDI_DIR, name + '.hash')
    if os.path.exists(mp3_path) and os.path.exists(stamp) and open(stamp).read().strip() == digest:
        return name, loop_seconds, False
    os.makedirs(MIDI_DIR, exist_ok=True)
    with open(mid_path, 'wb') as f:
        f.write(midi)
    loop = int(round(loop_seconds * RATE))
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, 'all.wav')
        cut = os.path.join(tmp, 'loop.wav')
        subprocess.run(['fluidsynth', '-ni', '-q', '-F', wav, '-r', str(RATE), '-g', '0.5', SF2, mid_path],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(['sox', '-R', wav, cut, 'trim', f'{loop}s', f'{loop}s', 'gain', '-n', '-3'], check=True)
        subprocess.run(['lame', '--quiet', '--noreplaygain', '--cbr', '-b', str(BITRATE), '-m', 'j', '--resample', '44.1',
                        '-q', '2', cut, mp3_path], check=True)
    with open(stamp, 'w') as f:
        f.write(digest + '\n')
    return name, loop_seconds, True


def click():
    """The click sound of the buttons: a short soft tick."""
    out = os.path.join(ROOT, 'content', 'sounds', 'click.mp3')
    if os.path.exists(out):
        return
    os.makedirs(os.path.dirname(out), exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, 'c.wav')
        subprocess.run(['sox', '-n', '-r', str(RATE), '-c', '1', '-b', '16', wav, 'synth', '0.06', 'sine', '1800',
                        'fade', 'q', '0.002', '0.06', '0.05', 'gain', '-6'], check=True)
        subprocess.run(['lame', '--quiet', '-b', '64', wav, out], check=True)


def main():
    if not os.path.exists(SF2):
        print(f'make_music: {SF2} missing (apt-get install fluid-soundfont-gm); keeping the committed tracks')
        return 0
    made = 0
    for name, track in TRACKS.items():
        n, secs, fresh = build(name, track)
        made += fresh
        print(f'make_music: {n}.mp3 loop {secs:.2f} s{" (made)" if fresh else ""}')
    # The globe scene plays the earth theme from its packaged audio folder.
    scene_bgm = os.path.join(ROOT, 'data', 'audio', 'bgm.mp3')
    earth = os.path.join(OUT, 'bgm_earth.mp3')
    if not os.path.exists(scene_bgm) or not filecmp.cmp(earth, scene_bgm, shallow=False):
        shutil.copyfile(earth, scene_bgm)
        print('make_music: data/audio/bgm.mp3 is the earth theme')
    click()
    return 0


if __name__ == '__main__':
    sys.exit(main())
