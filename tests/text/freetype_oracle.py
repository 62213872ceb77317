#!/usr/bin/python3
"""An independent rasterization of font glyphs for the text tests (python3-freetype, fonttools, fc-match).

freetype_oracle.py game FONT SIZE BOLD CODE...        a font file of the game data
freetype_oracle.py system FAMILY SIZE BOLD ITALIC ALIAS_TARGET CODE...   an installed font through fc-match

Prints "metrics ST SO UT UO" and one line per code: "glyph CODE ADVANCE CELL LEFT TOP WIDTH ROWS HEX"
(HEX: the coverage rows, width bytes each) or "glyph CODE fail".
"""
import subprocess
import sys

import freetype
from fontTools.ttLib import TTFont

LOAD = freetype.FT_LOAD_NO_HINTING | freetype.FT_LOAD_NO_BITMAP | freetype.FT_LOAD_RENDER


def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def round_div(a, b):
    """a / b rounded half away from zero, as the platform's metrics are."""
    q = abs(a) * 2 + abs(b)
    r = q // (2 * abs(b))
    return r if (a >= 0) == (b > 0) else -r


def bitmap_hex(bitmap):
    rows = []
    for y in range(bitmap.rows):
        rows.append(bytes(bitmap.buffer[y * bitmap.pitch:y * bitmap.pitch + bitmap.width]).hex())
    return ''.join(rows)


def render(face, code, embolden):
    face.load_char(code, LOAD)
    slot = face.glyph
    if embolden:
        freetype.raw.FT_GlyphSlot_Embolden(slot._FT_GlyphSlot)
    return slot


def game(path, size, bold, codes):
    face = freetype.Face(path)
    face.set_char_size(0, size * 64, 72, 72)
    units, ascender, ppem = face.units_per_EM, face.ascender, face.size.y_ppem
    thick, position = face.underline_thickness, face.underline_position
    ascent = trunc_div(ascender * ppem, units)
    ut = max(1, trunc_div(thick * ppem, units))
    uo = trunc_div(ppem * (ascender - trunc_div(thick, 2) - position), units)
    if uo >= size:
        uo = size - ut
    print('metrics', ut, ascent * 7 // 10, ut, uo)
    for code in codes:
        slot = render(face, code, bold)
        b = slot.bitmap
        left, top = max(0, slot.bitmap_left), max(0, ascent - slot.bitmap_top)
        width, rows = (b.width, b.rows) if b.width and b.rows else (0, 0)
        advance = max(slot.advance.x // 64, left + width)
        print('glyph', code, advance, max(size, top + rows), left, top, width, rows, bitmap_hex(b) if width else '')


def system(family, size, bold, italic, target, codes):
    pattern = '%s:weight=%d:slant=%d:outline=True' % (target or family, 200 if bold else 80, 100 if italic else 0)
    out = subprocess.run(['fc-match', pattern, 'file', 'index', 'embolden', 'matrix'], capture_output=True,
                         text=True, check=True).stdout.strip()
    fields = dict(part.split('=', 1) for part in out.lstrip(':').split(':') if '=' in part)
    path, index = fields['file'], int(fields.get('index', '0'))
    embolden = bold and fields.get('embolden') == 'True'
    matrix = [float(v) for v in fields['matrix'].split()] if italic and 'matrix' in fields else None
    tables = TTFont(path, fontNumber=index)
    os2, post = tables['OS/2'], tables['post']
    units = tables['head'].unitsPerEm
    win = os2.usWinAscent + os2.usWinDescent
    em = size if target else (size * units + win // 2) // win
    ascent = round_div(os2.usWinAscent * em, units)
    st = round_div(os2.yStrikeoutSize * em, units)
    so = ascent - round_div(os2.yStrikeoutPosition * em, units)
    ut = round_div(post.underlineThickness * em, units)
    uo = ascent - round_div(post.underlinePosition * em, units)
    if uo >= size:
        uo = size - ut
    average = round_div(os2.xAvgCharWidth * em, units)
    print('metrics', st, so, ut, uo)
    face = freetype.Face(path, index)
    face.set_char_size(0, em * 64, 72, 72)
    if matrix:
        m = freetype.Matrix(int(round(matrix[0] * 65536)), int(round(matrix[1] * 65536)),
                            int(round(matrix[2] * 65536)), int(round(matrix[3] * 65536)))
        face.set_transform(m, freetype.Vector(0, 0))
    for code in codes:
        has = face.get_char_index(code) != 0
        slot = render(face, code, embolden) if has else None
        if not slot or not slot.bitmap.width or not slot.bitmap.rows:
            full = code in (0x3000, 0x8140)
            if code == 0x20 or full:
                print('glyph', code, average * (2 if full else 1), size, 0, 0, 0, 0, '')
            else:
                print('glyph', code, 'fail')
            continue
        b = slot.bitmap
        left, top = max(0, slot.bitmap_left), max(0, ascent - slot.bitmap_top)
        advance = max((slot.advance.x + 32) >> 6, left + b.width)
        print('glyph', code, advance, max(size, top + b.rows), left, top, b.width, b.rows, bitmap_hex(b))


def main():
    if sys.argv[1] == 'game':
        game(sys.argv[2], int(sys.argv[3]), sys.argv[4] == '1', [int(c, 0) for c in sys.argv[5:]])
    else:
        system(sys.argv[2], int(sys.argv[3]), sys.argv[4] == '1', sys.argv[5] == '1', sys.argv[6],
               [int(c, 0) for c in sys.argv[7:]])


if __name__ == '__main__':
    main()
