#!/usr/bin/env python3
"""Independent encoder/decoder of the member-id value stream (forms 0 and 1), used to check the C++ stream.

Value trees (JSON-friendly lists):
  ["u8", n] ["bool", b] ["i32", n] ["u32", n] ["str", text-or-bytes]
  ["seq", [values]]  ["map", [[key, value], ...]] (written in sorted key order)  ["obj", [[id, value], ...]]
A stream is the member list of the root object: [[id, value], ...]; id 0 means "not a member".
Decoding needs a schema of the same shape: "u8" "bool" "i32" "u32" "str", ["seq", T], ["map", K, V],
["obj", [[id, T], ...]]; the root schema is [[id, T], ...]. Members that are missing or cannot be read are
left out of the decoded object (the target keeps its default).
Reading rules: form 0 reads are bounded by the start of the index; counts are checked against the bytes left
(count x smallest element, objects 0 bytes in form 0 and then also count <= number of scopes); a failed element
fails its whole container; leaving a form 0 scope continues after the furthest byte read in it. Several tables
filed at one start offset form a chain (an object whose first member is an object): entering from elsewhere takes
the outermost (last filed), entering from a table at that offset takes the one filed just before it. An empty
object followed by a sibling at the same offset is ambiguous in form 0; the outermost table is taken.

CLI:  stream_oracle.py encode [--form 0|1] < tree.json > bytes
      stream_oracle.py decode [--form 0|1] SCHEMA.json < bytes > tree.json
"""
import json
import struct
import sys

_PRIM = {"u8": ("<B", 1), "bool": ("<B", 1), "i32": ("<i", 4), "u32": ("<I", 4)}


def _as_bytes(s):
    return s.encode("utf-8", "surrogateescape") if isinstance(s, str) else bytes(s)


def _sorted_items(items):
    def key(kv):
        k = kv[0]
        return (0, _as_bytes(k[1])) if k[0] == "str" else (1, k[1])
    return sorted(items, key=key)


# ---------------------------------------------------------------- writing
def _plain(v):
    kind = v[0]
    if kind in _PRIM:
        val = int(v[1]) if kind != "bool" else (1 if v[1] else 0)
        return struct.pack(_PRIM[kind][0], val)
    if kind == "str":
        b = _as_bytes(v[1])
        return struct.pack("<I", len(b)) + b
    raise ValueError(kind)


class _Writer0:
    def __init__(self):
        self.buf = bytearray()
        self.scopes = [(0, [])]   # (start, [(id, offset)])
        self.filed = []

    def member(self, mid, v):
        if mid:
            self.scopes[-1][1].append((mid, len(self.buf)))
        kind = v[0]
        if kind == "obj":
            self.scopes.append((len(self.buf), []))
            for cid, cv in v[1]:
                self.member(cid, cv)
            self.filed.append(self.scopes.pop())
        elif kind == "seq":
            self.buf += struct.pack("<I", len(v[1]))
            for e in v[1]:
                self.member(0, e)
        elif kind == "map":
            self.buf += struct.pack("<I", len(v[1]))
            for k, e in _sorted_items(v[1]):
                self.member(0, k)
                self.member(0, e)
        else:
            self.buf += _plain(v)

    def finish(self):
        self.filed.append(self.scopes.pop())
        at = len(self.buf)
        out = bytearray(struct.pack("<I", len(self.filed)))
        for start, members in self.filed:
            out += struct.pack("<II", start, len(members))
            for mid, off in members:
                out += struct.pack("<iI", _s32(mid), off)
        return bytes(self.buf + out + struct.pack("<I", at))


def _obj1(members, nested):
    """Form 1 object: [u32 L] table values; offsets relative to the object's start."""
    n = sum(1 for mid, _ in members if mid)
    head = (4 if nested else 0) + 4 + 8 * n
    body, table = bytearray(), []
    for mid, v in members:
        if mid:
            table.append((mid, head + len(body)))
        body += _value1(v)
    tab = struct.pack("<I", n) + b"".join(struct.pack("<II", m & 0xFFFFFFFF, o) for m, o in table)
    out = tab + bytes(body)
    return struct.pack("<I", len(out)) + out if nested else out


def _value1(v):
    kind = v[0]
    if kind == "obj":
        return _obj1(v[1], True)
    if kind == "seq":
        return struct.pack("<I", len(v[1])) + b"".join(_value1(e) for e in v[1])
    if kind == "map":
        return struct.pack("<I", len(v[1])) + b"".join(
            _value1(k) + _value1(e) for k, e in _sorted_items(v[1]))
    return _plain(v)


def encode(root, form=0):
    if form == 1:
        return _obj1(root, False)
    w = _Writer0()
    for mid, v in root:
        w.member(mid, v)
    return w.finish()


# ---------------------------------------------------------------- reading
class _Fail(Exception):
    pass


class _Missing(Exception):
    pass


