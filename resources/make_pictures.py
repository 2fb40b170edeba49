#!/usr/bin/env python3
"""Draws the program's pictures and writes them beside this script:

  glyphs/Play.xpm, glyphs/Stop.xpm   20 x 20 button glyphs on olive, which the speed
                                     button makes transparent (bottom-left pixel colour)
  glyphs/Bulb.bmp                    32 x 16 strip of the sound preview button: a light
                                     bulb, then the same bulb greyed for the disabled look
  glyphs/Ok.bmp, glyphs/Cancel.bmp   36 x 18 strips of the OK and the Cancel button: a green
                                     tick and a red cross, then each in grey with a white
                                     highlight for the disabled look
  icons/cadentix.png                 the 32 x 32 application icon for the desktop
  icons/cadentix.ico                 the same icon as a 256-colour and a 16-colour image
  icons/hicolor/NxN/apps/cadentix.png the icon redrawn from its shapes at 16 to 256 pixels
  icons/hicolor/scalable/apps/cadentix.svg  the same shapes as a scalable picture

Only the standard library is used, so the pictures can be redrawn anywhere:
    python3 resources/make_pictures.py
"""

import struct
import zlib
from pathlib import Path

HERE = Path(__file__).resolve().parent

OLIVE = (128, 128, 0)
BLACK = (0, 0, 0)


def glyph(draw):
    pixels = [[OLIVE] * 20 for _ in range(20)]
    draw(pixels)
    return pixels


def play_triangle(pixels):
    # Upright edge in column 7, apex in column 12, rows 5 to 15.
    for row in range(5, 16):
        reach = 5 - abs(row - 10)
        for column in range(7, 8 + reach):
            pixels[row][column] = BLACK


def stop_square(pixels):
    # Columns 6 to 12, rows 6 to 13.
    for row in range(6, 14):
        for column in range(6, 13):
            pixels[row][column] = BLACK


def write_xpm(path, name, pixels):
    colours = {OLIVE: ".", BLACK: "#"}
    lines = [f'"{len(pixels[0])} {len(pixels)} {len(colours)} 1",']
    lines += [f'"{code} c #{r:02X}{g:02X}{b:02X}",' for (r, g, b), code in colours.items()]
    lines += ['"' + "".join(colours[p] for p in row) + '",' for row in pixels]
    lines[-1] = lines[-1].rstrip(",")
    text = "/* XPM */\nstatic const char* " + name + "[] = {\n" + "\n".join(lines) + "\n};\n"
    path.write_text(text)


# The light bulb, one letter a pixel: o olive (transparent), k black, w white, g grey,
# s silver. Glass with its outline and a looped filament, a banded base, a contact tip.
BULB = [
    "oooooooooooooooo",
    "oooookkkkkoooooo",
    "oookkwwwwwkkoooo",
    "ookwwwwwwwwwkooo",
    "ookwwwgwgwwwkooo",
    "okwwwwgwgwwwwkoo",
    "okwwwwgwgwwwwkoo",
    "okwwwwwgwwwwwkoo",
    "ookwwwwgwwwwkooo",
    "ookwwwwgwwwwkooo",
    "oookwwwgwwwkoooo",
    "ooookkkkkkkooooo",
    "ooookssssskooooo",
    "ooookkkkkkkooooo",
    "oooookssskoooooo",
    "oooooookoooooooo",
]
BULB_COLOURS = {"o": OLIVE, "k": BLACK, "w": (255, 255, 255), "g": (128, 128, 128), "s": (192, 192, 192)}
# The disabled bulb keeps only grey and white: the dark parts grey, the light ones white.
BULB_DISABLED = {"k": "g", "s": "w"}


def bulb_strip():
    normal = [[BULB_COLOURS[c] for c in row] for row in BULB]
    greyed = [[BULB_COLOURS[BULB_DISABLED.get(c, c)] for c in row] for row in BULB]
    return [a + b for a, b in zip(normal, greyed)]


GREEN = (0, 128, 0)
RED = (255, 0, 0)
MAROON = (128, 0, 0)
GREY = (128, 128, 128)
WHITE = (255, 255, 255)


