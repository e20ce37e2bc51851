// The disassembler: a listing of an image in the assembler's syntax.
#include "tools/vm/kasm.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>

#include "tools/vm/kvmsyntax.h"
#include "vm/vmlimits.h"

namespace kvmtool {

using namespace kevra;

namespace {

class Disassembler {
public:
    explicit Disassembler(const Bytes& image) : img_(image) {}

    std::string Run()
    {
        // Images shorter than the header, or with another first word, are rejected with
        // BuildError; every later header offset is checked with Has and reported in the listing
        // instead of throwing.
        if (img_.size() < VM_HEADER_BYTES || ReadLe32(&img_[0]) != VM_IMAGE_MAGIC)
            throw BuildError("not a script image (no \"QaVn\" header)");
        for (int k = 0; k < VM_HDR_WORDS; ++k)
            hdr_[k] = ReadLe32(&img_[k * 4]);
        // The steps depend on their order: the code must be read before starts are found, starts
        // must exist before Target accepts a label, and Tables fills the pool that the listing
        // quotes.
        ReadCode();
        FindStarts();
        std::ostringstream out;
        Tables(out);
        Listing(out);
        return out.str();
    }

private:
    // Has is true when n bytes starting at at fit in the image; the 64-bit sum keeps an offset
    // near the 32-bit maximum from wrapping around.
    bool Has(uint64_t at, uint64_t n) const { return at + n <= img_.size(); }
    uint32_t U32(uint64_t at) const { return ReadLe32(&img_[at]); }
    // Where the NUL-terminated name at at ends (the image's size when no NUL follows).
    uint64_t NameEnd(uint64_t at) const
    {
        while (at < img_.size() && img_[at] != 0)
            ++at;
        return at;
    }
    std::string Text(uint64_t from, uint64_t to) const
    {
        return std::string(img_.begin() + static_cast<ptrdiff_t>(from), img_.begin() + static_cast<ptrdiff_t>(to));
    }
    // A table of a count and that many NUL-terminated names, each followed by
    // extra bytes: each(name, where its extra bytes start) in order; the
    // listing says overrun when the table runs past the image's end.
    template <class Each>
    void NameTable(std::ostringstream& out, uint64_t table, uint64_t extra, const char* overrun, Each each)
    {
        // A table offset without room for the count word yields no entries and no note.
        if (!Has(table, 4))
            return;
        const uint32_t n = U32(table);
        uint64_t at = table + 4;
        for (uint32_t k = 0; k < n; ++k) {
            const uint64_t end = NameEnd(at);
            // The name's NUL and its extra bytes must fit; a name with no NUL reaches the image
            // end, so end + 1 already exceeds it, the overrun note is printed and the walk stops.
            if (!Has(end + 1, extra)) {
                out << overrun;
                break;
            }
            // each receives the name without its NUL; e.g. a method name "main" at 100 ends at
            // 104, its 4-byte entry is read at 105 and the next name starts at 109.
            each(Text(at, end), end + 1);
            at = end + 1 + extra;
        }
    }

