#!/usr/bin/python3
"""Draws and animates the game's reaction stickers.

Writes, relative to the repository root:
  resources/packaged/Stickers/<category>/<name>.gif   the stickers (200 x 200, looping)
  resources/packaged/Stickers.json                     the packaged sticker catalogue
  resources/packaged/Icons/Stickers/error.png          the picture shown when a sticker fails
  resources/streaming/Gifs/loading.gif                 the small loading animation

Every sticker is a die-cut sticker: a bold drawing on a thick white outline
with a soft drop shadow, in the warm night palette of the game. Each frame is
a function of the loop phase t in [0, 1) built from whole periods, so the last
frame leads back into the first without a jump. Frames are drawn at twice the
size and scaled down for smooth edges, then share one palette per sticker.

Needs Pillow (Debian: python3-pil). Run from anywhere:

    tools/stickers/make_stickers.py
"""
import json
import math
import os
import random

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
OUT = os.path.join(ROOT, "resources", "packaged", "Stickers")
CATALOGUE = os.path.join(ROOT, "resources", "packaged", "Stickers.json")
ERROR_PNG = os.path.join(ROOT, "resources", "packaged", "Icons", "Stickers", "error.png")
LOADING_GIF = os.path.join(ROOT, "resources", "streaming", "Gifs", "loading.gif")
FONT = os.path.join(ROOT, "resources", "fonts", "Comfortaa-Bold.ttf")

SIZE = 200  # final pixels
SS = 2  # supersampling
S = SIZE * SS  # drawing pixels
FRAMES = 20
FRAME_MS = 60
TAU = math.pi * 2

# Palette (design: night background, hot pinks, oranges, cyans, violets).
PINK = (255, 46, 136)
ORANGE = (255, 138, 0)
CYAN = (0, 194, 255)
VIOLET = (123, 92, 255)
YELLOW = (255, 205, 40)
GOLD = (255, 176, 32)
RED = (255, 77, 79)
GREEN = (46, 204, 113)
WHITE = (255, 255, 255)
INK = (42, 14, 74)
NIGHT = (27, 16, 53)
BLUSH = (255, 120, 150)
TEAR = (90, 200, 255)
SKIN = (255, 214, 64)

_fonts = {}


def font(px):
    if px not in _fonts:
        _fonts[px] = ImageFont.truetype(FONT, px)
    return _fonts[px]


def wave(t, k=1, phase=0.0):
    """A loop-safe sine: whole periods over the loop."""
    return math.sin(TAU * (k * t + phase))


def pulse(t, k=1, phase=0.0):
    return 0.5 + 0.5 * wave(t, k, phase)


# ---------------------------------------------------------------- shapes


def ellipse(d, cx, cy, rx, ry, fill, outline=None, width=0):
    d.ellipse([cx - rx, cy - ry, cx + rx, cy + ry], fill=fill, outline=outline, width=width)


def heart_points(cx, cy, r, n=60):
    pts = []
    for i in range(n):
        a = TAU * i / n
        x = 16 * math.sin(a) ** 3
        y = 13 * math.cos(a) - 5 * math.cos(2 * a) - 2 * math.cos(3 * a) - math.cos(4 * a)
        pts.append((cx + x * r / 16, cy - y * r / 16))
    return pts


def heart(d, cx, cy, r, fill, outline=None, width=0):
    pts = heart_points(cx, cy, r)
    d.polygon(pts, fill=fill)
    if outline:
        d.line(pts + [pts[0]], fill=outline, width=width, joint="curve")


def star_points(cx, cy, r, spikes=5, inner=0.45, rot=0.0):
    pts = []
    for i in range(spikes * 2):
        rr = r if i % 2 == 0 else r * inner
        a = rot - math.pi / 2 + math.pi * i / spikes
        pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    return pts


def star(d, cx, cy, r, fill, spikes=5, inner=0.45, rot=0.0):
    d.polygon(star_points(cx, cy, r, spikes, inner, rot), fill=fill)


def sparkle(d, cx, cy, r, fill):
    star(d, cx, cy, r, fill, spikes=4, inner=0.22)


def drop(d, cx, cy, r, fill):
    """A tear drop pointing up."""
    d.polygon([(cx, cy - r * 2.0), (cx - r * 0.92, cy - r * 0.35), (cx + r * 0.92, cy - r * 0.35)], fill=fill)
    ellipse(d, cx, cy, r, r, fill)


def flame(d, cx, cy, w, h, t, colors=(RED, ORANGE, YELLOW), k=2, phase=0.0):
    """A flickering flame standing on (cx, cy): a rounded base tapering to a swaying tip."""
    for i, c in enumerate(colors):
        s = 1.0 - 0.27 * i
        ww, hh = w * s, h * s * (1 + 0.08 * wave(t, k, phase + i * 0.2))
        lean = w * 0.22 * wave(t, k, phase + 0.25 + i * 0.1)
        base = cy - h * 0.03 * i
        left, right = [], []
        n = 36
        for j in range(n + 1):
            u = j / n
            hw = ww / 2 * (1 - u) ** 1.1 * math.sin(min(math.pi / 2, u * math.pi * 2.2)) ** 0.5
            x = cx + lean * u ** 2 + ww * 0.06 * math.sin(TAU * (u * 1.5 - t * k) + phase)
            y = base - u * hh
            left.append((x - hw, y))
            right.append((x + hw, y))
        d.polygon(left + right[::-1], fill=c)


def text_center(d, cx, cy, s, px, fill, stroke=None, sw=0, rot=0.0, img=None):
    f = font(px)
    if rot and img is not None:
        box = d.textbbox((0, 0), s, font=f, stroke_width=sw)
        tw, th = box[2] - box[0] + 8 * SS, box[3] - box[1] + 8 * SS
        layer = Image.new("RGBA", (tw, th), (0, 0, 0, 0))
        ld = ImageDraw.Draw(layer)
        ld.text((tw / 2, th / 2), s, font=f, fill=fill, anchor="mm", stroke_width=sw, stroke_fill=stroke)
        layer = layer.rotate(rot, resample=Image.BICUBIC, expand=True)
        img.alpha_composite(layer, (int(cx - layer.width / 2), int(cy - layer.height / 2)))
        return
    d.text((cx, cy), s, font=f, fill=fill, anchor="mm", stroke_width=sw, stroke_fill=stroke)


# ---------------------------------------------------------------- faces


