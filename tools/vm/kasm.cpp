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

#include "vm/vmlimits.h"

namespace kvmtool {

using namespace kevra;

namespace {

struct Mnemonic {
    const char* name;
    const char* sig;  // i: integer, L: label or integer, o: operand, f: float, s: string
};

// Indexed by opcode.
const Mnemonic kMnemonics[VM_CORE_OPCODES] = {
    {"pushfb", ""},  {"popfb", ""},   {"addfb", "i"},  {"drop", "i"},   {"push", "i"},
    {"pusharg", "o"}, {"end", ""},    {"callx", "iL"}, {"ret", ""},     {"grow", "i"},
    {"settop", "i"}, {"release", "i"}, {"jmp", "L"},   {"jz", "oL"},    {"jnz", "oL"},
    {"val", "oo"},   {"neg", "oo"},   {"not", "oo"},   {"bnot", "oo"},
    {"mul", "ooo"},  {"div", "ooo"},  {"mod", "ooo"},  {"add", "ooo"},  {"sub", "ooo"},
    {"shl", "ooo"},  {"shr", "ooo"},  {"lt", "ooo"},   {"gt", "ooo"},   {"le", "ooo"},
    {"ge", "ooo"},   {"eq", "ooo"},   {"ne", "ooo"},   {"and", "ooo"},  {"xor", "ooo"},
    {"or", "ooo"},
    {"mov", "oo"},   {"mulv", "oo"},  {"divv", "oo"},  {"modv", "oo"},  {"addv", "oo"},
    {"subv", "oo"},  {"shlv", "oo"},  {"shrv", "oo"},  {"andv", "oo"},  {"xorv", "oo"},
    {"orv", "oo"},
    {"movi", "oi"},  {"muli", "oi"},  {"divi", "oi"},  {"modi", "oi"},  {"addi", "oi"},
    {"subi", "oi"},  {"shli", "oi"},  {"shri", "oi"},  {"andi", "oi"},  {"xori", "oi"},
    {"ori", "oi"},
    {"movf", "of"},  {"mulf", "of"},  {"divf", "of"},  {"modf", "of"},  {"addf", "of"},
    {"subf", "of"},
    {"movs", "os"},  {"muls", "os"},  {"divs", "os"},  {"mods", "os"},  {"adds", "os"},
    {"subs", "os"},
    {"clear", "ii"}, {"file", "i"},   {"line", "i"},
};

bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

class LineParser {
public:
    LineParser(const std::string& text, const std::string& where) : s_(text), where_(where) {}

    [[noreturn]] void Fail(const std::string& msg) const { throw BuildError(where_ + ": " + msg); }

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

