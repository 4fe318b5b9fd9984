"""Per-frame figures of the network on mixtures of its own, for choosing a
checkpoint and the output-bias shift without looking at the quality test.

The mixtures are made the way tests/speech/RnnVadQuality_test.cpp makes its
held-out ones, but from the voices and instruments training may use, with
seeds of their own: a few seconds of background alone, then utterances (every
third in a room) 1.2 to 1.8 s apart, over white, pink and brown noise, music
and three other talkers, at 20, 10, 5 and 0 dB. They are scored as the test
scores: per 10 ms call of the live link, a frame counts as speech when the
probability after it is at least the link's threshold, against labels from the
dry speech per 10 ms frame. Brown noise is held out of training only as a kind
of sound; noise made afresh here shares nothing with the test's.
"""

import multiprocessing
import os
import random
import subprocess

import numpy as np
import torch

import vad_data
import vad_features
import vad_music

RATE = vad_data.RATE
CALL = 160  # samples per call of the live link
THRESHOLD = 0.93  # the link's default start threshold
SPEECH_DB = -26.0
SNRS = (20.0, 10.0, 5.0, 0.0)
KINDS = ("white", "pink", "brown", "music", "voices")
STEADY = ("white", "pink", "brown")
UTTERANCES = 12
SILENCE_PROBABILITY = 0.0003  # what the detector says for digital silence
# Limits the shift search keeps to, tighter than the test's so that a choice
# made here has room to spare on other audio.
STEADY_LIMIT = 4.0
MUSIC_LIMIT = 8.0


def frame_labels(clean):
    """Speech per 10 ms frame: within 40 dB of the loudest frame, pauses up to 240 ms filled."""
    frames = len(clean) // CALL
    energy = (clean[: frames * CALL].reshape(frames, CALL) ** 2).sum(axis=1)
    active = energy > energy.max() * 1e-4 if frames and energy.max() > 0 else np.zeros(frames, bool)
    labels = active.copy()
    idx = np.flatnonzero(active)
    for a, b in zip(idx[:-1], idx[1:]):
        if b - a <= 24:
            labels[a:b] = True
    return labels


def utterance(rng, voices, in_room):
    dry = None
    for _ in range(10):
        try:
            voice = rng.choice(voices["flite"] if rng.random() < 0.3 else voices["espeak"])
            dry = vad_data.speak(rng, voice)
        except subprocess.CalledProcessError:
            continue
        if len(dry) > RATE // 4 and np.abs(dry).max() > 0:
            break
    if not in_room:
        return dry, dry
    _, wet = vad_data.in_room(rng, dry)
    return dry, wet[: len(dry)]


