"""Instrumental music for the detector's non-speech: MIDI written here, rendered
by fluidsynth with the General MIDI sound font of fluid-soundfont-gm.

Each piece has a tempo, a key, a chord progression played as held chords,
arpeggios or strums, a melody over it and often a bass line and drums. The
held-out instruments below are never used here: the quality test renders its
music with them.
"""

import os
import struct
import subprocess
import tempfile

import numpy as np

RATE = 16000
SOUND_FONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
TICKS = 480  # per quarter note
DRUM_CHANNEL = 9

# General MIDI programs (0-based). Choir and voice pads are left out entirely:
# they are sung vowels, neither clearly speech nor clearly not.
HELD_OUT_PROGRAMS = {6, 11, 40, 56, 71}  # harpsichord, vibraphone, violin, trumpet, clarinet
CHORD_PROGRAMS = [0, 1, 2, 4, 5, 16, 17, 19, 21, 24, 25, 26, 27, 29, 46, 48, 49, 50, 61, 88, 89, 90, 92, 95]
MELODY_PROGRAMS = [0, 1, 4, 8, 9, 12, 13, 22, 24, 26, 41, 42, 45, 57, 58, 60, 64, 65, 66, 67, 68, 70, 72, 73,
                   74, 75, 79, 80, 81, 84, 105, 110]
BASS_PROGRAMS = [32, 33, 34, 35, 36, 38, 43, 47]
MAJOR = [0, 2, 4, 5, 7, 9, 11]
MINOR = [0, 2, 3, 5, 7, 8, 10]
PROGRESSIONS = [[0, 4, 5, 3], [0, 3, 4, 0], [0, 5, 3, 4], [5, 3, 0, 4], [0, 3, 0, 4], [1, 4, 0, 0], [0, 6, 5, 4]]


def _vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append((n & 0x7F) | 0x80)
        n >>= 7
    return bytes(reversed(out))


def midi_bytes(events, tempo_bpm):
    """A format-0 file from (tick, status, data1, data2) events."""
    body = _vlq(0) + b"\xff\x51\x03" + int(60_000_000 / tempo_bpm).to_bytes(3, "big")
    now = 0
    for tick, status, a, b in sorted(events, key=lambda e: (e[0], e[1] & 0xF0 != 0x80)):
        body += _vlq(tick - now) + bytes([status, a, b] if status & 0xF0 != 0xC0 else [status, a])
        now = tick
    body += _vlq(0) + b"\xff\x2f\x00"
    return b"MThd" + struct.pack(">IHHH", 6, 0, 1, TICKS) + b"MTrk" + struct.pack(">I", len(body)) + body


def _note(events, channel, start, length, pitch, velocity):
    pitch = int(min(max(pitch, 0), 127))
    events.append((int(start), 0x90 | channel, pitch, int(min(max(velocity, 1), 127))))
    events.append((int(start + max(1, length)), 0x80 | channel, pitch, 0))


def compose(rng, seconds, programs=None):
    """MIDI bytes of a piece about `seconds` long; `programs` (chord, melody,
    bass) fixes the instruments, otherwise they are drawn from the training sets."""
    tempo = rng.uniform(60, 180)
    beats = int(seconds * tempo / 60) + 1
    scale = rng.choice([MAJOR, MINOR])
    key = rng.randint(48, 59)
    progression = rng.choice(PROGRESSIONS)
    beats_per_chord = rng.choice([2, 4, 4, 8])
    if programs is None:
        programs = (rng.choice(CHORD_PROGRAMS), rng.choice(MELODY_PROGRAMS), rng.choice(BASS_PROGRAMS))
    chord_program, melody_program, bass_program = programs
    events = [(0, 0xC0, chord_program, 0), (0, 0xC1, melody_program, 0), (0, 0xC2, bass_program, 0)]
    style = rng.choice(["held", "arpeggio", "strum"])
    has_melody = rng.random() < 0.85
    has_bass = rng.random() < 0.6
    has_drums = rng.random() < 0.35
    loud = rng.randint(50, 110)

    def degree(d, octave=0):
        return key + 12 * (octave + d // 7) + scale[d % 7]

    for start_beat in range(0, beats, beats_per_chord):
        root = progression[(start_beat // beats_per_chord) % len(progression)]
        chord = [degree(root), degree(root + 2), degree(root + 4)] + ([degree(root + 6)] if rng.random() < 0.3 else [])
        t0 = start_beat * TICKS
        span = beats_per_chord * TICKS
        if style == "held":
            for p in chord:
                _note(events, 0, t0, span - 10, p, loud - 15 + rng.randint(-8, 8))
        elif style == "arpeggio":
            step = TICKS // rng.choice([1, 2, 4])
            pattern = chord + chord[-2:0:-1]
            for k, t in enumerate(range(t0, t0 + span, step)):
                _note(events, 0, t, step * 1.5, pattern[k % len(pattern)] + 12 * (k // len(pattern) % 2),
                      loud - 10 + rng.randint(-10, 10))
        else:
            for t in range(t0, t0 + span, TICKS):
                for k, p in enumerate(chord):
                    _note(events, 0, t + 15 * k, TICKS * 0.9, p, loud - 15 + rng.randint(-10, 10))
        if has_bass:
            for t in range(t0, t0 + span, TICKS * rng.choice([1, 2])):
                _note(events, 2, t, TICKS * 0.9, degree(root, -1), loud + rng.randint(-10, 5))

    if has_melody:
        t = 0
        d = rng.randint(4, 10)
        while t < beats * TICKS:
            length = rng.choice([TICKS // 4, TICKS // 2, TICKS // 2, TICKS, TICKS, 2 * TICKS])
            if rng.random() < 0.15:
                t += length  # a rest
                continue
            d = max(0, min(18, d + rng.choice([-2, -1, -1, 0, 1, 1, 2, 3, -3])))
            _note(events, 1, t, length * 0.95, degree(d, 1), loud + rng.randint(-10, 15))
            t += length

    if has_drums:
        for b in range(beats):
            t = b * TICKS
            _note(events, DRUM_CHANNEL, t, TICKS // 4, 42, loud - 20)  # closed hi-hat
            if rng.random() < 0.5:
                _note(events, DRUM_CHANNEL, t + TICKS // 2, TICKS // 4, 42, loud - 30)
            _note(events, DRUM_CHANNEL, t, TICKS // 4, 36 if b % 2 == 0 else 38, loud)  # kick, snare
    return midi_bytes(events, tempo)


def render(midi, gain=0.5):
    """Mono 16 kHz float samples of the MIDI bytes, through fluidsynth."""
    with tempfile.TemporaryDirectory() as folder:
        mid = os.path.join(folder, "piece.mid")
        wav = os.path.join(folder, "piece.wav")
        with open(mid, "wb") as out:
            out.write(midi)
        subprocess.run(["fluidsynth", "-ni", "-q", "-g", str(gain), "-r", str(RATE), "-F", wav, SOUND_FONT, mid],
                       check=True, capture_output=True)
        raw = subprocess.run(["sox", wav, "-r", str(RATE), "-c", "1", "-b", "16", "-e", "signed-integer", "-t", "raw",
                              "-", "remix", "-"], check=True, capture_output=True).stdout
    return np.frombuffer(raw, dtype="<i2").astype(np.float64)


def piece(seed, seconds=40.0):
    import random
    rng = random.Random(seed)
    return render(compose(rng, seconds), gain=rng.uniform(0.3, 0.8))
