#!/usr/bin/env python3
"""Trains the voice-activity network and writes speech/RnnVadWeights.cpp.

    python3 tools/vad-train/vad_train.py [--sequences N] [--epochs N] [--jobs N]

Data is made on the spot by vad_data.py (espeak-ng and sox) and cached in a
temporary folder, never committed. The network mirrors speech/RnnoiseNet.cpp:
a 33->24 tanh dense layer, a 24-unit GRU whose reset gate scales the old state
before the recurrent weights, and a 24->1 sigmoid output. Every weight and
bias is an int8 step of 1/256, so training clamps them to [-128, 127]/256 and
the last epochs run with the rounding in the forward pass.
"""

import argparse
import multiprocessing
import os
import sys
import time

import numpy as np
import torch

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vad_check  # noqa: E402
import vad_data  # noqa: E402
import vad_features  # noqa: E402

HIDDEN = 24
STEP = 1.0 / 256
LIMIT_LOW = -128 * STEP
LIMIT_HIGH = 127 * STEP
ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def _make(args):
    seed, voices = args
    return vad_data.make_sequence(seed, voices)


def make_dataset(count, jobs, first_seed, pieces):
    voices = vad_data.training_voices()
    vad_data.make_music(pieces, jobs, first_seed)
    with multiprocessing.Pool(jobs) as pool:
        return pool.map(_make, [(first_seed + i, voices) for i in range(count)], chunksize=8)


class VadNet(torch.nn.Module):
    def __init__(self):
        super().__init__()
        def param(*shape):
            return torch.nn.Parameter(torch.empty(*shape).uniform_(-0.2, 0.2))
        self.in_w = param(vad_features.FEATURES, HIDDEN)
        self.in_b = param(HIDDEN)
        self.gru_in_w = param(HIDDEN, 3 * HIDDEN)
        self.gru_rec_w = param(HIDDEN, 3 * HIDDEN)
        self.gru_b = param(3 * HIDDEN)
        self.out_w = param(HIDDEN, 1)
        self.out_b = param(1)
        self.quantise = False

    def q(self, p):
        if not self.quantise:
            return p
        return p + (torch.round(p / STEP) * STEP - p).detach()

    def forward(self, x):
        """x: batch x time x 33 -> logits batch x time."""
        dense = torch.tanh(x @ self.q(self.in_w) + self.q(self.in_b))
        gates_in = dense @ self.q(self.gru_in_w) + self.q(self.gru_b)
        rec = self.q(self.gru_rec_w)
        h = torch.zeros(x.shape[0], HIDDEN)
        outputs = []
        for t in range(x.shape[1]):
            g = gates_in[:, t]
            zr = torch.sigmoid(g[:, : 2 * HIDDEN] + h @ rec[:, : 2 * HIDDEN])
            z, r = zr[:, :HIDDEN], zr[:, HIDDEN:]
            candidate = torch.tanh(g[:, 2 * HIDDEN :] + (h * r) @ rec[:, 2 * HIDDEN :])
            h = z * h + (1 - z) * candidate
            outputs.append(h)
        states = torch.stack(outputs, dim=1)
        return (states @ self.q(self.out_w) + self.q(self.out_b))[..., 0]

    def clamp(self):
        with torch.no_grad():
            for p in self.parameters():
                p.clamp_(LIMIT_LOW, LIMIT_HIGH)


def learning_rate(epoch, float_epochs):
    if epoch >= float_epochs:
        return 5e-4
    if epoch >= 0.8 * float_epochs:
        return 1e-3
    if epoch >= 0.5 * float_epochs:
        return 2e-3
    return 4e-3


def batches(data, size, length, rng):
    """Random windows of `length` hops, padded, with a mask of real hops."""
    order = rng.permutation(len(data))
    for i in range(0, len(order), size):
        chunk = [data[j] for j in order[i : i + size]]
        x = np.zeros((len(chunk), length, vad_features.FEATURES), np.float32)
        y = np.zeros((len(chunk), length), np.float32)
        m = np.zeros((len(chunk), length), np.float32)
        for k, (f, l) in enumerate(chunk):
            start = rng.randint(0, max(1, len(f) - length + 1)) if len(f) > length else 0
            n = min(length, len(f))
            x[k, :n], y[k, :n], m[k, :n] = f[start : start + n], l[start : start + n], 1.0
        yield torch.from_numpy(x), torch.from_numpy(y), torch.from_numpy(m)


