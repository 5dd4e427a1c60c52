"""C++ from the syntax tree: one program becomes one class derived from the terminal model's
Mql4::Program (tests/terminal/program.h). Its global variables become members, its functions
member functions, its event handlers overrides of the model's, its #import functions calls into
the library through the model (Mql4::CallImport), which checks each argument against the
library's own declaration. Every declaration and statement carries a #line of its MQL4 file, so
that the C++ compiler reports errors at the MQL4 line."""

from .errors import TranslateError

# MQL4's types as the model names them (tests/terminal/language.h).
TYPES = {"void": "void", "bool": "bool", "char": "signed char", "uchar": "uchar",
         "short": "short", "ushort": "ushort", "int": "int", "uint": "uint", "long": "Long",
         "ulong": "ulong", "float": "float", "double": "double", "string": "string",
         "datetime": "datetime", "color": "color", "MqlRates": "Mql4::MqlRates"}
# The event handlers of the model's programs (basis/function/events), with the parameter and
# result types they must have; a function of that name with others does not compile.
HANDLERS = {"OnInit", "OnDeinit", "OnTick", "OnTimer", "OnCalculate", "OnStart"}
UNKNOWN_HANDLERS = {"OnChartEvent", "OnTester", "OnTesterInit", "OnTesterPass", "OnTesterDeinit",
                    "OnTrade", "OnTradeTransaction", "OnBookEvent"}
# Libraries the model binds, and the header that declares their exports with C linkage.
LIBRARIES = {"valdrem_r7000.dll": "terminal/valdrem_r7000_dll.h"}
# Scalar types an imported function may take or return, and a library's view of them.
IMPORT_SCALARS = {"bool", "char", "uchar", "short", "ushort", "int", "uint", "long", "ulong",
                  "float", "double", "datetime", "color", "void"}
# Words of C++ that are names in MQL4: renamed so that the C++ compiler takes them as names.
CPP_KEYWORDS = {"alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "catch",
                "char16_t", "char32_t", "compl", "concept", "constexpr", "const_cast", "co_await",
                "co_return", "co_yield", "decltype", "dynamic_cast", "explicit", "export",
                "friend", "inline", "mutable", "namespace", "noexcept", "not", "not_eq",
                "nullptr", "or", "or_eq", "reinterpret_cast", "register", "requires", "signed",
                "static_assert", "static_cast", "thread_local", "throw", "try", "typeid",
                "unsigned", "using", "volatile", "wchar_t", "xor", "xor_eq", "Long", "Array",
                "Program", "uchar", "ushort", "uint", "ulong"}
INT_MAX = 2 ** 31 - 1


def cpp_name(name):
    return name + "_" if name in CPP_KEYWORDS else name


def cpp_string(value):
    out = ['"']
    for ch in value.encode("utf-8"):
        c = chr(ch)
        if c == "\\":
            out.append("\\\\")
        elif c == '"':
            out.append('\\"')
        elif c == "\n":
            out.append("\\n")
        elif c == "\r":
            out.append("\\r")
        elif c == "\t":
            out.append("\\t")
        elif 32 <= ch < 127:
            out.append(c)
        else:
            out.append("\\%03o" % ch)
    out.append('"')
    return "".join(out)