def round_of(seed):
    """The mixtures of one foreground: [(kind, snr, int16 audio, frame labels)]."""
    rng = random.Random(seed)
    voices = vad_data.training_voices()
    clean = np.zeros(6 * RATE)
    labels = np.zeros(len(clean) // CALL, bool)
    for u in range(UTTERANCES):
        dry, heard = utterance(rng, voices, u % 3 == 2)
        target = SPEECH_DB + (u % 3 - 1) * 3.0
        dry = vad_data.level(dry, target)
        heard = vad_data.level(heard, SPEECH_DB) if u % 3 == 2 else dry
        at = len(clean)
        clean = np.concatenate([clean, heard, np.zeros(int(rng.uniform(1.2, 1.8) * RATE))])
        own = frame_labels(dry)
        labels = np.concatenate([labels, np.zeros(len(clean) // CALL - len(labels), bool)])
        labels[at // CALL : at // CALL + len(own)] = own
    n = len(clean)
    seconds = n / RATE + 0.2
    backgrounds = {colour: vad_data.sox_synth(f"{seconds:.2f}", f"{colour}noise")[:n] for colour in STEADY}
    music = np.concatenate([vad_music.piece(seed * 10 + k, seconds / 3 + 1) for k in range(3)])
    while len(music) < n:
        music = np.concatenate([music, music])
    backgrounds["music"] = music[:n]
    talk = np.zeros(n)
    for talker in range(3):
        at = talker * RATE // 3
        while at < n:
            said, _ = utterance(rng, voices, False)
            said = vad_data.level(said, SPEECH_DB)[: n - at]
            talk[at : at + len(said)] += said
            at += len(said)
    backgrounds["voices"] = talk
    out = []
    for kind in KINDS:
        for snr in SNRS:
            mix = np.clip(np.round(vad_data.level(backgrounds[kind], SPEECH_DB - snr) + clean), -32768, 32767)
            out.append((kind, snr, mix.astype(np.int16), labels))
    return out


def prepared(mixture):
    """Adds what the network needs: features of the analysed hops and the masks."""
    kind, snr, audio, labels = mixture
    feats, analysed = vad_features.features_of(audio)
    loud = np.abs(vad_features.frames_of(audio)).sum(axis=1) > 0
    return {"kind": kind, "snr": snr, "features": feats, "analysed": analysed, "loud": loud, "labels": labels}


def _make(seed):
    return [prepared(m) for m in round_of(seed)]


def load_or_make(path, rounds, jobs, first_seed=30_000_000):
    if os.path.exists(path):
        data = list(np.load(path, allow_pickle=True)["data"])
        if len(data) >= rounds * len(KINDS) * len(SNRS):
            return data[: rounds * len(KINDS) * len(SNRS)]
    with multiprocessing.Pool(jobs) as pool:
        data = [m for r in pool.map(_make, [first_seed + i for i in range(rounds)]) for m in r]
    holder = np.empty(len(data), dtype=object)
    holder[:] = data
    np.savez(path, data=holder)
    return data


def hop_logits(net, data):
    """Logits without the output bias for every analysed hop of every mixture."""
    longest = max(len(d["features"]) for d in data)
    x = np.zeros((len(data), longest, vad_features.FEATURES), np.float32)
    for i, d in enumerate(data):
        x[i, : len(d["features"])] = d["features"]
    quantise = net.quantise
    net.quantise = True
    with torch.no_grad():
        logits = net(torch.from_numpy(x)).numpy() - float(net.q(net.out_b).item())
    net.quantise = quantise
    return [logits[i, : len(d["features"])] for i, d in enumerate(data)]


def call_sources(d):
    """For every 10 ms call, where the probability after it comes from: 0 before
    any hop, 1 after digital silence, 2 + i after the i-th analysed hop (hops
    the network never sees repeat the previous probability)."""
    hops = len(d["analysed"])
    source = np.zeros(hops + 1, np.int64)
    last, analysed = 0, 0
    for h in range(hops):
        if not d["loud"][h]:
            last = 1
        elif d["analysed"][h]:
            last = 2 + analysed
            analysed += 1
        source[h + 1] = last
    done = (np.arange(1, len(d["labels"]) + 1) * CALL) // vad_features.HOP
    return source[np.minimum(done, hops)]


def frame_decisions(d, probabilities):
    """Per 10 ms call, whether the probability after it reaches the threshold."""
    if "sources" not in d:
        d["sources"] = call_sources(d)
    return np.concatenate([[0.0, SILENCE_PROBABILITY], probabilities])[d["sources"]] >= THRESHOLD


def figures(data, logits, bias):
    """{kind: (speech frames, hits, other frames, alarms)} at this output bias (in int8 steps)."""
    tally = {k: np.zeros(4, np.int64) for k in KINDS}
    by_snr = {}
    for d, l in zip(data, logits):
        decided = frame_decisions(d, 1.0 / (1.0 + np.exp(-(l + bias / 256.0))))
        labels = d["labels"][: len(decided)]
        decided = decided[: len(labels)]
        t = np.array([labels.sum(), (decided & labels).sum(), (~labels).sum(), (decided & ~labels).sum()])
        tally[d["kind"]] += t
        by_snr[(d["kind"], d["snr"])] = by_snr.get((d["kind"], d["snr"]), 0) + t
    return tally, by_snr


def rates(t):
    return 100.0 * t[1] / max(t[0], 1), 100.0 * t[3] / max(t[2], 1)


def summary(tally):
    """(recall over all, false alarm per kind)."""
    total = sum(tally.values())
    return rates(total)[0], {k: rates(t)[1] for k, t in tally.items()}


def excess(alarms):
    """How far the false alarms are over the limits; 0 when within them."""
    over = [alarms[k] - STEADY_LIMIT for k in STEADY] + [alarms["music"] - MUSIC_LIMIT]
    return max(0.0, max(over))


def pick_bias(data, logits):
    """The output bias (int8) with the highest recall whose false alarms are
    within the limits, or, if none is, the one nearest the limits."""
    best = None
    for b in range(-128, 128):
        recall, alarms = summary(figures(data, logits, b)[0])
        key = (-excess(alarms), recall)
        if best is None or key > best[0]:
            best = (key, b)
    return best[1]


def table(data, logits, bias):
    tally, by_snr = figures(data, logits, bias)
    lines = ["validation per 10 ms frame: recall % / false alarm %",
             f"{'':>8}" + "".join(f"{f'{s:g} dB':>16}" for s in SNRS) + f"{'all':>16}"]
    for kind in KINDS:
        cells = [rates(by_snr[(kind, s)]) for s in SNRS] + [rates(tally[kind])]
        lines.append(f"{kind:>8}" + "".join(f"{f'{r:.1f} / {a:.1f}':>16}" for r, a in cells))
    recall, alarms = summary(tally)
    lines.append(f"recall over all {recall:.1f} %, false alarm on music {alarms['music']:.1f} %, white "
                 f"{alarms['white']:.1f} %, pink {alarms['pink']:.1f} %, brown {alarms['brown']:.1f} %")
    return "\n".join(lines)
