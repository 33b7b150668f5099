#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Validates Kestrove's JSON listings against the listing schema.

Usage: check_listing_schema.py SCHEMA FILE...

Each FILE holds JSON documents, one per line (JSON Lines), as UTF-8. Exits 0 when
every document is valid, 1 when any is not (each error printed with its file, line
and place in the document), 2 when the files hold no document, a file is not UTF-8
or a line is not JSON, or the schema is no valid draft 2020-12 schema.
"""
import json
import sys

from jsonschema import Draft202012Validator
from jsonschema.exceptions import SchemaError


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    with open(argv[1], encoding="utf-8") as f:
        schema = json.load(f)
    try:
        Draft202012Validator.check_schema(schema)
    except SchemaError as error:
        print(f"{argv[1]}: not a draft 2020-12 schema: {error.message}")
        return 2
    validator = Draft202012Validator(schema)
    documents = 0
    invalid = 0
    for path in argv[2:]:
        try:
            with open(path, encoding="utf-8", errors="strict") as f:
                lines = f.read().split("\n")
        except UnicodeDecodeError as error:
            print(f"{path}: not UTF-8: {error}")
            return 2
        for number, line in enumerate(lines, 1):
            if not line.strip():
                continue
            try:
                document = json.loads(line)
            except json.JSONDecodeError as error:
                print(f"{path}:{number}: not JSON: {error}")
                return 2
            documents += 1
            errors = sorted(validator.iter_errors(document), key=lambda e: list(map(str, e.absolute_path)))
            for error in errors:
                where = "/".join(str(part) for part in error.absolute_path) or "(document)"
                print(f"{path}:{number}: {where}: {error.message[:300]}")
            invalid += 1 if errors else 0
    if documents == 0:
        print("no documents to check")
        return 2
    return 1 if invalid else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
