#!/usr/bin/python3
"""Validates SARIF logs against the official SARIF 2.1.0 schema.

Usage: sarif_validate.py SCHEMA LOG...   Exit 0 when every log is valid, 1
otherwise (each error printed), 3 when python3-jsonschema is not installed.
"""
import json
import sys

try:
    import jsonschema
except ImportError:
    print("python3-jsonschema is not installed", file=sys.stderr)
    sys.exit(3)


def main(schema_path, logs):
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    validator = jsonschema.Draft7Validator(schema)
    failed = False
    for path in logs:
        with open(path, encoding="utf-8") as f:
            log = json.load(f)
        for error in sorted(validator.iter_errors(log), key=lambda e: list(e.path)):
            failed = True
            where = "/".join(str(p) for p in error.absolute_path)
            print(f"{path}: {where}: {error.message}", file=sys.stderr)
        # What the schema cannot say: every result names a known rule.
        run = log["runs"][0]
        rules = run["tool"]["driver"].get("rules", [])
        for result in run.get("results", []):
            if "ruleIndex" in result and rules[result["ruleIndex"]]["id"] != result["ruleId"]:
                failed = True
                print(f"{path}: ruleIndex does not match ruleId {result['ruleId']}",
                      file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2:]))
