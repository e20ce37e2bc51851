// The .kasm text assembler: listings into image bytes through the builder.
#include "tools/vm/kasm.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <sstream>

#include "tools/vm/kvmsyntax.h"
#include "vm/vmlimits.h"

namespace kvmtool {

using namespace kevra;

namespace {

// These are the identifier rules LineParser uses: a letter or underscore may start a name, and
// digits may follow.
bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Scans one source line. s_ is a reference, so the line text must outlive the parser. Every
// failure throws BuildError prefixed with the file:line text given as where.
class LineParser {
public:
    LineParser(const std::string& text, const std::string& where) : s_(text), where_(where) {}

    [[noreturn]] void Fail(const std::string& msg) const { throw BuildError(where_ + ": " + msg); }

    // Skips spaces, tabs and carriage returns. A ';' reached this way ends the line, so comments
    // run to the end of the line.
    void Skip()
    {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r'))
            ++i_;
        if (i_ < s_.size() && s_[i_] == ';')
            i_ = s_.size();
    }
    bool AtEnd()
    {
        Skip();
        return i_ >= s_.size();
    }
    char Peek()
    {
        Skip();
        return i_ < s_.size() ? s_[i_] : '\0';
    }
    // Looks without skipping blanks, which lets callers require that a ':' or '[' follow a name
    // with no space in between.
    char PeekRaw() const { return i_ < s_.size() ? s_[i_] : '\0'; }
    bool Accept(char c)
    {
        if (Peek() == c) {
            ++i_;
            return true;
        }
        return false;
    }
    void Expect(char c)
    {
        if (!Accept(c))
            Fail(std::string("expected '") + c + "'");
    }
    size_t Pos() const { return i_; }
    void SetPos(size_t p) { i_ = p; }

    // A name may start with a letter, '_', '.' or '@' and continues with letters, digits and '_'.
    // That first character is optional, so digits alone pass, and when nothing matches the result
    // is an empty string rather than a failure. Example: "foo.bar" yields "foo".
    std::string Ident()
    {
        Skip();
        size_t b = i_;
        if (i_ < s_.size() && (IsIdentStart(s_[i_]) || s_[i_] == '.' || s_[i_] == '@'))
            ++i_;
        while (i_ < s_.size() && IsIdentChar(s_[i_]))
            ++i_;
        return s_.substr(b, i_ - b);
    }

    // Accepts an optional '#', one sign and a 0x prefix, then digits of that base, stopping at the
    // first character that is not one. The magnitude may not pass 0xFFFFFFFF, and the sign is
    // applied last. Example: "-0x10" gives -16, and "12z" gives 12 and leaves "z".
    int64_t Integer()
    {
        Skip();
        if (PeekRaw() == '#')
            ++i_;
        bool neg = false;
        // No blanks may separate the sign from the digits: "- 5" fails with "number expected".
        if (PeekRaw() == '-' || PeekRaw() == '+') {
            neg = PeekRaw() == '-';
            ++i_;
        }
        size_t b = i_;
        int base = 10;
        if (i_ + 1 < s_.size() && s_[i_] == '0' && (s_[i_ + 1] == 'x' || s_[i_ + 1] == 'X')) {
            base = 16;
            i_ += 2;
            b = i_;
        }
        uint64_t v = 0;
        while (i_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[i_]))) {
            int d = std::isdigit(static_cast<unsigned char>(s_[i_])) ? s_[i_] - '0'
                                                                      : (std::tolower(s_[i_]) - 'a' + 10);
            if (d >= base)
                break;
            v = v * base + d;
            if (v > 0xFFFFFFFFull)
                Fail("number out of range");
            ++i_;
        }
        if (i_ == b)
            Fail("number expected");
        return neg ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
    }

    // Accepts values from INT32_MIN up to 0xFFFFFFFF and keeps the low 32 bits, so 0xFFFFFFFF and
    // -1 give the same word, while -0xFFFFFFFF is refused.
    int32_t Int32()
    {
        int64_t v = Integer();
        if (v < std::numeric_limits<int32_t>::min() || v > 0xFFFFFFFFll)
            Fail("number out of range");
        return static_cast<int32_t>(static_cast<uint32_t>(v));
    }

