#!/usr/bin/env python3
"""Runs many stream_oracle.py jobs in one process (a JSON list on stdin), one hex result a line on stdout.

Jobs: {"op": "encode", "form": F, "tree": T} gives the oracle's bytes for T; {"op": "reencode", "form": F,
"schema": S, "hex": H} decodes H with S and encodes the decoded tree again (through JSON, as the command line does).
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import stream_oracle  # noqa: E402

for job in json.load(sys.stdin):
    if job["op"] == "encode":
        out = stream_oracle.encode(job["tree"], job["form"])
    else:
        tree = stream_oracle.decode(bytes.fromhex(job["hex"]), job["schema"], job["form"])
        out = stream_oracle.encode(json.loads(json.dumps(tree)), job["form"])
    print(out.hex())