def tick(pixels, colour, dx=0, dy=0):
    # A short stroke down to the right from (3, 9) to (7, 13), then a long one up to (15, 5),
    # three pixels thick.
    points = [(3 + i, 9 + i) for i in range(5)] + [(7 + i, 13 - i) for i in range(1, 9)]
    for x, y in points:
        for t in range(3):
            pixels[y - t + dy][x + dx] = colour


def cross(pixels, colour, edge, dx=0, dy=0):
    # Two strokes two pixels wide from corner to corner of columns 3 to 14, rows 4 to 13,
    # with a darker edge beneath them when edge is given.
    stroke = []
    for i in range(10):
        stroke += [(4 + i, 4 + i), (5 + i, 4 + i), (13 - i, 4 + i), (12 - i, 4 + i)]
    for x, y in stroke:
        pixels[y + dy][x + dx] = colour
    if not edge:
        return
    for x, y in stroke:
        if (x, y + 1) not in stroke and y + 1 < 18:
            pixels[y + 1 + dy][x + dx] = edge


def button_strip(draw_normal, draw_greyed):
    normal = [[OLIVE] * 18 for _ in range(18)]
    greyed = [[OLIVE] * 18 for _ in range(18)]
    draw_normal(normal)
    draw_greyed(greyed)
    return [a + b for a, b in zip(normal, greyed)]


def ok_strip():
    def greyed(px):
        tick(px, WHITE, 1, 1)
        tick(px, GREY)
    return button_strip(lambda px: tick(px, GREEN), greyed)


def cancel_strip():
    def greyed(px):
        cross(px, WHITE, None, 1, 1)
        cross(px, GREY, None)
    return button_strip(lambda px: cross(px, RED, MAROON), greyed)


