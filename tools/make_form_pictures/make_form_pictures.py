#!/usr/bin/env python3
"""Writes the form and panel pictures of resources/pictures as uncompressed 32-bit TGA files (image type 2,
no image id, rows top first), and the small TGA files of the picture map compiler's test. Run by
hand after changing a picture here:

    tools/make_form_pictures/make_form_pictures.py resources/pictures tools/pictmap/testdata
"""
import math
import os
import struct
import sys

# Greys of the form look.
FACE = 0xFFD4D4D4
LIGHT = 0xFFF4F4F4
SHADE = 0xFF9A9A9A
DARK = 0xFF5C5C5C
INK = 0xFF202020
FIELD = 0xFFFFFFFF
DIM = 0xFFB8B8B8
HOVER = 0xFFE2E2E2
PRESSED = 0xFFC0C0C0


class Canvas:
    def __init__(self, width, height, colour=0):
        self.width, self.height = width, height
        self.px = [colour] * (width * height)

    def rect(self, x, y, w, h, colour):
        for j in range(max(0, y), min(self.height, y + h)):
            for i in range(max(0, x), min(self.width, x + w)):
                self.px[j * self.width + i] = colour

    def bevel(self, x, y, w, h, top_left, bottom_right):
        self.rect(x, y, w, 1, top_left)
        self.rect(x, y, 1, h, top_left)
        self.rect(x, y + h - 1, w, 1, bottom_right)
        self.rect(x + w - 1, y, 1, h, bottom_right)

    def save(self, path):
        header = struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, self.width, self.height, 32, 0x28)
        with open(path, 'wb') as f:
            f.write(header)
            f.write(b''.join(struct.pack('<I', p) for p in self.px))


def form_background():
    # 28: a raised face with a two-pixel bevel; nine pieces with 4-pixel borders.
    c = Canvas(32, 32, FACE)
    c.bevel(0, 0, 32, 32, LIGHT, DARK)
    c.bevel(1, 1, 30, 30, FIELD, SHADE)
    return c


