#!/usr/bin/env python3
"""Writes the precompiled-script fixtures in ksb/ with struct.pack, independently of the engine's
writer. Run from this folder: python3 make_ksb_fixtures.py"""
import struct

HEADER = b'KSB\0\0'


def u32(v):
    return struct.pack('<I', v)


def string(s, n=None):
    b = s.encode('utf-8') if isinstance(s, str) else s
    return u32(len(b) if n is None else n) + b + b'\0'


def block(name, line, attrs):
    out = u32(0) + string(name) + u32(line & 0xFFFFFFFF) + u32(len(attrs))
    for k, v in attrs:
        out += string(k) + string(v)
    return out


def label(name):
    return u32(1) + string(name)


def file(records, header=HEADER):
    return header + u32(len(records)) + b''.join(records)


def write(name, data):
    with open('ksb/' + name, 'wb') as f:
        f.write(data)


# The blocks of cases/loops.iet, as the text parser must produce them.
write('loops.ksb', file([
    block('loop', 2, [('\x0bindex', '3')]),
    block('print', 2, [('data', 'X')]),
    block('\x0bgoto', 0, [('\x0bindex', '0')]),
    block('loop', 3, [('\x0bindex', '8'), ('times', '2')]),
    block('loop', 4, [('\x0bindex', '7')]),
    block('print', 4, [('data', 'in')]),
    block('\x0bgoto', 0, [('\x0bindex', '4')]),
    block('\x0bgoto', 0, [('\x0bindex', '3')]),
]))

# Labels before, between and after blocks; an unknown record type; a name with bytes after its
# NUL; byte 3 is not examined.
records = file([
    label('top'),
    u32(0) + string(b'wait\0zz') + u32(5) + u32(1) + string('0') + string('500'),
    u32(7) + string('skipped'),
    block('print', 6, [('data', 'hi')]),
    label('end'),
], header=b'KSBX\0')
write('records.ksb', records)
write('negative_count.ksb', HEADER + u32(0xFFFFFFFF) + block('x', 1, []))

# Broken files: each must fail cleanly.
write('bad_truncated.ksb', records[:len(records) - 7])
write('bad_header_only.ksb', HEADER)
write('bad_huge_count.ksb', HEADER + u32(0x7FFFFFFF) + block('x', 1, []))
write('bad_huge_name.ksb', HEADER + u32(1) + u32(0) + u32(0xFFFFFFFF) + b'abc\0')
write('bad_name_wraps.ksb', HEADER + u32(1) + u32(0) + u32(0xFFFFFFFE) + b'abc\0')
write('bad_huge_attributes.ksb', HEADER + u32(1) + u32(0) + string('x') + u32(1) + u32(0xFFFFFFFF) +
      string('k') + string('v'))
write('bad_value_past_end.ksb', HEADER + u32(1) + block('x', 1, [])[:-4] + u32(1) + string('k') +
      u32(100) + b'short\0')
