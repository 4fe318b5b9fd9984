"""Training data for the voice-activity network, made on the spot.

Speech comes from espeak-ng (many languages and voice variants, random speed
and pitch, texts of random syllables and numbers that each language speaks in
its own words) and flite (its English voices at random speed and pitch), part
of it in a reverberant room (sox reverb). Non-speech: instrumental music
(vad_music.py, fluidsynth), applause, crowd murmur, keyboard typing, mains hum
and fans, and from sox white and pink noise, tone chords, plucked and
square-wave melodies, click trains and digital silence. The held-out voices,
languages, instruments and noise kinds below are never used here:
tests/speech/RnnVadQuality_test.cpp makes its data from them.
"""

import os
import random
import subprocess
import tempfile

import numpy as np

import vad_features
import vad_music

RATE = 16000

HELD_OUT_LANGUAGES = {"de", "pt-br", "ru", "ja", "sw", "hi", "ko", "tr"}
HELD_OUT_VARIANTS = {"m3", "f4", "klatt2", "Andy", "steph", "max"}
# Whispers carry no voicing; they are neither trained on nor tested.
EXCLUDED_VARIANTS = {"whisper", "whisperf"}
HELD_OUT_FLITE_VOICES = {"rms"}
# awb_time only speaks the time of day.
FLITE_VOICES = ["kal", "kal16", "awb", "slt"]
TRAIN_NOISE_KINDS = ["white", "pink", "filtered", "chord", "buzz", "melody", "hum", "clicks", "tone+noise",
                     "silence", "music", "music", "music", "music", "music+noise", "applause", "crowd", "keyboard",
                     "fan"]
# Periodic waves sox makes for training; triangle and sawtooth are held out,
# as is brown noise (the filtered white noise covers its region of spectra).
TRAIN_WAVES = ["sine", "square", "trapezium", "exp"]


def _voice_list(option):
    out = subprocess.run(["espeak-ng", option], check=True, capture_output=True, text=True).stdout
    return [line.split()[1] if option == "--voices" else line.split()[4].split("/")[-1]
            for line in out.splitlines()[1:] if line.strip()]


def training_voices():
    languages = [l for l in _voice_list("--voices") if l not in HELD_OUT_LANGUAGES]
    variants = [v for v in _voice_list("--voices=variant")
                if v not in HELD_OUT_VARIANTS and v not in EXCLUDED_VARIANTS]
    return {"espeak": [("espeak", l, v) for l in languages for v in variants],
            "flite": [("flite", v) for v in flite_voices()]}


def random_text(rng):
    consonants = "bcdfghjklmnprstvwz"
    vowels = "aeiou"
    words = []
    for _ in range(rng.randint(3, 14)):
        if rng.random() < 0.2:
            words.append(str(rng.randint(1, 99999)))
        else:
            words.append("".join(rng.choice(consonants) + rng.choice(vowels) for _ in range(rng.randint(1, 4))))
    return " ".join(words)


def run_to_samples(command, stdin=None):
    """Runs a tool that writes raw 16 kHz s16 audio to stdout."""
    out = subprocess.run(command, check=True, capture_output=True, input=stdin).stdout
    return np.frombuffer(out, dtype="<i2").astype(np.float64)


SOX_RAW = ["-r", str(RATE), "-c", "1", "-b", "16", "-e", "signed-integer", "-t", "raw"]
SOX_RAW_OUT = SOX_RAW + ["-"]


def flite_voices():
    out = subprocess.run(["flite", "-lv"], check=True, capture_output=True, text=True).stdout
    installed = set(out.split(":", 1)[-1].split())
    return [v for v in FLITE_VOICES if v in installed and v not in HELD_OUT_FLITE_VOICES]


def speak(rng, voice):
    """voice: ("espeak", language, variant) or ("flite", name)."""
    with tempfile.TemporaryDirectory() as folder:
        wav = os.path.join(folder, "speech.wav")
        if voice[0] == "espeak":
            command = ["espeak-ng", "-v", f"{voice[1]}+{voice[2]}", "-s", str(rng.randint(110, 230)),
                       "-p", str(rng.randint(15, 85)), "-w", wav, random_text(rng)]
        else:
            command = ["flite", "-voice", voice[1], "--setf", f"duration_stretch={rng.uniform(0.7, 1.5):.2f}",
                       "--setf", f"int_f0_target_mean={rng.randint(80, 230)}",
                       "--setf", f"int_f0_target_stddev={rng.randint(5, 45)}", "-t", random_text(rng), "-o", wav]
        subprocess.run(command, check=True, capture_output=True)
        return run_to_samples(["sox", wav] + SOX_RAW_OUT + ["rate", str(RATE)])