def face(img, cx, cy, r, t, eyes="dot", mouth="smile", color=SKIN, blush=False, tilt=0.0, extras=None):
    """A round emoji-like face. Drawn on its own layer so it can tilt."""
    layer = Image.new("RGBA", (S, S), (0, 0, 0, 0))
    d = ImageDraw.Draw(layer)
    ellipse(d, cx, cy, r, r, color, outline=INK, width=int(r * 0.06))
    # a soft highlight
    ellipse(d, cx - r * 0.35, cy - r * 0.45, r * 0.28, r * 0.16, tuple(min(255, c + 40) for c in color))
    ex, ey, er = r * 0.36, cy - r * 0.18, r * 0.13
    lw = max(3, int(r * 0.07))
    for side in (-1, 1):
        x = cx + side * ex
        if eyes == "dot":
            ellipse(d, x, ey, er, er * 1.2, INK)
        elif eyes == "wide":
            ellipse(d, x, ey, er * 1.7, er * 1.9, WHITE, outline=INK, width=lw)
            ellipse(d, x, ey, er * 0.8, er * 0.8, INK)
        elif eyes == "laugh":  # closed upside-down arcs ^ ^
            d.arc([x - er * 1.5, ey - er * 1.2, x + er * 1.5, ey + er * 1.8], 200, 340, fill=INK, width=lw)
        elif eyes == "squeeze":  # > <
            k = -side
            d.line([(x - k * er * 1.2, ey - er), (x + k * er * 1.0, ey), (x - k * er * 1.2, ey + er)],
                   fill=INK, width=lw, joint="curve")
        elif eyes == "side":
            off = er * 0.9 * wave(t)
            ellipse(d, x, ey, er * 1.6, er * 1.2, WHITE, outline=INK, width=lw)
            ellipse(d, x + off, ey + er * 0.1, er * 0.65, er * 0.65, INK)
        elif eyes == "sad":
            ellipse(d, x, ey + er * 0.3, er, er * 1.1, INK)
            d.line([(x - side * er * 1.6, ey - er * 1.6), (x + side * er * 1.1, ey - er * 2.3)], fill=INK,
                   width=lw)
        elif eyes == "heart":
            s = 1.0 + 0.18 * pulse(t, 2)
            heart(d, x, ey, er * 2.0 * s, RED, outline=INK, width=max(2, lw // 2))
        elif eyes == "star":
            star(d, x, ey, er * 2.1 * (1 + 0.15 * pulse(t, 2)), GOLD, rot=TAU * t / 5)
        elif eyes == "flat":
            d.line([(x - er * 1.3, ey), (x + er * 1.3, ey)], fill=INK, width=lw)
        elif eyes == "closed":
            d.arc([x - er * 1.4, ey - er * 1.6, x + er * 1.4, ey + er * 0.8], 20, 160, fill=INK, width=lw)
    my = cy + r * 0.38
    if mouth == "smile":
        d.arc([cx - r * 0.42, my - r * 0.35, cx + r * 0.42, my + r * 0.2], 15, 165, fill=INK, width=lw)
    elif mouth == "grin":  # open laughing mouth
        open_ = 0.22 + 0.1 * pulse(t, 3)
        d.pieslice([cx - r * 0.48, my - r * 0.32, cx + r * 0.48, my + r * open_ * 2], 0, 180, fill=INK)
        d.chord([cx - r * 0.3, my + r * (open_ * 2 - 0.2), cx + r * 0.3, my + r * open_ * 2 + r * 0.05], 180, 360,
                fill=RED)
    elif mouth == "o":
        k = 1 + 0.15 * pulse(t, 2)
        ellipse(d, cx, my + r * 0.05, r * 0.17 * k, r * 0.24 * k, INK)
    elif mouth == "teeth":  # grimace
        d.rounded_rectangle([cx - r * 0.5, my - r * 0.14, cx + r * 0.5, my + r * 0.18], radius=r * 0.12,
                            fill=WHITE, outline=INK, width=lw)
        d.line([(cx - r * 0.5, my + r * 0.02), (cx + r * 0.5, my + r * 0.02)], fill=INK, width=max(2, lw // 2))
        for i in range(1, 5):
            x = cx - r * 0.5 + i * r * 0.2
            d.line([(x, my - r * 0.14), (x, my + r * 0.18)], fill=INK, width=max(2, lw // 2))
    elif mouth == "flat":
        d.line([(cx - r * 0.3, my), (cx + r * 0.3, my)], fill=INK, width=lw)
    elif mouth == "wobble":
        pts = [(cx - r * 0.4 + i * r * 0.8 / 12, my + r * 0.07 * math.sin(i * 1.6 + TAU * t * 2)) for i in range(13)]
        d.line(pts, fill=INK, width=lw, joint="curve")
    elif mouth == "frown":
        d.arc([cx - r * 0.36, my - r * 0.02, cx + r * 0.36, my + r * 0.5], 200, 340, fill=INK, width=lw)
    elif mouth == "wail":
        k = 0.9 + 0.2 * pulse(t, 3)
        d.chord([cx - r * 0.36 * k, my - r * 0.1, cx + r * 0.36 * k, my + r * 0.45 * k], 180, 360, fill=INK)
    elif mouth == "kiss":
        d.arc([cx - r * 0.12, my - r * 0.16, cx + r * 0.12, my + r * 0.02], 270, 90, fill=INK, width=lw)
        d.arc([cx - r * 0.12, my - r * 0.02, cx + r * 0.12, my + r * 0.16], 270, 90, fill=INK, width=lw)
    if blush:
        for side in (-1, 1):
            ellipse(d, cx + side * r * 0.58, cy + r * 0.2, r * 0.16, r * 0.09, BLUSH)
    if extras:
        extras(d, layer)
    if tilt:
        layer = layer.rotate(tilt, resample=Image.BICUBIC, center=(cx, cy))
    img.alpha_composite(layer)


# ---------------------------------------------------------------- objects


def glass(d, cx, cy, w, h, liquid, t, tilt_phase=0.0, kind="tumbler", foam=False):
    if kind == "cocktail":
        d.polygon([(cx - w * 0.7, cy - h * 0.5), (cx + w * 0.7, cy - h * 0.5), (cx, cy + h * 0.1)], fill=WHITE,
                  outline=INK, width=6 * SS)
        d.polygon([(cx - w * 0.55, cy - h * 0.4), (cx + w * 0.55, cy - h * 0.4), (cx, cy + h * 0.02)], fill=liquid)
        d.line([(cx, cy + h * 0.1), (cx, cy + h * 0.5)], fill=INK, width=7 * SS)
        d.line([(cx - w * 0.35, cy + h * 0.5), (cx + w * 0.35, cy + h * 0.5)], fill=INK, width=7 * SS)
        return
    if kind == "wine":
        ellipse(d, cx, cy - h * 0.22, w * 0.55, h * 0.3, WHITE, outline=INK, width=6 * SS)
        d.chord([cx - w * 0.48, cy - h * 0.38 + h * 0.03 * wave(t, 2), cx + w * 0.48, cy + h * 0.02], 0, 180,
                fill=liquid)
        d.line([(cx, cy + h * 0.08), (cx, cy + h * 0.5)], fill=INK, width=7 * SS)
        d.line([(cx - w * 0.32, cy + h * 0.5), (cx + w * 0.32, cy + h * 0.5)], fill=INK, width=7 * SS)
        return
    # tumbler / mug / shot
    d.rounded_rectangle([cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2], radius=w * 0.12, fill=WHITE, outline=INK,
                        width=6 * SS)
    lv = cy - h / 2 + h * 0.28 + h * 0.04 * wave(t, 2, tilt_phase)
    d.rounded_rectangle([cx - w / 2 + 8 * SS, lv, cx + w / 2 - 8 * SS, cy + h / 2 - 8 * SS], radius=w * 0.08,
                        fill=liquid)
    if kind == "mug":
        d.arc([cx + w * 0.35, cy - h * 0.25, cx + w * 0.85, cy + h * 0.25], 270, 90, fill=INK, width=9 * SS)
    if foam:
        for i in range(4):
            ellipse(d, cx - w * 0.36 + i * w * 0.24, cy - h / 2 + 2 * SS + 4 * SS * wave(t, 1, i * 0.25), w * 0.17,
                    w * 0.14, WHITE, outline=INK, width=3 * SS)


def bubbles(d, cx, cy, w, h, t, n=6, color=WHITE, seed=1):
    rnd = random.Random(seed)
    for i in range(n):
        ph = rnd.random()
        x = cx + (rnd.random() - 0.5) * w
        f = (t + ph) % 1.0
        y = cy - f * h
        r = (4 + 6 * rnd.random()) * SS * (0.6 + 0.4 * f)
        ellipse(d, x, y, r, r, None, outline=color, width=2 * SS)


def confetti(d, t, n=26, seed=3, area=(0, 0, S, S), fall=1.0):
    rnd = random.Random(seed)
    cols = [PINK, ORANGE, CYAN, VIOLET, YELLOW, GREEN]
    x0, y0, x1, y1 = area
    for i in range(n):
        ph = rnd.random()
        x = x0 + rnd.random() * (x1 - x0) + 10 * SS * wave(t, 1, ph)
        f = (t * fall + ph) % 1.0
        y = y0 + f * (y1 - y0)
        a = TAU * (t * 2 + ph)
        w, h = 9 * SS, 4 * SS * (0.3 + abs(math.cos(a)))
        c = cols[i % len(cols)]
        d.polygon([(x - w * math.cos(a), y - w * math.sin(a) * 0.4 - h), (x + w * math.cos(a), y + w * math.sin(a) * 0.4 - h),
                   (x + w * math.cos(a), y + w * math.sin(a) * 0.4 + h), (x - w * math.cos(a), y - w * math.sin(a) * 0.4 + h)],
                  fill=c)


def burst(d, cx, cy, r0, r1, n, t, color, width=6, k=2):
    for i in range(n):
        a = TAU * i / n
        f = pulse(t, k, i / n)
        ra, rb = r0 + (r1 - r0) * 0.2 * f, r0 + (r1 - r0) * (0.6 + 0.4 * f)
        d.line([(cx + ra * math.cos(a), cy + ra * math.sin(a)), (cx + rb * math.cos(a), cy + rb * math.sin(a))],
               fill=color, width=width * SS)


def word(img, s, t, color, cx=S / 2, cy=S / 2, px=130, motion="bounce", stroke=INK):
    """A bold word, each letter moving on its own."""
    d = ImageDraw.Draw(img)
    f = font(px * SS // 2)
    widths = [d.textlength(ch, font=f) for ch in s]
    total = sum(widths)
    x = cx - total / 2
    for i, ch in enumerate(s):
        w = widths[i]
        ph = i / max(1, len(s))
        dy = 0.0
        rot = 0.0
        scale_col = color if not isinstance(color, list) else color[i % len(color)]
        if motion == "bounce":
            dy = -18 * SS * max(0.0, wave(t, 1, -ph))
        elif motion == "wave":
            dy = 12 * SS * wave(t, 1, -ph)
            rot = 10 * wave(t, 1, -ph + 0.25)
        elif motion == "shake":
            dy = 5 * SS * wave(t, 4, ph * 3)
            rot = 8 * wave(t, 3, ph * 2)
        text_center(d, x + w / 2, cy + dy, ch, px * SS // 2, scale_col, stroke=stroke, sw=5 * SS, rot=rot, img=img)
        x += w


# ---------------------------------------------------------------- the die-cut finish


def finish(art):
    """White outline, soft shadow; returns an RGBA image of SIZE x SIZE."""
    alpha = art.getchannel("A").point(lambda a: 255 if a > 40 else 0)
    # Dilation by a blur and a low threshold: a rounded outline of about 6 px.
    outline = alpha.filter(ImageFilter.GaussianBlur(5 * SS)).point(lambda a: 255 if a > 12 else 0)
    shadow = outline.filter(ImageFilter.GaussianBlur(4 * SS)).point(lambda a: int(a * 0.55))
    out = Image.new("RGBA", (S, S), (0, 0, 0, 0))
    sh = Image.new("RGBA", (S, S), NIGHT + (0,))
    sh.putalpha(shadow)
    out.alpha_composite(sh, (0, 5 * SS))
    white = Image.new("RGBA", (S, S), WHITE + (0,))
    white.putalpha(outline)
    out.alpha_composite(white)
    out.alpha_composite(art)
    return out.resize((SIZE, SIZE), Image.LANCZOS)


def to_gif(frames, path):
    """One palette for every frame, index 0 transparent, full-frame disposal."""
    w, h = frames[0].size
    # Hard alpha: GIF transparency is on or off.
    solid = []
    for f in frames:
        a = f.getchannel("A").point(lambda v: 255 if v >= 128 else 0)
        rgb = Image.new("RGB", f.size, NIGHT)
        rgb.paste(f.convert("RGB"), mask=a)
        solid.append((rgb, a))
    strip = Image.new("RGB", (w, h * len(solid)))
    for i, (rgb, a) in enumerate(solid):
        strip.paste(rgb, (0, i * h))
    pal_img = strip.quantize(colors=63, method=Image.MEDIANCUT, dither=Image.NONE)
    palette = pal_img.getpalette()[: 63 * 3]
    full = [255, 0, 255] + palette
    full += [0] * (768 - len(full))
    pal_ref = Image.new("P", (1, 1))
    pal_ref.putpalette(full)
    out = []
    for rgb, a in solid:
        q = rgb.quantize(palette=pal_ref, dither=Image.NONE)
        # Index 0 is reserved for transparency: map any opaque use of it away.
        q = q.point(lambda v: v if v != 0 else 1)
        q.paste(0, mask=ImageChops.invert(a))
        out.append(q)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    out[0].save(path, save_all=True, append_images=out[1:], duration=FRAME_MS, loop=0, transparency=0, disposal=2,
                optimize=False)


def render(draw_fn, path, frames=FRAMES):
    imgs = []
    for i in range(frames):
        t = i / frames
        art = Image.new("RGBA", (S, S), (0, 0, 0, 0))
        draw_fn(art, t)
        imgs.append(finish(art))
    to_gif(imgs, path)


# ---------------------------------------------------------------- the stickers

C = S / 2
R = S * 0.3


def st_laugh_tears(img, t):
    def tears(d, _):
        for side in (-1, 1):
            f = t % 1.0
            drop(d, C + side * R * (0.75 + 0.5 * f), C - R * 0.05 + R * 0.6 * f, R * 0.1, TEAR)
    face(img, C, C, R, t, eyes="laugh", mouth="grin", tilt=12 * wave(t, 2), extras=tears)


def st_laugh_lol(img, t):
    word(img, "LOL", t, [PINK, ORANGE, CYAN], px=150, motion="bounce")


def st_laugh_rofl(img, t):
    face(img, C, C, R * 1.05, t, eyes="squeeze", mouth="grin", tilt=-360 * t, color=GOLD)


def st_laugh_haha(img, t):
    d = ImageDraw.Draw(img)
    ellipse(d, C, C, R * 1.35, R * 0.95, VIOLET)
    word(img, "HAHA", t, WHITE, px=104, motion="wave")


def st_laugh_giggle(img, t):
    sq = 1 + 0.06 * wave(t, 3)
    face(img, C, C + 6 * SS * wave(t, 3), R * sq, t, eyes="laugh", mouth="grin", blush=True)


def st_laugh_crying(img, t):
    d = ImageDraw.Draw(img)
    burst(d, C, C, R * 1.15, R * 1.5, 12, t, YELLOW, width=7)
    face(img, C, C, R, t, eyes="squeeze", mouth="grin", tilt=8 * wave(t, 4), color=ORANGE)


def st_cringe_teeth(img, t):
    face(img, C + 4 * SS * wave(t, 5), C, R, t, eyes="squeeze", mouth="teeth", color=SKIN)


def st_cringe_yikes(img, t):
    word(img, "YIKES", t, [CYAN, VIOLET], px=112, motion="shake")


def st_cringe_sweat(img, t):
    def sweat(d, _):
        f = t
        drop(d, C + R * 0.8, C - R * 0.55 + R * 0.7 * f, R * 0.13, TEAR)
    face(img, C, C, R, t, eyes="closed", mouth="teeth", extras=sweat, color=GOLD)


def st_cringe_shrink(img, t):
    k = 0.85 + 0.15 * pulse(t, 1, 0.25)
    face(img, C, C + R * (1 - k), R * k, t, eyes="squeeze", mouth="wobble", color=(170, 230, 120))


def st_cringe_oof(img, t):
    d = ImageDraw.Draw(img)
    d.rounded_rectangle([C - R * 1.4, C - R * 0.75, C + R * 1.4, C + R * 0.75], radius=R * 0.5, fill=PINK)
    word(img, "OOF", t, WHITE, px=130, motion="shake")


def st_cringe_lines(img, t):
    d = ImageDraw.Draw(img)
    for i in range(3):
        a = -2.3 + i * 0.35
        f = pulse(t, 2, i * 0.15)
        r0, r1 = R * 1.15, R * (1.35 + 0.15 * f)
        d.line([(C + r0 * math.cos(a), C + r0 * math.sin(a)), (C + r1 * math.cos(a), C + r1 * math.sin(a))],
               fill=CYAN, width=8 * SS)
    face(img, C, C, R, t, eyes="flat", mouth="wobble", tilt=6 * wave(t, 4), color=(150, 220, 255))


def st_shock_o(img, t):
    face(img, C, C, R * (1 + 0.05 * pulse(t, 2)), t, eyes="wide", mouth="o")


def st_shock_omg(img, t):
    d = ImageDraw.Draw(img)
    star(d, C, C, R * 1.5 * (1 + 0.05 * wave(t, 2)), YELLOW, spikes=12, inner=0.78)
    word(img, "OMG", t, [RED, PINK, VIOLET], px=128, motion="wave")


def st_shock_burst(img, t):
    d = ImageDraw.Draw(img)
    burst(d, C, C, R * 1.1, R * 1.55, 16, t, ORANGE, width=6, k=3)
    face(img, C, C, R, t, eyes="wide", mouth="o", color=(255, 190, 90))


def st_shock_jaw(img, t):
    def jaw(d, _):
        k = pulse(t, 2)
        d.rounded_rectangle([C - R * 0.2, C + R * 0.2, C + R * 0.2, C + R * (0.55 + 0.35 * k)], radius=R * 0.18,
                            fill=INK)
    face(img, C, C - R * 0.1, R, t, eyes="wide", mouth="none", extras=jaw, color=(180, 200, 255))


def st_shock_what(img, t):
    word(img, "WHAT?!", t, [ORANGE, YELLOW], px=92, motion="bounce")


def st_shock_bang(img, t):
    d = ImageDraw.Draw(img)
    for i, x in enumerate((C - R * 0.7, C + R * 0.7)):
        dy = 14 * SS * wave(t, 2, i * 0.5)
        text_center(d, x, C + dy, "!", int(R * 1.6), RED, stroke=INK, sw=6 * SS, rot=12 * (1 if i else -1) +
                    6 * wave(t, 2, i * 0.5), img=img)
    sparkle(d, C, C - R * 0.9, R * 0.35 * (0.7 + 0.3 * pulse(t, 2)), YELLOW)


def st_fire_flame(img, t):
    d = ImageDraw.Draw(img)
    flame(d, C, C + R * 1.1, R * 1.5, R * 2.2, t)


def st_fire_face(img, t):
    d = ImageDraw.Draw(img)
    flame(d, C, C + R * 1.2, R * 1.6, R * 2.3, t, colors=(PINK, ORANGE, YELLOW), k=3)
    def glasses(dd, _):
        for side in (-1, 1):
            dd.rounded_rectangle([C + side * R * 0.36 - R * 0.28, C + R * 0.1 - R * 0.14, C + side * R * 0.36 + R * 0.28,
                                  C + R * 0.1 + R * 0.14], radius=R * 0.1, fill=INK)
        dd.line([(C - R * 0.1, C + R * 0.08), (C + R * 0.1, C + R * 0.08)], fill=INK, width=6 * SS)
    face(img, C, C + R * 0.28, R * 0.62, t, eyes="none", mouth="smile", extras=glasses, color=YELLOW)


def st_fire_lit(img, t):
    d = ImageDraw.Draw(img)
    for i, x in enumerate((C - R * 0.9, C, C + R * 0.9)):
        flame(d, x, C - R * 0.15, R * 0.55, R * 0.9, t, k=2, phase=i * 0.33)
    word(img, "LIT", t, WHITE, cy=C + R * 0.45, px=140, motion="bounce", stroke=RED)


def st_fire_ring(img, t):
    d = ImageDraw.Draw(img)
    for i in range(8):
        a = TAU * (i / 8 + t / 8)
        flame(d, C + R * 1.0 * math.cos(a), C + R * 1.0 * math.sin(a) + R * 0.2, R * 0.42, R * 0.7, t, k=2,
              phase=i / 8)
    text_center(d, C, C, "100", int(R * 0.75), RED, stroke=WHITE, sw=5 * SS)


def st_fire_pepper(img, t):
    layer = Image.new("RGBA", (S, S), (0, 0, 0, 0))
    d = ImageDraw.Draw(layer)
    pts = []
    for i in range(31):
        f = i / 30
        x = C - R * 0.9 + f * R * 1.9
        y = C + R * 0.5 * math.sin(math.pi * f) - R * 0.2
        pts.append((x, y))
    for i, (x, y) in enumerate(pts):
        rr = R * 0.42 * math.sin(math.pi * min(0.95, 0.18 + i / 34))
        ellipse(d, x, y, rr, rr, RED)
    d.line([(pts[-1][0] - 4 * SS, pts[-1][1] - R * 0.1), (pts[-1][0] + R * 0.25, pts[-1][1] - R * 0.55)], fill=GREEN,
           width=12 * SS)
    for i in range(3):
        f = (t + i / 3) % 1
        ellipse(d, C - R * 0.6 + i * R * 0.4, C - R * 0.7 - f * R * 0.6, 8 * SS * (1 - f) + 2 * SS,
                8 * SS * (1 - f) + 2 * SS, ORANGE)
    layer = layer.rotate(10 * wave(t, 2), resample=Image.BICUBIC, center=(C, C))
    img.alpha_composite(layer)


def st_fire_heart(img, t):
    d = ImageDraw.Draw(img)
    flame(d, C, C + R * 0.5, R * 1.2, R * 1.8, t, colors=(ORANGE, YELLOW), k=3)
    s = 1 + 0.1 * pulse(t, 2)
    heart(d, C, C + R * 0.25, R * 0.85 * s, RED, outline=INK, width=5 * SS)


def st_awkward_side(img, t):
    face(img, C, C, R, t, eyes="side", mouth="flat", color=(255, 200, 120))


def st_awkward_sweat(img, t):
    def sweat(d, _):
        for i in range(2):
            f = (t + i * 0.5) % 1
            drop(d, C - R * 0.8 + i * R * 1.6, C - R * 0.6 + R * 0.8 * f, R * 0.11, TEAR)
    face(img, C, C, R, t, eyes="flat", mouth="wobble", extras=sweat, color=(200, 180, 255))


def st_awkward_dots(img, t):
    d = ImageDraw.Draw(img)
    d.rounded_rectangle([C - R * 1.3, C - R * 0.65, C + R * 1.3, C + R * 0.65], radius=R * 0.6, fill=VIOLET)
    d.polygon([(C - R * 0.8, C + R * 0.5), (C - R * 1.2, C + R * 1.05), (C - R * 0.3, C + R * 0.6)], fill=VIOLET)
    for i in range(3):
        lift = 14 * SS * max(0.0, wave(t, 1, -i / 3))
        ellipse(d, C - R * 0.7 + i * R * 0.7, C - lift, R * 0.2, R * 0.2, WHITE)


def st_awkward_tilt(img, t):
    face(img, C, C, R, t, eyes="dot", mouth="flat", tilt=14 * wave(t), color=(120, 220, 200))


def st_awkward_sink(img, t):
    d = ImageDraw.Draw(img)
    k = pulse(t, 1, 0.25)
    face(img, C, C + R * 0.1 + R * 0.35 * k, R, t, eyes="side", mouth="flat", color=(255, 190, 200))
    d.rectangle([0, C + R * 0.85, S, S], fill=(0, 0, 0, 0))
    d.rounded_rectangle([C - R * 1.4, C + R * 0.75, C + R * 1.4, C + R * 1.05], radius=R * 0.15, fill=CYAN)


def st_awkward_text(img, t):
    word(img, "awk...", t, [VIOLET, PINK], px=110, motion="wave")


def st_wow_stars(img, t):
    d = ImageDraw.Draw(img)
    for i in range(4):
        a = TAU * (i / 4 + t / 4)
        sparkle(d, C + R * 1.3 * math.cos(a), C + R * 1.3 * math.sin(a), R * 0.25 * (0.6 + 0.4 * pulse(t, 2, i / 4)),
                YELLOW)
    face(img, C, C, R, t, eyes="star", mouth="o")


def st_wow_word(img, t):
    d = ImageDraw.Draw(img)
    s = 1 + 0.06 * wave(t, 2)
    star(d, C, C, R * 1.45 * s, CYAN, spikes=14, inner=0.8)
    word(img, "WOW", t, [WHITE], px=132, motion="bounce", stroke=VIOLET)


def st_wow_twinkle(img, t):
    d = ImageDraw.Draw(img)
    spots = [(0.0, 0.0, 1.0), (-0.85, -0.7, 0.45), (0.9, -0.55, 0.55), (0.75, 0.85, 0.4), (-0.8, 0.75, 0.5)]
    for i, (x, y, r) in enumerate(spots):
        k = 0.55 + 0.45 * pulse(t, 1 if i == 0 else 2, i * 0.21)
        sparkle(d, C + x * R, C + y * R, R * r * k, [YELLOW, CYAN, PINK, WHITE, ORANGE][i])


def st_wow_mind(img, t):
    d = ImageDraw.Draw(img)
    f = t
    for i in range(10):
        a = -math.pi / 2 + (i - 4.5) * 0.25
        rr = R * (0.9 + 0.9 * f)
        c = [PINK, ORANGE, YELLOW, CYAN, VIOLET][i % 5]
        ellipse(d, C + rr * math.cos(a), C - R * 0.2 + rr * math.sin(a), R * 0.12 * (1 - f * 0.6), R * 0.12 * (1 - f * 0.6),
                c)
    face(img, C, C + R * 0.2, R * 0.9, t, eyes="wide", mouth="o", color=(255, 170, 120))


def st_wow_clap(img, t):
    d = ImageDraw.Draw(img)
    gap = R * (0.15 + 0.35 * pulse(t, 2))
    for side in (-1, 1):
        x = C + side * (gap + R * 0.35)
        d.rounded_rectangle([x - R * 0.38, C - R * 0.75, x + R * 0.38, C + R * 0.75], radius=R * 0.35, fill=SKIN,
                            outline=INK, width=5 * SS)
    if gap < R * 0.25:
        burst(d, C, C - R * 0.6, R * 0.9, R * 1.3, 7, 0.0, YELLOW, width=6)


def st_wow_spin(img, t):
    d = ImageDraw.Draw(img)
    star(d, C, C, R * 1.25, GOLD, rot=TAU * t / 5, inner=0.5)
    star(d, C, C, R * 0.7, YELLOW, rot=TAU * t / 5, inner=0.5)


def st_cry_stream(img, t):
    def streams(d, _):
        for side in (-1, 1):
            x = C + side * R * 0.36
            for k in range(3):
                f = (t * 2 + k / 3) % 1
                ellipse(d, x + side * R * 0.1 * f, C + R * 0.05 + f * R * 0.9, R * 0.08, R * 0.1, TEAR)
    face(img, C, C, R, t, eyes="closed", mouth="wail", extras=streams, color=(140, 190, 255))


def st_cry_sob(img, t):
    def tear(d, _):
        f = t
        drop(d, C - R * 0.4, C + R * 0.1 + R * 0.5 * f, R * 0.1, TEAR)
    face(img, C, C + 8 * SS * abs(wave(t, 2)), R, t, eyes="sad", mouth="frown", extras=tear)


def st_cry_nooo(img, t):
    word(img, "NOOO", t, [TEAR, CYAN, VIOLET], px=110, motion="wave")


def st_cry_cloud(img, t):
    d = ImageDraw.Draw(img)
    for i in range(7):
        f = (t + i / 7) % 1
        x = C - R * 0.9 + i * R * 0.3
        d.line([(x, C + R * 0.2 + f * R), (x - 4 * SS, C + R * 0.4 + f * R)], fill=TEAR, width=6 * SS)
    for x, y, r in ((-0.55, 0.0, 0.5), (0.0, -0.25, 0.65), (0.55, 0.0, 0.5)):
        ellipse(d, C + x * R, C - R * 0.2 + y * R, r * R, r * R, (200, 200, 230))
    d.rounded_rectangle([C - R * 1.05, C - R * 0.2, C + R * 1.05, C + R * 0.3], radius=R * 0.25, fill=(200, 200, 230))


def st_cry_broken(img, t):
    d = ImageDraw.Draw(img)
    gap = R * 0.12 * pulse(t, 1, 0.75)
    for side in (-1, 1):
        layer = Image.new("RGBA", (S, S), (0, 0, 0, 0))
        ld = ImageDraw.Draw(layer)
        heart(ld, C, C, R * 1.1, RED)
        mask = Image.new("L", (S, S), 0)
        md = ImageDraw.Draw(mask)
        zig = [(C, C - R * 0.75), (C - R * 0.15, C - R * 0.3), (C + R * 0.12, C), (C - R * 0.1, C + R * 0.4), (C, C + R * 1.2)]
        if side < 0:
            md.polygon([(0, 0)] + zig + [(0, S)], fill=255)
        else:
            md.polygon([(S, 0)] + zig + [(S, S)], fill=255)
        half = Image.new("RGBA", (S, S), (0, 0, 0, 0))
        half.paste(layer, mask=mask)
        half = half.rotate(-side * 6 * pulse(t, 1, 0.75), resample=Image.BICUBIC, center=(C, C + R))
        img.alpha_composite(half, (int(side * gap), 0))
    drop(d, C + R * 0.9, C + R * 0.5 + R * 0.3 * t, R * 0.1, TEAR)


def st_cry_tear(img, t):
    def tear(d, _):
        f = t
        drop(d, C + R * 0.36, C + R * 0.05 + R * 0.75 * f, R * 0.11 * (1 + 0.3 * f), TEAR)
    face(img, C, C, R, t, eyes="sad", mouth="frown", extras=tear, color=(255, 220, 150))


def st_love_beat(img, t):
    d = ImageDraw.Draw(img)
    k = 1 + 0.12 * max(0.0, wave(t, 2)) ** 3
    heart(d, C, C + R * 0.05, R * 1.25 * k, RED, outline=INK, width=6 * SS)
    ellipse(d, C - R * 0.45, C - R * 0.3, R * 0.2, R * 0.12, (255, 160, 170))


def st_love_eyes(img, t):
    face(img, C, C, R, t, eyes="heart", mouth="grin", blush=True)


def st_love_float(img, t):
    d = ImageDraw.Draw(img)
    rnd = random.Random(7)
    for i in range(7):
        ph = rnd.random()
        f = (t + ph) % 1
        x = C + (rnd.random() - 0.5) * R * 2.2 + 12 * SS * wave(t, 1, ph)
        y = C + R * 1.2 - f * R * 2.4
        heart(d, x, y, R * (0.18 + 0.22 * rnd.random()) * (0.6 + 0.4 * math.sin(math.pi * f)),
              [PINK, RED, BLUSH][i % 3])


def st_love_word(img, t):
    d = ImageDraw.Draw(img)
    heart(d, C, C + R * 0.1, R * 1.45 * (1 + 0.04 * wave(t, 2)), PINK)
    word(img, "LOVE", t, WHITE, px=96, motion="wave", stroke=RED)


def st_love_kiss(img, t):
    def kiss(d, _):
        f = t
        heart(d, C + R * 0.55 + R * 0.6 * f, C + R * 0.3 - R * 0.8 * f, R * 0.22 * (1 - 0.3 * f), RED)
    face(img, C - R * 0.15, C, R, t, eyes="closed", mouth="kiss", blush=True, extras=kiss)


def st_love_orbit(img, t):
    d = ImageDraw.Draw(img)
    for i in range(2):
        a = TAU * (t + i / 2)
        x, y = C + R * 0.55 * math.cos(a), C + R * 0.3 * math.sin(a)
        heart(d, x, y, R * 0.7, [PINK, RED][i], outline=INK, width=4 * SS)


def st_party_popper(img, t):
    d = ImageDraw.Draw(img)
    confetti(d, t, n=22, area=(C - R * 1.3, C - R * 1.4, C + R * 1.4, C + R * 0.6), fall=1.0)
    d.polygon([(C - R * 1.0, C + R * 1.1), (C - R * 0.1, C + R * 0.5), (C - R * 0.6, C - R * 0.0)], fill=GOLD,
              outline=INK)
    for i in range(3):
        d.line([(C - R * (0.85 - i * 0.15), C + R * (0.95 - i * 0.25)), (C - R * (0.45 - i * 0.12), C + R * (0.3 - i * 0.12))],
               fill=PINK, width=6 * SS)


def st_party_disco(img, t):
    d = ImageDraw.Draw(img)
    d.line([(C, 0), (C, C - R)], fill=INK, width=5 * SS)
    ellipse(d, C, C, R, R, (170, 170, 210), outline=INK, width=5 * SS)
    n = 6
    for row in range(-n, n + 1):
        for col in range(-n, n + 1):
            x = C + col * R / n * 0.9 + (t * R / n * 0.9 * 2) % (R / n * 0.9)
            y = C + row * R / n * 0.9
            if (x - C) ** 2 + (y - C) ** 2 < (R * 0.92) ** 2:
                c = [WHITE, CYAN, PINK, (200, 200, 240)][(row * 3 + col + int(t * 8)) % 4]
                d.rectangle([x - R / n * 0.38, y - R / n * 0.38, x + R / n * 0.38, y + R / n * 0.38], fill=c)
    for i in range(4):
        sparkle(d, C + R * 1.25 * math.cos(TAU * (i / 4 + 0.125)), C + R * 1.25 * math.sin(TAU * (i / 4 + 0.125)),
                R * 0.22 * pulse(t, 2, i / 4) + 3 * SS, YELLOW)


def st_party_face(img, t):
    def hat(d, _):
        d.polygon([(C - R * 0.45, C - R * 0.78), (C + R * 0.35, C - R * 0.92), (C + R * 0.05, C - R * 1.75)],
                  fill=CYAN, outline=INK)
        ellipse(d, C + R * 0.05, C - R * 1.75, R * 0.13, R * 0.13, PINK)
        # horn
        k = pulse(t, 2)
        d.polygon([(C + R * 0.1, C + R * 0.42), (C + R * (0.8 + 0.5 * k), C + R * 0.25), (C + R * (0.8 + 0.5 * k), C + R * 0.65)],
                  fill=PINK)
    confetti(ImageDraw.Draw(img), t, n=14, seed=9)
    face(img, C, C + R * 0.2, R * 0.92, t, eyes="laugh", mouth="smile", blush=True, extras=hat, tilt=6 * wave(t, 2))


def st_party_balloon(img, t):
    d = ImageDraw.Draw(img)
    for i, (dx, col) in enumerate(((-0.55, PINK), (0.5, CYAN), (0.0, YELLOW))):
        bob = 12 * SS * wave(t, 1, i / 3)
        x, y = C + dx * R, C - R * 0.35 + bob + (i == 2) * R * 0.15
        pts = [(x + R * 0.02 * math.sin(j), y + R * 0.5 + j * R * 0.12) for j in range(10)]
        d.line(pts, fill=INK, width=3 * SS)
        ellipse(d, x, y, R * 0.45, R * 0.55, col, outline=INK, width=4 * SS)
        ellipse(d, x - R * 0.15, y - R * 0.2, R * 0.09, R * 0.14, WHITE)


def st_party_word(img, t):
    d = ImageDraw.Draw(img)
    confetti(d, t, n=24, seed=5)
    word(img, "PARTY!", t, [PINK, ORANGE, CYAN, VIOLET, YELLOW, GREEN], px=92, motion="bounce")


def st_party_dance(img, t):
    x = C + R * 0.35 * wave(t)
    def arms(d, _):
        up = wave(t, 2)
        for side in (-1, 1):
            d.line([(x + side * R * 0.9, C + R * 0.2), (x + side * R * 1.35, C - R * (0.1 + 0.5 * up * side))],
                   fill=INK, width=9 * SS)
    face(img, x, C, R * 0.9, t, eyes="closed", mouth="grin", extras=arms, tilt=-14 * wave(t), color=(255, 160, 220))


def st_drink_cheers(img, t):
    clink = pulse(t, 1, 0.25)
    for side in (-1, 1):
        layer = Image.new("RGBA", (S, S), (0, 0, 0, 0))
        d = ImageDraw.Draw(layer)
        glass(d, C + side * R * (0.55 + 0.25 * (1 - clink)), C + R * 0.15, R * 0.75, R * 1.3, GOLD, t, side * 0.25,
              kind="mug", foam=True)
        layer = layer.rotate(-side * 18 * clink, resample=Image.BICUBIC, center=(C, C + R))
        img.alpha_composite(layer)
    if clink > 0.85:
        burst(ImageDraw.Draw(img), C, C - R * 0.6, R * 0.5, R * 0.9, 7, 0.0, YELLOW, width=5)


def st_drink_cocktail(img, t):
    d = ImageDraw.Draw(img)
    bubbles(d, C, C - R * 0.4, R * 0.8, R * 0.9, t, n=6, color=CYAN)
    glass(d, C, C + R * 0.2, R * 1.1, R * 1.5, PINK, t, kind="cocktail")
    ellipse(d, C + R * 0.55, C - R * 0.45, R * 0.18, R * 0.18, GREEN, outline=INK, width=3 * SS)


def st_drink_beer(img, t):
    d = ImageDraw.Draw(img)
    glass(d, C - R * 0.1, C + R * 0.1, R * 1.1, R * 1.5, GOLD, t, kind="mug", foam=True)
    bubbles(d, C - R * 0.1, C + R * 0.7, R * 0.7, R * 0.9, t, n=5, color=WHITE, seed=4)


def st_drink_word(img, t):
    d = ImageDraw.Draw(img)
    d.rounded_rectangle([C - R * 1.5, C - R * 0.6, C + R * 1.5, C + R * 0.6], radius=R * 0.6, fill=ORANGE)
    word(img, "CHEERS!", t, WHITE, px=80, motion="wave", stroke=INK)


def st_drink_shots(img, t):
    for i in range(3):
        layer = Image.new("RGBA", (S, S), (0, 0, 0, 0))
        d = ImageDraw.Draw(layer)
        hop = max(0.0, wave(t, 1, -i / 3))
        glass(d, C - R * 0.85 + i * R * 0.85, C + R * 0.25 - hop * R * 0.35, R * 0.55, R * 0.8, [PINK, CYAN, YELLOW][i],
              t, i / 3, kind="tumbler")
        img.alpha_composite(layer)


def st_drink_wine(img, t):
    layer = Image.new("RGBA", (S, S), (0, 0, 0, 0))
    d = ImageDraw.Draw(layer)
    glass(d, C, C + R * 0.1, R * 1.2, R * 1.7, (170, 20, 80), t, kind="wine")
    layer = layer.rotate(10 * wave(t), resample=Image.BICUBIC, center=(C, C + R))
    img.alpha_composite(layer)
    sparkle(ImageDraw.Draw(img), C + R * 0.95, C - R * 0.8, R * 0.25 * (0.5 + 0.5 * pulse(t, 2)), YELLOW)


STICKERS = {
    "laugh": [("tears_of_joy", st_laugh_tears), ("lol", st_laugh_lol), ("rolling", st_laugh_rofl),
              ("haha", st_laugh_haha), ("giggle", st_laugh_giggle), ("cracking_up", st_laugh_crying)],
    "cringe": [("grimace", st_cringe_teeth), ("yikes", st_cringe_yikes), ("cold_sweat", st_cringe_sweat),
               ("shrinking", st_cringe_shrink), ("oof", st_cringe_oof), ("wince", st_cringe_lines)],
    "shock": [("gasp", st_shock_o), ("omg", st_shock_omg), ("startled", st_shock_burst), ("jaw_drop", st_shock_jaw),
              ("what", st_shock_what), ("bang_bang", st_shock_bang)],
    "fire": [("flame", st_fire_flame), ("too_cool", st_fire_face), ("lit", st_fire_lit), ("hundred", st_fire_ring),
             ("chili", st_fire_pepper), ("burning_heart", st_fire_heart)],
    "awkward": [("side_eye", st_awkward_side), ("nervous", st_awkward_sweat), ("typing", st_awkward_dots),
                ("hmm", st_awkward_tilt), ("sinking", st_awkward_sink), ("awk", st_awkward_text)],
    "wow": [("star_struck", st_wow_stars), ("wow", st_wow_word), ("twinkle", st_wow_twinkle),
            ("mind_blown", st_wow_mind), ("applause", st_wow_clap), ("superstar", st_wow_spin)],
    "cry": [("waterworks", st_cry_stream), ("sob", st_cry_sob), ("nooo", st_cry_nooo), ("rain_cloud", st_cry_cloud),
            ("heartbreak", st_cry_broken), ("single_tear", st_cry_tear)],
    "love": [("heartbeat", st_love_beat), ("heart_eyes", st_love_eyes), ("floating_hearts", st_love_float),
             ("love", st_love_word), ("blown_kiss", st_love_kiss), ("two_hearts", st_love_orbit)],
    "party": [("popper", st_party_popper), ("disco_ball", st_party_disco), ("party_face", st_party_face),
              ("balloons", st_party_balloon), ("party", st_party_word), ("dance", st_party_dance)],
    "drink": [("cheers", st_drink_cheers), ("cocktail", st_drink_cocktail), ("pint", st_drink_beer),
              ("cheers_word", st_drink_word), ("shots", st_drink_shots), ("wine", st_drink_wine)],
}

# Busy drawings loop over fewer frames to stay small.
FRAME_COUNTS = {"omg": 16, "startled": 16}

# A few stickers suit a second category too.
EXTRA_CATEGORIES = {
    "heartbreak": ["love"],
    "cheers": ["party"],
    "popper": ["wow"],
    "sinking": ["cringe"],
    "burning_heart": ["love"],
    "cracking_up": ["cry"],
}


def make_error_png():
    art = Image.new("RGBA", (S, S), (0, 0, 0, 0))
    d = ImageDraw.Draw(art)
    d.rounded_rectangle([C - R * 1.1, C - R * 0.9, C + R * 1.1, C + R * 0.9], radius=R * 0.3, fill=(90, 70, 140),
                        outline=INK, width=6 * SS)
    d.polygon([(C - R * 0.9, C + R * 0.6), (C - R * 0.3, C - R * 0.1), (C + R * 0.1, C + R * 0.3), (C + R * 0.4, C),
               (C + R * 0.9, C + R * 0.6)], fill=(150, 130, 200))
    ellipse(d, C + R * 0.45, C - R * 0.45, R * 0.18, R * 0.18, (150, 130, 200))
    d.line([(C - R * 0.2, C - R * 1.1), (C + R * 0.1, C - R * 0.3), (C - R * 0.15, C + R * 0.2), (C + R * 0.2, C + R * 1.1)],
           fill=WHITE, width=9 * SS, joint="curve")
    img = finish(art)
    os.makedirs(os.path.dirname(ERROR_PNG), exist_ok=True)
    img.save(ERROR_PNG, optimize=True)


def make_loading_gif():
    size, frames = 96, 12
    s = size * SS
    imgs = []
    for i in range(frames):
        t = i / frames
        art = Image.new("RGBA", (s, s), (0, 0, 0, 0))
        d = ImageDraw.Draw(art)
        for k in range(3):
            lift = 10 * SS * max(0.0, wave(t, 1, -k / 3))
            r = 9 * SS
            ellipse(d, s / 2 + (k - 1) * 26 * SS, s / 2 - lift, r, r, [PINK, ORANGE, CYAN][k])
        imgs.append(art.resize((size, size), Image.LANCZOS))
    to_gif(imgs, LOADING_GIF)


def main():
    catalogue = {"caregoryList": list(STICKERS.keys()), "gifsList": []}
    total = 0
    for category, items in STICKERS.items():
        for name, fn in items:
            rel = f"{category}/{name}.gif"
            path = os.path.join(OUT, rel)
            render(fn, path, FRAME_COUNTS.get(name, FRAMES))
            size = os.path.getsize(path)
            total += size
            cats = [category] + EXTRA_CATEGORIES.get(name, [])
            catalogue["gifsList"].append({"url": rel, "categories": cats, "size": round(size / 1048576, 3)})
            print(f"{rel:32s} {size / 1024:6.1f} KB")
    with open(CATALOGUE, "w", encoding="utf-8") as f:
        json.dump(catalogue, f, separators=(",", ":"), ensure_ascii=False)
    make_error_png()
    make_loading_gif()
    print(f"{len(catalogue['gifsList'])} stickers, {total / 1024:.0f} KB in all")


if __name__ == "__main__":
    main()
