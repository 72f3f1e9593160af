#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Writes vectors.tsv: the percentage texts and tokens of every body count a game can reach,
# computed here independently of the game and the page (decimal arithmetic, hashlib's MD5).
# Run once by hand: python3 tests/data/make-vectors.py > tests/data/vectors.tsv
import hashlib
from decimal import Decimal, ROUND_HALF_EVEN

SALT = "k%T9#v!Q2"    # a fixed test salt, not the build's
CELLS, START, LAST_RECORD = 540, 10, 549
FORMS = [("point", "."), ("comma", ","), ("arabic", "\u066b")]


def hundredths(body):
    position = min(body, CELLS)  # the progress bar stops at the full field
    return (Decimal(position * 100) / CELLS).quantize(Decimal("0.01"), ROUND_HALF_EVEN)


def percent(body, separator):
    return format(hundredths(body).normalize(), "f").replace(".", separator)


def token(text):
    return hashlib.md5((SALT + text).encode("utf-8")).hexdigest()


print("# The game's percentage texts and tokens, one row per body count, from tests/data/make-vectors.py")
print("# (decimal arithmetic and Python's hashlib, not the game's or the page's code). Read by the C++")
print("# tests (tests/support/vectors.h) and by PHPUnit (highscore/tests/Support/Vectors.php).")
print("# score: (body - 10) foods at level 1 + body % 9. point, comma, arabic: the game's text in each")
print("# locale form; table: the page's column, always two decimals. Tokens: MD5 of salt and text, UTF-8.")
print("salt\t" + SALT)
print("\t".join(["body", "score"] + [f for f, _ in FORMS] + ["table", "score_token"] + [f + "_token" for f, _ in FORMS]))
for body in range(START, LAST_RECORD + 1):
    score = (body - START) * (1 + body % 9)
    texts = [percent(body, s) for _, s in FORMS]
    print("\t".join([str(body), str(score)] + texts + [format(hundredths(body), "f").replace(".", ","), token(str(score))] + [token(t) for t in texts]))