    int64_t Integer()
    {
        Skip();
        if (PeekRaw() == '#')
            ++i_;
        bool neg = false;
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

    int32_t Int32()
    {
        int64_t v = Integer();
        if (v < std::numeric_limits<int32_t>::min() || v > 0xFFFFFFFFll)
            Fail("number out of range");
        return static_cast<int32_t>(static_cast<uint32_t>(v));
    }

    bool LooksNumeric()
    {
        char c = Peek();
        if (c == '#' || c == '-' || c == '+' || std::isdigit(static_cast<unsigned char>(c)))
            return true;
        return false;
    }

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
        i_ = save;
        bool neg = false;
        if (PeekRaw() == '-' && s_.compare(i_ + 1, 3, "inf") == 0) {
            i_ += 4;
            return -std::numeric_limits<float>::infinity();
        }
        (void)neg;
        const char* start = s_.c_str() + i_;
        char* end = nullptr;
        double d = std::strtod(start, &end);
        if (end == start)
            Fail("float expected");
        i_ += static_cast<size_t>(end - start);
        return static_cast<float>(d);
    }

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

class Assembler {
public:
    Assembler(ImageBuilder& b) : b_(b) {}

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
    ImageBuilder::Label LabelOf(const std::string& name)
    {
        auto it = labels_.find(name);
        if (it != labels_.end())
            return it->second;
        ImageBuilder::Label l = b_.NewLabel(name);
        labels_.emplace(name, l);
        return l;
    }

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
            bool quoted = p.Peek() == '"';
            std::string name = quoted ? p.String() : p.Ident();
            if (name.empty() && !quoted)
                p.Fail("method name expected");
            if (p.AtEnd())
                b_.AddMethod(name, LabelOf(name));
            else if (p.LooksNumeric())
                b_.AddMethodValue(name, p.Int32());
            else
                b_.AddMethod(name, LabelOf(p.Ident()));
        } else if (d == ".file") {
            b_.AddSourceFile(p.String());
        } else if (d == ".string") {
            b_.Intern(p.String());
        } else if (d == ".pool") {
            b_.AddPoolText(p.String());
        } else if (d == ".poolbytes") {
            b_.AddPoolBytes(p.String());
        } else if (d == ".noscramble") {
            b_.SetScramble(false);
        } else if (d == ".order") {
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
            while (!p.AtEnd())
                Target(p);
        } else if (d == ".locals") {
            b_.SetLocals(p.Int32());
        } else if (d == ".depth") {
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
            int opcode = -1;
            for (int k = 0; k < VM_CORE_OPCODES; ++k)
                if (id == kMnemonics[k].name)
                    opcode = k;
            if (opcode < 0)
                p.Fail("unknown mnemonic " + id);
            Instruction(p, opcode);
        }
        if (!p.AtEnd())
            p.Fail("unexpected text at end of line");
    }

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

// --- disassembler ------------------------------------------------------------------------

std::string Quote(const std::string& s)
{
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c >= 0x20 && c < 0x7F) {
            out.push_back(static_cast<char>(c));
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out + "\"";
}

class Disassembler {
public:
    explicit Disassembler(const Bytes& image) : img_(image) {}

    std::string Run()
    {
        if (img_.size() < VM_HEADER_BYTES || VmReadU32(&img_[0]) != VM_IMAGE_MAGIC)
            throw BuildError("not a script image (no \"QaVn\" header)");
        for (int k = 0; k < VM_HDR_WORDS; ++k)
            hdr_[k] = VmReadU32(&img_[k * 4]);
        ReadCode();
        FindStarts();
        std::ostringstream out;
        Tables(out);
        Listing(out);
        return out.str();
    }

private:
    bool Has(uint64_t at, uint64_t n) const { return at + n <= img_.size(); }
    uint32_t U32(uint64_t at) const { return VmReadU32(&img_[at]); }

    void ReadCode()
    {
        uint64_t start = hdr_[VM_HDR_CODE];
        uint64_t end = img_.size();
        for (int k = VM_HDR_EXPORTS; k < VM_HDR_WORDS; ++k)
            if (k != VM_HDR_CODE && hdr_[k] >= start && hdr_[k] < end)
                end = hdr_[k];
        if (start > img_.size())
            start = end = img_.size();
        for (uint64_t at = start; at + 4 <= end; at += 4)
            code_.push_back(static_cast<int32_t>(U32(at)));
    }

    // Decodes one operand at code index i (as the slot path of the machine reads
    // it); returns the next index, or 0 when the operand runs past the code or
    // nests deeper than the machine accepts (which also bounds the recursion;
    // the argument push reads its own flags, so its nested operands start at 1).
    size_t OperandEnd(size_t i, bool pushArg, int depth = 1) const
    {
        if (i + 2 > code_.size() || depth > VM_MAX_OPERAND_NESTING)
            return 0;
        int32_t f = code_[i];
        i += 2;
        bool key = (f & (VM_OPF_KEY_POOL | VM_OPF_KEY_OP)) != 0;
        bool off = (f & (VM_OPF_OFFSET_IMM | VM_OPF_OFFSET_OP)) != 0;
        if (off && (!key || !pushArg)) {
            if (f & VM_OPF_OFFSET_IMM) {
                if (++i > code_.size())
                    return 0;
            } else if ((i = OperandEnd(i, false, depth + 1)) == 0) {
                return 0;
            }
            return i;
        }
        if (f & VM_OPF_KEY_POOL) {
            if (++i > code_.size())
                return 0;
        } else if (f & VM_OPF_KEY_OP) {
            i = OperandEnd(i, false, depth + 1);
        }
        return i;
    }

