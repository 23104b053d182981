#!/usr/bin/env python3
"""Writes resources/KnobFaceTexture.png: the knob face, a dark brushed-metal disc on a dark brown ground.

512 x 512, 8-bit RGB, no alpha. Only the standard library is used and every random number comes
from a fixed-seed generator, so running it again gives the same bytes.

    python3 scripts/make_knob_texture.py [output.png]
"""
import math
import os
import struct
import sys
import zlib

SIZE = 512
GROUND = (30, 23, 16)
METAL = (62, 57, 50)


class Lcg:
    """32-bit linear congruential generator; Python's own random may change between versions."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next(self):
        self.state = (self.state * 1664525 + 1013904223) & 0xFFFFFFFF
        return self.state / 4294967296.0


def ring_noise(rng, count, smoothing):
    """Brightness offsets per fine ring: white noise, lightly smoothed so rings read as brushing."""
    raw = [rng.next() - 0.5 for _ in range(count)]
    out = []
    for i in range(count):
        lo, hi = max(0, i - smoothing), min(count, i + smoothing + 1)
        out.append(sum(raw[lo:hi]) / (hi - lo))
    return out


def conic_highlight(theta):
    """Soft light lobes around the disc, as a brushed surface reflects a light above and to the left."""
    lobes = ((-0.79, 0.45, 0.65), (2.35, 0.40, 0.50), (0.60, 0.30, 0.15), (-2.60, 0.35, 0.12))
    value = 0.0
    for centre, width, gain in lobes:
        d = math.atan2(math.sin(theta - centre), math.cos(theta - centre))
        value += gain * math.exp(-(d / width) ** 2)
    return value


def render():
    rng = Lcg(0x5EED1234)
    rings_per_pixel = 4
    rings = ring_noise(rng, SIZE * rings_per_pixel, 1)
    coarse = ring_noise(rng, SIZE // 4, 3)
    centre = (SIZE - 1) / 2.0
    radius = SIZE / 2.0 - 1.0
    rows = []
    for y in range(SIZE):
        row = bytearray()
        dy = y - centre
        for x in range(SIZE):
            dx = x - centre
            r = math.hypot(dx, dy)
            inside = min(1.0, max(0.0, radius - r + 0.5))
            if inside <= 0.0:
                row += bytes(GROUND)
                continue
            theta = math.atan2(dx, -dy)
            ring = rings[min(len(rings) - 1, int(r * rings_per_pixel))]
            band = coarse[min(len(coarse) - 1, int(r / 4))]
            grain = (rng.next() - 0.5) * 0.04
            shade = 1.0 + 0.55 * ring + 0.35 * band + grain + conic_highlight(theta)
            # A slightly darker centre and rim give the disc some depth.
            shade *= 0.88 + 0.12 * math.sin(math.pi * min(1.0, r / radius))
            pixel = []
            for metal, ground in zip(METAL, GROUND):
                value = metal * shade
                pixel.append(int(round(ground + (value - ground) * inside)))
            row += bytes(max(0, min(255, c)) for c in pixel)
        rows.append(bytes(row))
    return rows


def png_bytes(rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + row for row in rows)
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "resources", "KnobFaceTexture.png")
    with open(out, "wb") as f:
        f.write(png_bytes(render()))


if __name__ == "__main__":
    main()
