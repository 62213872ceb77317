#!/usr/bin/env python3
"""Writes the seed corpus of the save-file fuzz target: save files made with Python's zlib and the
independent stream encoder (stream_oracle.py), valid ones of every version and kind and broken ones.
Usage: make_save_corpus.py OUT_FOLDER"""
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import stream_oracle  # noqa: E402


def block(line, name, attributes):
    return ["obj", [[2, ["i32", line]], [3, ["str", name]],
                    [4, ["map", [[["str", k], ["str", v]] for k, v in attributes]]]]]


SLOT = [
    [3, ["obj", [[1, ["i32", 1]], [2, ["i32", 0]], [3, ["str", "main.iet"]], [4, ["i32", 7]],
                [6, ["seq", []]], [8, block(3, "@", [])]]]],
    [4, ["seq", [["obj", [[3, ["str", "sub.iet"]], [4, ["i32", 2]]]]]]],
    [24, ["map", [[["str", "message0"], ["seq", [block(4, "print", [("data", "hello")])]]]]]],
    [26, ["map", [[["str", "bg"], ["seq", [block(5, "lyc", [("id", "bg"), ("file", "bg.png")])]]]]]],
    [53, ["map", [[["str", "se1"], block(6, "seplay", [("id", "se1"), ("loop", "1")])]]]],
    [78, ["map", [[["i32", 13], block(7, "setonpush", [("key", "13")])]]]],
]
GLOBAL = [[1, ["map", [[["str", "main.iet"], ["seq", [["i32", 0], ["i32", 1]]]]]]],
          [2, ["map", [[["str", "g.end"], ["str", "1"]]]]]]
SYSTEM = [[1, ["map", [[["str", "s.bgmvol"], ["str", "800"]]]]]]


def container(kind, version, stream, length=None):
    head = b"BOW" + kind + struct.pack("<I", version)
    if version <= 1001:
        return head + stream
    packed = zlib.compress(stream, 9)
    return head + struct.pack("<I", len(stream) if length is None else length) + packed


def main(out):
    os.makedirs(out, exist_ok=True)
    files = {}
    for name, kind, root in (("slot", b"S", SLOT), ("global", b"G", GLOBAL), ("system", b"X", SYSTEM)):
        stream = stream_oracle.encode(root, 0)
        files[name + "-1002"] = container(kind, 1002, stream)
        files[name + "-1001"] = container(kind, 1001, stream)
        files[name + "-1000"] = container(kind, 1000, stream_oracle.encode(root, 1))
    slot = stream_oracle.encode(SLOT, 0)
    files["length-short"] = container(b"S", 1002, slot, len(slot) - 1)
    files["length-long"] = container(b"S", 1002, slot, len(slot) + 1)
    files["length-huge"] = container(b"S", 1002, slot, 0xFFFFFFF0)
    files["cut-zlib"] = files["slot-1002"][:-7]
    files["unknown-kind"] = container(b"Q", 1002, slot)
    files["version-1099"] = container(b"S", 1099, slot)
    files["header-only"] = b"BOWS" + struct.pack("<I", 1002)
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1])