# The sixteen colours of the 16-colour icon image; the 256-colour image adds shades.
VGA = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
    (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
    (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]


def icon(shaded):
    """A blue box-shaped device in perspective: a dark strip with five coloured lamps
    on its front and two red buttons beneath. None marks a transparent pixel."""
    px = [[None] * 32 for _ in range(32)]
    front = (0, 64, 200) if shaded else VGA[12]
    top = (96, 150, 255) if shaded else VGA[14]
    side = (0, 32, 128) if shaded else VGA[4]
    outline = (0, 0, 64) if shaded else VGA[0]
    depth = 6
    left, right, upper, lower = 2, 24, 9, 29
    # Top face: a parallelogram leaning to the upper right.
    for d in range(depth):
        y = upper - 1 - d
        for x in range(left + 1 + d, right + 1 + d):
            px[y][x] = top
    # Right side face.
    for d in range(depth):
        x = right + 1 + d
        for y in range(upper - d, lower - d):
            px[y][x] = side
    # Front face.
    for y in range(upper, lower + 1):
        for x in range(left, right + 1):
            px[y][x] = front
    if shaded:
        for y in range(upper, lower + 1):
            px[y][left] = (60, 110, 230)
        for x in range(left, right + 1):
            px[lower][x] = (0, 40, 150)
    # Outline of the front face.
    for x in range(left, right + 1):
        px[upper][x] = outline
        px[lower][x] = outline
    for y in range(upper, lower + 1):
        px[y][left] = outline
        px[y][right] = outline
    # The dark strip with five lamps.
    strip = (24, 24, 40) if shaded else VGA[0]
    for y in range(12, 18):
        for x in range(4, 23):
            px[y][x] = strip
    lamps = [VGA[9], VGA[11], VGA[10], VGA[14], VGA[13]]
    for i, colour in enumerate(lamps):
        x0 = 5 + i * 4 - (i > 2)
        for y in range(14, 16):
            for x in range(x0, x0 + 2):
                px[y][x] = colour
        if shaded:
            px[14][x0] = tuple(min(255, c + 90) for c in colour)
    # Two red buttons beneath the strip.
    for x0 in (6, 15):
        for y in range(21, 26):
            for x in range(x0, x0 + 6):
                px[y][x] = (220, 0, 0) if shaded else VGA[9]
        if shaded:
            for x in range(x0, x0 + 6):
                px[21][x] = (255, 110, 110)
            for x in range(x0, x0 + 6):
                px[25][x] = (120, 0, 0)
        else:
            for x in range(x0, x0 + 6):
                px[25][x] = VGA[1]
    return px


# The icon as shapes on its 32-unit grid (y down), in drawing order, for the desktop's sizes:
# the faces, the outlined front, the strip with its lamps and the two buttons of the 32-pixel
# picture above, each lamp and button with its lit and shaded edge.
DESKTOP_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def icon_shapes():
    shapes = [
        ("poly", [(3, 9), (25, 9), (31, 3), (9, 3)], (96, 150, 255)),     # top face
        ("poly", [(25, 9), (31, 3), (31, 24), (25, 30)], (0, 32, 128)),   # right side face
        ("rect", (2, 9, 25, 30), (0, 0, 64)),                             # front outline
        ("rect", (3, 10, 24, 29), (0, 64, 200)),                          # front face
        ("rect", (3, 10, 4, 29), (60, 110, 230)),
        ("rect", (3, 28, 24, 29), (0, 40, 150)),
        ("rect", (4, 12, 23, 18), (24, 24, 40)),                          # the dark strip
    ]
    for i, colour in enumerate([VGA[9], VGA[11], VGA[10], VGA[14], VGA[13]]):
        x0 = 5 + i * 4 - (i > 2)
        shapes.append(("rect", (x0, 14, x0 + 2, 16), colour))
        shapes.append(("rect", (x0, 14, x0 + 1, 15), tuple(min(255, c + 90) for c in colour)))
    for x0 in (6, 15):
        shapes.append(("rect", (x0, 21, x0 + 6, 26), (220, 0, 0)))
        shapes.append(("rect", (x0, 21, x0 + 6, 22), (255, 110, 110)))
        shapes.append(("rect", (x0, 25, x0 + 6, 26), (120, 0, 0)))
    return shapes


def poly_coverage(points, size, scale, samples=4):
    """Coverage 0..1 of each pixel by a convex polygon, from samples x samples points per pixel."""
    cover = {}
    xs = [x * scale for x, _ in points]
    ys = [y * scale for _, y in points]
    edges = list(zip(points, points[1:] + points[:1]))

    def inside(x, y):
        sign = 0
        for (x0, y0), (x1, y1) in edges:
            cross = (x1 - x0) * scale * (y - y0 * scale) - (y1 - y0) * scale * (x - x0 * scale)
            if cross != 0:
                if sign == 0:
                    sign = 1 if cross > 0 else -1
                elif (cross > 0) != (sign > 0):
                    return False
        return True

    for py in range(max(0, int(min(ys))), min(size, int(max(ys)) + 1)):
        for px in range(max(0, int(min(xs))), min(size, int(max(xs)) + 1)):
            hits = sum(inside(px + (i + 0.5) / samples, py + (j + 0.5) / samples)
                       for i in range(samples) for j in range(samples))
            if hits:
                cover[(px, py)] = hits / (samples * samples)
    return cover


def rect_coverage(rect, size, scale):
    """Exact coverage of each pixel by an axis-aligned rectangle."""
    x0, y0, x1, y1 = (v * scale for v in rect)
    cover = {}
    for py in range(max(0, int(y0)), min(size, int(y1 + 0.999999))):
        h = min(y1, py + 1) - max(y0, py)
        for px in range(max(0, int(x0)), min(size, int(x1 + 0.999999))):
            w = min(x1, px + 1) - max(x0, px)
            if w > 0 and h > 0:
                cover[(px, py)] = w * h
    return cover


def render_icon(size):
    """The shapes drawn at size x size pixels, as rows of (r, g, b, a) in 0..1 or None."""
    scale = size / 32
    canvas = [[(0.0, 0.0, 0.0, 0.0)] * size for _ in range(size)]
    for kind, geometry, rgb in icon_shapes():
        cover = poly_coverage(geometry, size, scale) if kind == "poly" else rect_coverage(geometry, size, scale)
        colour = [c / 255 for c in rgb]
        for (px, py), alpha in cover.items():
            r, g, b, a = canvas[py][px]
            out = alpha + a * (1 - alpha)
            mix = [(colour[k] * alpha + (r, g, b)[k] * a * (1 - alpha)) / out for k in range(3)]
            canvas[py][px] = (*mix, out)
    return [[tuple(round(v * 255) for v in p) for p in row] for row in canvas]


def write_svg(path):
    body = []
    for kind, geometry, rgb in icon_shapes():
        fill = "#%02x%02x%02x" % rgb
        if kind == "poly":
            points = " ".join(f"{x},{y}" for x, y in geometry)
            body.append(f'  <polygon points="{points}" fill="{fill}"/>')
        else:
            x0, y0, x1, y1 = geometry
            body.append(f'  <rect x="{x0}" y="{y0}" width="{x1 - x0}" height="{y1 - y0}" fill="{fill}"/>')
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text('<?xml version="1.0" encoding="UTF-8"?>\n'
                    '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 32 32">\n'
                    '  <title>Cadentix</title>\n' + "\n".join(body) + "\n</svg>\n")


def write_png(path, px):
    raw = b""
    for row in px:
        raw += b"\0" + b"".join(bytes(p if len(p) == 4 else (*p, 255)) if p else b"\0\0\0\0" for p in row)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", len(px[0]), len(px), 8, 6, 0, 0, 0)
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                     + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico_image(px, bits):
    size = len(px)
    colours = list(VGA)
    if bits == 8:
        for p in (p for row in px for p in row if p):
            if p not in colours:
                colours.append(p)
        colours += [(0, 0, 0)] * (256 - len(colours))
    index = {c: i for i, c in reversed(list(enumerate(colours)))}
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0, 0, 0, 0, len(colours), 0)
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in colours)
    xor = b""
    for row in reversed(px):
        codes = [index[p] if p else 0 for p in row]
        if bits == 4:
            line = bytes((codes[i] << 4) | codes[i + 1] for i in range(0, size, 2))
        else:
            line = bytes(codes)
        xor += line + b"\0" * (-len(line) % 4)
    mask = b""
    for row in reversed(px):
        bitsrow = 0
        for p in row:
            bitsrow = (bitsrow << 1) | (p is None)
        line = bitsrow.to_bytes(size // 8, "big")
        mask += line + b"\0" * (-len(line) % 4)
    return header + palette + xor + mask, len(colours) if bits == 4 else 0


def write_ico(path, images):
    entries = b""
    data = b""
    offset = 6 + 16 * len(images)
    for px, bits in images:
        blob, colour_count = ico_image(px, bits)
        entries += struct.pack("<BBBBHHII", 32, 32, colour_count, 0, 1, bits, len(blob), offset + len(data))
        data += blob
    path.write_bytes(struct.pack("<HHH", 0, 1, len(images)) + entries + data)


def write_bmp16(path, px):
    """A 16-colour (4 bits a pixel) Windows bitmap with the VGA palette, rows bottom up."""
    index = {c: i for i, c in enumerate(VGA)}
    width, height = len(px[0]), len(px)
    rows = b""
    for row in reversed(px):
        codes = [index[p] for p in row] + [0] * (width % 2)
        line = bytes((codes[i] << 4) | codes[i + 1] for i in range(0, len(codes), 2))
        rows += line + b"\0" * (-len(line) % 4)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 0, len(rows), 3780, 3780, 16, 0)
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in VGA)
    offset = 14 + len(info) + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(rows), 0, 0, offset)
    path.write_bytes(header + info + palette + rows)


def main():
    write_xpm(HERE / "glyphs" / "Play.xpm", "Play", glyph(play_triangle))
    write_xpm(HERE / "glyphs" / "Stop.xpm", "Stop", glyph(stop_square))
    write_bmp16(HERE / "glyphs" / "Bulb.bmp", bulb_strip())
    write_bmp16(HERE / "glyphs" / "Ok.bmp", ok_strip())
    write_bmp16(HERE / "glyphs" / "Cancel.bmp", cancel_strip())
    write_png(HERE / "icons" / "cadentix.png", icon(shaded=True))
    write_ico(HERE / "icons" / "cadentix.ico", [(icon(shaded=True), 8), (icon(shaded=False), 4)])
    hicolor = HERE / "icons" / "hicolor"
    for size in DESKTOP_SIZES:
        folder = hicolor / f"{size}x{size}" / "apps"
        folder.mkdir(parents=True, exist_ok=True)
        write_png(folder / "cadentix.png", render_icon(size))
    write_svg(hicolor / "scalable" / "apps" / "cadentix.svg")


if __name__ == "__main__":
    main()
