#!/usr/bin/env python3
"""Every test of the suite has a CTest bound and the properties its helper gave it.

A helper records what it gives its tests in <build dir>/test-properties.jsonl: a GoogleTest case
by its program (CTest names the cases only when it lists them), any other test by its name. A
case must carry exactly its program's environment, fixtures and labels; any other test at least
its helper's (a folder may add its own). Whatever the helper, no environment entry lacks its
'=', and no test requires a fixture that no test sets up: both are what a list of properties
flattened into one shows.

Usage: check_test_properties.py <ctest> <build dir>
"""
import json
import subprocess
import sys


def listing_of(ctest, build):
    return json.loads(subprocess.run([ctest, "--test-dir", build, "--show-only=json-v1"],
                                     check=True, capture_output=True, text=True).stdout)


def records_of(path):
    with open(path, encoding="utf-8") as lines:
        return [json.loads(line) for line in lines if line.strip()]


def as_list(value):
    if value is None:
        return []
    return value if isinstance(value, list) else [value]


def faults_of(listing, records):
    by_program = {r["program"]: r for r in records if "program" in r}
    by_name = {r["test"]: r for r in records if "test" in r}
    tests = listing["tests"]
    set_up = {fixture for test in tests for p in test.get("properties", [])
              if p["name"] == "FIXTURES_SETUP" for fixture in as_list(p["value"])}
    seen = set()
    faults = []
    for test in tests:
        name = test["name"]
        properties = {p["name"]: p["value"] for p in test.get("properties", [])}
        have = {key: set(as_list(properties.get(prop))) for key, prop in
                (("environment", "ENVIRONMENT"), ("fixtures", "FIXTURES_REQUIRED"),
                 ("labels", "LABELS"))}
        if not properties.get("TIMEOUT"):
            faults.append(f"{name}: no TIMEOUT")
        for entry in sorted(have["environment"]):
            if "=" not in entry:
                faults.append(f"{name}: environment entry '{entry}' sets nothing")
        for fixture in sorted(have["fixtures"] - set_up):
            faults.append(f"{name}: requires fixture '{fixture}', which no test sets up")

        command = test.get("command") or [""]
        record, exact = by_name.get(name), False
        if record is None and command[0] in by_program:
            record, exact = by_program[command[0]], True
        if record is None:
            continue
        seen.add(id(record))
        for key in ("environment", "fixtures", "labels"):
            wanted = set(record[key])
            if exact and have[key] != wanted:
                faults.append(f"{name}: {key} {sorted(have[key])}, its helper gave "
                              f"{sorted(wanted)}")
            elif not exact and not wanted <= have[key]:
                faults.append(f"{name}: {key} lacks {sorted(wanted - have[key])}")
    for record in records:
        if id(record) not in seen:
            faults.append(f"{record.get('test') or record.get('program')}: no such test")
    return faults


def main():
    ctest, build = sys.argv[1], sys.argv[2]
    listing = listing_of(ctest, build)
    faults = faults_of(listing, records_of(f"{build}/test-properties.jsonl"))
    for fault in faults:
        print(fault)
    print(f"{len(listing['tests'])} tests, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