class Emitter:
    def __init__(self, program_name, kind, source, items, factory):
        self.name = program_name
        self.kind = kind
        self.source = source
        self.items = items
        self.factory = factory
        self.lines = []
        self.indent = 0
        self.structs = {i.name for i in items if i.kind == "struct"}

    # ---- output
    def out(self, text=""):
        self.lines.append(("  " * self.indent + text) if text else "")

    def at(self, node):
        self.lines.append('#line %d "%s"' % (node.line, node.file.replace("\\", "\\\\")))

    def error(self, node, message):
        return TranslateError(node.file, node.line, message)

    # ---- types
    def scalar_type(self, t, node):
        if t.name in TYPES:
            return TYPES[t.name]
        if t.name in self.structs:
            return t.name
        raise self.error(node, "unknown type '%s'" % t.name)

    def array_type(self, t, dims, node):
        element = self.scalar_type(t, node)
        if t.name == "void":
            raise self.error(node, "an array of void")
        if len(dims) == 2:
            return "Array<%s, %s>" % (element, self.expr(dims[1]) if not isinstance(dims[1], int)
                                      else dims[1])
        return "Array<%s>" % element

    # ---- program
    def emit(self):
        for item in self.items:
            if item.kind == "function" and item.name in UNKNOWN_HANDLERS:
                raise self.error(item, "the terminal model has no %s event" % item.name)
        libraries = sorted({i.library for i in self.items if i.kind == "import"})
        for item in self.items:
            if item.kind == "import" and item.library not in LIBRARIES:
                raise self.error(item, "#import \"%s\": the terminal model knows the library "
                                 "%s only" % (item.library, ", ".join(sorted(LIBRARIES))))
        cls = "Program_" + self.name
        self.out("// Generated by mql4cpp from %s: do not edit." % self.source.files[0])
        self.out('#include "terminal/program.h"')
        for library in libraries:
            self.out('#include "%s"' % LIBRARIES[library])
        self.out()
        self.out("namespace {")
        self.out()
        self.out("using namespace Mql4::Language;")
        self.out()
        self.out("class %s final : public Mql4::Program {" % cls)
        self.out(" public:")
        self.indent += 1
        self.out("explicit %s(const Mql4::Setup& setup) : Mql4::Program(setup, Info()) {}" % cls)
        self.out()
        self.emit_info()
        for item in self.items:
            if item.kind == "struct":
                self.emit_struct(item)
        for item in self.items:
            if item.kind == "import":
                for function in item.functions:
                    self.emit_import(item.library, function)
        for item in self.items:
            if item.kind == "var":
                self.emit_global(item)
        for item in self.items:
            if item.kind == "function":
                self.emit_function(item)
        self.indent -= 1
        self.out("};")
        self.out()
        self.out("}  // namespace")
        self.out()
        # C linkage: a runner may find the factory in a shared object by its name.
        self.out('extern "C" std::unique_ptr<Mql4::Program> %s(const Mql4::Setup& setup) {'
                 % self.factory)
        self.out("  return std::make_unique<%s>(setup);" % cls)
        self.out("}")
        return "\n".join(self.lines) + "\n"

    def emit_info(self):
        self.out("static Mql4::ProgramInfo Info() {")
        self.out("  Mql4::ProgramInfo info;")
        self.out("  info.name = %s;" % cpp_string(self.name))
        self.out("  info.kind = Mql4::ProgramKind::k%s;" % self.kind.capitalize())
        for name, value, _, _ in self.source.properties:
            self.out("  info.properties.emplace_back(%s, %s);" % (cpp_string(name), cpp_string(value)))
        self.out("  return info;")
        self.out("}")

    def emit_struct(self, node):
        self.at(node)
        # MQL4 lays the members of a structure back to back (basis/types/classes).
        self.lines.append("#pragma pack(push, 1)")
        self.out("struct %s {" % node.name)
        for mtype, mname, _ in node.members:
            self.out("  %s %s;" % (self.scalar_type(mtype, node), cpp_name(mname)))
        self.out("};")
        self.lines.append("#pragma pack(pop)")

    def emit_import(self, library, function):
        declared = []  # the C++ type of each argument as the terminal passes it
        params = []
        args = []
        for p in function.params:
            if p.ptype.name == "string":
                raise self.error(p, "a string passed to a library is not in the subset this "
                                 "translator knows: pass a uchar array")
            if p.dims or p.ref:
                element = self.scalar_type(p.ptype, p)
                declared.append("%s%s*" % ("const " if p.ptype.const else "", element))
            else:
                if p.ptype.name not in IMPORT_SCALARS:
                    raise self.error(p, "a %s passed by value to a library" % p.ptype.name)
                declared.append(self.scalar_type(p.ptype, p))
            params.append(self.param(p))
            args.append(cpp_name(p.name))
        if function.result.name not in IMPORT_SCALARS:
            raise self.error(function, "a library function returning %s" % function.result.name)
        result = self.scalar_type(function.result, function)
        self.at(function)
        self.out("%s %s(%s) {" % (result, cpp_name(function.name), ", ".join(params)))
        self.indent += 1
        self.at(function)
        self.out("static Mql4::ImportSlot slot{%s, %s};" % (cpp_string(library),
                                                            cpp_string(function.name)))
        self.at(function)
        self.out("return Mql4::CallImport<%s(%s), decltype(&::%s)>(*this, slot%s);" % (
            result, ", ".join(declared), function.name, "".join(", " + a for a in args)))
        self.indent -= 1
        self.out("}")

    def param(self, p):
        const = "const " if p.ptype.const else ""
        if p.dims:
            text = "%s%s& %s" % (const, self.array_type(p.ptype, p.dims, p), cpp_name(p.name))
        elif p.ref:
            text = "%s%s& %s" % (const, self.scalar_type(p.ptype, p), cpp_name(p.name))
        else:
            text = "%s%s %s" % (const, self.scalar_type(p.ptype, p), cpp_name(p.name))
        if p.default is not None:
            text += " = " + self.expr(p.default)
        return "[[maybe_unused]] " + text

    def emit_global(self, node):
        self.at(node)
        if node.storage in ("input", "extern"):
            ctype = self.scalar_type(node.vtype, node)
            const = "const " if node.storage == "input" else ""
            self.out("%s%s %s = Input<%s>(%s, %s);" % (const, ctype, cpp_name(node.name), ctype,
                                                       cpp_string(node.name), self.expr(node.init)))
            return
        self.out(self.declaration(node, zero=True))

    def declaration(self, node, zero):
        """A variable's C++ declaration; `zero`: scalars without a value start at zero, as MQL4's
        global variables do."""
        name = cpp_name(node.name)
        if node.vtype.const and node.init is None:
            raise self.error(node, "a constant without its value")
        const = "const " if node.vtype.const else ""
        if node.dims:
            atype = self.array_type(node.vtype, node.dims, node)
            if node.dims[0] is None:
                return "%s %s;" % (atype, name)
            return "%s %s = %s::Fixed(%s);" % (atype, name, atype, self.expr(node.dims[0]))
        ctype = self.scalar_type(node.vtype, node)
        if node.init is not None:
            return "%s%s %s = %s;" % (const, ctype, name, self.expr(node.init))
        if zero or node.vtype.name == "string":
            return "%s %s{};" % (ctype, name)
        return "%s %s;" % (ctype, name)

    def emit_function(self, node):
        if node.name in HANDLERS and node.name == "OnInit" and node.result.name == "void":
            raise self.error(node, "void OnInit() is not in the subset this translator knows: "
                             "return INIT_SUCCEEDED from int OnInit()")
        result = self.scalar_type(node.result, node)
        params = ", ".join(self.param(p) for p in node.params)
        override = " override" if node.name in HANDLERS else ""
        self.at(node)
        self.out("%s %s(%s)%s {" % (result, cpp_name(node.name), params, override))
        self.indent += 1
        for statement in node.body.statements:
            self.statement(statement)
        self.indent -= 1
        self.out("}")

    # ---- statements
    def block(self, node):
        if node.kind == "block":
            self.out("{")
            self.indent += 1
            for s in node.statements:
                self.statement(s)
            self.indent -= 1
            self.out("}")
        else:
            self.out("{")
            self.indent += 1
            self.statement(node)
            self.indent -= 1
            self.out("}")

    def statement(self, node):
        k = node.kind
        if k == "block":
            self.block(node)
            return
        self.at(node)
        if k == "empty":
            self.out(";")
        elif k == "expr":
            self.out(self.expr(node.expr, top=True) + ";")
        elif k == "local":
            self.out(self.declaration(node.var, zero=False))
        elif k == "return":
            self.out("return;" if node.value is None else "return %s;" % self.expr(node.value, top=True))
        elif k in ("break", "continue"):
            self.out(k + ";")
        elif k == "if":
            self.out("if (%s)" % self.expr(node.cond, top=True))
            self.block(node.then)
            if node.other is not None:
                self.out("else")
                self.block(node.other)
        elif k == "while":
            self.out("while (%s)" % self.expr(node.cond, top=True))
            self.block(node.body)
        elif k == "do":
            self.out("do")
            self.block(node.body)
            self.out("while (%s);" % self.expr(node.cond, top=True))
        elif k == "for":
            init = ""
            if node.init is not None and node.init.kind == "fordecl":
                decls = node.init.decls
                ctype = self.scalar_type(decls[0].vtype, node)
                init = ctype + " " + ", ".join(
                    cpp_name(d.name) + ("" if d.init is None else " = " + self.expr(d.init))
                    for d in decls)
            elif node.init is not None:
                init = ", ".join(self.expr(e, top=True) for e in node.init.exprs)
            cond = "" if node.cond is None else self.expr(node.cond, top=True)
            step = ", ".join(self.expr(e, top=True) for e in node.step)
            self.out("for (%s; %s; %s)" % (init, cond, step))
            self.block(node.body)
        elif k == "switch":
            self.out("switch (%s) {" % self.expr(node.value, top=True))
            self.indent += 1
            for item in node.items:
                if item.kind == "case":
                    self.at(item)
                    self.out("case %s:" % self.expr(item.value, top=True))
                elif item.kind == "default":
                    self.at(item)
                    self.out("default:")
                else:
                    self.indent += 1
                    self.statement(item)
                    self.indent -= 1
            self.indent -= 1
            self.out("}")
        else:
            raise self.error(node, "statement %s" % k)

    # ---- expressions
    def expr(self, node, top=False):
        k = node.kind
        if k == "int":
            text = node.text
            if node.value > INT_MAX:
                text += "LL"
            return text
        if k == "float":
            return node.text
        if k == "string":
            return "string(%s)" % cpp_string(node.value)
        if k == "char":
            return "ushort{%d}" % node.value
        if k == "bool":
            return "true" if node.value else "false"
        if k == "name":
            if node.name == "NULL":
                return "NullValue{}"
            return cpp_name(node.name)
        if k == "paren":
            return "(%s)" % self.expr(node.expr, top=True)
        if k == "call":
            return "%s(%s)" % (cpp_name(node.function),
                               ", ".join(self.expr(a, top=True) for a in node.args))
        if k == "index":
            return "%s[%s]" % (self.expr(node.array), self.expr(node.index, top=True))
        if k == "member":
            return "%s.%s" % (self.expr(node.object), cpp_name(node.member))
        if k == "postfix":
            return self.wrap("%s%s" % (self.expr(node.operand), node.op), top)
        if k == "unary":
            return self.wrap("%s%s" % (node.op, self.expr(node.operand)), top)
        if k == "cast":
            if node.ctype.name == "string":
                return "Mql4::ToString(%s)" % self.expr(node.operand, top=True)
            return "static_cast<%s>(%s)" % (self.scalar_type(node.ctype, node),
                                            self.expr(node.operand, top=True))
        if k == "sizeof":
            if node.stype is not None:
                return "static_cast<int>(sizeof(%s))" % self.scalar_type(node.stype, node)
            return "static_cast<int>(sizeof(%s))" % self.expr(node.operand, top=True)
        if k == "binary":
            # Division and remainder stop the program on a zero divisor, as in the terminal.
            if node.op == "/":
                return "Mql4::Divide(%s, %s)" % (self.expr(node.left, True), self.expr(node.right, True))
            if node.op == "%":
                return "Mql4::Modulo(%s, %s)" % (self.expr(node.left, True), self.expr(node.right, True))
            return self.wrap("%s %s %s" % (self.expr(node.left), node.op, self.expr(node.right)), top)
        if k == "assign":
            if node.op == "/=":
                return "Mql4::DivideAssign(%s, %s)" % (self.expr(node.left, True), self.expr(node.right, True))
            if node.op == "%=":
                return "Mql4::ModuloAssign(%s, %s)" % (self.expr(node.left, True), self.expr(node.right, True))
            return self.wrap("%s %s %s" % (self.expr(node.left), node.op, self.expr(node.right)), top)
        if k == "ternary":
            return self.wrap("%s ? %s : %s" % (self.expr(node.cond), self.expr(node.a, True),
                                               self.expr(node.b, True)), top)
        raise self.error(node, "expression %s" % k)

    @staticmethod
    def wrap(text, top):
        return text if top else "(%s)" % text


def program_kind(path, items, properties, forced=None):
    """expert, indicator or script: the folder the terminal keeps it in (MQL4/Experts, ...),
    unless given."""
    if forced:
        return forced
    parts = [p.lower() for p in path.replace("\\", "/").split("/")]
    for folder, kind in (("experts", "expert"), ("indicators", "indicator"), ("scripts", "script")):
        if folder in parts[:-1]:
            return kind
    raise TranslateError(path, 1, "not in an Experts, Indicators or Scripts folder: name the kind "
                         "of program with --kind")


def check_kind(kind, items, path):
    names = {i.name for i in items if i.kind == "function"}
    needed = {"expert": "OnTick", "indicator": "OnCalculate", "script": "OnStart"}[kind]
    if needed not in names:
        raise TranslateError(path, 1, "an %s needs %s() in the subset this translator knows"
                             % (kind, needed))
