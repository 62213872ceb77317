#!/usr/bin/python3
"""Checks a font cache folder from its format alone (pypng for the pages): every rectangle lies
inside its page, and no two rectangles of a page touch or overlap (a 1-pixel gap at least).

check_font_cache.py PREFIX  ->  "ok N entries on P pages", or the first problem found.
"""
import os
import struct
import sys

import png


def main():
    prefix = sys.argv[1]
    sizes = []
    while os.path.exists('%s%d.png' % (prefix, len(sizes))):
        width, height, _, info = png.Reader(filename='%s%d.png' % (prefix, len(sizes))).read()
        if not info['alpha']:
            print('page %d has no alpha' % len(sizes))
            return
        sizes.append((width, height))
    data = open(prefix + 'index.dat', 'rb').read()
    (count,), at = struct.unpack_from('<I', data, 0), 4
    rects = {}
    for _ in range(count):
        (length,) = struct.unpack_from('<I', data, at)
        at += 4 + length
        _, _, _, _, page, left, top, right, bottom = struct.unpack_from('<IIIIIffff', data, at)
        at += 36
        if page >= len(sizes):
            print('entry on missing page', page)
            return
        width, height = sizes[page]
        if not (0 <= left <= right < width and 0 <= top <= bottom < height):
            print('rectangle outside its page', page, left, top, right, bottom)
            return
        for l, t, r, b in rects.get(page, []):
            if not (r + 1 < left or right + 1 < l or b + 1 < top or bottom + 1 < t):
                print('rectangles touch', page, (l, t, r, b), (left, top, right, bottom))
                return
        rects.setdefault(page, []).append((left, top, right, bottom))
    if at != len(data):
        print('trailing bytes')
        return
    print('ok %d entries on %d pages' % (count, len(sizes)))


if __name__ == '__main__':
    main()
