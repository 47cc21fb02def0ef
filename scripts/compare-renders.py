#!/usr/bin/env python3
"""Renders the same configurations through two built bundles and compares the results byte for byte.

A change that must not alter the sound is checked against a reference build of the commit before it:

    scripts/compare-renders.py --reference /path/to/old/Orvalume.vst3 [--candidate build/.../Orvalume.vst3]

Two LV2 bundles (".lv2") compare the same way. A configuration both bundles refuse alike (the LV2's fixed
layout takes no mono input) is counted apart; one that only one of them refuses is a difference.

Every algorithm at every common sample rate and a range of block sizes with the default settings, then seeded
random settings of all parameters with automation during the render, irregular block sizes, mono and stereo, and
inputs that fall to digital silence long enough for the tail to die and then sound again. Exits non-zero on the
first difference unless --keep-going is given.
"""

import argparse
import array
import concurrent.futures
import math
import os
import random
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
NUM_PARAMETERS = 34
RATES = [44100, 48000, 88200, 96000, 176400, 192000]
BLOCKS = [1, 7, 32, 37, 64, 128, 256, 512, 1024]


def write_wav(path, channels, rate):
    """32-bit float WAV of equal-length channels."""
    interleaved = array.array("f", [0.0]) * (len(channels[0]) * len(channels))
    for c, samples in enumerate(channels):
        interleaved[c::len(channels)] = array.array("f", samples)
    if sys.byteorder != "little":
        interleaved.byteswap()
    data = interleaved.tobytes()
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 16, 3, len(channels), rate, rate * 4 * len(channels),
                                    4 * len(channels), 32)
    with open(path, "wb") as f:
        f.write(header + b"data" + struct.pack("<I", len(data)) + data)


def bursts_and_silence(rate, seconds, stereo, seed):
    """Notes and noise bursts, a stretch of exact silence long enough for every tail to die (a float tail takes
    some ten seconds to fall below the smallest float), then sound again."""
    rng = random.Random(seed)
    n = int(rate * seconds)
    left = [0.0] * n
    right = [0.0] * n
    silent_from, silent_to = int(rate * 2.5), int(rate * (seconds - 2.5))
    t = 0
    while t < n:
        length = int(rate * rng.uniform(0.05, 0.6))
        freq = rng.choice([110.0, 220.0, 330.0, 440.0, 587.3, 880.0])
        level = rng.uniform(0.05, 0.9)
        noisy = rng.random() < 0.3
        for i in range(t, min(t + length, n)):
            if silent_from <= i < silent_to:
                continue
            k = (i - t) / rate
            env = level * math.exp(-8.0 * k)
            v = env * (rng.uniform(-1, 1) if noisy else math.sin(2 * math.pi * freq * k))
            left[i] += v
            right[i] += 0.7 * v if not noisy else env * rng.uniform(-1, 1)
        t += length + int(rate * rng.uniform(0.0, 0.3))
    return [left, right] if stereo else [left]


def run(render, plugin, args, out):
    """None when the render went through, else what the render host said."""
    cmd = [render, "--plugin", plugin, "--out", out] + args
    result = subprocess.run(cmd, capture_output=True, text=True)
    return None if result.returncode == 0 else " ".join(cmd) + "\n" + result.stderr


def configurations(inputs, count, seed):
    rng = random.Random(seed)
    configs = []
    for mode in range(4):
        for rate in RATES:
            for block in BLOCKS:
                configs.append(["--param", "6=%g" % (mode / 3), "--rate", str(rate), "--block", str(block),
                                "--seconds", "2"])
    for k in range(count):
        rate = rng.choice(RATES)
        block = rng.choice(BLOCKS)
        args = ["--rate", str(rate), "--block", str(block)]
        if rng.random() < 0.5:
            args.append("--vary-blocks")
        if rng.random() < 0.5:
            args += ["--in", inputs[(rng.random() < 0.25, rate)]]
        else:
            args += ["--seconds", "3"]
        for p in range(1, NUM_PARAMETERS):
            if rng.random() < 0.6:
                args += ["--param", "%d=%g" % (p, rng.choice([0.0, 1.0, rng.random()]))]
        # The running state of the filters, easings and fades when settings change under sound or in silence.
        for _ in range(rng.randint(0, 6)):
            args += ["--automate", "%d=%g@%g" % (rng.randint(1, NUM_PARAMETERS - 1),
                                                 rng.choice([0.0, 1.0, rng.random()]), rng.uniform(0.0, 16.0))]
        configs.append(args)
    return configs


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--reference", required=True, help="the bundle whose output is right")
    parser.add_argument("--candidate", default=os.path.join(
        ROOT, "build/plugin/Orvalume_artefacts/Release/VST3/Orvalume.vst3"))
    parser.add_argument("--render", default=os.path.join(ROOT, "build/tools/orv-render"))
    parser.add_argument("--random", type=int, default=200, help="number of random configurations")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--keep-going", action="store_true")
    options = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="orv-compare-") as work:
        inputs = {}
        for mono in (False, True):
            for rate in RATES:
                path = os.path.join(work, "in-%d-%s.wav" % (rate, "mono" if mono else "stereo"))
                write_wav(path, bursts_and_silence(rate, 17.0, not mono, rate), rate)
                inputs[(mono, rate)] = path

        configs = configurations(inputs, options.random, options.seed)

        def compare(index):
            args = configs[index]
            a = os.path.join(work, "%d-ref.wav" % index)
            b = os.path.join(work, "%d-new.wav" % index)
            refused_a = run(options.render, options.reference, args, a)
            refused_b = run(options.render, options.candidate, args, b)
            if refused_a or refused_b:
                said = lambda refusal: refusal.split("\n", 1)[1] if refusal else None
                if refused_a and refused_b and said(refused_a) == said(refused_b):
                    return index, "refused"
                print(refused_a or refused_b, flush=True)
                return index, "different"
            with open(a, "rb") as fa, open(b, "rb") as fb:
                same = fa.read() == fb.read()
            os.remove(a)
            os.remove(b)
            return index, "identical" if same else "different"

        failures = 0
        refused = 0
        with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
            for index, outcome in pool.map(compare, range(len(configs))):
                refused += outcome == "refused"
                if outcome == "different":
                    failures += 1
                    print("DIFFERENT:", " ".join(configs[index]), flush=True)
                    if not options.keep_going:
                        pool.shutdown(cancel_futures=True)
                        break
        compared = len(configs) - refused
        print("%d of %d configurations identical" % (compared - failures, compared)
              + (", %d refused alike by both" % refused if refused else ""))
        return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