class Reader:
    def __init__(self, data, form1):
        self.d, self.form1, self.pos = bytes(data), form1, 0
        self.end = len(self.d)
        if form1:
            try:
                table, self.pos = self._table1(0, 0)
            except _Fail:
                table = {}
            self.scopes = [dict(start=0, base=0, table=table, far=self.pos, tid=None, end=None)]
            return
        self.tables, self.by_start = [], {}
        try:
            (at,) = struct.unpack_from("<I", self.d, len(self.d) - 4)
            self.end = at if at <= len(self.d) - 4 else 0
            (count,), p = struct.unpack_from("<I", self.d, at), at + 4
            if count * 8 > len(self.d) - 4 - p:
                raise struct.error
            for _ in range(count):
                start, n = struct.unpack_from("<II", self.d, p)
                p += 8
                if n * 8 > len(self.d) - 4 - p:
                    raise struct.error
                members = [struct.unpack_from("<II", self.d, p + 8 * i) for i in range(n)]
                p += 8 * n
                self.by_start.setdefault(start, []).append(len(self.tables))
                self.tables.append((start, members))
        except struct.error:
            self.tables, self.by_start = [], {}
            self.end = 0
        root = self.tables[-1] if self.tables else (0, [])
        tid = len(self.tables) - 1 if self.tables else None
        self.scopes = [dict(start=0, base=0, table=dict(reversed(root[1])), far=0, tid=tid, end=None)]

    def _table1(self, at, base):
        if at + 4 > self.end:
            raise _Fail()
        (n,) = struct.unpack_from("<I", self.d, at)
        if n * 8 > self.end - at - 4:
            raise _Fail()
        ms = [struct.unpack_from("<II", self.d, at + 4 + 8 * i) for i in range(n)]
        return {m: base + o for m, o in reversed(ms)}, at + 4 + 8 * n

    def _seek(self, mid):
        if mid:
            off = self.scopes[-1]["table"].get(mid & 0xFFFFFFFF)
            if off is None:
                raise _Missing()
            self.pos = off

    def _take(self, n):
        if self.pos < 0 or self.pos + n > self.end:
            raise _Fail()
        b = self.d[self.pos:self.pos + n]
        self.pos += n
        sc = self.scopes[-1]
        sc["far"] = max(sc["far"], self.pos)
        return b

    def _open(self):
        start = self.pos
        if self.form1:
            (length,) = struct.unpack("<I", self._take(4))
            if length > self.end - start - 4:
                raise _Fail()
            table, self.pos = self._table1(start + 4, start)
            self.scopes.append(dict(start=start, base=start, table=table, far=self.pos, tid=None,
                                    end=start + 4 + length))
            return
        chain, cur = self.by_start.get(start, []), self.scopes[-1]["tid"]
        if cur in chain:   # first member of the current object is this object: the table filed before
            i = chain.index(cur)
            tid = chain[i - 1] if i > 0 else None
        else:
            tid = chain[-1] if chain else None
        table = dict(reversed(self.tables[tid][1])) if tid is not None else {}
        self.scopes.append(dict(start=start, base=start, table=table, far=start, tid=tid, end=None))

    def _leave(self):
        sc = self.scopes.pop()
        self.pos = sc["end"] if sc["end"] is not None else sc["far"]
        up = self.scopes[-1]
        up["far"] = max(up["far"], self.pos)

    def _min_size(self, t):
        if isinstance(t, str):
            return _PRIM[t][1] if t in _PRIM else 4
        if t[0] == "obj":
            return 8 if self.form1 else 0
        if t[0] == "map":
            return self._min_size(t[1]) + self._min_size(t[2])
        return 4

    def _count(self, per):
        (n,) = struct.unpack("<I", self._take(4))
        if n * per > self.end - self.pos or (per == 0 and n > len(self.tables)):
            raise _Fail()
        return n

    def value(self, mid, t):
        """Reads one value (member id or 0); raises _Missing/_Fail when the target stays unchanged."""
        self._seek(mid)
        if isinstance(t, str):
            if t == "str":
                (n,) = struct.unpack("<I", self._take(4))
                return ["str", _text(self._take(n))]
            (v,) = struct.unpack(_PRIM[t][0], self._take(_PRIM[t][1]))
            return [t, bool(v)] if t == "bool" else [t, v]
        kind = t[0]
        if kind == "obj":
            self._open()
            try:
                out = []
                for cid, ct in t[1]:
                    try:
                        out.append([cid, self.value(cid, ct)])
                    except (_Missing, _Fail):
                        pass
            finally:
                self._leave()
            return ["obj", out]
        if kind == "seq":
            n = self._count(self._min_size(t[1]))
            return ["seq", [self.value(0, t[1]) for _ in range(n)]]
        if kind == "map":
            n = self._count(self._min_size(t))
            return ["map", [[self.value(0, t[1]), self.value(0, t[2])] for _ in range(n)]]
        raise ValueError(kind)


def _s32(v):
    return struct.unpack("<i", struct.pack("<I", v & 0xFFFFFFFF))[0]


def _text(b):
    return b.decode("utf-8", "surrogateescape")


def decode(data, schema, form=0):
    r = Reader(data, form == 1)
    out = []
    for mid, t in schema:
        try:
            out.append([mid, r.value(mid, t)])
        except (_Missing, _Fail):
            pass
    return out


def _main(argv):
    form = 0
    if "--form" in argv:
        i = argv.index("--form")
        form = int(argv[i + 1])
        del argv[i:i + 2]
    if len(argv) >= 1 and argv[0] == "encode":
        sys.stdout.buffer.write(encode(json.load(sys.stdin), form))
        return 0
    if len(argv) >= 2 and argv[0] == "decode":
        with open(argv[1]) as f:
            schema = json.load(f)
        json.dump(decode(sys.stdin.buffer.read(), schema, form), sys.stdout, ensure_ascii=True)
        sys.stdout.write("\n")
        return 0
    sys.stderr.write(__doc__)
    return 1


if __name__ == "__main__":
    sys.exit(_main(sys.argv[1:]))
