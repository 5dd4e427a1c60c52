"""A parser of the MQL4 subset the translator knows, into a small syntax tree.

The grammar is that of the MQL4 reference (basis): global variables (with input, extern,
static arrays and dynamic arrays of one or two dimensions), structures of plain members, functions
with parameters by value or by reference (arrays by reference only), the statements if, else, for,
while, do, switch, case, default, break, continue and return, and C's expressions. What is not in
it (classes, templates, enumerations, pointers, initializer lists, static locals, ...) is refused
with its file and line."""

from .errors import TranslateError

# MQL4's simple types (basis/types).
SIMPLE_TYPES = {"void", "bool", "char", "uchar", "short", "ushort", "int", "uint", "long", "ulong",
                "float", "double", "string", "datetime", "color"}
# Structures the terminal defines (constants/structures).
BUILTIN_STRUCTS = {"MqlRates"}
# Words of MQL4 that start a construct outside the subset.
REFUSED = {"class", "enum", "template", "typename", "union", "virtual", "public", "private",
           "protected", "new", "delete", "operator", "this", "goto", "typedef", "sinput",
           "interface"}
ASSIGN_OPS = {"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>="}
BINARY_LEVELS = [["||"], ["&&"], ["|"], ["^"], ["&"], ["==", "!="], ["<", "<=", ">", ">="],
                 ["<<", ">>"], ["+", "-"], ["*", "/", "%"]]


class Node:
    def __init__(self, kind, line, file, **fields):
        self.kind = kind
        self.line = line
        self.file = file
        self.__dict__.update(fields)

    def __repr__(self):
        return "Node(%s)" % ", ".join("%s=%r" % kv for kv in self.__dict__.items())


class Type:
    def __init__(self, name, const=False):
        self.name = name
        self.const = const