    // Only the first non-blank character decides, so a sign or '#' counts as numeric even when the
    // number after it turns out invalid.
    bool LooksNumeric()
    {
        char c = Peek();
        if (c == '#' || c == '-' || c == '+' || std::isdigit(static_cast<unsigned char>(c)))
            return true;
        return false;
    }

    // Besides plain numbers, accepts bits(w) for an exact bit pattern, inf, nan and -inf; an
    // optional '#' may lead.
    float Float()
    {
        Skip();
        if (PeekRaw() == '#')
            ++i_;
        size_t save = i_;
        std::string id = Ident();
        if (id == "bits") {
            Expect('(');
            int32_t w = Int32();
            Expect(')');
            float f;
            std::memcpy(&f, &w, 4);
            return f;
        }
        if (id == "inf")
            return std::numeric_limits<float>::infinity();
        if (id == "nan")
            return std::numeric_limits<float>::quiet_NaN();
        // Returns to the saved position, since Ident may have eaten part of a number: for ".5" it
        // returns ".5", which strtod must then read whole.
        i_ = save;
        bool neg = false;
        if (PeekRaw() == '-' && s_.compare(i_ + 1, 3, "inf") == 0) {
            i_ += 4;
            return -std::numeric_limits<float>::infinity();
        }
        (void)neg;
        const char* start = s_.c_str() + i_;
        char* end = nullptr;
        // strtod reads from the current position to wherever the number stops, and exactly that
        // many characters are consumed.
        double d = std::strtod(start, &end);
        if (end == start)
            Fail("float expected");
        i_ += static_cast<size_t>(end - start);
        return static_cast<float>(d);
    }

    // The escapes are \n, \t, \r, \0, \\, \" and \x with exactly two hex digits; any other escape
    // fails. The result may hold NUL bytes.
    std::string String()
    {
        Expect('"');
        std::string out;
        while (true) {
            if (i_ >= s_.size())
                Fail("unterminated string");
            char c = s_[i_++];
            if (c == '"')
                break;
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (i_ >= s_.size())
                Fail("unterminated string");
            char e = s_[i_++];
            switch (e) {
            case 'n': out.push_back('\n'); break;
            case 't': out.push_back('\t'); break;
            case 'r': out.push_back('\r'); break;
            case '0': out.push_back('\0'); break;
            case '\\': out.push_back('\\'); break;
            case '"': out.push_back('"'); break;
            case 'x': {
                int v = 0;
                for (int k = 0; k < 2; ++k) {
                    if (i_ >= s_.size() || !std::isxdigit(static_cast<unsigned char>(s_[i_])))
                        Fail("bad \\x escape");
                    char h = s_[i_++];
                    v = v * 16 + (std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : std::tolower(h) - 'a' + 10);
                }
                out.push_back(static_cast<char>(v));
                break;
            }
            default: Fail(std::string("unknown escape \\") + e);
            }
        }
        return out;
    }

private:
    const std::string& s_;
    std::string where_;
    size_t i_ = 0;
};

// Drives the builder one line at a time. labels_ maps each label name to one builder label, so
// forward and backward references share it.
class Assembler {
public:
    Assembler(ImageBuilder& b) : b_(b) {}

    // Each line gets its own name:line text for messages, and empty or comment-only lines produce
    // nothing. After the last line, every label named anywhere must have been bound, or the error
    // names the missing label.
    void Run(const std::string& source, const std::string& name)
    {
        std::istringstream in(source);
        std::string line;
        int number = 0;
        while (std::getline(in, line)) {
            ++number;
            where_ = name + ":" + std::to_string(number);
            LineParser p(line, where_);
            Statement(p);
        }
        for (const auto& l : labels_)
            if (!b_.IsBound(l.second))
                throw BuildError(name + ": label not defined: " + l.first);
    }

private:
    // A label is created on its first mention, whether that is a use or its definition.
    ImageBuilder::Label LabelOf(const std::string& name)
    {
        auto it = labels_.find(name);
        if (it != labels_.end())
            return it->second;
        ImageBuilder::Label l = b_.NewLabel(name);
        labels_.emplace(name, l);
        return l;
    }

