#!/usr/bin/env python3
"""Writes the board's alert sounds into res/sounds/ as short 16-bit mono PCM WAV files:

  stock.wav  "STOCK": a bright rising two-note chime (new cargo-source notice)
  car.wav    "CAR":   a soft double tone a fourth lower (new bulk-cargo notice)
  qqmsg.wav  "QQMSG": a single bell-like ding (chat message)

Standard library only: python3 tools/make_alert_sounds.py
"""
import math
import os
import struct
import wave

RATE = 22050


def bell(freq, start, length, volume=0.5, decay=7.0):
    """One struck note: a sine with two soft overtones, a 5 ms attack and exponential decay."""
    notes = []
    for i in range(int(length * RATE)):
        t = i / RATE
        attack = min(1.0, t / 0.005)
        env = attack * math.exp(-decay * t)
        v = (math.sin(2 * math.pi * freq * t) + 0.35 * math.sin(2 * math.pi * 2 * freq * t) +
             0.12 * math.sin(2 * math.pi * 3 * freq * t)) / 1.47
        notes.append((start + i, volume * env * v))
    return notes


def render(parts, total):
    buf = [0.0] * int(total * RATE)
    for part in parts:
        for i, v in part:
            if i < len(buf):
                buf[i] += v
    # A 10 ms fade-out so the file never ends on a click.
    fade = int(0.01 * RATE)
    for k in range(fade):
        buf[-1 - k] *= k / fade
    peak = max(1e-9, max(abs(v) for v in buf))
    scale = min(1.0, 0.8 / peak)
    return b"".join(struct.pack("<h", int(v * scale * 32767)) for v in buf)


def write(path, frames):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(frames)


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "res", "sounds")
    os.makedirs(out, exist_ok=True)
    sounds = {
        "stock.wav": render([bell(880.0, 0, 0.35), bell(1318.5, int(0.12 * RATE), 0.45)], 0.55),
        "car.wav": render([bell(659.3, 0, 0.2, decay=12.0),
                           bell(659.3, int(0.18 * RATE), 0.35, decay=9.0)], 0.5),
        "qqmsg.wav": render([bell(1046.5, 0, 0.45, decay=8.0)], 0.45),
    }
    for name, frames in sounds.items():
        path = os.path.join(out, name)
        write(path, frames)
        print("wrote", os.path.normpath(path))


if __name__ == "__main__":
    main()
