#!/usr/bin/env python3
"""Translates one MQL4 program (.mq4, with its includes) into C++ for the terminal model.

    python3 mql4cpp/translate.py PROGRAM.mq4 --include DIR --factory NAME --out FILE.cpp

Exits 1 with `file:line: error: ...` on stderr for what is outside the subset this translator
knows (docs/mql4cpp.md); it never guesses.
"""

import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from mql4cpp.emitter import Emitter, check_kind, program_kind  # noqa: E402
from mql4cpp.errors import TranslateError  # noqa: E402
from mql4cpp.parser import Parser  # noqa: E402
from mql4cpp.preprocessor import Preprocessor  # noqa: E402


def translate(path, include_dirs, factory, kind=None):
    """The C++ text of the program at `path`; raises TranslateError."""
    source = Preprocessor(include_dirs).run(path)
    strict = [p for p in source.properties if p[0] == "strict" and p[2] == path]
    if not strict:
        raise TranslateError(path, 1, "#property strict is missing: the translator knows the "
                             "strict mode of MQL4 only")
    items = Parser(source.tokens).parse_program()
    kind = program_kind(path, items, source.properties, kind)
    check_kind(kind, items, path)
    name = re.sub(r"\W", "_", os.path.splitext(os.path.basename(path))[0])
    return Emitter(name, kind, source, items, factory).emit()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program")
    parser.add_argument("--include", action="append", default=[],
                        help="a folder of include files (MQL4/Include)")
    parser.add_argument("--factory", required=True,
                        help="the C++ function that makes the program for the terminal model")
    parser.add_argument("--kind", choices=("expert", "indicator", "script"))
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    try:
        text = translate(args.program, args.include, args.factory, args.kind)
    except TranslateError as e:
        print(e, file=sys.stderr)
        return 1
    except OSError as e:
        print("%s: error: %s" % (args.program, e), file=sys.stderr)
        return 1
    tmp = args.out + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
