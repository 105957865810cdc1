#!/usr/bin/python3
"""Validates corvane-cli's JSON documents against the schemas of tests/cli/schema.

usage: validate_json.py SCHEMA_DIR NAME [--lines] < documents

NAME is a schema's file name without ".json". The standard input holds one document,
or with --lines one document per non-empty line (status --watch). Every schema of the
folder is checked first and may refer to the others by file name. Exit status: 0 all
valid, 1 a document is not valid (the reasons on standard output), 2 no validator or a
schema or an input that cannot be read.
"""
import json
import pathlib
import sys

try:
    import jsonschema
except ImportError:
    print("validate_json: python3-jsonschema is missing (scripts/deps.sh installs it)")
    sys.exit(2)


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    folder = pathlib.Path(sys.argv[1])
    name = sys.argv[2]
    lines = "--lines" in sys.argv[3:]
    store = {}
    for path in sorted(folder.glob("*.json")):
        schema = json.loads(path.read_text(encoding="utf-8"))
        jsonschema.Draft202012Validator.check_schema(schema)
        store[schema["$id"]] = schema
    schema = next((s for s in store.values() if s["$id"].endswith("/" + name + ".json")), None)
    if schema is None:
        print("validate_json: no schema " + name)
        return 2
    resolver = jsonschema.RefResolver.from_schema(schema, store=store)
    validator = jsonschema.Draft202012Validator(schema, resolver=resolver)
    text = sys.stdin.buffer.read().decode("utf-8")
    try:
        documents = [json.loads(l) for l in text.splitlines() if l.strip()] if lines else [json.loads(text)]
    except ValueError as e:
        print("validate_json: not JSON: %s" % e)
        return 2
    if not documents:
        print("validate_json: no document")
        return 2
    bad = 0
    for n, document in enumerate(documents, 1):
        for error in sorted(validator.iter_errors(document), key=lambda e: list(e.absolute_path)):
            bad += 1
            where = "/".join(str(p) for p in error.absolute_path)
            print("document %d at /%s: %s" % (n, where, error.message))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