    // raw(flags, a, items...) writes its words as given. An item is a number, a quoted text
    // interned into the pool (its offset becomes the word), or a nested operand. Any other operand
    // is a kind letter g, l, a or s directly followed by a number.
    Operand ParseOperand(LineParser& p)
    {
        p.Skip();
        std::string id;
        Operand op;
        char c = p.Peek();
        if (c == 'r' && p.Ident() == "raw") {
            p.Expect('(');
            int32_t flags = p.Int32();
            p.Expect(',');
            int32_t a = p.Int32();
            std::vector<Operand::RawItem> items;
            while (p.Accept(',')) {
                if (p.LooksNumeric())
                    items.push_back(W(p.Int32()));
                else if (p.Peek() == '"')
                    items.push_back(W(static_cast<int32_t>(b_.Intern(p.String()))));
                else
                    items.push_back(W(ParseOperand(p)));
            }
            p.Expect(')');
            op = Raw(flags, a, items);
        } else {
            size_t save = p.Pos();
            p.Skip();
            char kind = p.PeekRaw();
            if (kind != 'g' && kind != 'l' && kind != 'a' && kind != 's') {
                p.SetPos(save);
                p.Fail("operand expected");
            }
            p.SetPos(p.Pos() + 1);
            char next = p.PeekRaw();
            // Only s may carry a sign: "s-3" gives S(-3), while "a-1" or "g x" fails.
            if (!(std::isdigit(static_cast<unsigned char>(next)) || (kind == 's' && (next == '-' || next == '+'))))
                p.Fail("operand expected");
            int32_t n = p.Int32();
            switch (kind) {
            case 'g': op = G(n); break;
            case 'l': op = L(n); break;
            case 'a': op = A(n); break;
            default: op = S(n); break;
            }
        }
        // Suffixes follow with no space: at most one [offset] and one {key}, in either order. The
        // offset is a number or a nested operand; the key is quoted text, $n for a pool offset, or
        // a nested operand. Example: g1[2]{"x"}.
        while (true) {
            if (p.PeekRaw() == '[') {
                if (op.offset != Operand::NONE)
                    p.Fail("one element offset per operand");
                p.Expect('[');
                if (p.LooksNumeric())
                    op = op.At(p.Int32());
                else
                    op = op.At(ParseOperand(p));
                p.Expect(']');
            } else if (p.PeekRaw() == '{') {
                if (op.key != Operand::NONE)
                    p.Fail("one key per operand");
                p.Expect('{');
                if (p.Peek() == '"')
                    op = op.Key(p.String());
                else if (p.Accept('$'))
                    op = op.KeyAtPool(static_cast<uint32_t>(p.Int32()));
                else
                    op = op.Key(ParseOperand(p));
                p.Expect('}');
            } else {
                break;
            }
        }
        return op;
    }

    // This reads a jump or word target: a number is written as is, and a name becomes a label
    // fix-up.
    void Target(LineParser& p)
    {
        if (p.LooksNumeric())
            b_.Word(p.Int32());
        else {
            std::string id = p.Ident();
            if (id.empty())
                p.Fail("label expected");
            b_.LabelWord(LabelOf(id));
        }
    }

    // $n gives pool offset n directly; quoted text is interned and its offset is used.
    int32_t StringOperand(LineParser& p)
    {
        if (p.Accept('$'))
            return p.Int32();
        return static_cast<int32_t>(b_.Intern(p.String()));
    }

