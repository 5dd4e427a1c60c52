"""Tokens of MQL4 source text: names, numbers, texts, characters, operators and whole
preprocessor lines. Comments are dropped; every token keeps its file and line."""

import re

from .errors import TranslateError

# Operators, longest first so that the longest match wins.
OPERATORS = sorted([
    "<<=", ">>=", "++", "--", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "==", "!=", "<=",
    ">=", "&&", "||", "<<", ">>", "::", "->",
    "+", "-", "*", "/", "%", "&", "|", "^", "~", "!", "=", "<", ">", "?", ":", ";", ",", ".",
    "(", ")", "[", "]", "{", "}",
], key=len, reverse=True)

_NUMBER = re.compile(r"0[xX][0-9a-fA-F]+|(?:\d+\.\d*|\.\d+|\d+)(?:[eE][+-]?\d+)?")
_NAME = re.compile(r"[A-Za-z_]\w*")
# Escapes of MQL4 texts and characters (basis/types/integer/symbolconstants).
_ESCAPES = {"n": "\n", "r": "\r", "t": "\t", "\\": "\\", "'": "'", '"': '"', "0": "\0"}


class Token:
    __slots__ = ("kind", "text", "file", "line", "value")

    def __init__(self, kind, text, file, line, value=None):
        self.kind = kind  # name, int, float, string, char, op, directive, eof
        self.text = text
        self.file = file
        self.line = line
        self.value = value

    def __repr__(self):
        return "%s:%d %s %r" % (self.file, self.line, self.kind, self.text)


def _read_quoted(text, i, quote, file, line):
    """The decoded content of a quoted text starting at text[i] (the quote), and the index after
    it."""
    out = []
    i += 1
    while True:
        if i >= len(text) or text[i] == "\n":
            raise TranslateError(file, line, "a text or character without its closing %s" % quote)
        ch = text[i]
        if ch == quote:
            return "".join(out), i + 1
        if ch == "\\":
            esc = text[i + 1] if i + 1 < len(text) else ""
            if esc == "x":
                m = re.match(r"[0-9a-fA-F]{1,4}", text[i + 2:])
                if not m:
                    raise TranslateError(file, line, "\\x without hexadecimal digits")
                out.append(chr(int(m.group(0), 16)))
                i += 2 + len(m.group(0))
                continue
            if esc not in _ESCAPES:
                raise TranslateError(file, line, "unknown escape sequence \\%s" % esc)
            out.append(_ESCAPES[esc])
            i += 2
            continue
        out.append(ch)
        i += 1


def tokenize(text, file):
    """The tokens of `text`, ending with an eof token."""
    tokens = []
    i = 0
    line = 1
    at_line_start = True
    n = len(text)
    while i < n:
        ch = text[i]
        if ch == "\n":
            line += 1
            i += 1
            at_line_start = True
            continue
        if ch in " \t\r\f\v":
            i += 1
            continue
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 1
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            if end < 0:
                raise TranslateError(file, line, "a comment /* without its closing */")
            line += text.count("\n", i, end)
            i = end + 2
            continue
        if ch == "#" and at_line_start:
            start_line = line
            j = i
            parts = []
            while j < n and text[j] != "\n":
                if text.startswith("//", j):
                    while j < n and text[j] != "\n":
                        j += 1
                    break
                if text[j] == "\\" and text[j + 1:j + 2] == "\n":
                    line += 1
                    j += 2
                    continue
                parts.append(text[j])
                j += 1
            tokens.append(Token("directive", "".join(parts).strip(), file, start_line))
            i = j
            continue
        at_line_start = False
        if ch == '"':
            value, i = _read_quoted(text, i, '"', file, line)
            tokens.append(Token("string", text[i - 1:i], file, line, value))
            continue
        if ch == "'":
            value, i = _read_quoted(text, i, "'", file, line)
            if len(value) != 1:
                raise TranslateError(file, line, "a character constant holds one character")
            tokens.append(Token("char", value, file, line, ord(value)))
            continue
        if ch.isdigit() or (ch == "." and i + 1 < n and text[i + 1].isdigit()):
            m = _NUMBER.match(text, i)
            word = m.group(0)
            if _NAME.match(text, m.end()):
                raise TranslateError(file, line, "a number followed by letters: %s%s"
                                     % (word, _NAME.match(text, m.end()).group(0)))
            if word.lower().startswith("0x"):
                tokens.append(Token("int", word, file, line, int(word, 16)))
            elif any(c in word for c in ".eE"):
                tokens.append(Token("float", word, file, line, float(word)))
            else:
                tokens.append(Token("int", word, file, line, int(word)))
            i = m.end()
            continue
        m = _NAME.match(text, i)
        if m:
            word = m.group(0)
            # C'..' (colour) and D'..' (date) constants.
            if word in ("C", "D") and text[m.end():m.end() + 1] == "'":
                raise TranslateError(file, line, "%s'...' constants are not in the subset this "
                                     "translator knows" % word)
            tokens.append(Token("name", word, file, line))
            i = m.end()
            continue
        for op in OPERATORS:
            if text.startswith(op, i):
                tokens.append(Token("op", op, file, line))
                i += len(op)
                break
        else:
            raise TranslateError(file, line, "unexpected character %r" % ch)
    tokens.append(Token("eof", "", file, line))
    return tokens
