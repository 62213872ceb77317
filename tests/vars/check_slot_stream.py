#!/usr/bin/env python3
"""Decodes the save slot written by slot_dump with a reader of the trailing-index stream form written
here from the format description, and checks what the slot holds: the quote characters as member 1,
the game variables as member 2 (sorted by name, strings only, no "g.", "s." or "t." names), and the
local scopes after the table as member 3, each laid out the same way.

usage: check_slot_stream.py SLOT_DUMP
"""
import struct
import subprocess
import sys


def u32(data, at):
    return struct.unpack_from("<I", data, at)[0]


def read_index(data):
    """Returns the scope tables in closing order: (start, {id: offset}, [ids in table order])."""
    at = u32(data, len(data) - 4)
    count = u32(data, at)
    at += 4
    tables = []
    for _ in range(count):
        start, members = u32(data, at), u32(data, at + 4)
        at += 8
        pairs = [struct.unpack_from("<iI", data, at + 8 * i) for i in range(members)]
        at += 8 * members
        tables.append((start, dict(pairs), [p[0] for p in pairs]))
    return tables


def read_string(data, at):
    length = u32(data, at)
    return data[at + 4:at + 4 + length], at + 4 + length


def read_table(data, at):
    count = u32(data, at)
    at += 4
    entries = []
    for _ in range(count):
        key, at = read_string(data, at)
        value, at = read_string(data, at)
        entries.append((key, value))
    return entries


def check_scope(data, tables, start, filed_before, expect_table, expect_quotes, failures, label):
    """Checks the scope of a store starting at start; returns the offset where it ends."""
    candidates = [i for i in range(filed_before) if tables[i][0] == start]
    if not candidates:
        failures.append("%s: no scope table at offset %d" % (label, start))
        return start
    _, members, order = tables[candidates[-1]]
    if order != [1, 2, 3] or not members[1] < members[2] < members[3]:
        failures.append("%s: members %s at %s, expected 1, 2, 3 in stream order" % (label, order, members))
        return start
    quotes = data[members[1] + 4:members[1] + 4 + u32(data, members[1])]
    if quotes != expect_quotes:
        failures.append("%s: quotes %r" % (label, quotes))
    entries = read_table(data, members[2])
    keys = [k for k, _ in entries]
    if keys != sorted(keys):
        failures.append("%s: table not in sorted order: %r" % (label, keys))
    if any(k[:2] in (b"g.", b"s.", b"t.") for k in keys):
        failures.append("%s: table holds a g., s. or t. name: %r" % (label, keys))
    if dict(entries) != expect_table:
        failures.append("%s: table %r, expected %r" % (label, dict(entries), expect_table))
    return members[3]


def main():
    data = subprocess.run([sys.argv[1]], capture_output=True, check=True).stdout
    tables = read_index(data)
    failures = []
    root_start, root, _ = tables[-1]
    if root_start != 0 or 1 not in root:
        print("root scope lacks member 1")
        return 1
    expected = {b"zeta": b"last", b"f.n": b"-12", b"alpha": b"a b", b"B": b""}
    scopes_at = check_scope(data, tables, root[1], len(tables) - 1, expected, b"'", failures, "store")
    count = u32(data, scopes_at)
    if count != 2:
        failures.append("scope count %d, expected 2" % count)
    else:
        # Objects in a sequence follow each other; the first starts right after the count and each
        # one ends after its own (empty) scope count.
        at = scopes_at + 4
        for i, table in enumerate(({b"text": b"abc"}, {b"inner": b"5"})):
            filed = len(tables) - 1
            inner_scopes = check_scope(data, tables, at, filed, table, b"", failures, "scope %d" % i)
            if inner_scopes == at or u32(data, inner_scopes) != 0:
                failures.append("scope %d: nested scope count missing or not 0" % i)
                break
            at = inner_scopes + 4
    for failure in failures:
        print(failure)
    print("slot stream: %d problem(s)" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
