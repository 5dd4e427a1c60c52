"""The preprocessor lines of MQL4 (basis/preprosessor): #property, #include, #define of a constant
and #import blocks. Everything else is refused with its file and line."""

import os
import re

from .errors import TranslateError
from .lexer import Token, tokenize

# The program properties this translator knows (basis/preprosessor/compilation), with the numbered
# ones of the indicator buffers (indicator_color1 ...).
PROPERTIES = {"strict", "description", "version", "copyright", "link", "icon", "stacksize",
              "indicator_chart_window", "indicator_separate_window", "indicator_buffers",
              "indicator_minimum", "indicator_maximum", "indicator_height",
              "show_inputs", "show_confirm"}
NUMBERED_PROPERTIES = re.compile(r"indicator_(?:type|color|style|width|label|level|levelcolor|"
                                 r"levelstyle|levelwidth)\d+$")


class Source:
    """The tokens of a program with its includes spliced in and its constants expanded, its
    properties, and the #import blocks marked by tokens of kind `import` (the library's name) and
    `endimport`."""

    def __init__(self):
        self.tokens = []
        self.properties = []  # (name, value text, file, line)
        self.files = []       # every file read, the program first


class Preprocessor:
    def __init__(self, include_dirs):
        self.include_dirs = include_dirs
        self.macros = {}  # name -> (tokens, file, line)
        self.included = set()
        self.source = Source()
        self.in_import = None

    def run(self, path):
        self._file(path)
        if self.in_import is not None:
            raise TranslateError(self.in_import.file, self.in_import.line,
                                 "#import without the closing #import")
        self.source.tokens.append(Token("eof", "", path, 0))
        return self.source

    def _file(self, path):
        self.included.add(os.path.realpath(path))
        self.source.files.append(path)
        with open(path, encoding="utf-8-sig") as f:
            text = f.read()
        for token in tokenize(text, path):
            if token.kind == "eof":
                break
            if token.kind == "directive":
                self._directive(token)
            elif token.kind == "name" and token.text in self.macros:
                self.source.tokens.extend(self._expand(token, set()))
            else:
                self.source.tokens.append(token)

    def _expand(self, token, active):
        """The tokens a constant stands for, expanded in turn, at the place of `token`."""
        if token.text in active:
            raise TranslateError(token.file, token.line, "the constant %s refers to itself"
                                 % token.text)
        out = []
        for t in self.macros[token.text][0]:
            copy = Token(t.kind, t.text, token.file, token.line, t.value)
            if copy.kind == "name" and copy.text in self.macros:
                out.extend(self._expand(copy, active | {token.text}))
            else:
                out.append(copy)
        return out

    def _directive(self, token):
        m = re.match(r"#\s*(\w+)\s*(.*)$", token.text, re.S)
        if not m:
            raise TranslateError(token.file, token.line, "a line starting with # that is no "
                                 "preprocessor line: %s" % token.text)
        word, rest = m.group(1), m.group(2).strip()
        if word == "property":
            self._property(token, rest)
        elif word == "include":
            self._include(token, rest)
        elif word == "define":
            self._define(token, rest)
        elif word == "import":
            self._import(token, rest)
        else:
            raise TranslateError(token.file, token.line, "#%s is not in the subset this "
                                 "translator knows (#property, #include, #define of a constant, "
                                 "#import)" % word)

    def _property(self, token, rest):
        m = re.match(r"(\w+)\s*(.*)$", rest, re.S)
        if not m:
            raise TranslateError(token.file, token.line, "#property without a name")
        name, value = m.group(1), m.group(2).strip()
        if name not in PROPERTIES and not NUMBERED_PROPERTIES.match(name):
            raise TranslateError(token.file, token.line, "#property %s is not a property this "
                                 "translator knows" % name)
        if value.startswith('"'):
            values = [t for t in tokenize(value, token.file) if t.kind != "eof"]
            if len(values) != 1 or values[0].kind != "string":
                raise TranslateError(token.file, token.line, "#property %s: a text in quotes "
                                     "and nothing else" % name)
            value = values[0].value
        self.source.properties.append((name, value, token.file, token.line))

    def _include(self, token, rest):
        m = re.match(r'(?:<([^>]+)>|"([^"]+)")$', rest)
        if not m:
            raise TranslateError(token.file, token.line, "#include needs <file> or \"file\"")
        name = m.group(1) or m.group(2)
        # "file": beside the including file first, then the include folders; <file>: the include
        # folders (basis/preprosessor/include).
        candidates = []
        if m.group(2):
            candidates.append(os.path.join(os.path.dirname(token.file), name))
        candidates += [os.path.join(d, name) for d in self.include_dirs]
        for path in candidates:
            if os.path.isfile(path):
                if os.path.realpath(path) in self.included:
                    return  # a file is included once
                if self.in_import is not None:
                    raise TranslateError(token.file, token.line, "#include inside #import")
                self._file(path)
                return
        raise TranslateError(token.file, token.line, "cannot find the include file %s" % name)

    def _define(self, token, rest):
        m = re.match(r"([A-Za-z_]\w*)(\(?)(.*)$", rest, re.S)
        if not m:
            raise TranslateError(token.file, token.line, "#define without a name")
        name, paren, body = m.group(1), m.group(2), m.group(3)
        if paren:
            raise TranslateError(token.file, token.line, "#define with parameters (%s) is not in "
                                 "the subset this translator knows" % name)
        tokens = [t for t in tokenize(body, token.file) if t.kind != "eof"]
        for t in tokens:
            t.line = token.line
            if t.kind == "directive":
                raise TranslateError(token.file, token.line, "# inside #define %s" % name)
        if name in self.macros:
            old = self.macros[name][0]
            if [t.text for t in old] != [t.text for t in tokens]:
                raise TranslateError(token.file, token.line, "#define %s again with another "
                                     "value" % name)
        self.macros[name] = (tokens, token.file, token.line)

    def _import(self, token, rest):
        if rest:
            m = re.match(r'"([^"]+)"$', rest)
            if not m:
                raise TranslateError(token.file, token.line, "#import needs the library's name "
                                     "in quotes")
            if self.in_import is not None:
                raise TranslateError(token.file, token.line, "#import inside #import")
            self.in_import = token
            self.source.tokens.append(Token("import", m.group(1), token.file, token.line))
        else:
            if self.in_import is None:
                raise TranslateError(token.file, token.line, "#import that closes no block")
            self.in_import = None
            self.source.tokens.append(Token("endimport", "", token.file, token.line))