    void ReadCode()
    {
        // The code section ends at the nearest other header offset at or above its start, or at
        // the image end; e.g. code at 64 with the pool at 200 gives (200 - 64) / 4 = 34 words, and
        // a trailing partial word is dropped.
        uint64_t start = hdr_[VM_HDR_CODE];
        uint64_t end = img_.size();
        for (int k = VM_HDR_EXPORTS; k < VM_HDR_WORDS; ++k)
            if (k != VM_HDR_CODE && hdr_[k] >= start && hdr_[k] < end)
                end = hdr_[k];
        // A code offset past the image yields no code words instead of an out-of-range read.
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
        // Every operand begins with a flag word and an A word, so fewer than two remaining words
        // counts as truncation.
        if (i + 2 > code_.size() || depth > VM_MAX_OPERAND_NESTING)
            return 0;
        int32_t f = code_[i];
        i += 2;
        bool key = (f & (VM_OPF_KEY_POOL | VM_OPF_KEY_OP)) != 0;
        bool off = (f & (VM_OPF_OFFSET_IMM | VM_OPF_OFFSET_OP)) != 0;
        // For ordinary operands an offset takes precedence and key bits are not read at all; only
        // the argument push, with both present, skips the offset and reads the key.
        if (off && (!key || !pushArg)) {
            if (f & VM_OPF_OFFSET_IMM) {
                // An immediate offset or pool key is one extra word; e.g. flags with only the
                // immediate-offset bit at index 10 return 13.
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
        // Suffix form is chosen only when no flag bits above the low six are set, the base is not
        // the value 3, offset and key are not both present, neither pair has both its bits set,
        // and A is non-negative unless the base is the argument flag.
        bool canonical = (f & ~0x3F) == 0 && base != 3 && !(key && off) &&
                         (f & (VM_OPF_OFFSET_IMM | VM_OPF_OFFSET_OP)) != (VM_OPF_OFFSET_IMM | VM_OPF_OFFSET_OP) &&
                         (f & (VM_OPF_KEY_POOL | VM_OPF_KEY_OP)) != (VM_OPF_KEY_POOL | VM_OPF_KEY_OP) &&
                         (base == VM_OPF_ARG || a >= 0);
        if (!canonical) {
            std::string s = "raw(" + std::to_string(f) + ", " + std::to_string(a);
            // The raw form lists every word from after A up to end as plain numbers, nested
            // operands included.
            for (size_t k = i + 2; k < end;) {
                s += ", " + std::to_string(code_[k]);
                ++k;
            }
            return s + ")";
        }
        std::string s;
        // The argument base prints as sN with A verbatim; otherwise the frame bit picks lN over
        // gN.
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
            // A pool key also queues the text at that offset as a comment on the instruction's
            // line.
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
        // Offsets outside the pool are ignored; the quoted text runs to the first NUL, which for a
        // text at the pool's end is the string's own terminator.
        if (poolOffset >= 0 && static_cast<size_t>(poolOffset) < pool_.size())
            comments_.push_back(Quote(pool_.c_str() + poolOffset));
    }

    // Length of the instruction at index i, 0 when it is not one (bad opcode
    // or truncated operands).
    size_t InstructionEnd(size_t i) const
    {
        int32_t op = code_[i];
        // Only core opcodes decode; any other word is listed as a raw .word.
        if (op < 0 || op >= VM_CORE_OPCODES)
            return 0;
        size_t k = i + 1;
        // The signature has one character per operand: 'o' is a variable-length operand, every
        // other character one word.
        for (const char* c = kMnemonics[op].sig; *c; ++c) {
            if (*c == 'o') {
                // The argument push starts at depth 0 because it reads its own flags; every other
                // operand starts at 1.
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
        // The first pass steps through the stream, one word at a time over anything that does not
        // decode, and records where each step began; only these indices can become labels.
        for (size_t i = 0; i < code_.size();) {
            size_t e = InstructionEnd(i);
            starts_.insert(i);
            i = e ? e : i + 1;
        }
        // The second pass takes the last word of each jump, conditional jump, and call whose first
        // word after the opcode is 0 as a branch target.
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
        // A target becomes a label only when it is a recorded start or the index just past the
        // last word; other values stay numbers.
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
            // A pool length running past the image is clipped to the bytes after the length word,
            // with a note, so the available bytes are still descrambled and quoted.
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
        // Only the code can be empty: at the offset of another section it
        // stood before that one.
        std::vector<std::tuple<uint32_t, bool, int>> order;
        // Each entry pairs a header offset with whether it is not the code, so at equal offsets
        // the code sorts first; names[k] belongs to header word k + 1.
        for (int k = 0; k < 6; ++k)
            order.emplace_back(hdr_[k + 1], k + 1 != VM_HDR_CODE, k);
        std::sort(order.begin(), order.end());
        out << ".order";
        for (auto& o : order)
            out << " " << names[std::get<2>(o)];
        out << "\n";

        uint64_t go = hdr_[VM_HDR_GLOBALS];
        if (Has(go, 8)) {
            uint32_t s = U32(go + 4);
            Target(s);
            startText_ = s;
            // @START@ is a placeholder that Listing swaps for the start word's label or number
            // when it reassembles the head.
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
                // Export entries are kept as code indices, each offered as a label target, and
                // printed after the head.
                int32_t e = static_cast<int32_t>(U32(eo + 4 + 4ull * k));
                Target(e);
                exportLines_.push_back(e);
            }
        }
        NameTable(out, hdr_[VM_HDR_METHODS], 4, "; method table runs past the image end\n",
                  [&](std::string name, uint64_t after) {
                      // Each method name is followed by one 32-bit entry index, read at the byte
                      // after its NUL.
                      int32_t entry = static_cast<int32_t>(U32(after));
                      Target(entry);
                      methodLines_.emplace_back(std::move(name), entry);
                  });
        NameTable(out, hdr_[VM_HDR_FILES], 0, "; source-file names run past the image end\n",
                  [&](std::string name, uint64_t) { files_.push_back(std::move(name)); });
    }

    void Listing(std::ostringstream& out)
    {
        // Directives that refer to labels come out after the labels are known.
        std::ostringstream body;
        for (size_t i = 0; i < code_.size();) {
            if (labels_.count(i))
                body << "L" << i << ":\n";
            size_t e = InstructionEnd(i);
            // comments_ gathers the pool texts quoted by this instruction's operands and is reset
            // for each one.
            comments_.clear();
            if (!e) {
                // Undecodable words are listed as .word, so they assemble back to the same value.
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
                // Immediates print as signed decimal; 'L' targets go through TargetText, so only
                // labelled indices print as L names.
                case 'i': body << code_[k++]; break;
                case 'L': body << TargetText(code_[k++]); break;
                case 'f': {
                    int32_t w = code_[k++];
                    float f;
                    std::memcpy(&f, &w, 4);
                    char buf[48];
                    // A float prints in %.9g only if it is finite, parses back to the same value
                    // and is not negative zero; e.g. 2.5 prints as 2.5, while -0.0 prints as
                    // bits(-2147483648).
                    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(f));
                    if (std::isfinite(f) && static_cast<float>(std::strtod(buf, nullptr)) == f &&
                        !(f == 0 && std::signbit(f)))
                        body << buf;
                    else
                        body << "bits(" << w << ")";
                    break;
                }
                case 's':
                    // String operands print their pool offset and queue the quoted text as a line
                    // comment.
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
        // A label at the index just past the last word is printed after the final instruction, so
        // branches to the code end still have somewhere to land.
        if (labels_.count(code_.size()))
            body << "L" << code_.size() << ":\n";

        // The head already in out (section order, globals and overrun notes) is taken back so the
        // start placeholder can be filled and the directives placed before the body.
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
        // The whole descrambled pool goes out as one .poolbytes, keeping duplicate texts and the
        // NULs between them.
        if (!pool_.empty())
            out << ".poolbytes " << Quote(pool_) << "\n";
        out << body.str();
    }

    // img_ is a reference, so the image must outlive the disassembler; Disassemble keeps it alive
    // through Run.
    const Bytes& img_;
    uint32_t hdr_[VM_HDR_WORDS] = {};
    std::vector<int32_t> code_;
    std::string pool_;
    std::set<size_t> starts_;
    // labels_ and comments_ are mutable because Target and Comment are called from const decoding
    // methods.
    mutable std::set<size_t> labels_;
    mutable std::vector<std::string> comments_;
    // startText_ holds the start word read from the globals table until Listing renders it.
    uint32_t startText_ = 0;
    std::vector<int32_t> exportLines_;
    std::vector<std::pair<std::string, int32_t>> methodLines_;
    std::vector<std::string> files_;
};

}  // namespace

std::string Disassemble(const Bytes& image)
{
    Disassembler d(image);
    return d.Run();
}

}  // namespace kvmtool
