#!/usr/bin/env python3
"""Draws the test bench's bitmap container images into assets/images/.

Standard library only: shapes are rasterised with anti-aliased edges from
signed distances and written as PNG with zlib. Items 6 to 10 also get an SVG
of the same drawing. Run it again to regenerate; the output is committed.
"""
import math
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "assets", "images")

# name, width, height, background top, background bottom, figure, figure colour
ITEMS = [
    ("Item1", 220, 138, (0x2E, 0x86, 0xDE), (0x1B, 0x4F, 0x9C), "circle", (0xFF, 0xD5, 0x4F)),
    ("Item2", 480, 480, (0x43, 0xA0, 0x47), (0x1B, 0x5E, 0x20), "triangle", (0xFF, 0xFF, 0xFF)),
    ("Item3", 2000, 1000, (0xE5, 0x39, 0x35), (0x8E, 0x24, 0x24), "diamond", (0xFF, 0xF3, 0xE0)),
    ("Item4", 528, 80, (0x8E, 0x24, 0xAA), (0x4A, 0x14, 0x8C), "bar", (0xFF, 0xFF, 0xFF)),
    ("Item5", 500, 500, (0xFB, 0x8C, 0x00), (0xE6, 0x51, 0x00), "ring", (0xFF, 0xFF, 0xFF)),
    ("Item6", 50, 50, (0x00, 0xAC, 0xC1), (0x00, 0x60, 0x64), "cross", (0xFF, 0xFF, 0xFF)),
    ("Item7", 64, 64, (0x5E, 0x35, 0xB1), (0x31, 0x1B, 0x92), "star", (0xFF, 0xEB, 0x3B)),
    ("Item8", 240, 260, (0x6D, 0x4C, 0x41), (0x3E, 0x27, 0x23), "square", (0xFF, 0xCC, 0x80)),
    ("Item9", 240, 260, (0xD8, 0x1B, 0x60), (0x88, 0x0E, 0x4F), "heart", (0xFF, 0xFF, 0xFF)),
    ("Item10", 24, 24, (0x54, 0x6E, 0x7A), (0x26, 0x32, 0x38), "dot", (0xFF, 0xFF, 0xFF)),
]
WITH_SVG = {"Item6", "Item7", "Item8", "Item9", "Item10"}


def star_points(cx, cy, r_out, r_in, n=5):
    pts = []
    for i in range(2 * n):
        a = -math.pi / 2 + i * math.pi / n
        r = r_out if i % 2 == 0 else r_in
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def heart_points(cx, cy, s, steps=64):
    pts = []
    for i in range(steps):
        t = 2 * math.pi * i / steps
        x = 16 * math.sin(t) ** 3
        y = 13 * math.cos(t) - 5 * math.cos(2 * t) - 2 * math.cos(3 * t) - math.cos(4 * t)
        pts.append((cx + x * s / 17, cy - y * s / 17 - s * 0.05))
    return pts


def figure(kind, w, h):
    """The figure as (polygons, circles): polygons are point lists; circles
    (cx, cy, r, hole_r) rings or discs."""
    cx, cy = w / 2, h / 2
    m = min(w, h) * 0.36
    if kind == "circle":
        return [], [(cx, cy, m, 0)]
    if kind == "dot":
        return [], [(cx, cy, m * 0.9, 0)]
    if kind == "ring":
        return [], [(cx, cy, m, m * 0.6)]
    if kind == "triangle":
        return [[(cx, cy - m), (cx + m * 0.95, cy + m * 0.7), (cx - m * 0.95, cy + m * 0.7)]], []
    if kind == "diamond":
        return [[(cx, cy - m), (cx + m, cy), (cx, cy + m), (cx - m, cy)]], []
    if kind == "square":
        return [[(cx - m * 0.8, cy - m * 0.8), (cx + m * 0.8, cy - m * 0.8),
                 (cx + m * 0.8, cy + m * 0.8), (cx - m * 0.8, cy + m * 0.8)]], []
    if kind == "bar":
        bw, bh = w * 0.38, h * 0.22
        return [[(cx - bw, cy - bh), (cx + bw, cy - bh), (cx + bw, cy + bh), (cx - bw, cy + bh)]], []
    if kind == "cross":
        a, b = m, m * 0.32
        return [[(cx - b, cy - a), (cx + b, cy - a), (cx + b, cy + a), (cx - b, cy + a)],
                [(cx - a, cy - b), (cx + a, cy - b), (cx + a, cy + b), (cx - a, cy + b)]], []
    if kind == "star":
        return [star_points(cx, cy, m * 1.1, m * 0.45)], []
    if kind == "heart":
        return [heart_points(cx, cy, m)], []
    raise ValueError(kind)


def poly_edges(poly):
    return [(poly[i], poly[(i + 1) % len(poly)]) for i in range(len(poly))]