def in_room(rng, dry):
    """The speech as a distant microphone hears it: sox reverb over the dry
    speech plus a tail; the dry speech, padded to the same length, comes too."""
    dry = np.concatenate([level(dry, -20.0), np.zeros(int(0.6 * RATE))])
    pcm = np.clip(np.round(dry), -32768, 32767).astype("<i2").tobytes()
    wet = run_to_samples(["sox"] + SOX_RAW + ["-"] + SOX_RAW_OUT +
                         ["reverb", str(rng.randint(20, 100)), str(rng.randint(0, 100)), str(rng.randint(30, 100)),
                          "100", str(rng.randint(0, 30))], stdin=pcm)
    n = min(len(dry), len(wet))
    return dry[:n], wet[:n]


def speak_any(rng, voices):
    """(dry, heard) speech from a random voice; a few voices refuse some texts, so try others."""
    for _ in range(10):
        try:
            speech = speak(rng, rng.choice(voices["flite"] if rng.random() < 0.3 else voices["espeak"]))
        except subprocess.CalledProcessError:
            continue
        if len(speech) > vad_features.HOP and np.abs(speech).max() > 0:
            return in_room(rng, speech) if rng.random() < 0.35 else (speech, speech)
    raise RuntimeError("no speech from ten voices in a row")


def sox_synth(seconds, *generator):
    return run_to_samples(["sox", "-n"] + SOX_RAW_OUT + ["synth", str(seconds)] + list(generator))


def melody(rng, seconds):
    kind = rng.choice(TRAIN_WAVES + ["pluck", "pluck"])
    notes = []
    total = 0.0
    while total < seconds:
        length = rng.choice([0.125, 0.25, 0.25, 0.5, 0.75])
        pitch = 110.0 * 2 ** (rng.randint(0, 36) / 12)
        notes.append(sox_synth(length, kind, f"{pitch:.1f}", "fade", "0.005", str(length), "0.05"))
        total += length
    return np.concatenate(notes)


def filtered_noise(rng, seconds):
    colour = rng.choice(["whitenoise", "pinknoise"])
    shape = rng.choice([["lowpass", str(rng.randint(80, 3000))], ["highpass", str(rng.randint(200, 4000))],
                        ["bandpass", str(rng.randint(100, 4000)), f"{rng.uniform(0.3, 3):.2f}o"]])
    return sox_synth(seconds, colour, *shape)


def chord(rng, seconds):
    root = 80.0 * 2 ** (rng.randint(0, 30) / 12)
    generators = []
    for ratio in (1.0, 1.26, 1.5, 2.0)[: rng.randint(1, 4)]:
        generators += [rng.choice(TRAIN_WAVES), f"{root * ratio:.1f}"]
    extra = ["remix", "-"] if len(generators) > 2 else []
    if rng.random() < 0.5:
        extra += ["tremolo", f"{rng.uniform(0.5, 8):.2f}", str(rng.randint(10, 60))]
    return sox_synth(seconds, *generators, *extra)


def buzz(rng, seconds):
    """A sustained periodic wave, steady or gliding, like a held vowel without words."""
    low = rng.uniform(60, 400)
    high = low * rng.choice([1.0, 1.0, rng.uniform(0.7, 1.5)])
    return sox_synth(seconds, rng.choice(TRAIN_WAVES), f"{low:.1f}:{high:.1f}" if high != low else f"{low:.1f}")


# Pieces rendered once per run (rendering loads a 140 MB sound font); the
# worker processes inherit them and cut excerpts.
MUSIC = []


def make_music(count, jobs, first_seed):
    import multiprocessing
    with multiprocessing.Pool(jobs) as pool:
        MUSIC[:] = pool.map(vad_music.piece, range(first_seed, first_seed + count))


def music(rng, seconds):
    n = int(seconds * RATE)
    piece = rng.choice(MUSIC)
    while len(piece) < n + RATE:
        piece = np.concatenate([piece, rng.choice(MUSIC)])
    start = rng.randint(0, len(piece) - n)
    return piece[start : start + n]