class Parser:
    def __init__(self, tokens):
        self.tokens = tokens
        self.pos = 0
        self.structs = set(BUILTIN_STRUCTS)

    # ---- helpers
    def peek(self, offset=0):
        return self.tokens[min(self.pos + offset, len(self.tokens) - 1)]

    def next(self):
        token = self.tokens[self.pos]
        self.pos += 1
        return token

    def error(self, token, message):
        return TranslateError(token.file, token.line, message)

    def is_op(self, text, offset=0):
        t = self.peek(offset)
        return t.kind == "op" and t.text == text

    def is_name(self, text, offset=0):
        t = self.peek(offset)
        return t.kind == "name" and t.text == text

    def expect_op(self, text):
        t = self.peek()
        if t.kind != "op" or t.text != text:
            # A missing ';' is reported at the line of the token before, where it belongs.
            where = self.tokens[self.pos - 1] if text == ";" and self.pos > 0 else t
            raise self.error(where, "'%s' expected%s" % (
                text, ", found '%s'" % t.text if t.kind != "eof" else " before the end of the file"))
        return self.next()

    def expect_name(self):
        t = self.peek()
        if t.kind != "name":
            raise self.error(t, "a name expected, found '%s'" % t.text)
        if t.text in REFUSED:
            raise self.error(t, "'%s' is not in the subset this translator knows" % t.text)
        return self.next()

    def is_type_start(self, offset=0):
        t = self.peek(offset)
        if t.kind != "name":
            return False
        if t.text == "const":
            return self.is_type_start(offset + 1)
        return t.text in SIMPLE_TYPES or t.text in self.structs

    def parse_type(self):
        const = False
        if self.is_name("const"):
            self.next()
            const = True
        t = self.expect_name()
        if t.text not in SIMPLE_TYPES and t.text not in self.structs:
            raise self.error(t, "unknown type '%s'" % t.text)
        return Type(t.text, const)

    # ---- program
    def parse_program(self):
        items = []
        while self.peek().kind != "eof":
            t = self.peek()
            if t.kind == "import":
                items.append(self.parse_import())
            elif t.kind == "endimport":
                raise self.error(t, "#import that closes no block")
            elif self.is_name("struct"):
                items.append(self.parse_struct())
            elif self.is_op(";"):
                self.next()
            else:
                items.extend(self.parse_global())
        return items

    def parse_import(self):
        start = self.next()
        functions = []
        while self.peek().kind != "endimport":
            if self.peek().kind == "eof":
                raise self.error(start, "#import without the closing #import")
            t = self.peek()
            result = self.parse_type()
            name = self.expect_name()
            params = self.parse_params()
            self.expect_op(";")
            functions.append(Node("function", t.line, t.file, result=result, name=name.text,
                                  params=params, body=None))
        self.next()
        return Node("import", start.line, start.file, library=start.text, functions=functions)

    def parse_struct(self):
        start = self.next()
        name = self.expect_name()
        if self.is_op(":"):
            raise self.error(self.peek(), "inheritance is not in the subset this translator knows")
        self.structs.add(name.text)
        self.expect_op("{")
        members = []
        while not self.is_op("}"):
            t = self.peek()
            if not self.is_type_start():
                raise self.error(t, "only plain members (a simple type or a structure) are in "
                                 "the subset this translator knows: '%s'" % t.text)
            mtype = self.parse_type()
            while True:
                mname = self.expect_name()
                if self.is_op("["):
                    raise self.error(mname, "array members of a structure are not in the subset "
                                     "this translator knows")
                members.append((mtype, mname.text, mname.line))
                if not self.is_op(","):
                    break
                self.next()
            self.expect_op(";")
        self.expect_op("}")
        self.expect_op(";")
        return Node("struct", start.line, start.file, name=name.text, members=members)

    def parse_global(self):
        t = self.peek()
        storage = None
        if t.kind == "name" and t.text in ("input", "extern", "static"):
            storage = self.next().text
        if not self.is_type_start():
            bad = self.peek()
            if bad.kind == "name" and bad.text in REFUSED:
                raise self.error(bad, "'%s' is not in the subset this translator knows" % bad.text)
            raise self.error(bad, "a declaration expected, found '%s'" % bad.text)
        vtype = self.parse_type()
        name = self.expect_name()
        if self.is_op("("):
            if storage:
                raise self.error(t, "%s functions are not in the subset this translator knows"
                                 % storage)
            params = self.parse_params()
            if self.is_op(";"):
                self.next()
                return []  # a declaration ahead of the definition
            body = self.parse_block()
            return [Node("function", name.line, name.file, result=vtype, name=name.text,
                         params=params, body=body)]
        if storage == "static":
            raise self.error(t, "static global variables are not in the subset this translator "
                             "knows")
        decls = self.parse_declarators(vtype, name, storage)
        self.expect_op(";")
        return decls

    def parse_declarators(self, vtype, name, storage):
        decls = []
        while True:
            dims = []
            while self.is_op("["):
                self.next()
                if self.is_op("]"):
                    dims.append(None)
                else:
                    dims.append(self.parse_expr())
                self.expect_op("]")
            if len(dims) > 2:
                raise self.error(name, "arrays of more than two dimensions are not in the subset "
                                 "this translator knows")
            if len(dims) == 2 and dims[1] is None:
                raise self.error(name, "only the first dimension of an array may be left open")
            init = None
            if self.is_op("="):
                eq = self.next()
                if self.is_op("{"):
                    raise self.error(eq, "initializer lists are not in the subset this translator "
                                     "knows")
                if dims:
                    raise self.error(eq, "an array is initialised with a list only")
                init = self.parse_assign()
            if storage in ("input", "extern") and dims:
                raise self.error(name, "an input cannot be an array")
            if storage == "input" and init is None:
                raise self.error(name, "an input needs its default value")
            decls.append(Node("var", name.line, name.file, vtype=vtype, name=name.text, dims=dims,
                              init=init, storage=storage))
            if not self.is_op(","):
                return decls
            self.next()
            name = self.expect_name()

    def parse_params(self):
        self.expect_op("(")
        params = []
        if self.is_name("void") and self.is_op(")", 1):
            self.next()
        while not self.is_op(")"):
            t = self.peek()
            if not self.is_type_start():
                raise self.error(t, "a parameter type expected, found '%s'" % t.text)
            ptype = self.parse_type()
            ref = False
            if self.is_op("&"):
                self.next()
                ref = True
            name = self.expect_name()
            dims = []
            while self.is_op("["):
                self.next()
                if self.is_op("]"):
                    dims.append(None)
                else:
                    size = self.next()
                    if size.kind != "int":
                        raise self.error(size, "an array parameter's further dimension is a "
                                         "number")
                    dims.append(size.value)
                self.expect_op("]")
            if dims and not ref:
                raise self.error(name, "arrays are passed by reference only: '%s' needs '&'"
                                 % name.text)
            if len(dims) > 2 or (dims and dims[0] is not None) or (len(dims) == 2 and dims[1] is None):
                raise self.error(name, "an array parameter is declared name[] or name[][N]")
            if ptype.name in self.structs and not ref:
                raise self.error(name, "structures are passed by reference only: '%s' needs '&'"
                                 % name.text)
            default = None
            if self.is_op("="):
                self.next()
                default = self.parse_assign()
            params.append(Node("param", name.line, name.file, ptype=ptype, ref=ref, name=name.text,
                               dims=dims, default=default))
            if not self.is_op(","):
                break
            self.next()
        self.expect_op(")")
        return params

    # ---- statements
    def parse_block(self):
        start = self.expect_op("{")
        statements = []
        while not self.is_op("}"):
            if self.peek().kind == "eof":
                raise self.error(start, "'{' without its '}'")
            statements.extend(self.parse_statement())
        self.next()
        return Node("block", start.line, start.file, statements=statements)

    def parse_statement(self):
        """A list: a declaration of several variables is several statements."""
        t = self.peek()
        if t.kind in ("import", "endimport"):
            raise self.error(t, "#import inside a function")
        if self.is_op("{"):
            return [self.parse_block()]
        if self.is_op(";"):
            self.next()
            return [Node("empty", t.line, t.file)]
        if t.kind == "name":
            word = t.text
            if word == "if":
                self.next()
                self.expect_op("(")
                cond = self.parse_expr()
                self.expect_op(")")
                then = self.parse_substatement()
                other = None
                if self.is_name("else"):
                    self.next()
                    other = self.parse_substatement()
                return [Node("if", t.line, t.file, cond=cond, then=then, other=other)]
            if word == "while":
                self.next()
                self.expect_op("(")
                cond = self.parse_expr()
                self.expect_op(")")
                return [Node("while", t.line, t.file, cond=cond, body=self.parse_substatement())]
            if word == "do":
                self.next()
                body = self.parse_substatement()
                if not self.is_name("while"):
                    raise self.error(self.peek(), "'while' expected after the body of 'do'")
                self.next()
                self.expect_op("(")
                cond = self.parse_expr()
                self.expect_op(")")
                self.expect_op(";")
                return [Node("do", t.line, t.file, cond=cond, body=body)]
            if word == "for":
                return [self.parse_for()]
            if word == "switch":
                return [self.parse_switch()]
            if word in ("break", "continue"):
                self.next()
                self.expect_op(";")
                return [Node(word, t.line, t.file)]
            if word == "return":
                self.next()
                value = None if self.is_op(";") else self.parse_expr()
                self.expect_op(";")
                return [Node("return", t.line, t.file, value=value)]
            if word in ("case", "default"):
                raise self.error(t, "'%s' outside a switch" % word)
            if word == "static":
                raise self.error(t, "static local variables are not in the subset this "
                                 "translator knows")
            if word in REFUSED:
                raise self.error(t, "'%s' is not in the subset this translator knows" % word)
            if self.is_type_start():
                vtype = self.parse_type()
                name = self.expect_name()
                decls = self.parse_declarators(vtype, name, None)
                self.expect_op(";")
                return [Node("local", d.line, d.file, var=d) for d in decls]
        expr = self.parse_expr()
        self.expect_op(";")
        return [Node("expr", t.line, t.file, expr=expr)]

    def parse_substatement(self):
        t = self.peek()
        statements = self.parse_statement()
        if len(statements) == 1 and statements[0].kind != "local":
            return statements[0]
        if statements and statements[0].kind == "local":
            raise self.error(t, "a declaration as the body of a statement needs braces")
        return Node("block", t.line, t.file, statements=statements)

    def parse_for(self):
        t = self.next()
        self.expect_op("(")
        init = None
        if self.is_op(";"):
            self.next()
        elif self.is_type_start():
            vtype = self.parse_type()
            name = self.expect_name()
            decls = self.parse_declarators(vtype, name, None)
            if any(d.dims for d in decls):
                raise self.error(name, "an array declared in a for statement")
            self.expect_op(";")
            init = Node("fordecl", t.line, t.file, decls=decls)
        else:
            init = Node("forexpr", t.line, t.file, exprs=self.parse_comma_list())
            self.expect_op(";")
        cond = None if self.is_op(";") else self.parse_expr()
        self.expect_op(";")
        step = [] if self.is_op(")") else self.parse_comma_list()
        self.expect_op(")")
        body = self.parse_substatement()
        return Node("for", t.line, t.file, init=init, cond=cond, step=step, body=body)

    def parse_comma_list(self):
        exprs = [self.parse_expr()]
        while self.is_op(","):
            self.next()
            exprs.append(self.parse_expr())
        return exprs

    def parse_switch(self):
        t = self.next()
        self.expect_op("(")
        value = self.parse_expr()
        self.expect_op(")")
        start = self.expect_op("{")
        items = []
        while not self.is_op("}"):
            c = self.peek()
            if c.kind == "eof":
                raise self.error(start, "'{' without its '}'")
            if self.is_name("case"):
                self.next()
                label = self.parse_ternary()
                self.expect_op(":")
                items.append(Node("case", c.line, c.file, value=label))
            elif self.is_name("default"):
                self.next()
                self.expect_op(":")
                items.append(Node("default", c.line, c.file))
            else:
                if not items:
                    raise self.error(c, "a statement before the first case of a switch")
                items.extend(self.parse_statement())
        self.next()
        return Node("switch", t.line, t.file, value=value, items=items)

    # ---- expressions
    def parse_expr(self):
        return self.parse_assign()

    def parse_assign(self):
        left = self.parse_ternary()
        t = self.peek()
        if t.kind == "op" and t.text in ASSIGN_OPS:
            self.next()
            right = self.parse_assign()
            return Node("assign", t.line, t.file, op=t.text, left=left, right=right)
        return left

    def parse_ternary(self):
        cond = self.parse_binary(0)
        if self.is_op("?"):
            t = self.next()
            a = self.parse_assign()
            self.expect_op(":")
            b = self.parse_assign()
            return Node("ternary", t.line, t.file, cond=cond, a=a, b=b)
        return cond

    def parse_binary(self, level):
        if level == len(BINARY_LEVELS):
            return self.parse_unary()
        left = self.parse_binary(level + 1)
        while self.peek().kind == "op" and self.peek().text in BINARY_LEVELS[level]:
            t = self.next()
            right = self.parse_binary(level + 1)
            left = Node("binary", t.line, t.file, op=t.text, left=left, right=right)
        return left

    def parse_unary(self):
        t = self.peek()
        if t.kind == "op" and t.text in ("!", "~", "-", "+", "++", "--"):
            self.next()
            return Node("unary", t.line, t.file, op=t.text, operand=self.parse_unary())
        if t.kind == "op" and t.text in ("&", "*"):
            raise self.error(t, "pointers are not in the subset this translator knows")
        if self.is_op("(") and self.is_type_start(1) and not self.is_op("(", 2):
            self.next()
            ctype = self.parse_type()
            if self.is_op("&") or self.is_op("["):
                raise self.error(t, "a cast to a reference or an array")
            self.expect_op(")")
            return Node("cast", t.line, t.file, ctype=ctype, operand=self.parse_unary())
        if self.is_name("sizeof"):
            self.next()
            self.expect_op("(")
            if self.is_type_start() and self.is_op(")", 1):
                operand = self.parse_type()
                self.expect_op(")")
                return Node("sizeof", t.line, t.file, stype=operand, operand=None)
            operand = self.parse_expr()
            self.expect_op(")")
            return Node("sizeof", t.line, t.file, stype=None, operand=operand)
        return self.parse_postfix()

    def parse_postfix(self):
        expr = self.parse_primary()
        while True:
            t = self.peek()
            if self.is_op("("):
                if expr.kind != "name":
                    raise self.error(t, "only a function's name can be called")
                self.next()
                args = []
                while not self.is_op(")"):
                    args.append(self.parse_assign())
                    if not self.is_op(","):
                        break
                    self.next()
                self.expect_op(")")
                expr = Node("call", t.line, t.file, function=expr.name, args=args)
            elif self.is_op("["):
                self.next()
                index = self.parse_expr()
                self.expect_op("]")
                expr = Node("index", t.line, t.file, array=expr, index=index)
            elif self.is_op("."):
                self.next()
                member = self.expect_name()
                expr = Node("member", t.line, t.file, object=expr, member=member.text)
            elif self.is_op("++") or self.is_op("--"):
                self.next()
                expr = Node("postfix", t.line, t.file, op=t.text, operand=expr)
            elif self.is_op("->") or self.is_op("::"):
                raise self.error(t, "'%s' is not in the subset this translator knows" % t.text)
            else:
                return expr

    def parse_primary(self):
        t = self.next()
        if t.kind in ("int", "float"):
            return Node(t.kind, t.line, t.file, text=t.text, value=t.value)
        if t.kind == "string":
            parts = [t.value]
            while self.peek().kind == "string":
                parts.append(self.next().value)
            return Node("string", t.line, t.file, value="".join(parts))
        if t.kind == "char":
            return Node("char", t.line, t.file, value=t.value)
        if t.kind == "name":
            if t.text in REFUSED:
                raise self.error(t, "'%s' is not in the subset this translator knows" % t.text)
            if t.text in ("true", "false"):
                return Node("bool", t.line, t.file, value=t.text == "true")
            return Node("name", t.line, t.file, name=t.text)
        if t.kind == "op" and t.text == "(":
            expr = self.parse_expr()
            self.expect_op(")")
            return Node("paren", t.line, t.file, expr=expr)
        if t.kind == "eof":
            raise self.error(t, "the file ends inside an expression")
        raise self.error(t, "an expression expected, found '%s'" % t.text)