def splash():
    # 174: the start-up picture, 468 x 326: a dark blue field fading down, framed, with a band of
    # lighter stripes across its middle.
    w, h = 468, 326
    c = Canvas(w, h)
    for y in range(h):
        shade = 0x30 + (0x50 * y) // h
        c.rect(0, y, w, 1, 0xFF000000 | (0x10 << 16) | ((shade // 2) << 8) | shade)
    for i in range(12):
        c.rect(0, 140 + i * 4, w, 2, 0xFF000000 | ((0x40 + i * 10) << 16) | ((0x60 + i * 8) << 8) | 0xC0)
    c.bevel(0, 0, w, h, LIGHT, DARK)
    return c


def check_box():
    # 163: 13x13 frames stacked: normal off/on, pressed off/on, hover off/on, disabled.
    size = 13
    looks = [(FIELD, INK), (FIELD, INK), (PRESSED, INK), (PRESSED, INK), (HOVER, INK), (HOVER, INK), (FACE, DIM)]
    c = Canvas(size, size * len(looks))
    for n, (fill, ink) in enumerate(looks):
        y = n * size
        c.rect(0, y, size, size, fill)
        c.bevel(0, y, size, size, SHADE, LIGHT)
        c.bevel(1, y + 1, size - 2, size - 2, DARK, FACE)
        if n in (1, 3, 5):
            # A tick: down from the left to the foot, up to the right.
            for i in range(3):
                c.rect(3 + i, y + 6 + i, 1, 2, ink)
            for i in range(5):
                c.rect(6 + i, y + 7 - i, 1, 2, ink)
    return c


def push_button():
    # 200: 60x20 frames stacked: normal, pressed, hover, disabled; 3-pixel nine-piece borders.
    w, h = 60, 20
    looks = [(FACE, LIGHT, DARK), (PRESSED, DARK, LIGHT), (HOVER, LIGHT, DARK), (FACE, DIM, DIM)]
    c = Canvas(w, h * len(looks))
    for n, (fill, top_left, bottom_right) in enumerate(looks):
        y = n * h
        c.rect(0, y, w, h, fill)
        c.bevel(0, y, w, h, INK if n != 3 else DIM, INK if n != 3 else DIM)
        c.bevel(1, y + 1, w - 2, h - 2, top_left, bottom_right)
    return c


def level_strip():
    # 201: the progress bar, 21 frames of 209x19 stacked (the size of the progress window's bar):
    # a sunken white field, frame k filled from the left to k/20 of its width.
    w, h, frames = 209, 19, 21
    c = Canvas(w, h * frames, FIELD)
    for k in range(frames):
        y = k * h
        c.bevel(0, y, w, h, SHADE, LIGHT)
        c.bevel(1, y + 1, w - 2, h - 2, DARK, FACE)
        lit = (w - 4) * k // (frames - 1)
        c.rect(2, y + 2, lit, h - 4, 0xFF3070C0)
    return c


def knob_strip():
    # 202: eleven 28x28 frames stacked, a round knob whose mark turns from 135 degrees left of
    # the top (frame 0) to 135 degrees right (frame 10); the centre is (14, 14).
    size, frames = 28, 11
    c = Canvas(size, size * frames)
    for k in range(frames):
        y0 = k * size
        angle = math.radians(-135 + 270 * k / (frames - 1))
        for j in range(size):
            for i in range(size):
                dx, dy = i + 0.5 - 14, j + 0.5 - 14
                r = math.hypot(dx, dy)
                if r > 12.5:
                    continue
                colour = FACE if r < 11.5 else DARK
                # The mark: pixels within a pixel of the ray from the centre at the angle.
                ux, uy = math.sin(angle), -math.cos(angle)
                along = dx * ux + dy * uy
                across = abs(dx * uy - dy * ux)
                if 3 <= along <= 10.5 and across <= 1.0:
                    colour = INK
                c.px[(y0 + j) * size + i] = colour
    return c


def fader_handle():
    # 203: two 12x20 frames stacked, a raised handle with a centre groove: normal, disabled.
    w, h = 12, 20
    c = Canvas(w, h * 2)
    for n, (fill, groove) in enumerate(((FACE, INK), (FACE, DIM))):
        y = n * h
        c.rect(0, y, w, h, fill)
        c.bevel(0, y, w, h, LIGHT, DARK)
        c.bevel(1, y + 1, w - 2, h - 2, FIELD, SHADE)
        c.rect(2, y + h // 2 - 1, w - 4, 2, groove)
    return c


def icon_strip():
    # 204: twenty-four 16x16 frames stacked, the icons of lists and trees: a folder, closed on
    # even frames and open on odd ones, in twelve colours; frame k's colour is k // 2.
    size, frames = 16, 24
    hues = [0xFFC89632, 0xFF3C78C8, 0xFF3CA050, 0xFFC83C3C, 0xFF8C50B4, 0xFF50B4B4,
            0xFFB4B43C, 0xFF787878, 0xFFDC7828, 0xFF2850A0, 0xFFA03C78, 0xFF508C3C]
    c = Canvas(size, size * frames)
    for k in range(frames):
        y = k * size
        hue = hues[k // 2]
        c.rect(1, y + 3, 6, 2, hue)        # the tab
        c.rect(1, y + 4, 14, 10, hue)      # the body
        c.bevel(1, y + 4, 14, 10, LIGHT, DARK)
        if k % 2 == 1:
            # Open: a lighter front flap leaning out.
            c.rect(3, y + 8, 12, 6, FIELD)
            c.bevel(3, y + 8, 12, 6, LIGHT, DARK)
    return c


def browser_icon_strip():
    # 205: twenty-five 16x16 frames stacked, the icons of the browser's tree and list: disks 0 to
    # 4 (network, home, fixed, CD, removable), folders closed and open (5, 6), file kinds 7 to 17
    # (ensemble, instrument, macro, snapshot file, spare, audio, sample map, MIDI, table,
    # picture, text), groups 18 and 19, snapshots 20, Audio In and Out 21 and 22, ports 23 and 24.
    size, frames = 16, 25
    c = Canvas(size, size * frames)

    def disk(y, hue):
        c.rect(1, y + 5, 14, 7, hue)
        c.bevel(1, y + 5, 14, 7, LIGHT, DARK)
        c.rect(11, y + 9, 2, 1, 0xFF40E040)

    def folder(y, hue, open_):
        c.rect(1, y + 3, 6, 2, hue)
        c.rect(1, y + 4, 14, 10, hue)
        c.bevel(1, y + 4, 14, 10, LIGHT, DARK)
        if open_:
            c.rect(3, y + 8, 12, 6, FIELD)
            c.bevel(3, y + 8, 12, 6, LIGHT, DARK)

    def page(y, hue):
        c.rect(3, y + 1, 10, 14, FIELD)
        c.bevel(3, y + 1, 10, 14, SHADE, DARK)
        c.rect(5, y + 4, 6, 4, hue)
        c.rect(5, y + 10, 6, 1, SHADE)
        c.rect(5, y + 12, 6, 1, SHADE)

    def port(y, hue, out):
        c.rect(4, y + 4, 8, 8, hue)
        c.bevel(4, y + 4, 8, 8, LIGHT, DARK)
        c.rect(12 if out else 1, y + 7, 3, 2, INK)

    disk_hues = [0xFF3C78C8, 0xFFC89632, 0xFF787878, 0xFFB4B43C, 0xFF3CA050]
    for k, hue in enumerate(disk_hues):
        y = k * size
        if k == 1:
            # The home folder: a house.
            c.rect(4, y + 7, 8, 7, hue)
            c.bevel(4, y + 7, 8, 7, LIGHT, DARK)
            for i in range(5):
                c.rect(3 + i, y + 6 - i, 10 - 2 * i, 1, 0xFFC83C3C)
        else:
            disk(y, hue)
    folder(5 * size, 0xFFC89632, False)
    folder(6 * size, 0xFFC89632, True)
    file_hues = [0xFFC83C3C, 0xFF3C78C8, 0xFF8C50B4, 0xFF50B4B4, 0xFFB8B8B8, 0xFF3CA050, 0xFFDC7828,
                 0xFF2850A0, 0xFFA03C78, 0xFF508C3C, 0xFF787878]
    for k, hue in enumerate(file_hues):
        page((7 + k) * size, hue)
    folder(18 * size, 0xFF50B4B4, False)
    folder(19 * size, 0xFF50B4B4, True)
    y = 20 * size
    c.rect(2, y + 3, 12, 10, 0xFF50B4B4)
    c.bevel(2, y + 3, 12, 10, LIGHT, DARK)
    c.rect(5, y + 6, 6, 4, FIELD)
    port(21 * size, 0xFF3CA050, False)
    port(22 * size, 0xFFC83C3C, True)
    port(23 * size, 0xFF3C78C8, False)
    port(24 * size, 0xFFDC7828, True)
    return c


def tint(grey, first, second, alpha=255):
    # A tint template pixel: red is a grey level added to the result, green weights the first
    # colour and blue the second.
    clamp = lambda v: max(0, min(255, int(v)))
    return (clamp(alpha) << 24) | (clamp(grey) << 16) | (clamp(first) << 8) | clamp(second)


def panel_knob_strip(size):
    # 96-98: 128 frames stacked, a round knob tinted with the instrument's first colour (the
    # body, lit from the top left) and its second colour (the mark), turning from 135 degrees
    # left of the top (frame 0) to 135 degrees right (frame 127).
    frames = 128
    c = Canvas(size, size * frames)
    centre = size / 2.0
    radius = size / 2.0 - 0.5
    for k in range(frames):
        y0 = k * size
        angle = math.radians(-135 + 270 * k / (frames - 1))
        ux, uy = math.sin(angle), -math.cos(angle)
        for j in range(size):
            for i in range(size):
                dx, dy = i + 0.5 - centre, j + 0.5 - centre
                r = math.hypot(dx, dy)
                if r > radius + 0.5:
                    continue
                edge = max(0.0, min(1.0, radius + 0.5 - r))
                # The grey part keeps the knob visible whatever the colours: a dark rim, a body
                # lit from the top left, a light mark.
                if r > radius - 1.0:
                    colour = tint(24, 70, 0, 255 * edge)
                else:
                    light = 1.0 - (dx + dy) / (2.0 * size)
                    colour = tint(64 * light, 170 * light, 0)
                along = dx * ux + dy * uy
                across = abs(dx * uy - dy * ux)
                if radius * 0.3 <= along <= radius - 1.0 and across <= max(0.8, size / 24.0):
                    colour = tint(190, 0, 65)
                c.px[(y0 + j) * size + i] = colour
    return c


def panel_fader_handle(width, height, lying):
    # 93-95 (lying) and 101-103 (upright): a raised grey handle with a dark groove across the
    # middle, drawn as it is shown (no tint).
    c = Canvas(width, height, FACE)
    c.bevel(0, 0, width, height, LIGHT, INK)
    c.bevel(1, 1, width - 2, height - 2, FIELD, SHADE)
    if lying:
        c.rect(width // 2, 2, 1, height - 4, INK)
    else:
        c.rect(2, height // 2, width - 4, 1, INK)
    return c


def panel_entry_frame(width, height, frames, arrow):
    # 104 (menu button, two frames stacked: up and pressed, an arrow in the 16-pixel right margin)
    # and 105 (spin label, one frame): a field in the first colour framed in the second colour,
    # a grey rim lit from the top left so the frame shows whatever the colours.
    c = Canvas(width, height * frames)
    for k in range(frames):
        y0 = k * height
        pressed = k == 1
        c.rect(0, y0, width, height, tint(0, 200 if not pressed else 150, 0))
        c.bevel(0, y0, width, height, tint(90, 0, 120), tint(0, 0, 60))
        if pressed:
            c.bevel(0, y0, width, height, tint(0, 0, 60), tint(90, 0, 120))
        if arrow:
            cx = width - 8
            for j in range(4):
                c.rect(cx - 3 + j, y0 + height // 2 - 2 + j, 7 - 2 * j, 1, tint(40, 0, 215))
    return c


def panel_lamp_button(width, height):
    # 99 and 100 (switch rows, four frames stacked: unlit, lit, unlit pressed, lit pressed): a lamp
    # in the first colour (dim when unlit) inside a bevel of the second colour.
    c = Canvas(width, height * 4)
    for k in range(4):
        y0 = k * height
        lit, pressed = k in (1, 3), k >= 2
        c.rect(0, y0, width, height, tint(0, 0, 120))
        hi, lo = (tint(0, 0, 60), tint(90, 0, 160)) if pressed else (tint(90, 0, 160), tint(0, 0, 60))
        c.bevel(0, y0, width, height, hi, lo)
        c.rect(3, y0 + 3, width - 6, height - 6, tint(60, 255, 0) if lit else tint(0, 70, 0))
    return c


def panel_push_button(width, height):
    # 90, 91 and 92 (buttons, four frames stacked: off, on, off pressed, on pressed): a raised cap
    # of the first colour (sunk while pressed) with a lamp of the second colour that lights when on.
    c = Canvas(width, height * 4)
    for k in range(4):
        y0 = k * height
        on, pressed = k in (1, 3), k >= 2
        c.rect(0, y0, width, height, tint(0, 150 if pressed else 210, 0))
        hi, lo = (tint(0, 0, 60), tint(110, 0, 140)) if pressed else (tint(110, 0, 140), tint(0, 0, 60))
        c.bevel(0, y0, width, height, hi, lo)
        c.bevel(1, y0 + 1, width - 2, height - 2, hi, lo)
        lamp_w, lamp_h = width // 2, max(2, height // 4)
        c.rect((width - lamp_w) // 2, y0 + (height - lamp_h) // 2 + (1 if pressed else 0), lamp_w, lamp_h,
               tint(80, 0, 255) if on else tint(0, 0, 70))
    return c


def panel_arrow_button(width, height, up):
    # 106 (up) and 107 (down), two frames stacked (up and pressed): an arrow on a field of the
    # first colour framed in the second colour.
    c = Canvas(width, height * 2)
    for k in range(2):
        y0 = k * height
        pressed = k == 1
        c.rect(0, y0, width, height, tint(0, 200 if not pressed else 150, 0))
        hi, lo = (tint(0, 0, 60), tint(90, 0, 120)) if pressed else (tint(90, 0, 120), tint(0, 0, 60))
        c.bevel(0, y0, width, height, hi, lo)
        cx, cy = width // 2, y0 + height // 2
        for j in range(4):
            row = cy - 2 + j if not up else cy + 1 - j
            c.rect(cx - 3 + j, row, 7 - 2 * j, 1, tint(40, 0, 215))
    return c


# Knob strip frame sides and handle sizes (width, height) by size class: large, medium, small.
KNOB_SIDES = ((96, 30), (97, 24), (98, 18))
UPRIGHT_HANDLES = ((101, 18, 13), (102, 15, 11), (103, 13, 9))
LYING_HANDLES = ((93, 13, 18), (94, 11, 15), (95, 9, 13))


def panel_pictures(out):
    for ident, side in KNOB_SIDES:
        panel_knob_strip(side).save(os.path.join(out, '%d.tga' % ident))
    for ident, w, h in UPRIGHT_HANDLES:
        panel_fader_handle(w, h, False).save(os.path.join(out, '%d.tga' % ident))
    for ident, w, h in LYING_HANDLES:
        panel_fader_handle(w, h, True).save(os.path.join(out, '%d.tga' % ident))
    panel_entry_frame(40, 16, 2, True).save(os.path.join(out, '104.tga'))
    panel_entry_frame(24, 16, 1, False).save(os.path.join(out, '105.tga'))
    for ident, w, h in ((90, 24, 18), (91, 20, 15), (92, 16, 12)):
        panel_push_button(w, h).save(os.path.join(out, '%d.tga' % ident))
    panel_lamp_button(17, 15).save(os.path.join(out, '99.tga'))
    panel_lamp_button(14, 12).save(os.path.join(out, '100.tga'))
    panel_arrow_button(14, 17, True).save(os.path.join(out, '106.tga'))
    panel_arrow_button(14, 17, False).save(os.path.join(out, '107.tga'))


# The clickable shapes of the 12 keys of an octave in the 72-pixel picture: (left, top, right,
# bottom) of the upper and the lower part (None: a black key), right and bottom exclusive.
KEY_SHAPES = [
    ((1, 1, 6, 24), (1, 24, 10, 40)), ((6, 1, 13, 24), None), ((13, 1, 18, 24), (11, 24, 20, 40)),
    ((18, 1, 25, 24), None), ((25, 1, 30, 24), (21, 24, 30, 40)), ((31, 1, 36, 24), (31, 24, 40, 40)),
    ((36, 1, 43, 24), None), ((43, 1, 48, 24), (41, 24, 52, 40)), ((48, 1, 55, 24), None),
    ((55, 1, 60, 24), (52, 24, 62, 40)), ((60, 1, 67, 24), None), ((67, 1, 72, 24), (63, 24, 72, 40)),
]


def keyboard_octave(width):
    # 68, 69, 70: one octave of the sample-map keyboard strip, 41 high; the keys are drawn where
    # the matrix finds them: left edges scaled and truncated, right edges scaled and rounded.
    s = width / 72.0
    c = Canvas(width, 41, DARK)
    for upper, lower in KEY_SHAPES:
        for part, colour in ((upper, FIELD if lower else INK), (lower, FIELD)):
            if part is None:
                continue
            left, top, right, bottom = part
            x0, x1 = int(left * s), int(right * s + 0.5)
            c.rect(x0, top, x1 - x0, bottom - top, colour)
    return c


def tga_bytes(width, height, depth, image_type=2, id_field=b'', pixels=None):
    header = struct.pack('<BBBHHBHHHHBB', len(id_field), 0, image_type, 0, 0, 0, 0, 0, width, height, depth, 0x20)
    unit = depth // 8
    return header + id_field + (pixels if pixels is not None else b'\xff' * (width * height * unit))


def test_pictures(out):
    # Good ones: 2x4 opaque (32 and 24 bits), 2x4 with one translucent pixel.
    files = {
        'opaque.tga': tga_bytes(2, 4, 32),
        'opaque24.tga': tga_bytes(2, 4, 24),
        'translucent.tga': tga_bytes(2, 4, 32, pixels=b'\xff' * 28 + b'\x10\x20\x30\x80'),
        # Refused ones.
        'compressed.tga': tga_bytes(2, 4, 32, image_type=10),
        'eightbit.tga': tga_bytes(2, 4, 8, image_type=2),
        'imageid.tga': tga_bytes(2, 4, 32, id_field=b'abc'),
        'short.tga': tga_bytes(2, 4, 32)[:30],
    }
    for name, data in files.items():
        with open(os.path.join(out, name), 'wb') as f:
            f.write(data)


# ---- the toolbox strip across the main window

def toolbox_logo():
    # 140: the logo, 41x30: a dark plate with a light wave across it.
    w, h = 41, 30
    c = Canvas(w, h, 0xFF203048)
    c.bevel(0, 0, w, h, LIGHT, DARK)
    for i in range(3, w - 3):
        y = int(round(h / 2 - 8 * math.sin((i - 3) * 2 * math.pi / (w - 6))))
        c.rect(i, y - 1, 1, 3, 0xFFE0C050)
    return c


def toolbox_switch(symbol, on_colour):
    # 141-143: 24x24 frames stacked: off, on, pressed off, pressed on, disabled; symbol(c, y, ink)
    # draws the switch's mark into the frame at y.
    size = 24
    looks = [(FACE, DARK, LIGHT, DARK), (FACE, on_colour, LIGHT, DARK), (PRESSED, DARK, DARK, LIGHT),
             (PRESSED, on_colour, DARK, LIGHT), (FACE, DIM, DIM, DIM)]
    c = Canvas(size, size * len(looks))
    for n, (fill, ink, top_left, bottom_right) in enumerate(looks):
        y = n * size
        c.rect(0, y, size, size, fill)
        c.bevel(0, y, size, size, INK, INK)
        c.bevel(1, y + 1, size - 2, size - 2, top_left, bottom_right)
        symbol(c, y, ink)
    return c


def power_mark(c, y, ink):
    # A ring open at the top with a bar through the gap.
    for j in range(24):
        for i in range(24):
            r = math.hypot(i + 0.5 - 12, j + 0.5 - 12)
            if 5.5 <= r <= 7.5 and not (j < 10 and 9 <= i <= 14):
                c.px[(y + j) * 24 + i] = ink
    c.rect(11, y + 4, 2, 8, ink)


def learn_mark(c, y, ink):
    # A five-pin socket: a ring with five dots.
    for j in range(24):
        for i in range(24):
            r = math.hypot(i + 0.5 - 12, j + 0.5 - 12)
            if 7.5 <= r <= 9.0:
                c.px[(y + j) * 24 + i] = ink
    for dx, dy in ((-4, 0), (4, 0), (-3, -3), (3, -3), (0, -4)):
        c.rect(11 + dx, y + 12 + dy, 2, 2, ink)


def hints_mark(c, y, ink):
    # A question mark.
    c.rect(8, y + 5, 8, 2, ink)
    c.rect(15, y + 6, 2, 5, ink)
    c.rect(11, y + 11, 5, 2, ink)
    c.rect(11, y + 12, 2, 4, ink)
    c.rect(11, y + 17, 2, 2, ink)


def midi_lamp():
    # 144: two 7x7 frames stacked: off, on.
    c = Canvas(7, 14, DARK)
    c.bevel(0, 0, 7, 7, SHADE, LIGHT)
    c.rect(1, 1, 5, 5, 0xFF304030)
    c.bevel(0, 7, 7, 7, SHADE, LIGHT)
    c.rect(1, 8, 5, 5, 0xFF40F040)
    return c


def output_meter():
    # 145: twenty-seven 88x4 frames stacked, frame k lit over k of 26 segments: green, yellow
    # from segment 20, red for the last one; frame 26 also marks the clip end.
    w, h, frames = 88, 4, 27
    c = Canvas(w, h * frames, 0xFF181818)
    for k in range(frames):
        y = k * h
        for s in range(min(k, 26)):
            colour = 0xFF40D040 if s < 19 else 0xFFE0D040 if s < 25 else 0xFFE04040
            c.rect(1 + s * 3 + s // 13, y, 2, h, colour)
        if k == 26:
            c.rect(w - 6, y, 6, h, 0xFFFF2020)
    return c


def toolbox_pictures(out):
    toolbox_logo().save(os.path.join(out, '140.tga'))
    toolbox_switch(power_mark, 0xFF20A020).save(os.path.join(out, '141.tga'))
    toolbox_switch(learn_mark, 0xFFD04020).save(os.path.join(out, '142.tga'))
    toolbox_switch(hints_mark, 0xFF2060D0).save(os.path.join(out, '143.tga'))
    midi_lamp().save(os.path.join(out, '144.tga'))
    output_meter().save(os.path.join(out, '145.tga'))


def bar_arrow(direction):
    # 179 to 182: a raised 15 x 15 button with a dark triangle pointing left, right, up or down.
    c = Canvas(15, 15, FACE)
    c.bevel(0, 0, 15, 15, LIGHT, DARK)
    for i in range(4):
        a, b = 7 - i, 1 + 2 * i  # the triangle's rows, tip first
        start = 5 + i
        if direction == 'left':
            c.rect(start, a, 1, b, INK)
        elif direction == 'right':
            c.rect(9 - i, a, 1, b, INK)
        elif direction == 'up':
            c.rect(a, start, b, 1, INK)
        else:
            c.rect(a, 9 - i, b, 1, INK)
    return c


def view_pictures(out):
    # The view window's scroll bars: tracks 175 (horizontal) and 176 (vertical), thumbs 177 and
    # 178, arrows 179 to 182, the corner 89; 152 the hint window's background.
    track = Canvas(16, 15, DIM)
    track.rect(0, 0, 16, 1, SHADE)
    track.save(os.path.join(out, '175.tga'))
    track = Canvas(15, 16, DIM)
    track.rect(0, 0, 1, 16, SHADE)
    track.save(os.path.join(out, '176.tga'))
    for ident, w, h in ((177, 32, 15), (178, 15, 32)):
        thumb = Canvas(w, h, FACE)
        thumb.bevel(0, 0, w, h, LIGHT, DARK)
        thumb.bevel(1, 1, w - 2, h - 2, FIELD, SHADE)
        thumb.save(os.path.join(out, '%d.tga' % ident))
    for ident, direction in ((179, 'left'), (180, 'right'), (181, 'up'), (182, 'down')):
        bar_arrow(direction).save(os.path.join(out, '%d.tga' % ident))
    Canvas(15, 15, FACE).save(os.path.join(out, '89.tga'))
    hint = Canvas(16, 16, 0xFFFFFFE1)
    hint.bevel(0, 0, 16, 16, INK, INK)
    hint.save(os.path.join(out, '152.tga'))
# ---- the properties window's pages

def radio_button():
    # 187: 13x13 frames stacked as the check box's: a round field, a dot when on.
    size = 13
    looks = [(FIELD, INK), (FIELD, INK), (PRESSED, INK), (PRESSED, INK), (HOVER, INK), (HOVER, INK), (FACE, DIM)]
    c = Canvas(size, size * len(looks), 0)
    for n, (fill, ink) in enumerate(looks):
        y = n * size
        for j in range(size):
            for i in range(size):
                r = math.hypot(i + 0.5 - 6.5, j + 0.5 - 6.5)
                if r <= 6.2:
                    c.px[(y + j) * size + i] = SHADE if r > 5.2 else fill
                if n in (1, 3, 5) and r <= 2.6:
                    c.px[(y + j) * size + i] = ink
    return c


def menu_button():
    # 47: 40x16 frames stacked: normal, pressed, hover, disabled, with a down arrow at the right;
    # 3-pixel nine-piece borders (the arrow sits in the right border piece).
    w, h = 40, 16
    looks = [(FACE, LIGHT, DARK, INK), (PRESSED, DARK, LIGHT, INK), (HOVER, LIGHT, DARK, INK), (FACE, DIM, DIM, DIM)]
    c = Canvas(w, h * len(looks))
    for n, (fill, top_left, bottom_right, ink) in enumerate(looks):
        y = n * h
        c.rect(0, y, w, h, fill)
        c.bevel(0, y, w, h, SHADE, SHADE)
        c.bevel(1, y + 1, w - 2, h - 2, top_left, bottom_right)
        for i in range(4):
            c.rect(w - 10 + i, y + 6 + i, 7 - 2 * i, 1, ink)
    return c


def text_field():
    # 48: a sunken white field, 16x16, 2-pixel nine-piece borders.
    c = Canvas(16, 16, FIELD)
    c.bevel(0, 0, 16, 16, SHADE, LIGHT)
    c.bevel(1, 1, 14, 14, DARK, FACE)
    return c


def snapshot_mark(c, y, ink):
    # A camera: body, lens and finder.
    c.rect(5, y + 8, 14, 10, ink)
    c.rect(9, y + 6, 6, 2, ink)
    for j in range(24):
        for i in range(24):
            if math.hypot(i + 0.5 - 12, j + 0.5 - 13) <= 3.0:
                c.px[(y + j) * 24 + i] = FACE
    c.rect(11, y + 12, 2, 2, ink)


def list_mark(c, y, ink):
    # Three lines with bullets.
    for k in range(3):
        c.rect(6, y + 7 + 4 * k, 2, 2, ink)
        c.rect(10, y + 7 + 4 * k, 8, 2, ink)


def page_mark(c, y, ink):
    # A sheet with a folded corner.
    c.rect(7, y + 5, 8, 14, ink)
    c.rect(15, y + 9, 3, 10, ink)
    c.rect(9, y + 7, 4, 10, FACE)
    c.rect(13, y + 11, 3, 6, FACE)


def keys_mark(c, y, ink):
    # Four keys of a keyboard.
    c.rect(5, y + 6, 14, 12, ink)
    for k in range(4):
        c.rect(6 + 3 * k, y + 7, 2, 10, FACE)


def ensemble_mark(c, y, ink):
    # Two stacked boxes.
    c.rect(5, y + 5, 10, 8, ink)
    c.rect(9, y + 11, 10, 8, ink)
    c.rect(11, y + 13, 6, 4, FACE)


def help_mark(c, y, ink):
    hints_mark(c, y, ink)


def delete_mark(c, y, ink):
    # A cross.
    for k in range(10):
        c.rect(7 + k, y + 7 + k, 2, 1, ink)
        c.rect(15 - k, y + 7 + k, 2, 1, ink)


def learn_in_mark(c, y, ink):
    # The socket with an arrow pointing into it from the left.
    learn_mark(c, y, ink)
    c.rect(1, y + 11, 4, 2, ink)


def learn_out_mark(c, y, ink):
    # The socket with an arrow leaving it to the right.
    learn_mark(c, y, ink)
    c.rect(19, y + 11, 4, 2, ink)


def properties_pictures(out):
    radio_button().save(os.path.join(out, '187.tga'))
    menu_button().save(os.path.join(out, '47.tga'))
    text_field().save(os.path.join(out, '48.tga'))
    for ident, mark, colour in ((6, page_mark, 0xFF2060D0), (9, ensemble_mark, 0xFF2060D0),
                                (22, list_mark, 0xFF20A020), (23, snapshot_mark, 0xFFD04020),
                                (77, keys_mark, 0xFF2060D0), (161, help_mark, 0xFF2060D0),
                                (50, delete_mark, 0xFFD04020), (133, learn_out_mark, 0xFF20A020),
                                (134, learn_in_mark, 0xFF20A020)):
        toolbox_switch(mark, colour).save(os.path.join(out, '%d.tga' % ident))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else '.'
    for ident, make in ((28, form_background), (163, check_box), (200, push_button), (201, level_strip), (202, knob_strip),
                        (203, fader_handle), (204, icon_strip), (205, browser_icon_strip), (174, splash)):
        make().save(os.path.join(out, '%d.tga' % ident))
    panel_pictures(out)
    toolbox_pictures(out)
    view_pictures(out)
    properties_pictures(out)
    # The keyboard octaves of the sample-map matrix.
    for ident, width in ((70, 72), (69, 120), (68, 192)):
        keyboard_octave(width).save(os.path.join(out, '%d.tga' % ident))
    if len(sys.argv) > 2:
        test_pictures(sys.argv[2])


if __name__ == '__main__':
    main()
