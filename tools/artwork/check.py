#!/usr/bin/env python3
"""Measures the rendered artwork against what the editor relies on, and fails loudly.

The editor picks knob frame i for a pointer at -135 + 270 * i / 149 degrees (clockwise from
straight up), draws it into a small square, lays the VU plate into the bezel's window, and
tiles nothing: so sizes, the pointer's angle, the knob's transparent surroundings and the
window's exact edges are what can go wrong without anyone noticing on screen at once.

Usage: check.py RESOURCE_DIR   (pixels are read through ImageMagick's convert)
"""
import math
import struct
import subprocess
import sys

FRAME = 256
FRAMES = 150


def header(path):
    with open(path, "rb") as f:
        data = f.read()
    width, height, depth, colour = struct.unpack(">IIBB", data[16:26])
    chunks, pos = [], 8
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        chunks.append(kind.decode())
        pos += 12 + length
    return width, height, depth, colour, chunks


def rgba(path, width, height):
    raw = subprocess.run(["convert", path, "-depth", "8", "rgba:-"], check=True,
                         capture_output=True).stdout
    assert len(raw) == width * height * 4, path
    return raw


failures = []


def expect(ok, message):
    if not ok:
        failures.append(message)


def pointer_angle(px, top):
    """Angle of the cream pointer in the frame starting at row `top`, clockwise from up."""
    sx = sy = n = 0
    for y in range(FRAME):
        row = (top + y) * FRAME * 4
        for x in range(FRAME):
            dx, dy = x + 0.5 - FRAME / 2, y + 0.5 - FRAME / 2
            if not 16 <= math.hypot(dx, dy) <= 54:
                continue
            r, g, b, a = px[row + x * 4:row + x * 4 + 4]
            if a == 255 and min(r, g, b) > 185:
                sx, sy, n = sx + dx, sy + dy, n + 1
    if n < 40:
        return None
    return math.degrees(math.atan2(sx, -sy))


def check_knob(path):
    w, h, depth, colour, chunks = header(path)
    expect((w, h, depth, colour) == (FRAME, FRAME * FRAMES, 8, 6),
           f"{path}: {w}x{h}, depth {depth}, colour type {colour}; want 256x38400 RGBA 8-bit")
    if (w, h) != (FRAME, FRAME * FRAMES):
        return
    px = rgba(path, w, h)
    worst = 0.0
    for i in range(FRAMES):
        top = i * FRAME
        for x, y in ((0, 0), (FRAME - 1, 0), (0, FRAME - 1), (FRAME - 1, FRAME - 1)):
            expect(px[((top + y) * FRAME + x) * 4 + 3] == 0, f"{path}: frame {i} corner {x},{y} not clear")
        # nothing of the knob or its shadow beyond 122 px from the centre
        reach = 0.0
        for y in range(FRAME):
            row = (top + y) * FRAME * 4
            for x in range(FRAME):
                if px[row + x * 4 + 3]:
                    reach = max(reach, math.hypot(x + 0.5 - FRAME / 2, y + 0.5 - FRAME / 2))
        expect(reach <= 122, f"{path}: frame {i} reaches {reach:.1f} px from the centre")
        want = -135 + 270 * i / (FRAMES - 1)
        got = pointer_angle(px, top)
        if got is None:
            failures.append(f"{path}: frame {i}: no pointer found")
            continue
        error = (got - want + 180) % 360 - 180
        worst = max(worst, abs(error))
        if i in (0, 37, 74, 111, 149):
            print(f"  {path.split('/')[-1]} frame {i:3}: pointer {got:8.2f} deg, want {want:8.2f}")
    expect(worst <= 1.5, f"{path}: pointer off by up to {worst:.2f} degrees")
    print(f"  {path.split('/')[-1]}: worst pointer error {worst:.2f} deg")


def check_opaque(path, size, colours):
    w, h, depth, colour, _ = header(path)
    expect((w, h) == size and depth == 8 and colour in colours,
           f"{path}: {w}x{h}, depth {depth}, colour type {colour}")
    if colour == 6:
        px = rgba(path, w, h)
        expect(min(px[3::4]) == 255, f"{path}: not opaque everywhere")


def check_bezel(path):
    w, h, depth, colour, _ = header(path)
    expect((w, h, depth, colour) == (600, 400, 8, 6), f"{path}: {w}x{h}, depth {depth}, colour type {colour}")
    px = rgba(path, w, h)
    alpha = lambda x, y: px[(y * w + x) * 4 + 3]
    # the window is x 46.8...553.2, y 46.8...353.2: pixels 47...552 and 47...352 lie inside
    inside = max(alpha(x, y) for y in range(47, 353) for x in range(47, 553))
    expect(inside == 0, f"{path}: window not clear (alpha up to {inside})")
    # the frame around it, away from the rounded outer corners, is solid
    frame = [alpha(x, y) for y in range(20, 380) for x in list(range(0, 46)) + list(range(554, 600))]
    frame += [alpha(x, y) for x in range(20, 580) for y in list(range(0, 46)) + list(range(354, 400))]
    expect(min(frame) == 255, f"{path}: frame not solid (alpha down to {min(frame)})")


def main():
    res = sys.argv[1]
    for name in ("freq", "gain", "main", "other"):
        check_knob(f"{res}/knob_strip_{name}.png")
    check_opaque(f"{res}/panel_bg.png", (3048, 1360), (2, 6))
    check_opaque(f"{res}/panel_bg_compact.png", (3048, 808), (2, 6))
    check_opaque(f"{res}/vu_face.png", (600, 352), (6,))
    check_bezel(f"{res}/vu_bezel.png")
    for name in ("freq", "gain", "main", "other"):
        chunks = header(f"{res}/knob_strip_{name}.png")[4]
        expect(not {"tIME", "tEXt", "zTXt", "iTXt", "PLTE"} & set(chunks), f"{name}: chunks {chunks}")
    if failures:
        print("\n".join("artwork check: " + f for f in failures), file=sys.stderr)
        sys.exit(1)
    print("artwork check: all good")


if __name__ == "__main__":
    main()
