"""The detector's 33 features, computed the way speech/VadFeature.cpp does.

The C++ code analyses 256-sample hops of a 512-sample frame (previous hop plus
newest hop). Hops whose frame is digital silence or whose band energy is too
small never reach the network (the detector repeats a fixed or the previous
probability), so they are reported here as not analysed and kept out of the
training sequences; that keeps the GRU state in training the same as in use.
"""

import numpy as np

FRAME = 512
HOP = 256
BANDS = 20
RING = 8
DELTAS = 6
FEATURES = 33
BAND_EDGES = np.array([0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 14, 16, 20, 24, 28, 34, 40, 48, 60])
SILENT_FRAME_LEVEL = 0.0003
SILENT_BAND_TOTAL = 0.04


def _window():
    i = np.arange(HOP)
    half = np.sin(0.5 * np.pi * np.sin(0.5 * np.pi * (i + 0.5) / HOP) ** 2)
    return np.concatenate([half, half[::-1]])


def _band_matrix():
    """Bin power (257 bins) to the 20 triangular band energies."""
    m = np.zeros((FRAME // 2 + 1, BANDS))
    for b in range(BANDS - 1):
        size = 4 * (BAND_EDGES[b + 1] - BAND_EDGES[b])
        for j in range(size):
            frac = j / size
            m[4 * BAND_EDGES[b] + j, b] += 1.0 - frac
            m[4 * BAND_EDGES[b] + j, b + 1] += frac
    m[:, 0] *= 2.0
    m[:, BANDS - 1] *= 2.0
    return m


def _dct():
    b = np.arange(BANDS)[:, None]
    k = np.arange(BANDS)[None, :]
    d = np.cos((b + 0.5) * k * np.pi / BANDS)
    d[:, 0] *= np.sqrt(0.5)
    return d


WINDOW = _window()
BAND_MATRIX = _band_matrix()
DCT = _dct()


def frames_of(samples):
    """The 512-value frame after each whole hop, as a fresh detector sees it."""
    x = np.asarray(samples, dtype=np.float64)
    hops = len(x) // HOP
    padded = np.concatenate([np.zeros(HOP), x[: hops * HOP]])
    idx = np.arange(hops)[:, None] * HOP + np.arange(FRAME)[None, :]
    return padded[idx]


def log_spectrum(energy):
    logs = np.empty_like(energy)
    log_max = np.full(energy.shape[0], -2.0)
    follow = np.full(energy.shape[0], -2.0)
    for b in range(BANDS):
        follow = follow - 1.5
        l = np.log10(energy[:, b] + 0.01)
        l = np.maximum(follow, l)
        l = np.maximum(log_max - 7.0, l)
        log_max = np.maximum(log_max, l)
        follow = np.maximum(follow, l)
        logs[:, b] = l
    return logs


def features_of(samples):
    """(features [analysed hops x 33], analysed mask [all hops]) of int16 audio."""
    frames = frames_of(samples)
    if len(frames) == 0:
        return np.zeros((0, FEATURES), np.float32), np.zeros(0, bool)
    loud = np.abs(frames).sum(axis=1) >= SILENT_FRAME_LEVEL
    spectrum = np.fft.rfft(frames * WINDOW / FRAME, axis=1)
    energy = (spectrum.real ** 2 + spectrum.imag ** 2) @ BAND_MATRIX
    analysed = loud & (energy.sum(axis=1) >= SILENT_BAND_TOTAL)
    logs = log_spectrum(energy[analysed])
    ceps = 0.30151135 * logs @ DCT
    ceps[:, 0] -= 12.0
    ceps[:, 1] -= 4.0

    # The cepstral ring holds the last 8 analysed hops and starts with zeros.
    ring = np.concatenate([np.zeros((RING - 1, BANDS)), ceps])
    n = len(ceps)
    c1 = ring[RING - 2 : RING - 2 + n]
    c2 = ring[RING - 3 : RING - 3 + n]
    feats = np.zeros((n, FEATURES))
    feats[:, :BANDS] = ceps
    feats[:, :DELTAS] += c1[:, :DELTAS] + c2[:, :DELTAS]
    feats[:, BANDS : BANDS + DELTAS] = ceps[:, :DELTAS] - c2[:, :DELTAS]
    feats[:, BANDS + DELTAS : BANDS + 2 * DELTAS] = ceps[:, :DELTAS] - 2 * c1[:, :DELTAS] + c2[:, :DELTAS]
    if n:
        rows = np.lib.stride_tricks.sliding_window_view(ring, (RING, BANDS))[:, 0]
        dist = ((rows[:, :, None, :] - rows[:, None, :, :]) ** 2).sum(axis=-1)
        dist[:, np.arange(RING), np.arange(RING)] = np.inf
        feats[:, FEATURES - 1] = dist.min(axis=2).sum(axis=1) / RING - 2.1
    return feats.astype(np.float32), analysed


def main():
    """features <in.raw int16> <out.f32>: dumps the features of the analysed hops."""
    import sys
    if len(sys.argv) != 4 or sys.argv[1] != "features":
        sys.exit("usage: vad_features.py features <in.s16> <out.f32>")
    samples = np.fromfile(sys.argv[2], dtype="<i2")
    feats, _ = features_of(samples)
    feats.astype("<f4").tofile(sys.argv[3])


if __name__ == "__main__":
    main()