def coverage_row(y, w, polys, circles, ss=4):
    """Coverage (0..1) of the figure for every pixel of row y, from ss x ss
    samples per pixel along x and ss scanlines."""
    cov = [0.0] * w
    for sy in range(ss):
        py = y + (sy + 0.5) / ss
        spans = []
        for poly in polys:
            xs = []
            for (x0, y0), (x1, y1) in poly_edges(poly):
                if (y0 <= py < y1) or (y1 <= py < y0):
                    xs.append(x0 + (py - y0) * (x1 - x0) / (y1 - y0))
            xs.sort()
            spans.extend((xs[i], xs[i + 1]) for i in range(0, len(xs) - 1, 2))
        for cx, cy, r, hole in circles:
            dy = py - cy
            if abs(dy) < r:
                dx = math.sqrt(r * r - dy * dy)
                if hole and abs(dy) < hole:
                    dh = math.sqrt(hole * hole - dy * dy)
                    spans.append((cx - dx, cx - dh))
                    spans.append((cx + dh, cx + dx))
                else:
                    spans.append((cx - dx, cx + dx))
        for a, b in spans:
            a = max(a, 0.0)
            b = min(b, float(w))
            if b <= a:
                continue
            ia, ib = int(a), min(int(b), w - 1)
            if ia == ib:
                cov[ia] += (b - a) / ss
                continue
            cov[ia] += (ia + 1 - a) / ss
            for x in range(ia + 1, ib):
                cov[x] += 1.0 / ss
            cov[ib] += (b - ib) / ss
    return [min(c, 1.0) for c in cov]


def rounded_alpha(x, y, w, h, r):
    """Anti-aliased alpha of a rounded rectangle covering the image."""
    px, py = x + 0.5, y + 0.5
    qx = max(r - px, px - (w - r), 0.0)
    qy = max(r - py, py - (h - r), 0.0)
    d = math.hypot(qx, qy) - r
    return max(0.0, min(1.0, 0.5 - d))


def render(w, h, top, bottom, kind, fg):
    polys, circles = figure(kind, w, h)
    r = min(w, h) * 0.18
    raw = bytearray()
    for y in range(h):
        t = y / max(h - 1, 1)
        bg = [top[i] + (bottom[i] - top[i]) * t for i in range(3)]
        cov = coverage_row(y, w, polys, circles)
        raw.append(0)
        edge = y < r or y >= h - r
        for x in range(w):
            c = cov[x]
            pix = [int(bg[i] + (fg[i] - bg[i]) * c + 0.5) for i in range(3)]
            a = rounded_alpha(x, y, w, h, r) if edge or x < r or x >= w - r else 1.0
            raw += bytes(pix) + bytes([int(a * 255 + 0.5)])
    return bytes(raw)


def png(w, h, raw):
    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def hexc(c):
    return "#%02x%02x%02x" % c


def svg(name, w, h, top, bottom, kind, fg):
    polys, circles = figure(kind, w, h)
    r = min(w, h) * 0.18
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">',
           f'<defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1">'
           f'<stop offset="0" stop-color="{hexc(top)}"/><stop offset="1" stop-color="{hexc(bottom)}"/>'
           f'</linearGradient></defs>',
           f'<rect width="{w}" height="{h}" rx="{r:.2f}" ry="{r:.2f}" fill="url(#g)"/>']
    for poly in polys:
        pts = " ".join(f"{x:.2f},{y:.2f}" for x, y in poly)
        out.append(f'<polygon points="{pts}" fill="{hexc(fg)}"/>')
    for cx, cy, rr, hole in circles:
        if hole:
            out.append(f'<circle cx="{cx:.2f}" cy="{cy:.2f}" r="{(rr + hole) / 2:.2f}" fill="none" '
                       f'stroke="{hexc(fg)}" stroke-width="{rr - hole:.2f}"/>')
        else:
            out.append(f'<circle cx="{cx:.2f}" cy="{cy:.2f}" r="{rr:.2f}" fill="{hexc(fg)}"/>')
    out.append("</svg>")
    return "\n".join(out) + "\n"


def write_whole(path, data):
    """Writes beside the target and renames over it, so a file is whole or untouched."""
    tmp = os.path.join(os.path.dirname(path), "." + os.path.basename(path) + ".tmp")
    try:
        with open(tmp, "wb") as f:
            f.write(data)
            f.flush()
            os.fsync(f.fileno())
        os.replace(tmp, path)
    finally:
        if os.path.exists(tmp):
            os.unlink(tmp)


def main():
    os.makedirs(OUT, exist_ok=True)
    only = set(sys.argv[1:])
    for name, w, h, top, bottom, kind, fg in ITEMS:
        if only and name not in only:
            continue
        write_whole(os.path.join(OUT, name + ".png"), png(w, h, render(w, h, top, bottom, kind, fg)))
        if name in WITH_SVG:
            write_whole(os.path.join(OUT, name + ".svg"), svg(name, w, h, top, bottom, kind, fg).encode())
        print(f"{name}: {w} x {h}" + (" + svg" if name in WITH_SVG else ""))


if __name__ == "__main__":
    main()
