#!/usr/bin/env python3
"""Makes the house rewarded clip played by desktop builds in place of an ad
network: resources/packaged/Ads/house_rewarded.webm.

Six seconds, portrait 540 x 960 at 30 frames a second, VP8 video with a short
Vorbis jingle. No words in the picture, so one clip serves every language:
the game's two fanned cards fly in over the night sky, deal a fan of bonus
cards in the category colours, and the stack settles with a burst of
confetti. Everything is drawn here; nothing outside is used.

Needs Debian's python3-pil and ffmpeg. Run from anywhere:

    python3 tools/house_ad/make_house_ad.py
"""
import math
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import wave

from PIL import Image, ImageDraw, ImageFilter

W, H = 540, 960
FPS = 30
SECONDS = 6.0
FRAMES = int(FPS * SECONDS)
RATE = 44100
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
OUT = os.path.join(ROOT, "resources", "packaged", "Ads", "house_rewarded.webm")

NIGHT_TOP = (0x1B, 0x10, 0x35)
NIGHT_BOTTOM = (0x2A, 0x0E, 0x4A)
NHIE = ((0xFF, 0x2E, 0x88), (0xFF, 0x8A, 0x00))
MLT = ((0x00, 0xC2, 0xFF), (0x7B, 0x5C, 0xFF))
BONUS = [(0xFF, 0x4D, 0x4F), (0xFF, 0xB0, 0x20), (0x2E, 0xCC, 0x71), (0x00, 0xC2, 0xFF), (0x8E, 0x6B, 0xFF)]


def lerp(a, b, t):
    return a + (b - a) * t


def mix(c0, c1, t):
    return tuple(int(lerp(x, y, t)) for x, y in zip(c0, c1))


def ease_out_back(t):
    c1, c3 = 1.70158, 2.70158
    return 1 + c3 * (t - 1) ** 3 + c1 * (t - 1) ** 2


def ease_out(t):
    return 1 - (1 - t) ** 3


def clamp01(t):
    return max(0.0, min(1.0, t))


def phase(t, start, length):
    return clamp01((t - start) / length)