    // Canonical operands (at most one of offset and key) print in suffix form;
    // everything else as raw(...) of the words read.
    std::string OperandText(size_t i, size_t end) const
    {
        int32_t f = code_[i];
        int32_t a = code_[i + 1];
        bool key = (f & (VM_OPF_KEY_POOL | VM_OPF_KEY_OP)) != 0;
        bool off = (f & (VM_OPF_OFFSET_IMM | VM_OPF_OFFSET_OP)) != 0;
        int32_t base = f & (VM_OPF_FRAME | VM_OPF_ARG);
        bool canonical = (f & ~0x3F) == 0 && base != 3 && !(key && off) &&
                         (f & (VM_OPF_OFFSET_IMM | VM_OPF_OFFSET_OP)) != (VM_OPF_OFFSET_IMM | VM_OPF_OFFSET_OP) &&
                         (f & (VM_OPF_KEY_POOL | VM_OPF_KEY_OP)) != (VM_OPF_KEY_POOL | VM_OPF_KEY_OP) &&
                         (base == VM_OPF_ARG || a >= 0);
        if (!canonical) {
            std::string s = "raw(" + std::to_string(f) + ", " + std::to_string(a);
            for (size_t k = i + 2; k < end;) {
                s += ", " + std::to_string(code_[k]);
                ++k;
            }
            return s + ")";
        }
        std::string s;
        if (base == VM_OPF_ARG)
            s = "s" + std::to_string(a);
        else
            s = (base ? "l" : "g") + std::to_string(a);
        size_t k = i + 2;
        if (f & VM_OPF_OFFSET_IMM) {
            s += "[#" + std::to_string(code_[k]) + "]";
        } else if (f & VM_OPF_OFFSET_OP) {
            size_t e = OperandEnd(k, false);
            s += "[" + OperandText(k, e) + "]";
        } else if (f & VM_OPF_KEY_POOL) {
            s += "{$" + std::to_string(code_[k]) + "}";
            Comment(code_[k]);
        } else if (f & VM_OPF_KEY_OP) {
            size_t e = OperandEnd(k, false);
            s += "{" + OperandText(k, e) + "}";
        }
        return s;
    }

    // Raw operands re-read the words after A verbatim; nested raw operands
    // would need their own words, so a raw operand lists words only.
    void Comment(int32_t poolOffset) const
    {
        if (poolOffset >= 0 && static_cast<size_t>(poolOffset) < pool_.size())
            comments_.push_back(Quote(pool_.c_str() + poolOffset));
    }

    // Length of the instruction at index i, 0 when it is not one (bad opcode
    // or truncated operands).
    size_t InstructionEnd(size_t i) const
    {
        int32_t op = code_[i];
        if (op < 0 || op >= VM_CORE_OPCODES)
            return 0;
        size_t k = i + 1;
        for (const char* c = kMnemonics[op].sig; *c; ++c) {
            if (*c == 'o') {
                k = OperandEnd(k, op == VMOP_PUSHARG, op == VMOP_PUSHARG ? 0 : 1);
                if (k == 0)
                    return 0;
            } else if (++k > code_.size()) {
                return 0;
            }
        }
        return k;
    }

