#!/usr/bin/env python3
"""Writes the seed corpus of the unpersist fuzz target: well-formed values of every kind and a few
broken ones. Usage: make_persist_corpus.py FOLDER"""
import os
import struct
import sys

MAGIC = b"KVP1"
NIL, FALSE, TRUE, NUMBER, STRING, TABLE, REFERENCE, PERMANENT = range(8)


def number(x):
    return bytes([NUMBER]) + struct.pack("<d", x)


def string(s):
    return bytes([STRING]) + struct.pack("<I", len(s)) + s


def table(pairs, metatable=bytes([NIL])):
    return bytes([TABLE]) + metatable + b"".join(k + v for k, v in pairs) + bytes([NIL])


def reference(n):
    return bytes([REFERENCE]) + struct.pack("<I", n)


SEEDS = {
    "nil": bytes([NIL]),
    "booleans": table([(number(1), bytes([TRUE])), (number(2), bytes([FALSE]))]),
    "string": string(b"x\0y"),
    "cycle": table([(string(b"self"), reference(1))]),
    "shared": table([(string(b"a"), table([])), (string(b"b"), reference(2))]),
    "metatable": table([(string(b"k"), number(2.5))], table([(string(b"__index"), table([]))])),
    "nested": table([(number(1), table([(number(1), table([]))]))]),
    "bad_reference": table([(string(b"r"), reference(9))]),
    "short_string": bytes([STRING]) + struct.pack("<I", 100) + b"abc",
    "permanent": bytes([PERMANENT]) + string(b"none"),
    "deep": bytes([TABLE]) * 300,
}

folder = sys.argv[1]
os.makedirs(folder, exist_ok=True)
for name, body in SEEDS.items():
    with open(os.path.join(folder, name), "wb") as f:
        f.write(MAGIC + body)
with open(os.path.join(folder, "no_magic"), "wb") as f:
    f.write(b"junk")