    void Directive(LineParser& p, const std::string& d)
    {
        if (d == ".globals") {
            b_.SetGlobalCount(static_cast<uint32_t>(p.Int32()));
            // The global count may be followed by start=label or start=number.
            if (!p.AtEnd()) {
                std::string k = p.Ident();
                if (k != "start")
                    p.Fail("expected start=");
                p.Expect('=');
                StartValue(p);
            }
        } else if (d == ".start") {
            StartValue(p);
        } else if (d == ".export") {
            if (p.LooksNumeric())
                b_.AddExportValue(p.Int32());
            else
                b_.AddExport(LabelOf(p.Ident()));
        } else if (d == ".method") {
            // The name is quoted text or a bare name. With nothing after it, the method points at
            // the label of its own name; otherwise it points at a number or at another label.
            bool quoted = p.Peek() == '"';
            std::string name = quoted ? p.String() : p.Ident();
            if (name.empty() && !quoted)
                p.Fail("method name expected");
            // The check is made here so the error carries the line; the builder refuses such a
            // name as well.
            if (name.find('\0') != std::string::npos)
                p.Fail("a method name cannot hold a NUL byte");
            if (p.AtEnd())
                b_.AddMethod(name, LabelOf(name));
            else if (p.LooksNumeric())
                b_.AddMethodValue(name, p.Int32());
            else
                b_.AddMethod(name, LabelOf(p.Ident()));
        } else if (d == ".file") {
            std::string name = p.String();
            if (name.find('\0') != std::string::npos)
                p.Fail("a source-file name cannot hold a NUL byte");
            b_.AddSourceFile(name);
        } else if (d == ".string") {
            b_.Intern(p.String());
        } else if (d == ".pool") {
            b_.AddPoolText(p.String());
        } else if (d == ".poolbytes") {
            b_.AddPoolBytes(p.String());
        } else if (d == ".noscramble") {
            b_.SetScramble(false);
        } else if (d == ".order") {
            // Exactly six section names must follow. A repeated name is accepted here and refused
            // by Build.
            std::array<ImageBuilder::Section, ImageBuilder::SECTION_COUNT> order;
            static const std::map<std::string, ImageBuilder::Section> names = {
                {"exports", ImageBuilder::EXPORTS}, {"methods", ImageBuilder::METHODS},
                {"pool", ImageBuilder::POOL},       {"globals", ImageBuilder::GLOBALS},
                {"code", ImageBuilder::CODE},       {"files", ImageBuilder::FILES}};
            for (auto& s : order) {
                auto it = names.find(p.Ident());
                if (it == names.end())
                    p.Fail("section name expected");
                s = it->second;
            }
            b_.SetOrder(order);
        } else if (d == ".header") {
            // The header word index comes first, then the value; indices outside the header are
            // ignored at Build.
            int32_t w = p.Int32();
            b_.OverrideHeader(w, static_cast<uint32_t>(p.Int32()));
        } else if (d == ".count") {
            std::string which = p.Ident();
            uint32_t v = static_cast<uint32_t>(p.Int32());
            if (which == "exports")
                b_.OverrideCount(ImageBuilder::EXPORTS, v);
            else if (which == "methods")
                b_.OverrideCount(ImageBuilder::METHODS, v);
            else if (which == "files")
                b_.OverrideCount(ImageBuilder::FILES, v);
            else if (which == "pool")
                b_.OverridePoolLength(v);
            else
                p.Fail("exports, methods, files or pool expected");
        } else if (d == ".word") {
            // Takes any number of targets, separated only by blanks.
            while (!p.AtEnd())
                Target(p);
        } else if (d == ".locals") {
            // Sets the frame size that leave and calls use, without emitting any word.
            b_.SetLocals(p.Int32());
        } else if (d == ".depth") {
            // Overrides the tracked depth for code the emitters do not follow.
            b_.SetDepth(p.Int32());
        } else {
            p.Fail("unknown directive " + d);
        }
    }

    void StartValue(LineParser& p)
    {
        if (p.LooksNumeric())
            b_.SetStartValue(static_cast<uint32_t>(p.Int32()));
        else
            b_.SetStart(LabelOf(p.Ident()));
    }

