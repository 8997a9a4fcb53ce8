#!/usr/bin/python3
"""Prints one line that counts the tests of a ctest run that did not run, and why.

    skip_summary.py RESULTS.xml

RESULTS.xml is what `ctest --output-junit` wrote. A test skipped with
GTEST_SKIP() gives its message as the reason, a disabled test "disabled",
any other test that did not run the last line ctest kept of it. Equal reasons
are counted together, the most frequent first:

    skipped 7: 5 need the corpus at /work/shared/corpus (set KORVANE_CORPUS), 1 needs a non-root user (...), 1 disabled

A reason that starts with "needs " reads as a sentence with its count, any
other is quoted after it. Exits 1
when the results cannot be read.
"""

import re
import sys
import xml.etree.ElementTree as ElementTree

# The text GoogleTest prints between "file:line: Skipped" and the test's
# "[  SKIPPED ]" line.
GTEST_SKIP_MESSAGE = re.compile(r": Skipped\n(.*?)\n?\[  SKIPPED \]", re.DOTALL)


def reason_of(testcase):
    if testcase.get("status") == "disabled":
        return "disabled"
    output = testcase.findtext("system-out") or ""
    found = GTEST_SKIP_MESSAGE.search(output)
    if found:
        return " ".join(found.group(1).split()) or "no reason given"
    lines = [line.strip() for line in output.splitlines() if line.strip()]
    if lines:
        return lines[-1]
    skipped = testcase.find("skipped")
    return (skipped.get("message") if skipped is not None else "") or "no reason given"


def phrase(count, reason):
    if reason.startswith("needs "):
        return f"{count} {'needs' if count == 1 else 'need'} {reason[len('needs '):]}"
    if reason == "disabled":
        return f"{count} disabled"
    return f'{count} ("{reason}")'


def summary(testcases):
    counts = {}  # in the order the reasons first appear
    for testcase in testcases:
        if testcase.get("status") in ("notrun", "disabled"):
            reason = reason_of(testcase)
            counts[reason] = counts.get(reason, 0) + 1
    total = sum(counts.values())
    if total == 0:
        return "skipped 0"
    ordered = sorted(counts.items(), key=lambda item: -item[1])
    return f"skipped {total}: " + ", ".join(phrase(count, reason) for reason, count in ordered)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: skip_summary.py RESULTS.xml")
    path = sys.argv[1]
    try:
        root = ElementTree.parse(path).getroot()
    except (OSError, ElementTree.ParseError) as error:
        print(f"skipped: no test results in '{path}' ({error})")
        return 1
    print(summary(root.iter("testcase")))
    return 0


if __name__ == "__main__":
    sys.exit(main())