TAIL_HOPS = 20  # 320 ms


def tail_of_speech(y):
    """1 for non-speech hops within TAIL_HOPS after a speech hop."""
    before = torch.nn.functional.max_pool1d(torch.nn.functional.pad(y, (TAIL_HOPS, 0))[:, None, :-1], TAIL_HOPS, 1)
    return before[:, 0, : y.shape[1]] * (1.0 - y)


def run_epoch(net, data, optimiser, rng, length, negative_weight=1.0, batch=128, tail_weight=1.0):
    """Mean loss per hop; trains when an optimiser is given. A false start costs
    the user more than a late one, so non-speech hops may weigh more; so may
    the hops just after speech, where a slow release keeps saying speech."""
    total, weight = 0.0, 0.0
    for x, y, m in batches(data, batch, length, rng):
        logits = net(x)
        hop_weight = m * (1.0 + (negative_weight - 1.0) * (1.0 - y)) * (1.0 + (tail_weight - 1.0) * tail_of_speech(y))
        loss = (torch.nn.functional.binary_cross_entropy_with_logits(logits, y, reduction="none") * hop_weight).sum()
        loss = loss / m.sum().clamp(min=1)
        if optimiser is not None:
            optimiser.zero_grad()
            loss.backward()
            optimiser.step()
            net.clamp()
        total += loss.item() * m.sum().item()
        weight += m.sum().item()
    return total / max(weight, 1)


def quantised(net):
    return {name: np.clip(np.round(p.detach().numpy() / STEP), -128, 127).astype(np.int8)
            for name, p in net.named_parameters()}


def c_array(name, values):
    flat = values.reshape(-1)
    rows = [", ".join(str(int(v)) for v in flat[i : i + 24]) for i in range(0, len(flat), 24)]
    return f"const int8_t {name}[{len(flat)}] = {{\n    " + ",\n    ".join(rows) + ",\n};\n"


def git_blob(path):
    """The id git gives the file's content: `git log --all --find-object=<id>` finds the commits that hold it."""
    import hashlib
    with open(path, "rb") as f:
        data = f.read()
    return hashlib.sha1(b"blob %d\0" % len(data) + data).hexdigest()


def provenance(args):
    """Header lines that say how to make the weights again: every option of the run (but --cache and --out, which
    leave the weights alone) and, with --init, which weights it started from and how those were made."""
    options = []
    for name, value in vars(args).items():
        flag = "--" + name.replace("_", "-")
        if name in ("cache", "out") or value is None or value is False:
            continue
        if name == "init":
            value = os.path.basename(value)  # the line below names its content
        options.append(flag if value is True else f"{flag} {value}")
    lines = ["Made by: vad_train.py " + " ".join(options)]
    if args.init:
        with open(args.init) as weights:
            their_note = weights.read().splitlines()[1].removeprefix("// ")
        lines.append(f"Started from git blob {git_blob(args.init)} (git log --all --find-object finds it), whose "
                     f"header said: {their_note}")
    return lines