def _add(img, glow):
    """Adds half of the glow layer onto the picture."""
    a = img.load()
    b = glow.load()
    for y in range(H):
        for x in range(W):
            p, q = a[x, y], b[x, y]
            a[x, y] = (min(255, p[0] + q[0] // 2), min(255, p[1] + q[1] // 2), min(255, p[2] + q[2] // 2))
    return img


def gradient_card(w, h, colours, radius, symbol=None):
    """A card with a vertical gradient, rounded corners and a light rim."""
    scale = 2
    cw, ch = w * scale, h * scale
    fill = Image.new("RGBA", (cw, ch))
    d = ImageDraw.Draw(fill)
    for y in range(ch):
        d.line([(0, y), (cw, y)], fill=mix(colours[0], colours[1], y / (ch - 1)) + (255,))
    mask = Image.new("L", (cw, ch), 0)
    ImageDraw.Draw(mask).rounded_rectangle([0, 0, cw - 1, ch - 1], radius * scale, fill=255)
    card = Image.new("RGBA", (cw, ch), (0, 0, 0, 0))
    card.paste(fill, (0, 0), mask)
    rim = ImageDraw.Draw(card)
    rim.rounded_rectangle([3, 3, cw - 4, ch - 4], radius * scale - 3, outline=(255, 255, 255, 110), width=6)
    if symbol == "ring":
        r = cw * 0.22
        cx, cy = cw / 2, ch / 2
        rim.ellipse([cx - r, cy - r, cx + r, cy + r], outline=(255, 255, 255, 230), width=14)
        rim.ellipse([cx - r * 0.35, cy - r * 0.35, cx + r * 0.35, cy + r * 0.35], fill=(255, 255, 255, 230))
    elif symbol == "star":
        cx, cy, r = cw / 2, ch / 2, cw * 0.24
        pts = []
        for i in range(10):
            a = -math.pi / 2 + i * math.pi / 5
            rr = r if i % 2 == 0 else r * 0.45
            pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
        rim.polygon(pts, fill=(255, 255, 255, 235))
    elif symbol == "plus":
        cx, cy, r, t = cw / 2, ch / 2, cw * 0.2, cw * 0.07
        rim.rounded_rectangle([cx - r, cy - t, cx + r, cy + t], t, fill=(255, 255, 255, 240))
        rim.rounded_rectangle([cx - t, cy - r, cx + t, cy + r], t, fill=(255, 255, 255, 240))
    return card.resize((w, h), Image.LANCZOS)


def shadow_of(card, blur=14, alpha=110):
    sh = Image.new("RGBA", card.size, (0, 0, 0, 0))
    sh.putalpha(card.getchannel("A").point(lambda v: v * alpha // 255))
    pad = blur * 3
    out = Image.new("RGBA", (card.width + 2 * pad, card.height + 2 * pad), (0, 0, 0, 0))
    out.paste(sh, (pad, pad), sh)
    return out.filter(ImageFilter.GaussianBlur(blur)), pad


def place(frame, card, cx, cy, angle, scale=1.0, opacity=1.0):
    if scale <= 0.01 or opacity <= 0.01:
        return
    c = card
    if scale != 1.0:
        c = c.resize((max(1, int(c.width * scale)), max(1, int(c.height * scale))), Image.BILINEAR)
    c = c.rotate(angle, resample=Image.BICUBIC, expand=True)
    if opacity < 1.0:
        a = c.getchannel("A").point(lambda v: int(v * opacity))
        c.putalpha(a)
    sh, pad = shadow_of(c)
    frame.alpha_composite(sh, (int(cx - sh.width / 2), int(cy - sh.height / 2 + 16)))
    frame.alpha_composite(c, (int(cx - c.width / 2), int(cy - c.height / 2)))


def confetti(rng, n):
    parts = []
    for _ in range(n):
        a = rng.uniform(0, 2 * math.pi)
        v = rng.uniform(180, 520)
        parts.append((a, v, rng.choice(BONUS + [NHIE[0], MLT[0]]), rng.uniform(5, 11), rng.uniform(0, 360)))
    return parts


def draw_frame(i, bg, cards, parts):
    t = i / FPS
    frame = bg.copy().convert("RGBA")
    d = ImageDraw.Draw(frame)

    # Twinkling stars.
    rng = random.Random(7)
    for _ in range(60):
        x, y = rng.uniform(0, W), rng.uniform(0, H * 0.75)
        tw = 0.5 + 0.5 * math.sin(t * rng.uniform(2, 5) + rng.uniform(0, 6))
        r = rng.uniform(0.8, 2.2)
        d.ellipse([x - r, y - r, x + r, y + r], fill=(255, 255, 255, int(60 + 150 * tw)))

    # 0.0-1.2 s: the two game cards fly in and fan out.
    p = ease_out_back(phase(t, 0.0, 1.0))
    fan = ease_out(phase(t, 0.6, 0.6))
    settle = ease_out(phase(t, 4.4, 0.8))
    lift = 90 * settle
    place(frame, cards["mlt"], lerp(-200, W / 2 - 70 * fan, p), 400 - lift, lerp(40, 14 * fan, p))
    place(frame, cards["nhie"], lerp(W + 200, W / 2 + 70 * fan, p), 420 - lift, lerp(-40, -12 * fan, p))

    # 1.4-4.2 s: bonus cards are dealt one by one into a fan below.
    n = len(cards["bonus"])
    for k, card in enumerate(cards["bonus"]):
        start = 1.4 + k * 0.45
        q = phase(t, start, 0.55)
        if q <= 0:
            continue
        e = ease_out_back(q)
        slot = (k - (n - 1) / 2)
        tx = W / 2 + slot * 62 * (1 - 0.35 * settle)
        ty = 720 + abs(slot) * 10 - lift
        angle = -slot * 9 * (1 - 0.4 * settle)
        sx, sy = W / 2, 420
        place(frame, card, lerp(sx, tx, e), lerp(sy, ty, e), lerp(0, angle, e) + (1 - q) * 180, 0.5 + 0.5 * e)

    # 4.4 s on: a burst of confetti from the stack.
    if t > 4.4:
        u = t - 4.4
        for a, v, col, size, spin in parts:
            x = W / 2 + math.cos(a) * v * u
            y = 700 - lift + math.sin(a) * v * u + 420 * u * u
            fade = clamp01(1.2 - u / 1.6)
            if fade <= 0:
                continue
            ang = math.radians(spin + 360 * u)
            dx, dy = math.cos(ang) * size, math.sin(ang) * size * 0.5
            d.polygon([(x - dx, y - dy), (x + dy, y - dx), (x + dx, y + dy), (x - dy, y + dx)],
                      fill=col + (int(255 * fade),))

    return frame.convert("RGB")


def jingle(path):
    """A bright arpeggio for the deal and a chord for the burst."""
    n = int(RATE * SECONDS)
    buf = [0.0] * n

    def note(freq, start, length, vol):
        s0 = int(start * RATE)
        for j in range(int(length * RATE)):
            k = s0 + j
            if k >= n:
                break
            tt = j / RATE
            env = min(1.0, tt / 0.006) * math.exp(-tt * 6.0)
            buf[k] += vol * env * (math.sin(2 * math.pi * freq * tt) + 0.3 * math.sin(4 * math.pi * freq * tt))

    note(392.0, 0.05, 0.6, 0.25)
    note(523.25, 0.55, 0.6, 0.25)
    for k, f in enumerate([523.25, 587.33, 659.25, 783.99, 880.0]):
        note(f, 1.4 + k * 0.45, 0.5, 0.22)
    for f in (523.25, 659.25, 783.99, 1046.5):
        note(f, 4.4, 1.5, 0.14)
    peak = max(1e-9, max(abs(v) for v in buf))
    with wave.open(path, "wb") as wav:
        wav.setnchannels(1)
        wav.setsampwidth(2)
        wav.setframerate(RATE)
        wav.writeframes(b"".join(struct.pack("<h", int(32000 * 0.8 * v / peak)) for v in buf))


def main():
    ffmpeg = shutil.which("ffmpeg")
    if not ffmpeg:
        sys.exit("ffmpeg not found (apt-get install ffmpeg)")
    rng = random.Random(2026)
    bg = _add(background_base(), glow_layer())
    cards = {
        "mlt": gradient_card(200, 280, MLT, 30, "ring"),
        "nhie": gradient_card(200, 280, NHIE, 30, "star"),
        "bonus": [gradient_card(120, 170, (c, mix(c, (0, 0, 0), 0.45)), 20, "plus") for c in BONUS],
    }
    parts = confetti(rng, 70)
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        for i in range(FRAMES):
            draw_frame(i, bg, cards, parts).save(os.path.join(tmp, "f%04d.png" % i))
        jingle(os.path.join(tmp, "jingle.wav"))
        subprocess.run([ffmpeg, "-v", "error", "-y", "-framerate", str(FPS), "-i", os.path.join(tmp, "f%04d.png"),
                        "-i", os.path.join(tmp, "jingle.wav"), "-c:v", "libvpx", "-b:v", "900k", "-pix_fmt",
                        "yuv420p", "-c:a", "libvorbis", "-q:a", "3", "-shortest", "-f", "webm", OUT], check=True)
    print("wrote", os.path.relpath(OUT, ROOT), os.path.getsize(OUT), "bytes")


def background_base():
    img = Image.new("RGB", (W, H))
    px = ImageDraw.Draw(img)
    for y in range(H):
        px.line([(0, y), (W, y)], fill=mix(NIGHT_TOP, NIGHT_BOTTOM, y / (H - 1)))
    return img


def glow_layer():
    glow = Image.new("RGB", (W, H), (0, 0, 0))
    g = ImageDraw.Draw(glow)
    g.ellipse([-160, 80, 300, 540], fill=(120, 20, 70))
    g.ellipse([260, 520, 720, 980], fill=(0, 70, 110))
    return glow.filter(ImageFilter.GaussianBlur(110))


if __name__ == "__main__":
    main()
