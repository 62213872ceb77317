#!/usr/bin/env python3
"""The engine's Lua host against outside references: error texts against the lua5.1 interpreter,
the random generator against a plain MT19937, convertEncoding against Python's codecs and LuaSocket
against a TCP echo server on the loopback.
Usage: outside_checks.py LUA_CHUNK_TOOL"""
import socket
import subprocess
import sys
import threading

TOOL = sys.argv[1]
failures = []


def check(name, actual, expected):
    if actual != expected:
        failures.append("%s: expected %r, got %r" % (name, expected, actual))


def tool(*args):
    return subprocess.run([TOOL] + list(args), stdout=subprocess.PIPE, check=True, timeout=60).stdout.decode()


# Error texts: loadstring(source, source) and a pcall of the chunk, in the stand-alone interpreter.
SOURCES = ["x =", "error('boom')", "error({})", "local t = nil; return t.x", "error(42)", "return 1 +",
           "for i = 1 do end", "\nlocal a = {}\na.b.c = 1", "error('no level', 0)", "x = 'unfinished"]
REFERENCE = r"""
local src = arg[1]
local f, err = loadstring(src, src)
if not f then print('error: ' .. err) return end
local ok, e = pcall(f)
if not ok then
  print('error: ' .. ((type(e) == 'string' or type(e) == 'number') and tostring(e) or '(error object is not a string)'))
end
"""
for source in SOURCES:
    # The reference script comes on standard input; the source is its first argument.
    expected = subprocess.run(["lua5.1", "-", source], input=REFERENCE.encode(), stdout=subprocess.PIPE,
                              check=True).stdout.decode()
    check("error of %r" % source, tool(source), expected)


# MT19937 seeded from one 32-bit value; a draw is the output modulo 65536.
def mt19937(seed):
    state = [seed]
    for i in range(1, 624):
        state.append((1812433253 * (state[-1] ^ (state[-1] >> 30)) + i) & 0xFFFFFFFF)
    index = 624
    while True:
        if index == 624:
            for i in range(624):
                y = (state[i] & 0x80000000) | (state[(i + 1) % 624] & 0x7FFFFFFF)
                state[i] = state[(i + 397) % 624] ^ (y >> 1) ^ (0x9908B0DF if y & 1 else 0)
            index = 0
        y = state[index]
        index += 1
        y ^= y >> 11
        y ^= (y << 7) & 0x9D2C5680
        y ^= (y << 15) & 0xEFC60000
        y ^= y >> 18
        yield y


for seed in (5489, 1, 123456789):
    generator = mt19937(seed)
    expected = "".join("%d\n" % (next(generator) % 65536) for _ in range(5))
    check("random seed %d" % seed,
          tool("--seed", str(seed), "function main(e) for i = 1, 5 do print(e:random()) end end"), expected)

# convertEncoding against Python's codecs (cp932 and euc_jp for characters both tables agree on).
TEXT = "あいう漢字テスト"
for name, codec in (("sjis", "cp932"), ("euc", "euc_jp"), ("jis", "iso2022_jp")):
    code = ("function main(e) local s = e:convertEncoding{source = '%s', from = 'utf8', to = '%s'} "
            "print((s:gsub('.', function(c) return string.format('%%02x', c:byte()) end))) end") % (TEXT, name)
    check("convertEncoding to " + name, tool(code).strip(), TEXT.encode(codec).hex())

# LuaSocket's core inside the engine's state: a line to an echo server and back.
server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(1)
port = server.getsockname()[1]


def echo():
    connection, _ = server.accept()
    with connection:
        data = b""
        while not data.endswith(b"\n"):
            chunk = connection.recv(100)
            if not chunk:
                break
            data += chunk
        connection.sendall(data.upper())


thread = threading.Thread(target=echo, daemon=True)
thread.start()
code = ("local c = assert(socket.tcp()) c:settimeout(10) assert(c:connect('127.0.0.1', %d)) "
        "assert(c:send('ping\\n')) print((c:receive('*l'))) c:close()") % port
check("socket echo", tool(code), "PING\n")
thread.join(10)

for failure in failures:
    print("FAIL " + failure)
print("%d checks failed" % len(failures) if failures else "all outside checks passed")
sys.exit(1 if failures else 0)
