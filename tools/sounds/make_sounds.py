#!/usr/bin/env python3
"""Synthesises the interface sounds of the game into resources/packaged/Sounds.

Soft sine/triangle tones with short attack and exponential decay, so the
clips stay pleasant when played often. Run from anywhere:

    python3 tools/sounds/make_sounds.py
"""
import math
import os
import struct
import wave

RATE = 44100
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources", "packaged", "Sounds")


def tone(freq, length, start=0.0, volume=0.5, decay=18.0, attack=0.004, shape="sine", glide=0.0):
    """One note as (start, samples)."""
    n = int(length * RATE)
    out = []
    phase = 0.0
    for i in range(n):
        t = i / RATE
        f = freq + glide * t / length
        phase += 2 * math.pi * f / RATE
        if shape == "sine":
            v = math.sin(phase) + 0.25 * math.sin(2 * phase)
        else:  # triangle, brighter for the error buzz
            v = 2 / math.pi * math.asin(math.sin(phase))
        env = min(1.0, t / attack) * math.exp(-decay * t)
        out.append(v * env * volume)
    return start, out


def mix(notes, length):
    buf = [0.0] * int(length * RATE)
    for start, samples in notes:
        o = int(start * RATE)
        for i, s in enumerate(samples):
            if o + i < len(buf):
                buf[o + i] += s
    # Fade the last 5 ms so no clip ends on a click.
    fade = int(0.005 * RATE)
    for i in range(fade):
        buf[-1 - i] *= i / fade
    peak = max(1e-9, max(abs(s) for s in buf))
    gain = min(1.0, 0.8 / peak)
    return [s * gain for s in buf]


def write(name, samples):
    os.makedirs(OUT, exist_ok=True)
    path = os.path.join(OUT, name + ".wav")
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(max(-1, min(1, s)) * 32767)) for s in samples))
    print("wrote", os.path.normpath(path))


SOUNDS = {
    # Two quick rising notes (E6 -> A6).
    "ToggleOn": mix([tone(1318.5, 0.09, 0.0, 0.5, 30), tone(1760.0, 0.12, 0.06, 0.5, 28)], 0.2),
    # The same interval falling (A5 -> E5), a little softer.
    "ToggleOff": mix([tone(880.0, 0.09, 0.0, 0.45, 30), tone(659.3, 0.12, 0.06, 0.45, 28)], 0.2),
    # Two low, slightly buzzy notes with a downward bend.
    "Error": mix([tone(220.0, 0.14, 0.0, 0.5, 14, shape="tri", glide=-20),
                  tone(174.6, 0.2, 0.13, 0.5, 12, shape="tri", glide=-20)], 0.36),
    # A short, soft tick.
    "Click": mix([tone(2093.0, 0.05, 0.0, 0.5, 70, attack=0.001)], 0.06),
    # A bright major arpeggio (C6 E6 G6 C7) that rings out.
    "Confirm": mix([tone(1046.5, 0.3, 0.0, 0.35, 9), tone(1318.5, 0.3, 0.06, 0.35, 9),
                    tone(1568.0, 0.3, 0.12, 0.35, 9), tone(2093.0, 0.35, 0.18, 0.3, 8)], 0.55),
}

if __name__ == "__main__":
    for name, samples in SOUNDS.items():
        write(name, samples)