    void FindStarts()
    {
        for (size_t i = 0; i < code_.size();) {
            size_t e = InstructionEnd(i);
            starts_.insert(i);
            i = e ? e : i + 1;
        }
        for (size_t i = 0; i < code_.size();) {
            size_t e = InstructionEnd(i);
            if (!e) {
                ++i;
                continue;
            }
            int32_t op = code_[i];
            if (op == VMOP_JMP || (op == VMOP_CALL && code_[i + 1] == 0))
                Target(code_[e - 1]);
            else if (op == VMOP_JZ || op == VMOP_JNZ)
                Target(code_[e - 1]);
            i = e;
        }
    }

    void Target(int64_t t) const
    {
        if (t >= 0 && (starts_.count(static_cast<size_t>(t)) || static_cast<uint64_t>(t) == code_.size()))
            labels_.insert(static_cast<size_t>(t));
    }

    std::string TargetText(int64_t t) const
    {
        if (t >= 0 && labels_.count(static_cast<size_t>(t)))
            return "L" + std::to_string(t);
        return std::to_string(t);
    }

    void Tables(std::ostringstream& out)
    {
        // Pool first: the listing then names texts by offset.
        uint64_t po = hdr_[VM_HDR_POOL];
        if (Has(po, 4)) {
            uint32_t len = U32(po);
            uint64_t avail = img_.size() - po - 4;
            if (len > avail) {
                out << "; pool length " << len << " runs past the image end\n";
                len = static_cast<uint32_t>(avail);
            }
            for (uint32_t k = 0; k < len; ++k)
                pool_.push_back(static_cast<char>(VmDescrambleByte(img_[po + 4 + k])));
        } else {
            out << "; pool offset outside the image\n";
        }

        // Section order, by offset.
        static const char* names[] = {"exports", "methods", "pool", "globals", "code", "files"};
        std::vector<std::pair<uint32_t, int>> order;
        for (int k = 0; k < 6; ++k)
            order.emplace_back(hdr_[k + 1], k);
        std::stable_sort(order.begin(), order.end());
        out << ".order";
        for (auto& o : order)
            out << " " << names[o.second];
        out << "\n";

        uint64_t go = hdr_[VM_HDR_GLOBALS];
        if (Has(go, 8)) {
            uint32_t s = U32(go + 4);
            Target(s);
            startText_ = s;
            out << ".globals " << U32(go) << " start=@START@\n";
        } else {
            out << "; globals offset outside the image\n";
        }

        uint64_t eo = hdr_[VM_HDR_EXPORTS];
        if (Has(eo, 4)) {
            uint32_t n = U32(eo);
            for (uint32_t k = 0; k < n; ++k) {
                if (!Has(eo + 4 + 4ull * k, 4)) {
                    out << "; export table runs past the image end\n";
                    break;
                }
                int32_t e = static_cast<int32_t>(U32(eo + 4 + 4ull * k));
                Target(e);
                exportLines_.push_back(e);
            }
        }
        uint64_t mo = hdr_[VM_HDR_METHODS];
        if (Has(mo, 4)) {
            uint32_t n = U32(mo);
            uint64_t at = mo + 4;
            for (uint32_t k = 0; k < n; ++k) {
                uint64_t e = at;
                while (e < img_.size() && img_[e] != 0)
                    ++e;
                if (!Has(e + 1, 4)) {
                    out << "; method table runs past the image end\n";
                    break;
                }
                std::string name(img_.begin() + static_cast<ptrdiff_t>(at), img_.begin() + static_cast<ptrdiff_t>(e));
                int32_t entry = static_cast<int32_t>(U32(e + 1));
                Target(entry);
                methodLines_.emplace_back(name, entry);
                at = e + 5;
            }
        }
        uint64_t fo = hdr_[VM_HDR_FILES];
        if (Has(fo, 4)) {
            uint32_t n = U32(fo);
            uint64_t at = fo + 4;
            for (uint32_t k = 0; k < n; ++k) {
                uint64_t e = at;
                while (e < img_.size() && img_[e] != 0)
                    ++e;
                if (e >= img_.size()) {
                    out << "; source-file names run past the image end\n";
                    break;
                }
                files_.emplace_back(img_.begin() + static_cast<ptrdiff_t>(at), img_.begin() + static_cast<ptrdiff_t>(e));
                at = e + 1;
            }
        }
    }