def write_weights(q, path, note, args):
    # The C++ layers are input-major: row j holds the weights of input j for
    # every neuron (and, in the GRU, for update, reset and candidate in turn),
    # which is exactly how the parameters are laid out here.
    text = (
        "// Generated by tools/vad-train/vad_train.py; do not edit.\n"
        + "".join(f"// {line}\n" for line in [note] + provenance(args))
        + '#include "speech/RnnVadWeights.h"\n\n'
        "namespace rnnvad {\n\nnamespace {\n\n"
        + c_array("kInputDenseBias", q["in_b"])
        + c_array("kInputDenseWeights", q["in_w"])
        + c_array("kGruBias", q["gru_b"])
        + c_array("kGruInputWeights", q["gru_in_w"])
        + c_array("kGruRecurrentWeights", q["gru_rec_w"])
        + c_array("kOutputDenseBias", q["out_b"])
        + c_array("kOutputDenseWeights", q["out_w"])
        + "\n}  // namespace\n\n"
        f"const DenseLayer kVadInputDense = {{kInputDenseBias, kInputDenseWeights, {vad_features.FEATURES}, {HIDDEN}, "
        "kActivationTanh};\n"
        f"const GruLayer kVadGru = {{kGruBias, kGruInputWeights, kGruRecurrentWeights, {HIDDEN}, {HIDDEN}, "
        "kActivationTanh};\n"
        f"const DenseLayer kVadOutputDense = {{kOutputDenseBias, kOutputDenseWeights, {HIDDEN}, 1, "
        "kActivationSigmoid};\n\n"
        "}  // namespace rnnvad\n"
    )
    with open(path, "w") as out:
        out.write(text)


def load_weights(net, path):
    """Sets the parameters from the int8 arrays of a weights file this tool wrote."""
    import re
    text = open(path).read()
    names = {"kInputDenseBias": "in_b", "kInputDenseWeights": "in_w", "kGruBias": "gru_b",
             "kGruInputWeights": "gru_in_w", "kGruRecurrentWeights": "gru_rec_w", "kOutputDenseBias": "out_b",
             "kOutputDenseWeights": "out_w"}
    params = dict(net.named_parameters())
    for array, name in names.items():
        body = re.search(array + r"\[\d+\] = \{([^}]*)\}", text).group(1)
        values = np.array([int(v) for v in body.replace("\n", " ").split(",") if v.strip()], np.float32) * STEP
        with torch.no_grad():
            params[name].copy_(torch.from_numpy(values.reshape(params[name].shape)))


