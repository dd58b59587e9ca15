#!/usr/bin/env python3
"""The suite's property check finds each way a test can lose its bound or its helper's settings."""
import copy
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_test_properties import faults_of  # noqa: E402

GTEST_ENV = ["ASAN_OPTIONS=detect_leaks=1", "UBSAN_OPTIONS=print_stacktrace=1"]
QT_ENV = ["QT_QPA_PLATFORM=offscreen", "ASAN_OPTIONS=detect_leaks=1", "TSAN_OPTIONS=x"]

RECORDS = [
    {"program": "/b/http_get_test", "environment": GTEST_ENV, "fixtures": ["peers"],
     "labels": ["http"]},
    {"program": "/b/sdk_text_test", "environment": GTEST_ENV, "fixtures": [],
     "labels": ["sdk"]},
    {"test": "gui_tst_dialog", "environment": QT_ENV, "fixtures": [], "labels": ["gui"]},
]


def test(name, command, **properties):
    return {"name": name, "command": command,
            "properties": [{"name": k, "value": v} for k, v in properties.items()]}


def whole_suite():
    return {"tests": [
        test("peers_up", ["/b/peers"], FIXTURES_SETUP=["peers"], TIMEOUT=60),
        test("Get.Redirect", ["/b/http_get_test", "--gtest_filter=Get.Redirect"],
             ENVIRONMENT=GTEST_ENV, FIXTURES_REQUIRED=["peers"], LABELS=["http"], TIMEOUT=1800),
        test("Text.Trim", ["/b/sdk_text_test", "--gtest_filter=Text.Trim"],
             ENVIRONMENT=GTEST_ENV, LABELS=["sdk"], TIMEOUT=1800),
        test("gui_tst_dialog", ["/usr/bin/cmake", "-P", "run.cmake", "/b/gui_tst_dialog"],
             ENVIRONMENT=QT_ENV + ["QTEST_FUNCTION_TIMEOUT=870000"], LABELS=["gui"],
             TIMEOUT=900),
        test("app_smoke", ["/bin/sh", "smoke.sh"], TIMEOUT=900),
    ]}


def changed(name, **properties):
    """The whole suite with the named test's properties replaced; None drops one."""
    suite = copy.deepcopy(whole_suite())
    for entry in suite["tests"]:
        if entry["name"] == name:
            values = {p["name"]: p["value"] for p in entry["properties"]}
            values.update(properties)
            entry["properties"] = [{"name": k, "value": v} for k, v in values.items()
                                   if v is not None]
    return suite


class CheckTestProperties(unittest.TestCase):
    def test_whole_suite_passes(self):
        self.assertEqual(faults_of(whole_suite(), RECORDS), [])

    def test_each_fault_is_named(self):
        rows = [
            ("a case without a bound", changed("Get.Redirect", TIMEOUT=None),
             "Get.Redirect: no TIMEOUT"),
            ("a script without a bound", changed("app_smoke", TIMEOUT=None),
             "app_smoke: no TIMEOUT"),
            # What joining a fixture-less case's properties into one list made of them.
            ("flattened, no fixtures",
             changed("Text.Trim", ENVIRONMENT=None, FIXTURES_REQUIRED=["ENVIRONMENT"],
                     **{"ASAN_OPTIONS=detect_leaks=1": "UBSAN_OPTIONS=print_stacktrace=1"}),
             "Text.Trim: requires fixture 'ENVIRONMENT', which no test sets up"),
            ("a case's environment dropped", changed("Text.Trim", ENVIRONMENT=None),
             "Text.Trim: environment [], its helper gave " + str(sorted(GTEST_ENV))),
            ("a case given more than its program's",
             changed("Text.Trim", ENVIRONMENT=GTEST_ENV + ["EXTRA=1"]),
             "Text.Trim: environment " + str(sorted(GTEST_ENV + ["EXTRA=1"]))
             + ", its helper gave " + str(sorted(GTEST_ENV))),
            ("a case's fixture dropped", changed("Get.Redirect", FIXTURES_REQUIRED=None),
             "Get.Redirect: fixtures [], its helper gave ['peers']"),
            ("a property name in the environment",
             changed("app_smoke", ENVIRONMENT=["A=1", "TIMEOUT"]),
             "app_smoke: environment entry 'TIMEOUT' sets nothing"),
            ("a Qt Test program's environment overwritten",
             changed("gui_tst_dialog", ENVIRONMENT=["QTEST_FUNCTION_TIMEOUT=870000"]),
             "gui_tst_dialog: environment lacks " + str(sorted(QT_ENV))),
        ]
        for what, suite, fault in rows:
            with self.subTest(what):
                self.assertIn(fault, faults_of(suite, RECORDS))

    def test_a_program_without_cases_is_named(self):
        suite = whole_suite()
        suite["tests"] = [t for t in suite["tests"] if t["name"] != "Text.Trim"]
        self.assertEqual(faults_of(suite, RECORDS), ["/b/sdk_text_test: no such test"])


if __name__ == "__main__":
    unittest.main()
