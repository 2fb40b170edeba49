#!/usr/bin/env python3
"""Makes Cadentix's four default click sounds, Sound1.wav to Sound4.wav.

Each click is a few decaying sine partials with a quarter-millisecond attack, so that
its onset is sharp but free of a step, and a short fade at the end. 16-bit mono, 48 kHz.
Only the standard library is used: python3 make_sounds.py [OUTPUT_DIR]
"""

import math
import struct
import sys
import wave
from pathlib import Path

RATE = 48000
ATTACK_S = 0.00025
FADE_S = 0.002

# name: (length s, decay time constant s, peak level, [(frequency Hz, relative level)])
CLICKS = {
    # The bar accent: bright and high.
    "Sound1.wav": (0.045, 0.008, 0.90, [(2000, 1.0), (4000, 0.45), (6150, 0.2)]),
    # The ordinary beat: lower.
    "Sound2.wav": (0.050, 0.010, 0.80, [(1200, 1.0), (2400, 0.3), (3650, 0.1)]),
    # The swing low note: softer.
    "Sound3.wav": (0.045, 0.009, 0.45, [(900, 1.0), (1800, 0.2)]),
    # The swing high note: short and bright.
    "Sound4.wav": (0.025, 0.004, 0.70, [(3000, 1.0), (6000, 0.35)]),
}


def click(length, decay, peak, partials):
    frames = round(length * RATE)
    total = sum(level for _, level in partials)
    samples = []
    for n in range(frames):
        t = n / RATE
        envelope = min(1.0, t / ATTACK_S) * math.exp(-t / decay) * min(1.0, (length - t) / FADE_S)
        tone = sum(level * math.sin(2 * math.pi * freq * t) for freq, level in partials) / total
        samples.append(round(max(-1.0, min(1.0, peak * envelope * tone)) * 32767))
    return samples


def write(path, samples):
    with wave.open(str(path), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(struct.pack("<%dh" % len(samples), *samples))


def main():
    target = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent
    target.mkdir(parents=True, exist_ok=True)
    for name, shape in CLICKS.items():
        write(target / name, click(*shape))


if __name__ == "__main__":
    main()
