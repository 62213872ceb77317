#!/usr/bin/env bash
# Runs the real executable headless on small game folders, as a game maker would.
set -euo pipefail
engine=$(realpath "${1:?usage: headless_runs.sh KAVELIN}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir -p "$work/game"
printf '[WINDOWS]\nWIDTH=1280\nHEIGHT=720\nCHARSET=UTF-8\n' > "$work/game/system.ini"
printf '[&linetag allow=0]\nhello@\n' > "$work/game/main.iet"

# 600 fixed-step frames take no sleeping: a few seconds at most even under sanitizers.
start=$(date +%s)
"$engine" -game "$work/game" -headless -fixedstep -frames 600 || fail "exit status $?"
[ $(( $(date +%s) - start )) -le 20 ] || fail "600 fixed-step frames took too long"

# A missing boot script is reported on stderr (no display) and the process still exits 0.
rm "$work/game/main.iet"
"$engine" -game "$work/game" -headless -fixedstep -frames 5 2> "$work/err" || fail "boot failure exit status"
grep -q '起動スクリプトの読み込みに失敗しました。' "$work/err" || fail "no boot-failure report: $(cat "$work/err")"
printf '[&linetag allow=0]\nhello@\n' > "$work/game/main.iet"

# -input is read relative to where the engine was started; malformed lines are reported with their number.
printf '2 click 10 10\n3 jump\n' > "$work/input.txt"
(cd "$work" && "$engine" -game game -headless -fixedstep -frames 5 -input input.txt 2> "$work/err") || fail "-input run"
grep -q 'input.txt: line 2' "$work/err" || fail "malformed input line not reported: $(cat "$work/err")"

# -shots writes a PNG of the drawn frame, relative to where the engine was started; it decodes to the game's
# size (an empty scene: black). A bad list, or a frame the run never reaches, fails the run.
(cd "$work" && "$engine" -game game -headless -fixedstep -frames 10 -shots 5:a.png,10:shots/../b.png 2> "$work/err") \
  || fail "-shots run: $(cat "$work/err")"
grep -q "screenshot of frame 5 written to $work/a.png" "$work/err" || fail "shot path not printed: $(cat "$work/err")"
python3 - "$work/a.png" "$work/b.png" <<'PY' || fail "screenshots do not decode as the frame"
import struct, sys, zlib
for path in sys.argv[1:]:
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        assert zlib.crc32(kind + body) == struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])[0], path
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour = header[:4]
    assert (width, height, depth, colour) == (1280, 720, 8, 2), (path, header)
    raw = zlib.decompress(idat)
    assert len(raw) == height * (1 + width * 3), path
    rows = [raw[y * (1 + width * 3) + 1:(y + 1) * (1 + width * 3)] for y in range(height)]
    assert all(set(row) <= {0} for row in rows), path  # filter 0 rows of black, or deltas of 0
PY
"$engine" -game "$work/game" -headless -fixedstep -frames 3 -shots 5 2> "$work/err" && fail "a bad -shots list was accepted"
grep -q 'bad screenshot request' "$work/err" || fail "bad -shots list not reported: $(cat "$work/err")"
"$engine" -game "$work/game" -headless -fixedstep -frames 3 -shots "9:$work/late.png" 2> "$work/err" \
  && fail "a screenshot past the last frame counted as success"
grep -q 'was not taken' "$work/err" || fail "missing screenshot not reported: $(cat "$work/err")"
[ ! -e "$work/late.png" ] || fail "a screenshot of a frame never drawn"

# A second process of a game with PREVENT_MULTIPLE_PROCESS exits silently while the first runs.
name="headless-test-$$"
printf '[WINDOWS]\nPREVENT_MULTIPLE_PROCESS=%s\n' "$name" > "$work/game/system.ini"
"$engine" -game "$work/game" -headless -frames 100000 > "$work/out1" 2>&1 &
first=$!
lock="${XDG_RUNTIME_DIR:-/tmp}/kavelin-$(printf %s "$name" | sha1sum | cut -d' ' -f1).lock"
for _ in $(seq 100); do
  [ -f "$lock" ] && ! flock -n "$lock" true && break
  sleep 0.1
done
flock -n "$lock" true && fail "the first process holds no lock"
timeout 10 "$engine" -game "$work/game" -headless -fixedstep -frames 100000 > "$work/out2" 2>&1 || fail "second start exit status"
[ -s "$work/out2" ] && fail "second start was not silent: $(cat "$work/out2")"
if ! kill -TERM "$first" 2>/dev/null; then
  status=0
  wait "$first" || status=$?
  fail "the first process ended early (status $status): $(cat "$work/out1")"
fi
wait "$first" || fail "the first process did not end cleanly on SIGTERM: $(cat "$work/out1")"
echo "headless runs: ok"
