#!/usr/bin/env python3
"""Names the tests a ctest run skipped, each with the reason the test gave.

Usage: skipped_tests.py JUNIT.xml [LABEL]

Reads the JUnit file of `ctest --output-junit` and prints how many tests were
skipped and, per test, the message GoogleTest printed after "Skipped" (what the
test's GTEST_SKIP() said). Exit code 0 whatever it finds.
"""
import re
import sys
import xml.etree.ElementTree as ET


def reason(output):
    lines = (output or "").splitlines()
    for i, line in enumerate(lines):
        if re.search(r"(^|: )Skipped$", line.strip()):
            said = []
            for more in lines[i + 1:]:
                if more.startswith("[  SKIPPED ]") or more.startswith("["):
                    break
                if more.strip():
                    said.append(more.strip())
            return " ".join(said) or "(no reason given)"
    return "(no reason given)"


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip())
        return 0
    label = sys.argv[2] if len(sys.argv) > 2 else sys.argv[1]
    try:
        root = ET.parse(sys.argv[1]).getroot()
    except (OSError, ET.ParseError) as e:
        print(f"{label}: no test results to read ({e})")
        return 0
    skipped = []
    for case in root.iter("testcase"):
        if case.find("skipped") is None:
            continue
        out = case.find("system-out")
        skipped.append((case.get("name"), reason(out.text if out is not None else "")))
    total = sum(1 for _ in root.iter("testcase"))
    if not skipped:
        print(f"{label}: {total} tests, none skipped.")
        return 0
    print(f"{label}: {total} tests, {len(skipped)} skipped:")
    for name, why in skipped:
        print(f"  {name}: {why}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
