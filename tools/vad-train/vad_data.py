"""Training data for the voice-activity network, made on the spot.

Speech comes from espeak-ng (many languages and voice variants, random speed
and pitch, texts of random syllables and numbers that each language speaks in
its own words); noise and non-speech from sox (white and pink noise, tone
chords, plucked and square-wave melodies, mains hum, click trains) and digital
silence. The held-out voices, languages and noise kinds below are never used
here: tests/speech/RnnVadQuality_test.cpp makes its data from them.
"""

import os
import random
import subprocess
import tempfile

import numpy as np

import vad_features

RATE = 16000

HELD_OUT_LANGUAGES = {"de", "pt-br", "ru", "ja", "sw", "hi", "ko", "tr"}
HELD_OUT_VARIANTS = {"m3", "f4", "klatt2", "Andy", "steph", "max"}
# Whispers carry no voicing; they are neither trained on nor tested.
EXCLUDED_VARIANTS = {"whisper", "whisperf"}
TRAIN_NOISE_KINDS = ["white", "pink", "filtered", "chord", "buzz", "melody", "hum", "clicks", "tone+noise",
                     "silence"]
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
    return languages, variants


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


def run_to_samples(command):
    """Runs a tool that writes raw 16 kHz s16 audio to stdout."""
    out = subprocess.run(command, check=True, capture_output=True).stdout
    return np.frombuffer(out, dtype="<i2").astype(np.float64)


SOX_RAW_OUT = ["-r", str(RATE), "-c", "1", "-b", "16", "-e", "signed-integer", "-t", "raw", "-"]


def speak(rng, language, variant):
    with tempfile.TemporaryDirectory() as folder:
        wav = os.path.join(folder, "speech.wav")
        subprocess.run(["espeak-ng", "-v", f"{language}+{variant}", "-s", str(rng.randint(110, 230)),
                        "-p", str(rng.randint(15, 85)), "-w", wav, random_text(rng)],
                       check=True, capture_output=True)
        return run_to_samples(["sox", wav] + SOX_RAW_OUT + ["rate", str(RATE)])


def speak_any(rng, languages, variants):
    """Speech from a random voice; a few voices refuse some texts, so try others."""
    for _ in range(10):
        try:
            speech = speak(rng, rng.choice(languages), rng.choice(variants))
        except subprocess.CalledProcessError:
            continue
        if len(speech) > vad_features.HOP and np.abs(speech).max() > 0:
            return speech
    raise RuntimeError("espeak-ng produced no speech for ten voices in a row")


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


def noise(rng, kind, seconds):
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
    if kind == "hum":
        base = rng.choice([50.0, 60.0])
        return sox_synth(seconds, "sine", str(base), "sine", str(2 * base), "sine", str(3 * base), "remix", "-")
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


def make_sequence(seed, languages, variants):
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
            speech = speak_any(rng, languages, variants)
            snr = rng.choice([rng.uniform(3, 30), rng.uniform(10, 40), 60.0])
            speech_db = noise_db + snr if kind != "silence" else rng.uniform(-45, -8)
            speech = level(speech, min(speech_db, -6.0))[: len(clean) - start]
            clean[start : start + len(speech)] = speech
            first = start // vad_features.HOP
            part = hop_labels(speech)
            labels[first : first + len(part)] = np.maximum(labels[first : first + len(part)], part)
            start += len(speech) + int(rng.uniform(0.3, 3.0) * RATE)
    mix = np.clip(np.round(clean + background), -32768, 32767)
    if kind == "silence" and rng.random() < 0.5:
        mix = mix + np.round(np.random.RandomState(seed % 2**31).randn(len(mix)) * rng.uniform(0.3, 3))
    feats, analysed = vad_features.features_of(mix.astype(np.int16))
    return feats, labels[: len(analysed)][analysed]