def _numpy_rng(rng):
    return np.random.RandomState(rng.randrange(2**31))


def shaped(x, centre, octaves, floor=0.05):
    """x through a smooth band-pass of the given centre and width in octaves."""
    spectrum = np.fft.rfft(x)
    f = np.maximum(np.fft.rfftfreq(len(x), 1.0 / RATE), 1.0)
    gain = np.exp(-0.5 * (np.log2(f / centre) / octaves) ** 2) + floor
    return np.fft.irfft(spectrum * gain, len(x))


def slow_envelope(r, n, rate_hz, depth):
    """A random gain around 1 that changes at about rate_hz."""
    points = max(2, int(n / RATE * rate_hz) + 2)
    knots = 1.0 + depth * (r.rand(points) * 2 - 1)
    return np.interp(np.arange(n), np.linspace(0, n, points), knots)


def bursts(r, n, starts, amplitudes, make):
    out = np.zeros(n + RATE)
    for s, a in zip(starts, amplitudes):
        b = make() * a
        out[s : s + len(b)] += b
    return out[:n]


def applause(rng, seconds):
    """Many hands clapping: short decaying noise bursts at a random density."""
    r = _numpy_rng(rng)
    n = int(seconds * RATE)
    count = r.poisson(rng.uniform(15, 400) * seconds)

    def clap():
        length = r.randint(int(0.004 * RATE), int(0.025 * RATE))
        return r.randn(length) * np.exp(-np.arange(length) / (r.uniform(0.001, 0.008) * RATE))
    x = bursts(r, n, r.randint(0, n, count), r.lognormal(0, 0.6, count), clap)
    x = shaped(x, rng.uniform(500, 3000), rng.uniform(0.8, 2.5))
    return x * slow_envelope(r, n, rng.uniform(0.2, 2), rng.uniform(0, 0.6))


def crowd(rng, seconds):
    """The murmur of a large crowd, too many voices to make out any."""
    r = _numpy_rng(rng)
    n = int(seconds * RATE)
    x = shaped(r.randn(n), rng.uniform(300, 900), rng.uniform(0.8, 1.6), floor=0.01)
    return x * slow_envelope(r, n, rng.uniform(0.2, 1.5), rng.uniform(0.1, 0.5))


def keyboard(rng, seconds):
    """Typing: a click and a short ring per key, often a softer release."""
    r = _numpy_rng(rng)
    n = int(seconds * RATE)
    gaps = r.exponential(rng.uniform(0.08, 0.35), int(seconds * 20) + 1)
    starts = (np.cumsum(gaps) * RATE).astype(int)
    starts = starts[starts < n]
    ring_hz = rng.uniform(1500, 6000)

    def key():
        length = int(r.uniform(0.005, 0.03) * RATE)
        t = np.arange(length) / RATE
        ring = np.sin(2 * np.pi * ring_hz * r.uniform(0.8, 1.25) * t) * np.exp(-t / r.uniform(0.002, 0.01))
        click = np.zeros(length)
        click[: int(0.002 * RATE)] = r.randn(int(0.002 * RATE))
        out = click + ring
        if r.rand() < 0.6:
            out = np.concatenate([out, np.zeros(int(r.uniform(0.05, 0.12) * RATE)), 0.5 * out])
        return out
    x = bursts(r, n, starts, r.lognormal(0, 0.4, len(starts)), key)
    return x + r.randn(n) * np.sqrt(np.mean(x ** 2) + 1e-9) * rng.uniform(0, 0.05)


def hum(rng, seconds):
    """Mains hum with a random set of harmonics, as bad wiring or a transformer makes it."""
    n = int(seconds * RATE)
    t = np.arange(n) / RATE
    base = rng.choice([50.0, 60.0]) * rng.uniform(0.995, 1.005)
    x = np.zeros(n)
    for k in range(1, rng.randint(2, 12)):
        x += rng.uniform(0, 1) / k ** rng.uniform(0, 1.5) * np.sin(2 * np.pi * base * k * t + rng.uniform(0, 6.3))
    return x


def fan(rng, seconds):
    """A fan or air conditioning: low rumbling noise with a blade tone."""
    r = _numpy_rng(rng)
    n = int(seconds * RATE)
    t = np.arange(n) / RATE
    x = shaped(r.randn(n), rng.uniform(80, 800), rng.uniform(0.7, 2.0), floor=0.02)
    tone = sum(np.sin(2 * np.pi * rng.uniform(60, 400) * k * t) / k for k in (1, 2, 3))
    return level(x, 0.0) + level(tone, rng.uniform(-30, -5))