def load_or_make(path, count, jobs, first_seed, pieces):
    if os.path.exists(path):
        data = np.load(path, allow_pickle=True)["data"]
        if len(data) >= count:
            return list(data[:count])
    start = time.time()
    data = make_dataset(count, jobs, first_seed, pieces)
    print(f"made {count} sequences in {time.time() - start:.0f} s", flush=True)
    holder = np.empty(len(data), dtype=object)
    holder[:] = data
    np.savez(path, data=holder)
    return data


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--sequences", type=int, default=4000)
    parser.add_argument("--validation", type=int, default=300)
    parser.add_argument("--epochs", type=int, default=30)
    parser.add_argument("--quantised-epochs", type=int, default=5)
    parser.add_argument("--jobs", type=int, default=6)
    parser.add_argument("--length", type=int, default=320, help="hops per training window")
    parser.add_argument("--batch", type=int, default=128, help="windows per step")
    parser.add_argument("--cache", default=os.path.join(os.environ.get("TMPDIR", "/tmp"), "vad-train"))
    parser.add_argument("--out", default=os.path.join(ROOT, "speech", "RnnVadWeights.cpp"))
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--lr-scale", type=float, default=1.0, help="scales the learning rates (below 1 with --init)")
    parser.add_argument("--output-bias-shift", type=int, default=0,
                        help="int8 steps added to the output bias after training (with --epochs 0 and "
                             "--quantised-epochs 0: to the --init weights), which moves where the link's fixed "
                             "threshold falls")
    parser.add_argument("--pieces", type=int, default=150, help="music pieces rendered for the mixtures")
    parser.add_argument("--init", help="start from the int8 values of this weights file (e.g. the committed one)")
    parser.add_argument("--negative-weight", type=float, default=2.0, help="loss weight of non-speech hops")
    parser.add_argument("--tail-weight", type=float, default=1.0,
                        help="extra factor for non-speech hops in the 320 ms after speech")
    parser.add_argument("--check-rounds", type=int, default=4,
                        help="foregrounds of the check mixtures (each over 5 backgrounds at 4 SNRs)")
    parser.add_argument("--pick-bias", action="store_true",
                        help="set the output bias of each checkpoint to the one with the best recall on the check "
                             "mixtures within their false-alarm limits (instead of --output-bias-shift)")
    args = parser.parse_args()

    torch.manual_seed(args.seed)
    torch.set_num_threads(args.jobs)
    rng = np.random.RandomState(args.seed)
    os.makedirs(args.cache, exist_ok=True)
    check = vad_check.load_or_make(os.path.join(args.cache, "check.npz"), args.check_rounds, args.jobs)

    def judged(net):
        """(output bias, recall, false alarms, key, logits) of the checkpoint on the check mixtures; a higher key is
        better."""
        logits = vad_check.hop_logits(net, check)
        bias = int(quantised(net)["out_b"][0])
        bias = vad_check.pick_bias(check, logits) if args.pick_bias else \
            int(np.clip(bias + args.output_bias_shift, -128, 127))
        recall, alarms = vad_check.summary(vad_check.figures(check, logits, bias)[0])
        return bias, recall, alarms, (-vad_check.excess(alarms), recall), logits

    def with_bias(net, bias):
        q = quantised(net)
        shift = bias - int(q["out_b"][0])
        q["out_b"] = np.array([bias], np.int8)
        return q, shift

    total = args.epochs + args.quantised_epochs
    if total == 0:
        # Only the output bias of --init moves; no training data is needed.
        net = VadNet()
        load_weights(net, args.init)
        with open(args.init) as weights:
            note = weights.read().splitlines()[1].removeprefix("// ")
        bias, _, _, _, logits = judged(net)
        print(vad_check.table(check, logits, bias))
        q, shift = with_bias(net, bias)
        write_weights(q, args.out, note + f" Output bias then moved by {shift}/256.", args)
        print(f"wrote {args.out} (output bias {bias}, moved by {shift})")
        return
    train = load_or_make(os.path.join(args.cache, "train.npz"), args.sequences, args.jobs, 1000, args.pieces)
    valid = load_or_make(os.path.join(args.cache, "valid.npz"), args.validation, args.jobs, 10_000_000,
                         max(10, args.pieces // 10))
    hops = sum(len(f) for f, _ in train)
    print(f"training on {len(train)} sequences, {hops} analysed hops ({hops * 0.016 / 3600:.1f} h)", flush=True)

    net = VadNet()
    if args.init:
        load_weights(net, args.init)
    net.clamp()
    optimiser = torch.optim.Adam(net.parameters(), lr=4e-3)
    best = None
    for epoch in range(total):
        net.quantise = epoch >= args.epochs
        for group in optimiser.param_groups:
            group["lr"] = learning_rate(epoch, args.epochs) * args.lr_scale
        start = time.time()
        train_loss = run_epoch(net, train, optimiser, rng, args.length, args.negative_weight, args.batch,
                               args.tail_weight)
        with torch.no_grad():
            valid_loss = run_epoch(net, valid, None, np.random.RandomState(0), 2000)
        bias, recall, alarms, key, logits = judged(net)
        print(f"epoch {epoch + 1}/{total}{' (int8)' if net.quantise else ''}: train {train_loss:.4f} "
              f"valid {valid_loss:.4f}; check at output bias {bias}: recall {recall:.1f} %, false alarm "
              + ", ".join(f"{k} {alarms[k]:.1f}" for k in vad_check.KINDS[:4]) + f" ({time.time() - start:.0f} s)",
              flush=True)
        if best is not None and key <= best:
            continue
        # The best checkpoint so far is written at once, so a run stopped early still leaves it.
        best = key
        q, shift = with_bias(net, bias)
        note = (f"Trained on {len(train)} espeak-ng/flite/fluidsynth/sox mixtures ({hops} hops), epoch {epoch + 1} "
                f"of {args.epochs}+{args.quantised_epochs} (the last {args.quantised_epochs} with int8 rounding), "
                f"seed {args.seed}, non-speech weight {args.negative_weight}, tail weight {args.tail_weight}"
                f"{', from ' + os.path.basename(args.init) if args.init else ''}; validation loss {valid_loss:.4f}; "
                f"output bias moved by {shift}/256.")
        write_weights(q, args.out, note, args)
        print(vad_check.table(check, logits, bias), flush=True)
    print(f"wrote {args.out}")


if __name__ == "__main__":
    main()
