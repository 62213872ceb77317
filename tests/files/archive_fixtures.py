#!/usr/bin/env python3
"""Independent writer (and reader) of pack archives, for tests of the engine's archive code and tool.

Written from the file format alone, with struct and hashlib only, so that the engine's reader is checked against
bytes it did not make. As a module:

    import archive_fixtures as af
    data = af.build_archive([(b"a\\b.txt", b"hello")], version=9)
    entries = af.read_archive_file("root.pfs")          # merged with root.pfs.000 ... .999

As a command:

    archive_fixtures.py write OUTDIR          the fixture set below, with OUTDIR/manifest.json describing it
    archive_fixtures.py list ARCHIVE          SIZE<TAB>NAME of the merged view, sorted by name bytes
    archive_fixtures.py cat ARCHIVE NAME      one entry's bytes, descrambled

Options for every command: --xor-table HEX (the 20-byte index XOR table), --ids P,O,S (member ids of a file
record's path, offset and size), --map-id N (member id the index map is written with; 0 = a plain value).

Layout (integers little-endian u32): at the base, "pf", the version digit, then the entry count (version 0) or the
index block length (1-9), then the 268-byte records (0) or the index block (1-9), then the data. Version 0 offsets
are relative to the base, later ones absolute. Index blocks are one value of the member-id stream: versions 1-5 in
the inline-table form 1, 6-9 in the trailing-index form 0; version 1 maps name -> (offset, size), 2-9 name -> file
record {path, offset, size}. Versions 3, 5, 7, 9 XOR the block with the 20-byte table; 4, 5, 8, 9 scramble entry data
with the SHA-1 of the plain block, byte p of an entry with key[p % 20]. An executable-prefixed archive starts with
"MZ" and holds its base at file position 28, or 0 there and the base in the file's last four bytes.
"""

import argparse
import hashlib
import json
import os
import struct
import sys

# The engine's fixed table for versions 3, 5, 7 and 9 (part of the file format; it must equal the engine's constant).
# Override with --xor-table or set_index_xor_table().
INDEX_XOR_TABLE = bytes.fromhex("4b6176656c696e9e21d35a0fc472b813e68d39a7")
# Member ids of a file record: archive path, offset, size.
FILE_RECORD_IDS = (1, 2, 3)
# Member id of the index map in the root scope; 0 writes it as a plain value at the start of the stream.
INDEX_MAP_ID = 0

XOR_VERSIONS = (3, 5, 7, 9)
SCRAMBLED_VERSIONS = (4, 5, 8, 9)
V0_RECORD = 268
V0_NAME = 260


def set_index_xor_table(table):
    global INDEX_XOR_TABLE
    if len(table) != 20:
        raise ValueError("the index XOR table has 20 bytes")
    INDEX_XOR_TABLE = bytes(table)


def u32(value):
    return struct.pack("<I", value & 0xFFFFFFFF)


def xor_table_bytes(block, table=None):
    table = INDEX_XOR_TABLE if table is None else table
    return bytes(b ^ table[i % 20] for i, b in enumerate(block))