    void Listing(std::ostringstream& out)
    {
        // Directives that refer to labels come out after the labels are known.
        std::ostringstream body;
        for (size_t i = 0; i < code_.size();) {
            if (labels_.count(i))
                body << "L" << i << ":\n";
            size_t e = InstructionEnd(i);
            comments_.clear();
            if (!e) {
                body << "        .word " << code_[i] << "\n";
                ++i;
                continue;
            }
            int32_t op = code_[i];
            body << "        " << kMnemonics[op].name;
            size_t k = i + 1;
            for (const char* c = kMnemonics[op].sig; *c; ++c) {
                body << (c == kMnemonics[op].sig ? " " : ", ");
                switch (*c) {
                case 'o': {
                    size_t oe = OperandEnd(k, op == VMOP_PUSHARG, op == VMOP_PUSHARG ? 0 : 1);
                    body << OperandText(k, oe);
                    k = oe;
                    break;
                }
                case 'i': body << code_[k++]; break;
                case 'L': body << TargetText(code_[k++]); break;
                case 'f': {
                    int32_t w = code_[k++];
                    float f;
                    std::memcpy(&f, &w, 4);
                    char buf[48];
                    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(f));
                    if (std::isfinite(f) && static_cast<float>(std::strtod(buf, nullptr)) == f &&
                        !(f == 0 && std::signbit(f)))
                        body << buf;
                    else
                        body << "bits(" << w << ")";
                    break;
                }
                case 's':
                    body << "$" << code_[k];
                    Comment(code_[k]);
                    ++k;
                    break;
                }
            }
            for (size_t c = 0; c < comments_.size(); ++c)
                body << (c ? " " : "    ; ") << comments_[c];
            body << "\n";
            i = e;
        }
        if (labels_.count(code_.size()))
            body << "L" << code_.size() << ":\n";

        std::string head = out.str();
        out.str("");
        size_t at = head.find("@START@");
        if (at != std::string::npos)
            head.replace(at, 7, TargetText(startText_));
        out << head;
        for (int32_t e : exportLines_)
            out << ".export " << TargetText(e) << "\n";
        for (auto& m : methodLines_)
            out << ".method " << Quote(m.first) << " " << TargetText(m.second) << "\n";
        for (auto& f : files_)
            out << ".file " << Quote(f) << "\n";
        if (!pool_.empty())
            out << ".poolbytes " << Quote(pool_) << "\n";
        out << body.str();
    }

    const Bytes& img_;
    uint32_t hdr_[VM_HDR_WORDS] = {};
    std::vector<int32_t> code_;
    std::string pool_;
    std::set<size_t> starts_;
    mutable std::set<size_t> labels_;
    mutable std::vector<std::string> comments_;
    uint32_t startText_ = 0;
    std::vector<int32_t> exportLines_;
    std::vector<std::pair<std::string, int32_t>> methodLines_;
    std::vector<std::string> files_;
};

}  // namespace

void AssembleInto(ImageBuilder& builder, const std::string& source, const std::string& name)
{
    Assembler a(builder);
    a.Run(source, name);
}

Bytes Assemble(const std::string& source, const std::string& name)
{
    ImageBuilder b;
    AssembleInto(b, source, name);
    return b.Build();
}

std::string Disassemble(const Bytes& image)
{
    Disassembler d(image);
    return d.Run();
}

const char* OpcodeName(int32_t opcode)
{
    return opcode >= 0 && opcode < VM_CORE_OPCODES ? kMnemonics[opcode].name : nullptr;
}

}  // namespace kvmtool
