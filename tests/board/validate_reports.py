#!/usr/bin/python3
"""Checks fwsim's JSON reports against docs/report.schema.json with Debian's python3-jsonschema.

validate_reports.py SCHEMA REPORT... : every report must hold to the schema, and the schema must
refuse a report it should not take (a key it does not know, a part of the wrong type), so that a
schema that accepts anything does not pass.
"""
import copy
import json
import sys

import jsonschema


def main():
    schema_path, reports = sys.argv[1], sys.argv[2:]
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)
    failed = False
    for path in reports:
        with open(path, encoding="utf-8") as f:
            report = json.load(f)
        for error in validator.iter_errors(report):
            where = "/".join(str(part) for part in error.absolute_path)
            print(f"{path}: at /{where}: {error.message}")
            failed = True
        if failed:
            continue
        unknown = copy.deepcopy(report)
        unknown["surprise"] = True
        mistyped = copy.deepcopy(report)
        mistyped["pool"]["leaked"] = "none"
        for what, wrong in (("an unknown key", unknown), ("a leak count that is text", mistyped)):
            if validator.is_valid(wrong):
                print(f"{path}: the schema takes the report with {what}")
                failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
