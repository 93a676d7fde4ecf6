#!/usr/bin/env python3
"""The configure step's check of an end-to-end script's scenario list against the script itself.

check-scenarios.py SCRIPT NAME... exits 1, naming the difference, unless NAME... are exactly the script's
scenarios. A scenario is a class of the script with test methods (its own or from a base class of the
script) that no other class builds on. A script that makes its scenarios from their names (Seed7) holds
the pattern of those names as SEED_NAME = re.compile(...) (or another module-level *_NAME pattern, one per
kind of name), and the classes they are made from with type().
The script is read, not imported, so the check needs none of what the scenarios need to run.
"""
import ast
import re
import sys


def base_names(node):
    """The names of the bases of a class statement or of a type(name, (bases), ...) call."""
    names = []
    for base in node:
        if isinstance(base, ast.Name):
            names.append(base.id)
        elif isinstance(base, ast.Attribute):
            names.append(base.attr)
    return names


def scenarios_and_pattern(tree):
    classes = {}
    templates = set()
    patterns = []
    for node in ast.walk(tree):
        if isinstance(node, ast.ClassDef):
            tests = any(isinstance(item, ast.FunctionDef) and item.name.startswith("test") for item in node.body)
            classes[node.name] = (base_names(node.bases), tests)
        elif (isinstance(node, ast.Call) and isinstance(node.func, ast.Name) and node.func.id == "type"
              and len(node.args) == 3 and isinstance(node.args[1], ast.Tuple)):
            templates.update(base_names(node.args[1].elts))
    for node in tree.body:
        if (isinstance(node, ast.Assign)
                and any(isinstance(t, ast.Name) and t.id.endswith("_NAME") for t in node.targets)
                and isinstance(node.value, ast.Call) and node.value.args
                and isinstance(node.value.args[0], ast.Constant) and isinstance(node.value.args[0].value, str)):
            patterns.append(re.compile(node.value.args[0].value))
    for bases, _ in classes.values():
        templates.update(bases)

    def has_tests(name, seen=()):
        bases, tests = classes[name]
        return tests or any(base in classes and base not in seen and has_tests(base, (*seen, name)) for base in bases)

    found = [name for name in classes if name not in templates and has_tests(name)]
    return found, patterns


def main(script, listed):
    with open(script, encoding="utf-8") as source:
        tree = ast.parse(source.read(), script)
    found, patterns = scenarios_and_pattern(tree)
    unlisted = [name for name in found if name not in listed]
    absent = [name for name in listed if name not in found and not any(p.fullmatch(name) for p in patterns)]
    if unlisted or absent:
        print("the SCENARIOS of %s do not match its scenario classes; not listed, so never run: %s; "
              "listed, but no such scenario in the script: %s"
              % (script, " ".join(unlisted) or "none", " ".join(absent) or "none"))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2:]))
