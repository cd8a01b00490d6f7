#!/usr/bin/env python3
"""Keeps the results of scripts/test.sh's suites and prints its summary.

Usage:
  test_summary.py tests RESULTS LABEL XML STATUS   a test run: ctest's JUnit
                                                  file or GoogleTest's XML
  test_summary.py fuzz RESULTS LABEL LOG STATUS    a libFuzzer run and its output
  test_summary.py report RESULTS STATUS [STEP]     the summary of all of them

RESULTS is a folder where each record is kept (one JSON line a suite, in the
order they ran). STATUS is the exit status of the run (of the whole script for
`report`; STEP names what it was doing when it ended). The report lists each
suite with its tests run, failed and skipped (a fuzz target with its runs),
then the outcome, and ends with the line

  total: N passed, N failed, N skipped

where each fuzz target counts as one test. A suite that ended with a non-zero
status without a failed test in its results (a sanitizer that stopped the
program, a missing results file) counts one failed test; so does a step of
the script that failed before any suite could say so (a build), and a test
run that left no results to read. Exit code 0
whatever it finds (the caller keeps its own status).
"""
import json
import os
import re
import sys
import xml.etree.ElementTree as ET


def count_tests(path):
    """(passed, failed, skipped) of a ctest JUnit or GoogleTest XML file, or
    None when there is no readable file."""
    try:
        root = ET.parse(path).getroot()
    except (OSError, ET.ParseError):
        return None
    passed = failed = skipped = 0
    for case in root.iter("testcase"):
        status = case.get("status", "")
        result = case.get("result", "")
        if case.find("failure") is not None or case.find("error") is not None or status == "fail":
            failed += 1
        elif (case.find("skipped") is not None or result in ("skipped", "suppressed")
              or status in ("notrun", "disabled")):
            skipped += 1
        else:
            passed += 1
    return passed, failed, skipped


def count_fuzz_runs(path):
    """The inputs a libFuzzer run executed, from its output; None if unknown."""
    try:
        with open(path, errors="replace") as f:
            text = f.read()
    except OSError:
        return None
    m = re.findall(r"stat::number_of_executed_units:\s*(\d+)", text)
    if m:
        return int(m[-1])
    m = re.findall(r"Done (\d+) runs", text)
    if m:
        return int(m[-1])
    m = re.findall(r"^#(\d+)\s", text, re.M)
    return int(m[-1]) if m else None


def append(results, record):
    os.makedirs(results, exist_ok=True)
    with open(os.path.join(results, "records.jsonl"), "a") as f:
        f.write(json.dumps(record) + "\n")


def read(results):
    records = []
    try:
        with open(os.path.join(results, "records.jsonl")) as f:
            for line in f:
                if line.strip():
                    records.append(json.loads(line))
    except OSError:
        pass
    return records


def effective_failed(r):
    """Failed tests of a record, one at least when its run did not succeed or
    left no results to read."""
    if r["failed"] > 0:
        return r["failed"]
    return 1 if r["status"] != 0 or (r["kind"] == "tests" and r["passed"] is None) else 0


def report(results, status, step):
    records = read(results)
    lines = []
    passed = failed = skipped = 0
    width = max([len(r["label"]) for r in records] + [10])
    for r in records:
        f = effective_failed(r)
        if r["kind"] == "fuzz":
            runs = "unknown" if r["runs"] is None else str(r["runs"])
            what = f"{runs} runs, " + ("no finding" if f == 0 else "a finding or a failure")
            passed += 1 - min(f, 1)
            failed += min(f, 1)
        else:
            if r["passed"] is None:
                what = "no results read"
            else:
                run = r["passed"] + r["failed"]
                what = f"{run} run, {r['failed']} failed, {r['skipped']} skipped"
                passed += r["passed"]
                skipped += r["skipped"]
            failed += f
        outcome = "ok" if f == 0 else f"FAILED (exit {r['status']})"
        lines.append(f"  {r['label']:<{width}}  {what}  {outcome}")
    if status != 0 and not any(effective_failed(r) for r in records):
        # The script ended on a step that is no suite (a build, a setup).
        failed += 1
        lines.append(f"  {step or 'a step of the script':<{width}}  FAILED (exit {status})")
    print("==== test summary ====")
    for line in lines:
        print(line)
    if status == 0 and failed == 0:
        print("outcome: every suite passed")
    else:
        where = f" at: {step}" if step else ""
        print(f"outcome: FAILED{where} (exit {status if status else 1})")
    print(f"total: {passed} passed, {failed} failed, {skipped} skipped")


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip())
        return 0
    kind, results = argv[1], argv[2]
    if kind == "tests" and len(argv) == 6:
        counts = count_tests(argv[4])
        p, f, s = counts if counts else (None, 0, 0)
        append(results, {"kind": "tests", "label": argv[3], "passed": p, "failed": f, "skipped": s,
                         "status": int(argv[5])})
    elif kind == "fuzz" and len(argv) == 6:
        append(results, {"kind": "fuzz", "label": argv[3], "runs": count_fuzz_runs(argv[4]), "failed": 0,
                         "status": int(argv[5])})
    elif kind == "report" and len(argv) in (4, 5):
        report(results, int(argv[3]), argv[4] if len(argv) == 5 else "")
    else:
        print(__doc__.strip())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