def scramble(data, key):
    """XOR byte p of an entry with key[p % 20]; its own inverse."""
    if not data:
        return b""
    stream = (key * (len(data) // 20 + 1))[:len(data)]
    return (int.from_bytes(data, "little") ^ int.from_bytes(stream, "little")).to_bytes(len(data), "little")


# ---------------------------------------------------------------- the member-id stream (both forms)

class StreamWriter:
    """Writes the member-id stream. Values append bytes; members note (id, offset) in the open scope."""

    def __init__(self, form):
        assert form in (0, 1)
        self.form = form
        self.buf = bytearray()
        # Each open scope: [start, members]; in form 1 'start' is where its body begins in buf.
        self.scopes = [[0, []]]
        self.closed = []  # form 0: (start, members) in closing order

    def _offset(self):
        return len(self.buf) - self.scopes[-1][0] if self.form == 1 else len(self.buf)

    def note(self, member_id):
        if member_id:
            self.scopes[-1][1].append((member_id, self._offset()))

    def u32(self, member_id, value):
        self.note(member_id)
        self.buf += u32(value)

    def string(self, member_id, value):
        self.note(member_id)
        self.buf += u32(len(value)) + value

    def count(self, member_id, value):
        self.u32(member_id, value)

    def begin(self, member_id):
        self.note(member_id)
        self.scopes.append([len(self.buf), []])

    def end(self):
        start, members = self.scopes.pop()
        if self.form == 0:
            self.closed.append((start, members))
            return
        header = 8 + 8 * len(members)
        body = len(self.buf) - start
        head = u32(header - 4 + body) + u32(len(members))
        head += b"".join(u32(i) + u32(header + off) for i, off in members)
        self.buf[start:start] = head

    def finish(self):
        assert len(self.scopes) == 1
        members = self.scopes[0][1]
        if self.form == 1:
            header = 4 + 8 * len(members)
            head = u32(len(members)) + b"".join(u32(i) + u32(header + off) for i, off in members)
            return bytes(head + self.buf)
        tables = self.closed + [(0, members)]
        index = u32(len(tables))
        for start, mem in tables:
            index += u32(start) + u32(len(mem)) + b"".join(u32(i) + u32(off) for i, off in mem)
        return bytes(self.buf) + index + u32(len(self.buf))


class StreamReader:
    """Reads the member-id stream in either form. Raises ValueError on anything out of range."""

    def __init__(self, data, form):
        self.data = data
        self.form = form
        if form == 1:
            self.end = len(data)
            count = self._u32_at(0)
            members = [(self._u32_at(4 + 8 * i), self._u32_at(8 + 8 * i)) for i in range(count)]
            self.scopes = [{"base": 0, "members": dict(reversed(members)), "end": len(data), "furthest": 0}]
            self.pos = 4 + 8 * count
        else:
            if len(data) < 4:
                raise ValueError("stream too short")
            self.end = self._u32_at(len(data) - 4, len(data))
            if self.end > len(data) - 4:
                raise ValueError("index offset beyond the stream")
            self.tables = self._walk_index()
            by_start = {}
            for number, (start, _) in enumerate(self.tables):
                by_start.setdefault(start, []).append(number)
            # outermost first: a parent closes after the children that share its start
            self.by_start = {s: list(reversed(v)) for s, v in by_start.items()}
            root = len(self.tables) - 1
            self.scopes = [{"base": 0, "table": root, "start": self.tables[root][0],
                            "members": dict(reversed(self.tables[root][1])), "furthest": self.tables[root][0]}]
            self.pos = self.tables[root][0]

    def _walk_index(self):
        limit = len(self.data) - 4
        at = self.end
        count = self._u32_at(at, limit)
        at += 4
        if count * 8 > limit - at:
            raise ValueError("scope count beyond the index")
        tables = []
        for _ in range(count):
            start, n = self._u32_at(at, limit), self._u32_at(at + 4, limit)
            at += 8
            if n * 8 > limit - at:
                raise ValueError("member count beyond the index")
            tables.append((start, [(struct.unpack_from("<i", self.data, at + 8 * i)[0],
                                    self._u32_at(at + 8 * i + 4, limit)) for i in range(n)]))
            at += 8 * n
        if not tables:
            raise ValueError("index without a root scope")
        return tables

    def _u32_at(self, at, limit=None):
        limit = self.end if limit is None else limit
        if at + 4 > limit:
            raise ValueError("read past the end at %d" % at)
        return struct.unpack_from("<I", self.data, at)[0]

    def _take(self, n):
        if self.pos + n > self.end:
            raise ValueError("read past the end at %d" % self.pos)
        out = self.data[self.pos:self.pos + n]
        self.pos += n
        scope = self.scopes[-1]
        scope["furthest"] = max(scope["furthest"], self.pos)
        return out

    def seek_member(self, member_id):
        """Moves to member_id of the open scope; False when the scope has no such member."""
        if member_id == 0:
            return True
        scope = self.scopes[-1]
        if member_id not in scope["members"]:
            return False
        self.pos = scope["base"] + scope["members"][member_id]
        return True

    def u32(self):
        return struct.unpack("<I", self._take(4))[0]

    def string(self):
        n = self.u32()
        if n > self.end - self.pos:
            raise ValueError("string length beyond the data")
        return bytes(self._take(n))

    def count(self, min_size):
        n = self.u32()
        if min_size and n > (self.end - self.pos) // min_size:
            raise ValueError("count beyond the data")
        return n

    def begin_here(self):
        start = self.pos
        parent = self.scopes[-1]
        if self.form == 1:
            length = self._u32_at(start)
            if length < 4 or start + 4 + length > self.end:
                raise ValueError("object length beyond the data")
            n = self._u32_at(start + 4)
            if 8 * n > length - 4:
                raise ValueError("object table beyond the object")
            members = [(self._u32_at(start + 8 + 8 * i), self._u32_at(start + 12 + 8 * i)) for i in range(n)]
            self.scopes.append({"base": start, "members": dict(reversed(members)), "end": start + 4 + length,
                                "furthest": start})
            self.pos = start + 8 + 8 * n
            return
        candidates = self.by_start.get(start, [])
        table = None
        if parent.get("start") == start and parent.get("table") is not None:
            following = candidates[candidates.index(parent["table"]) + 1:] if parent["table"] in candidates else []
            table = following[0] if following else None
        elif candidates:
            table = candidates[0]
        members = dict(reversed(self.tables[table][1])) if table is not None else {}
        self.scopes.append({"base": 0, "table": table, "start": start, "members": members, "furthest": start})

    def leave(self):
        scope = self.scopes.pop()
        self.pos = scope["end"] if self.form == 1 else scope["furthest"]
        self.scopes[-1]["furthest"] = max(self.scopes[-1]["furthest"], self.pos)


# ---------------------------------------------------------------- index blocks

def encode_index(version, records, ids=None, map_id=None):
    """records: list of (name, archive_path, offset, size), written in name order."""
    ids = FILE_RECORD_IDS if ids is None else ids
    map_id = INDEX_MAP_ID if map_id is None else map_id
    w = StreamWriter(1 if version <= 5 else 0)
    ordered = sorted(records, key=lambda r: r[0])
    w.count(map_id, len(ordered))
    for name, path, offset, size in ordered:
        w.string(0, name)
        if version == 1:
            w.u32(0, offset)
            w.u32(0, size)
        else:
            w.begin(0)
            w.string(ids[0], path)
            w.u32(ids[1], offset)
            w.u32(ids[2], size)
            w.end()
    return w.finish()


def decode_index(version, block, ids=None, map_id=None):
    """The plain (already un-XORed) index block -> {name: (offset, size)}."""
    ids = FILE_RECORD_IDS if ids is None else ids
    map_id = INDEX_MAP_ID if map_id is None else map_id
    r = StreamReader(block, 1 if version <= 5 else 0)
    if not r.seek_member(map_id):
        return {}
    min_size = 4 + (8 if version == 1 else (8 if version <= 5 else 0))
    n = r.count(min_size)
    if version > 5 and n > len(r.tables):
        raise ValueError("more records than scopes")
    out = {}
    for _ in range(n):
        name = r.string()
        if version == 1:
            out[name] = (r.u32(), r.u32())
            continue
        r.begin_here()
        values = {}
        for key, member_id in zip(("path", "offset", "size"), ids):
            if r.seek_member(member_id):
                values[key] = r.string() if key == "path" else r.u32()
        r.leave()
        out[name] = (values.get("offset", 0), values.get("size", 0))
    return out


# ---------------------------------------------------------------- archives

def build_archive(entries, version, prefix=None, base_in_tail=False, stored_path=b"C:\\build\\data.pfs",
                  xor_table=None, ids=None, map_id=None):
    """entries: list of (name bytes with backslashes, data bytes). prefix: bytes of an executable placed in front
    (must start with b"MZ" and be at least 32 bytes); base_in_tail puts 0 at position 28 and the base at the end."""
    assert 0 <= version <= 9
    base = 0
    head = b""
    if prefix is not None:
        assert prefix[:2] == b"MZ" and len(prefix) >= 32
        base = len(prefix)
        head = bytearray(prefix)
        head[28:32] = u32(0 if base_in_tail else base)
        head = bytes(head)
    if version == 0:
        records = b""
        data_at = 7 + V0_RECORD * len(entries)
        blobs = b""
        for name, data in entries:
            assert len(name) < V0_NAME
            records += name + b"\0" * (V0_NAME - len(name)) + u32(data_at + len(blobs)) + u32(len(data))
            blobs += data
        body = b"pf0" + u32(len(entries)) + records + blobs
    else:
        def index_for(offsets):
            plain = encode_index(version, [(n, stored_path, o, len(d)) for (n, d), o in zip(entries, offsets)],
                                 ids, map_id)
            return plain
        # Offsets are fixed-size, so the block's length does not depend on them.
        length = len(index_for([0] * len(entries)))
        offsets, at = [], base + 7 + length
        for _, data in entries:
            offsets.append(at)
            at += len(data)
        plain = index_for(offsets)
        assert len(plain) == length
        block = xor_table_bytes(plain, xor_table) if version in XOR_VERSIONS else plain
        key = hashlib.sha1(plain).digest()
        blobs = b"".join(scramble(d, key) if version in SCRAMBLED_VERSIONS else d for _, d in entries)
        body = b"pf" + str(version).encode() + u32(length) + block + blobs
    out = head + body
    if prefix is not None and base_in_tail:
        out += u32(base)
    return out


def parse_archive(data, xor_table=None, ids=None, map_id=None):
    """Returns {"version", "scrambled", "key", "entries": {name: (absolute offset, size)}}; ValueError if corrupt."""
    base = 0
    if data[:1] == b"M":
        if data[1:2] != b"Z" or len(data) < 32:
            raise ValueError("not an archive")
        base = struct.unpack_from("<I", data, 28)[0]
        if base == 0:
            base = struct.unpack_from("<I", data, len(data) - 4)[0]
    if base + 7 > len(data) or data[base:base + 2] != b"pf" or not (0x30 <= data[base + 2] <= 0x39):
        raise ValueError("not an archive")
    version = data[base + 2] - 0x30
    count = struct.unpack_from("<I", data, base + 3)[0]
    left = len(data) - base - 7
    entries = {}
    if version == 0:
        if count * V0_RECORD > left:
            raise ValueError("entry count beyond the file")
        for i in range(count):
            rec = data[base + 7 + V0_RECORD * i:base + 7 + V0_RECORD * (i + 1)]
            name = rec[:V0_NAME].split(b"\0", 1)[0]
            offset, size = struct.unpack_from("<II", rec, V0_NAME)
            entries[name] = (base + offset, size)
        return {"version": 0, "scrambled": False, "key": None, "entries": entries}
    if count > left:
        raise ValueError("index length beyond the file")
    block = data[base + 7:base + 7 + count]
    if version in XOR_VERSIONS:
        block = xor_table_bytes(block, xor_table)
    entries = decode_index(version, block, ids, map_id)
    scrambled = version in SCRAMBLED_VERSIONS
    return {"version": version, "scrambled": scrambled, "key": hashlib.sha1(block).digest() if scrambled else None,
            "entries": entries}


def read_archive_file(path, patches=True, **options):
    """Merged view of an archive and its patches .000-.999: {name: data}, descrambled; a later patch wins."""
    paths = [path] + ([("%s.%03d" % (path, n)) for n in range(1000)] if patches else [])
    merged = {}
    for number, p in enumerate(paths):
        if not os.path.exists(p):
            if number == 0:
                raise ValueError("no archive at %s" % path)
            continue
        with open(p, "rb") as f:
            data = f.read()
        info = parse_archive(data, **options)
        for name, (offset, size) in info["entries"].items():
            if offset + size > len(data):
                raise ValueError("entry %r beyond the file" % name)
            blob = data[offset:offset + size]
            merged[name] = scramble(blob, info["key"]) if info["scrambled"] else blob
    return merged


# ---------------------------------------------------------------- the fixture set

def pseudo_random(seed, size):
    out = bytearray()
    counter = 0
    while len(out) < size:
        out += hashlib.sha256(seed + counter.to_bytes(8, "little")).digest()
        counter += 1
    return bytes(out[:size])


UTF8_NAME = "画像\\背景.png".encode("utf-8")
CP932_NAME = "ソフト\\表示.txt".encode("cp932")  # both kanji end in the byte 0x5C


def standard_entries(version, big=True):
    entries = [
        (b"system.ini", b"[WINDOWS]\r\nTITLE=fixture v%d\r\n" % version),
        (b"script\\main.iet", b"; boot script\r\n@\r\n"),
        (b"empty.dat", b""),
        (b"image\\bg\\01.png", pseudo_random(b"bg01-%d" % version, 1000)),
        (b"odd\\len41.bin", pseudo_random(b"odd", 41)),  # crosses two multiples of 20
        (UTF8_NAME, "UTF-8 の名前".encode("utf-8")),
        (CP932_NAME, "CP932 の名前".encode("cp932")),
    ]
    if big:
        entries.append((b"movie\\big.bin", pseudo_random(b"big-%d" % version, 3 * 1024 * 1024 + 7)))
    return entries


def name_to_path_parts(name):
    """Folder parts of a stored name: split at every 0x5C byte, bytes unchanged, so that packing the folder again
    with backslash separators gives back exactly the stored name (a CP932 second byte 0x5C splits too)."""
    return name.split(b"\\")


def write_entries_as_files(folder, entries):
    for name, data in entries:
        target = os.path.join(os.fsencode(folder), *name_to_path_parts(name))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as f:
            f.write(data)


def _describe(entries):
    return {name.hex(): {"size": len(data), "sha1": hashlib.sha1(data).hexdigest()} for name, data in entries.items()}


def write_fixture_set(out, big=True, **options):
    """Writes every case below out and returns the manifest (also saved as out/manifest.json).

    Each case: "archive" (path relative to out), "valid", and for valid ones "entries" {name hex: size, sha1} of the
    merged view, and "source" (a folder holding the entries as files, every 0x5C byte made a folder separator, names
    as raw bytes)."""
    os.makedirs(out, exist_ok=True)
    cases = []

    def put(rel, data):
        path = os.path.join(out, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def valid_case(case, rel, merged, **extra):
        source = os.path.join("sources", case)
        write_entries_as_files(os.path.join(out, source), list(merged.items()))
        cases.append(dict(case=case, archive=rel, valid=True, entries=_describe(merged), source=source, **extra))

    # Every version on its own.
    for version in range(10):
        entries = standard_entries(version, big)
        rel = "v%d/root.pfs" % version
        put(rel, build_archive(entries, version, **options))
        valid_case("v%d" % version, rel, dict(entries), version=version,
                   scrambled=version in SCRAMBLED_VERSIONS, xored=version in XOR_VERSIONS)

    # Patches .000 and .002 with a gap at .001; each a different version, so each keeps its own key.
    main = [(b"a.txt", b"main a"), (b"b.txt", b"main b"), (b"c.txt", b"main c"), (b"dir\\d.txt", b"main d")]
    p000 = [(b"a.txt", b"patch 000 a"), (b"b.txt", b"patch 000 b, scrambled by key of .000 " * 3)]
    p002 = [(b"b.txt", b"patch 002 b"), (b"new\\e.txt", b"only in 002, version 5")]
    put("patch/root.pfs", build_archive(main, 9, **options))
    put("patch/root.pfs.000", build_archive(p000, 8, **options))
    put("patch/root.pfs.002", build_archive(p002, 5, **options))
    merged = dict(main)
    merged.update(p000)
    merged.update(p002)
    valid_case("patches", "patch/root.pfs", merged, patches=["patch/root.pfs.000", "patch/root.pfs.002"])

    # Folder archives: image.pfs stands for the folder image, voice/se for voice\se (no extension).
    folder_image = [(b"bg\\02.png", pseudo_random(b"fold-bg02", 333)), (b"cg.png", b"cg in image.pfs")]
    folder_voice = [(b"a.ogg", pseudo_random(b"fold-voice", 77))]
    put("folders/image.pfs", build_archive(folder_image, 9, **options))
    put("folders/image.pfs.000", build_archive([(b"cg.png", b"cg patched")], 0, **options))
    put("folders/voice/se", build_archive(folder_voice, 6, **options))
    put("folders/root.pfs", build_archive([(b"image\\bg\\02.png", b"main archive wins")], 7, **options))
    cases.append(dict(case="folder-archives", archive="folders/root.pfs", valid=True,
                      entries=_describe({b"image\\bg\\02.png": b"main archive wins"}),
                      lookups=_describe({b"image\\bg\\02.png": b"main archive wins", b"image\\cg.png": b"cg patched",
                                         b"voice\\se\\a.ogg": folder_voice[0][1]}),
                      missing=[b"image\\none.png".hex(), b"voice\\se\\b.ogg".hex(), b"nothing.txt".hex()]))
    valid_case("folder-image", "folders/image.pfs", {b"bg\\02.png": folder_image[0][1], b"cg.png": b"cg patched"})

    # Executables with an archive appended.
    stub = b"MZ" + pseudo_random(b"stub", 254)
    small = [(b"system.ini", b"[WINDOWS]\r\n"), (b"x\\scrambled.bin", pseudo_random(b"mz", 99))]
    put("mz/offset28.exe", build_archive(small, 9, prefix=stub, **options))
    valid_case("mz-offset28", "mz/offset28.exe", dict(small), base=len(stub))
    put("mz/tail.exe", build_archive(small, 0, prefix=stub, base_in_tail=True, **options))
    valid_case("mz-tail", "mz/tail.exe", dict(small), base=len(stub))
    put("mz/tail-v6.exe", build_archive(small, 6, prefix=stub, base_in_tail=True, **options))
    valid_case("mz-tail-v6", "mz/tail-v6.exe", dict(small), base=len(stub))

    # A version 0 name that fills all 260 bytes without a NUL reads as those 260 bytes.
    long_name = b"long\\" * 51 + b"x.txt"
    v0 = b"pf0" + u32(1) + long_name + u32(7 + V0_RECORD) + u32(3) + b"abc"
    put("v0-no-nul/root.pfs", v0)
    valid_case("v0-name-without-nul", "v0-no-nul/root.pfs", {long_name: b"abc"})

    # Corrupt archives: each must be refused as a whole, quickly and without a crash.
    good6 = build_archive(small, 6, **options)
    good3 = build_archive(small, 3, **options)
    good0 = build_archive(small, 0, **options)

    def corrupt(name, data, what):
        rel = "corrupt/%s.pfs" % name
        put(rel, data)
        cases.append(dict(case="corrupt-" + name, archive=rel, valid=False, what=what))

    def patched(data, at, value):  # dd conv=notrunc
        out = bytearray(data)
        out[at:at + len(value)] = value
        return bytes(out)

    corrupt("v6-index-length-ffffffff", patched(good6, 3, u32(0xFFFFFFFF)), "index length beyond the file")
    corrupt("v6-index-length-beyond", patched(good6, 3, u32(len(good6))), "index length beyond the file by 7")
    corrupt("v0-count-ffffffff", patched(good0, 3, u32(0xFFFFFFFF)), "entry count beyond the file")
    corrupt("v0-short-record", good0[:7 + V0_RECORD + 100], "second record cut short")
    corrupt("v6-truncated-index", good6[:7 + 10], "index cut short")
    corrupt("v3-truncated-index", good3[:7 + 10], "index cut short")
    corrupt("v6-map-count-ffffffff", patched(good6, 7, u32(0xFFFFFFFF)), "map count in the index")
    table = options.get("xor_table") or INDEX_XOR_TABLE
    # Form 1: the map count follows the root table's member count, at block offset 4.
    corrupt("v3-map-count-ffffffff", patched(good3, 7 + 4, bytes(0xFF ^ table[4 + i] for i in range(4))),
            "map count in the XORed index")
    corrupt("v6-scope-count-ffffffff",
            patched(good6, 7 + struct.unpack_from("<I", good6, 7 + struct.unpack_from("<I", good6, 3)[0] - 4)[0],
                    u32(0xFFFFFFFF)), "scope count of the trailing index")
    corrupt("bad-magic", b"PF6" + good6[3:], "magic")
    corrupt("bad-version", b"pfX" + good6[3:], "version digit")
    corrupt("mz-not-z", b"MX" + stub[2:] + good6, "M without Z")
    corrupt("mz-base-beyond", patched(stub + good6, 28, u32(0x7FFFFFF0)), "base beyond the file")
    corrupt("empty", b"", "empty file")

    map_id = options.get("map_id")
    manifest = {"xor_table": table.hex(), "file_record_ids": list(options.get("ids") or FILE_RECORD_IDS),
                "map_id": INDEX_MAP_ID if map_id is None else map_id, "cases": cases}
    with open(os.path.join(out, "manifest.json"), "w") as f:
        json.dump(manifest, f, indent=1, sort_keys=True)
    return manifest


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--xor-table", help="the 20-byte index XOR table in hex")
    parser.add_argument("--ids", help="member ids of a file record's path, offset and size, e.g. 1,2,3")
    parser.add_argument("--map-id", type=int, help="member id of the index map (0: plain value)")
    sub = parser.add_subparsers(dest="command", required=True)
    w = sub.add_parser("write")
    w.add_argument("out")
    w.add_argument("--small", action="store_true", help="leave out the multi-megabyte entries")
    lst = sub.add_parser("list")
    lst.add_argument("archive")
    cat = sub.add_parser("cat")
    cat.add_argument("archive")
    cat.add_argument("name")
    args = parser.parse_args(argv)

    options = {}
    if args.xor_table:
        options["xor_table"] = bytes.fromhex(args.xor_table)
        set_index_xor_table(options["xor_table"])
    if args.ids:
        options["ids"] = tuple(int(v) for v in args.ids.split(","))
    if args.map_id is not None:
        options["map_id"] = args.map_id
    try:
        if args.command == "write":
            write_fixture_set(args.out, big=not args.small, **options)
        elif args.command == "list":
            merged = read_archive_file(args.archive, **options)
            for name in sorted(merged):
                sys.stdout.buffer.write(b"%d\t%s\n" % (len(merged[name]), name))
        else:
            merged = read_archive_file(args.archive, **options)
            name = os.fsencode(args.name).replace(b"/", b"\\")
            if name not in merged:
                raise ValueError("no entry %r" % name)
            sys.stdout.buffer.write(merged[name])
    except (ValueError, OSError, struct.error) as error:
        print("archive_fixtures: %s" % error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