    // call @n(args) calls built-in slot n, and call name(args) calls a script label. The
    // parentheses may be left out or left empty.
    void Call(LineParser& p)
    {
        bool builtin = p.Accept('@');
        int32_t slot = 0;
        ImageBuilder::Label label = -1;
        if (builtin) {
            slot = p.Int32();
        } else {
            std::string id = p.Ident();
            if (id.empty())
                p.Fail("call target expected");
            label = LabelOf(id);
        }
        std::vector<Operand> args;
        if (p.Accept('(')) {
            if (!p.Accept(')')) {
                do
                    args.push_back(ParseOperand(p));
                while (p.Accept(','));
                p.Expect(')');
            }
        }
        if (builtin)
            b_.CallBuiltin(slot, args);
        else
            b_.CallScript(label, args);
    }

    void Statement(LineParser& p)
    {
        if (p.AtEnd())
            return;
        size_t save = p.Pos();
        std::string id = p.Ident();
        // A name followed directly by ':' binds a label at the current code word, and a statement
        // may follow on the same line. Names starting with '.' are directives and cannot be
        // labels.
        if (!id.empty() && id[0] != '.' && p.PeekRaw() == ':') {
            p.Expect(':');
            b_.Bind(LabelOf(id));
            if (p.AtEnd())
                return;
            save = p.Pos();
            id = p.Ident();
        }
        if (id.empty()) {
            p.SetPos(save);
            p.Fail("statement expected");
        }
        if (id[0] == '.') {
            Directive(p, id);
        } else if (id == "enter") {
            b_.Enter(p.Int32());
        } else if (id == "leave") {
            b_.Leave();
        } else if (id == "call") {
            Call(p);
        } else {
            // Mnemonics are looked up by name among the core opcodes, and the index found is the
            // opcode.
            int opcode = -1;
            for (int k = 0; k < VM_CORE_OPCODES; ++k)
                if (id == kMnemonics[k].name)
                    opcode = k;
            if (opcode < 0)
                p.Fail("unknown mnemonic " + id);
            Instruction(p, opcode);
        }
        // The whole line must be used; only blanks or a ';' comment may remain.
        if (!p.AtEnd())
            p.Fail("unexpected text at end of line");
    }

    // The five stack-changing opcodes go through builder emitters, so depth stays tracked. Every
    // other opcode writes itself and then one comma-separated item per signature character: i a
    // number, L a target, o an operand at the current depth, f a float, s a pool string.
    void Instruction(LineParser& p, int opcode)
    {
        const char* sig = kMnemonics[opcode].sig;
        switch (opcode) {
        case VMOP_PUSHFB: b_.PushFrameBase(); return;
        case VMOP_POPFB: b_.PopFrameBase(); return;
        case VMOP_DROP: b_.Drop(p.Int32()); return;
        case VMOP_PUSH: b_.Push(p.Int32()); return;
        case VMOP_PUSHARG: b_.PushArg(ParseOperand(p)); return;
        default: break;
        }
        b_.Word(opcode);
        for (const char* c = sig; *c; ++c) {
            if (c != sig)
                p.Expect(',');
            switch (*c) {
            case 'i': b_.Word(p.Int32()); break;
            case 'L': Target(p); break;
            case 'o': b_.EmitOperand(ParseOperand(p), b_.Depth()); break;
            case 'f': b_.FloatWord(p.Float()); break;
            case 's': b_.Word(StringOperand(p)); break;
            }
        }
    }

    ImageBuilder& b_;
    std::map<std::string, ImageBuilder::Label> labels_;
    std::string where_;
};

}  // namespace

// Assembles into the caller's builder without building, so the caller can still add to it before
// Build.
void AssembleInto(ImageBuilder& builder, const std::string& source, const std::string& name)
{
    Assembler a(builder);
    a.Run(source, name);
}

// Uses a fresh builder, so every setting starts at its default, and returns the built bytes.
Bytes Assemble(const std::string& source, const std::string& name)
{
    ImageBuilder b;
    AssembleInto(b, source, name);
    return b.Build();
}

}  // namespace kvmtool
