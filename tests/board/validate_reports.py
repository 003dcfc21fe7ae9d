#!/usr/bin/python3
"""Checks fwsim's JSON documents against their schema with Debian's python3-jsonschema.

validate_reports.py [--mistype KEY.KEY] SCHEMA REPORT... : every document must hold to the schema
(docs/report.schema.json for reports, docs/fault-sweep.schema.json for sweeps), and the schema must
refuse a document it should not take (a key it does not know, a count that is text: the one
--mistype names, pool.leaked by default), so that a schema that accepts anything does not pass.
"""
import copy
import json
import sys

import jsonschema


def main():
    arguments = sys.argv[1:]
    mistype = ["pool", "leaked"]
    if arguments[:1] == ["--mistype"]:
        mistype, arguments = arguments[1].split("."), arguments[2:]
    schema_path, reports = arguments[0], arguments[1:]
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
        parent = mistyped
        for key in mistype[:-1]:
            parent = parent[key]
        parent[mistype[-1]] = "none"
        for what, wrong in (("an unknown key", unknown), ("a leak count that is text", mistyped)):
            if validator.is_valid(wrong):
                print(f"{path}: the schema takes the report with {what}")
                failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
