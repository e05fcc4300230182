#!/usr/bin/env python3
"""Holds the server's JSON answers to its API's description (src/server/openapi.json).

Usage: openapi_answers.py DOCUMENT ANSWERS_DIR

The document itself first: OpenAPI 3.1, every $ref resolves, every schema is a valid JSON
Schema (2020-12), every operation has responses. Then every answer the server tests' clients
were given (ANSWERS_DIR/*.jsonl, one JSON object a line: method, path, status, body): its
operation is found by method and path template, its response by status, and the body is
validated against that response's schema. An answer the document does not describe fails, and
so does an operation of /api/v1 that no test reached (the suite must keep touching each).
"""
import collections
import json
import pathlib
import re
import sys

from jsonschema import Draft202012Validator
from jsonschema.exceptions import SchemaError

METHODS = ("get", "put", "post", "delete", "options", "head", "patch", "trace")


def fail(problems, text):
    problems.append(text)


def pointer(doc, ref):
    """The part of the document a local $ref names, or None."""
    if not ref.startswith("#/"):
        return None
    node = doc
    for part in ref[2:].split("/"):
        part = part.replace("~1", "/").replace("~0", "~")
        if not isinstance(node, dict) or part not in node:
            return None
        node = node[part]
    return node


def inline(doc, node, problems, trail=()):
    """The node with every $ref replaced by what it names (the document has no cycles)."""
    if isinstance(node, list):
        return [inline(doc, item, problems, trail) for item in node]
    if not isinstance(node, dict):
        return node
    if "$ref" in node and isinstance(node["$ref"], str):
        ref = node["$ref"]
        target = pointer(doc, ref)
        if target is None:
            fail(problems, "unresolved $ref " + ref)
            return {}
        if ref in trail:
            fail(problems, "a $ref cycle through " + ref)
            return {}
        rest = {k: v for k, v in node.items() if k != "$ref"}
        resolved = inline(doc, target, problems, trail + (ref,))
        if rest and isinstance(resolved, dict):
            resolved = dict(resolved, **inline(doc, rest, problems, trail))
        return resolved
    return {k: inline(doc, v, problems, trail) for k, v in node.items()}


def schemas_of(doc):
    """Every schema of the (inlined) document, with where it is."""
    found = []
    for name, schema in doc.get("components", {}).get("schemas", {}).items():
        found.append(("components/schemas/" + name, schema))
    for path, item in doc.get("paths", {}).items():
        for method in METHODS:
            op = item.get(method)
            if not isinstance(op, dict):
                continue
            where = method.upper() + " " + path
            for param in item.get("parameters", []) + op.get("parameters", []):
                if "schema" in param:
                    found.append((where + " parameter " + param.get("name", "?"), param["schema"]))
            body = op.get("requestBody", {})
            for media, content in body.get("content", {}).items():
                if "schema" in content:
                    found.append((where + " request " + media, content["schema"]))
            for status, response in op.get("responses", {}).items():
                for media, content in response.get("content", {}).items():
                    if "schema" in content:
                        found.append((where + " " + status + " " + media, content["schema"]))
    return found


def check_document(raw, problems):
    version = raw.get("openapi", "")
    if not re.fullmatch(r"3\.1\.\d+", str(version)):
        fail(problems, "openapi is " + repr(version) + ", not 3.1.x")
    for key in ("info", "paths"):
        if key not in raw:
            fail(problems, "the document has no " + key)
    doc = inline(raw, raw, problems)
    for where, schema in schemas_of(doc):
        try:
            Draft202012Validator.check_schema(schema)
        except SchemaError as e:
            fail(problems, where + ": not a valid schema: " + e.message)
    for path, item in doc.get("paths", {}).items():
        ops = [m for m in METHODS if m in item]
        if not ops:
            fail(problems, path + " has no operation")
        for method in ops:
            if not item[method].get("responses"):
                fail(problems, method.upper() + " " + path + " has no responses")
    return doc


def template_regex(path):
    parts = re.split(r"(\{[^}/]+\})", path)
    return re.compile(
        "".join("[^/]+" if p.startswith("{") else re.escape(p) for p in parts) + r"\Z")


def find_operation(doc, method, path):
    """The path template and operation answering method and path (its query left aside)."""
    bare = path.split("?", 1)[0]
    paths = doc.get("paths", {})
    # A literal path before a template that would also match it.
    order = sorted(paths, key=lambda p: ("{" in p, p))
    for template in order:
        if template_regex(template).match(bare):
            op = paths[template].get(method.lower())
            if op is not None:
                return template, op
    return None, None


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    problems = []
    raw = json.loads(pathlib.Path(sys.argv[1]).read_text(encoding="utf-8"))
    doc = check_document(raw, problems)
    if problems:
        print("\n".join(problems))
        return 1
    validators = {}
    seen = collections.defaultdict(collections.Counter)
    answers = 0
    files = sorted(pathlib.Path(sys.argv[2]).glob("*.jsonl"))
    for file in files:
        for number, text in enumerate(file.read_text(encoding="utf-8").splitlines(), 1):
            where = "%s:%d" % (file.name, number)
            try:
                answer = json.loads(text)
                method, path, status = answer["method"], answer["path"], answer["status"]
            except (ValueError, KeyError, TypeError) as e:
                fail(problems, where + ": not a kept answer: " + str(e))
                continue
            said = "%s %s %s" % (method, path, status)
            template, op = find_operation(doc, method, path)
            if op is None:
                fail(problems, where + ": " + said + ": no such operation in the document")
                continue
            seen[method + " " + template][status] += 1
            answers += 1
            response = op["responses"].get(str(status), op["responses"].get("default"))
            if response is None:
                fail(problems, where + ": " + said + ": status not in the document")
                continue
            media = response.get("content", {}).get("application/json")
            if media is None or "schema" not in media:
                fail(problems, where + ": " + said + ": the document gives this answer no JSON")
                continue
            try:
                body = json.loads(answer["body"])
            except ValueError as e:
                fail(problems, where + ": " + said + ": the body is not JSON: " + str(e))
                continue
            key = (method, template, str(status))
            if key not in validators:
                validators[key] = Draft202012Validator(media["schema"])
            for error in validators[key].iter_errors(body):
                path_in_body = "/".join(str(p) for p in error.absolute_path)
                fail(problems, "%s: %s: at /%s: %s" % (where, said, path_in_body, error.message))
    for template, item in doc["paths"].items():
        for method in METHODS:
            op = item.get(method)
            if op is None or not template.startswith("/api/v1/"):
                continue
            if method.upper() + " " + template not in seen:
                fail(problems, method.upper() + " " + template + ": no test reached it")
    print("%d JSON answers checked, from %d files:" % (answers, len(files)))
    for operation in sorted(seen):
        statuses = ", ".join("%s x%d" % (s, n) for s, n in sorted(seen[operation].items()))
        print("  %s: %s" % (operation, statuses))
    if problems:
        print("\n".join(problems[:200]))
        if len(problems) > 200:
            print("... and %d more" % (len(problems) - 200))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
