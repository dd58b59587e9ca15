#!/usr/bin/env python3
"""Every test that runs a Qt Test program has a CTest bound and Qt Test's watchdog just beneath it.

The watchdog's deadline can span several functions on a loaded machine, so a watchdog shorter
than the program's whole bound can end a healthy program. Below the bound it still fires first
on a real hang and names the function.

Usage: check_qt_test_bounds.py <ctest> <build dir>
"""
import os
import sys

from check_test_properties import listing_of

QT_TEST_LIBRARIES = (b"libQt5Test.so.5", b"libQt5QuickTest.so.5")


def links_qt_test(path, known={}):
    if path not in known:
        with open(path, "rb") as program:
            image = program.read()
        known[path] = image.startswith(b"\x7fELF") and any(
            library in image for library in QT_TEST_LIBRARIES)
    return known[path]


def runs_qt_test(command):
    return any(os.path.isabs(argument) and os.path.isfile(argument) and links_qt_test(argument)
               for argument in command)


def main():
    ctest, build = sys.argv[1], sys.argv[2]
    faults = []
    checked = 0
    for test in listing_of(ctest, build)["tests"]:
        if not runs_qt_test(test.get("command", [])):
            continue
        checked += 1
        properties = {p["name"]: p["value"] for p in test.get("properties", [])}
        timeout = properties.get("TIMEOUT")
        watchdog = [e.split("=", 1)[1] for e in properties.get("ENVIRONMENT", [])
                    if e.startswith("QTEST_FUNCTION_TIMEOUT=")]
        name = test["name"]
        if not timeout:
            faults.append(f"{name}: no TIMEOUT")
            continue
        if not watchdog:
            faults.append(f"{name}: no QTEST_FUNCTION_TIMEOUT")
            continue
        watchdog_s = int(watchdog[-1]) / 1000
        if not 0.5 * timeout <= watchdog_s < timeout:
            faults.append(f"{name}: watchdog {watchdog_s:g} s against a bound of {timeout:g} s")
    if checked == 0:
        faults.append("no test runs a Qt Test program")
    for fault in faults:
        print(fault)
    print(f"{checked} tests run Qt Test programs, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
