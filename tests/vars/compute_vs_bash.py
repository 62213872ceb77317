#!/usr/bin/env python3
"""Differential test of the expression evaluator against bash's $(( )), which has the same
precedence for this operator subset and C division and remainder.

The generated expressions keep inside what both agree on: operands too small to overflow 32 bits
(bash is 64-bit), no leading zeros (bash reads 010 as octal), divisors that are non-zero literals
(bash short-circuits && and ||, the evaluator does not), and signs only in front of literals.

usage: compute_vs_bash.py COMPUTE_CLI [COUNT] [SEED]
"""
import random
import subprocess
import sys

OPERATORS = ["*", "/", "%", "+", "-", "<", ">", "<=", ">=", "==", "!=", "&&", "||"]
MAX_LEAVES = 6  # 30^6 stays below 2^31


def literal(rng, nonzero=False):
    value = rng.randint(1 if nonzero else 0, 30)
    sign = rng.choice(["", "", "-", "+"])
    return sign + str(value)


def expression(rng, budget):
    """Returns (text, leaves used)."""
    parts = []
    used = 0
    count = rng.randint(1, max(1, min(4, budget[0])))
    for i in range(count):
        if i > 0:
            op = rng.choice(OPERATORS)
            parts.append(op)
            if op in ("/", "%"):
                parts.append(literal(rng, nonzero=True))
                budget[0] -= 1
                continue
        if budget[0] > 2 and rng.random() < 0.25:
            inner = expression(rng, budget)
            parts.append("(" + inner + ")")
        else:
            parts.append(literal(rng))
            budget[0] -= 1
        if budget[0] <= 0:
            break
    return " ".join(parts)


def main():
    cli = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 3000
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 20240601)
    cases = [expression(rng, [MAX_LEAVES]) for _ in range(count)]
    script = "".join("echo $((%s))\n" % case for case in cases)
    expected = subprocess.run(["bash"], input=script, capture_output=True, text=True, check=True).stdout.splitlines()
    actual = subprocess.run([cli], input="\n".join(cases) + "\n", capture_output=True, text=True,
                            check=True).stdout.splitlines()
    if len(expected) != len(cases) or len(actual) != len(cases):
        print("line counts differ: %d cases, bash %d, evaluator %d" % (len(cases), len(expected), len(actual)))
        return 1
    failures = [(c, e, a) for c, e, a in zip(cases, expected, actual) if e != a]
    for case, e, a in failures[:20]:
        print("%s: bash %s, evaluator %s" % (case, e, a))
    print("%d expressions, %d differ" % (len(cases), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
