#!/usr/bin/env python3
"""The numbers of the tests of the sanitizer pass (scripts/test), from
`ctest --show-only=json-v1` on standard input: every test with a label that
FULL matches, and the share of the tests with a label that SHARE matches
whose name's CRC-32 modulo SHARES is KEY. Prints them separated by commas.

    test_share.py FULL SHARE KEY SHARES
"""
import json
import re
import sys
import zlib


def main():
    full, share, key, shares = re.compile(sys.argv[1]), re.compile(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    tests = json.load(sys.stdin)["tests"]
    chosen = []
    for number, test in enumerate(tests, start=1):
        labels = []
        for prop in test.get("properties", []):
            if prop["name"] == "LABELS":
                labels = prop["value"]
        if any(full.search(l) for l in labels):
            chosen.append(number)
        elif any(share.search(l) for l in labels) and zlib.crc32(test["name"].encode()) % shares == key % shares:
            chosen.append(number)
    if not chosen:
        sys.exit("no test chosen")
    print(",".join(map(str, chosen)))


if __name__ == "__main__":
    main()