def noise(rng, kind, seconds):
    makers = {"music": music, "applause": applause, "crowd": crowd, "keyboard": keyboard, "hum": hum, "fan": fan}
    if kind in makers:
        return makers[kind](rng, seconds)
    if kind == "music+noise":
        n = int(seconds * RATE)
        steady = noise(rng, rng.choice(["white", "pink", "filtered", "fan", "crowd"]), seconds)[:n]
        a = level(music(rng, seconds), 0.0)
        b = level(np.pad(steady, (0, n - len(steady))), rng.uniform(-25, 5))
        return a + b
    if kind in ("white", "pink"):
        return sox_synth(seconds, f"{kind}noise")
    if kind == "filtered":
        return filtered_noise(rng, seconds)
    if kind == "chord":
        return chord(rng, seconds)
    if kind == "buzz":
        return buzz(rng, seconds)
    if kind == "melody":
        return melody(rng, seconds)
    if kind == "clicks":
        return sox_synth(seconds, "square", f"{rng.uniform(1, 12):.2f}", "highpass", str(rng.randint(500, 4000)))
    if kind == "tone+noise":
        n = int(seconds * RATE)
        a = level(chord(rng, seconds)[:n], 0.0)
        b = level(filtered_noise(rng, seconds)[:n], rng.uniform(-20, 10))
        m = min(len(a), len(b))
        return a[:m] + b[:m]
    return np.zeros(int(seconds * RATE))


def level(x, dbfs):
    """Scales x to an RMS of `dbfs` relative to full scale."""
    rms = np.sqrt(np.mean(x ** 2)) + 1e-9
    return x * (32768.0 * 10 ** (dbfs / 20) / rms)


def hop_labels(clean):
    """1 for hops of active speech, with pauses up to 240 ms inside a phrase filled."""
    hops = len(clean) // vad_features.HOP
    energy = (clean[: hops * vad_features.HOP].reshape(hops, -1) ** 2).mean(axis=1)
    active = energy > energy.max() * 10 ** (-40 / 10) if hops else np.zeros(0, bool)
    labels = active.astype(np.float32)
    idx = np.flatnonzero(active)
    for a, b in zip(idx[:-1], idx[1:]):
        if b - a <= 15:
            labels[a:b] = 1.0
    return labels


def make_sequence(seed, voices):
    """One mixture of speech over noise: (features, labels) of its analysed hops."""
    rng = random.Random(seed)
    seconds = rng.uniform(4.0, 10.0)
    kind = rng.choice(TRAIN_NOISE_KINDS)
    background = noise(rng, kind, seconds)[: int(seconds * RATE)]
    background = np.pad(background, (0, int(seconds * RATE) - len(background)))
    noise_db = rng.uniform(-70, -12)
    if kind != "silence":
        background = level(background, noise_db)
    clean = np.zeros_like(background)
    labels = np.zeros(len(background) // vad_features.HOP, np.float32)
    if rng.random() < 0.6:
        start = int(rng.uniform(0.2, 2.0) * RATE)
        while start < len(clean) - RATE:
            dry, heard = speak_any(rng, voices)
            snr = rng.choice([rng.uniform(0, 5), rng.uniform(0, 5), rng.uniform(3, 30), rng.uniform(10, 40), 60.0])
            speech_db = noise_db + snr if kind != "silence" else rng.uniform(-45, -8)
            heard = level(heard, min(speech_db, -6.0))[: len(clean) - start]
            clean[start : start + len(heard)] = heard
            first = start // vad_features.HOP
            part = hop_labels(dry[: len(heard)])
            labels[first : first + len(part)] = np.maximum(labels[first : first + len(part)], part)
            start += len(heard) + int(rng.uniform(0.3, 3.0) * RATE)
    mix = np.clip(np.round(clean + background), -32768, 32767)
    if kind == "silence" and rng.random() < 0.5:
        mix = mix + np.round(np.random.RandomState(seed % 2**31).randn(len(mix)) * rng.uniform(0.3, 3))
    feats, analysed = vad_features.features_of(mix.astype(np.int16))
    return feats, labels[: len(analysed)][analysed]
