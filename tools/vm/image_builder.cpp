// The script-image builder of image_builder.h: operands, sections and the image's bytes.
#include "tools/vm/image_builder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kvmtool {

using namespace kevra;

// --- operands --------------------------------------------------------------------

// A copy of o with set applied: each modifier below changes one addressing part.
template <class Set>
static Operand Changed(Operand o, Set set) {
    set(o);
    return o;
}

// Replaces any element offset with an immediate; base, A and key carry over unchanged. EmitOperand
// reads offsetOp only when offset is NESTED, so a pointer left over from an earlier At is never
// emitted.
Operand Operand::At(int32_t imm) const {
    return Changed(*this, [&](Operand& o) { o.offset = IMM, o.offsetImm = imm; });
}

Operand Operand::At(const Operand& nested) const
{
    return Changed(*this, [&](Operand& o) {
        // make_shared copies the nested operand, so the result does not depend on the argument's
        // lifetime, and copies of the result share that one nested copy.
        o.offset = NESTED, o.offsetOp = std::make_shared<Operand>(nested);
    });
}

Operand Operand::Key(const std::string& text) const
{
    // Only the text is stored here. It is interned into the pool when the operand is emitted, so
    // its pool offset depends on what was interned before that moment.
    return Changed(*this, [&](Operand& o) { o.key = POOL_TEXT, o.keyText = text; });
}

Operand Operand::KeyAtPool(uint32_t poolOffset) const
{
    // The offset is written as given at emission, with no lookup in the pool.
    return Changed(*this, [&](Operand& o) { o.key = POOL_OFFSET, o.keyOffset = poolOffset; });
}

Operand Operand::Key(const Operand& nested) const
{
    return Changed(
        *this, [&](Operand& o) { o.key = NESTED, o.keyOp = std::make_shared<Operand>(nested); });
}

// Every field except base and A keeps its default: no element offset, no key and no raw items.
static Operand MakeOperand(Operand::Base base, int32_t a)
{
    Operand o;
    o.base = base;
    o.a = a;
    return o;
}

Operand G(int32_t slot) { return MakeOperand(Operand::GLOBAL, slot); }
Operand L(int32_t slot) { return MakeOperand(Operand::LOCAL, slot); }
// k stays the argument number here; EmitOperand turns it into a stack address only once the depth
// at emission is known.
Operand A(int32_t k) { return MakeOperand(Operand::ARG, k); }
// Unlike A, the number given is written as A unchanged, with the same flag an argument gets.
Operand S(int32_t a) { return MakeOperand(Operand::STACK, a); }

// flags and A go out verbatim. For RAW operands EmitOperand ignores offset and key and writes only
// the items after these two words.
Operand Raw(int32_t flags, int32_t a, std::vector<Operand::RawItem> items)
{
    Operand o = MakeOperand(Operand::RAW, a);
    o.rawFlags = flags;
    o.rawItems = std::move(items);
    return o;
}

Operand::RawItem W(int32_t word)
{
    Operand::RawItem r;
    r.word = word;
    return r;
}

// A nested item is emitted through EmitOperand at the enclosing depth, so an A(k) inside it gets
// the same address it would get at top level.
Operand::RawItem W(const Operand& op)
{
    Operand::RawItem r;
    r.op = std::make_shared<Operand>(op);
    return r;
}

// --- builder -----------------------------------------------------------------------

ImageBuilder::ImageBuilder() = default;

// Returns the offset recorded first for equal text. Example: on an empty pool Intern("ab") gives 0
// and makes the pool "ab\0" (3 bytes); a second Intern("ab") gives 0 again, and Intern("c") then
// gives 3.
uint32_t ImageBuilder::Intern(const std::string& text)
{
    auto it = interned_.find(text);
    if (it != interned_.end())
        return it->second;
    uint32_t at = AddPoolText(text);
    return at;
}

// The offset is the pool size before appending. emplace leaves an existing entry untouched, so
// after a duplicate AddPoolText the new copy has its own bytes while Intern keeps returning the
// earlier offset.
uint32_t ImageBuilder::AddPoolText(const std::string& text)
{
    uint32_t at = static_cast<uint32_t>(pool_.size());
    pool_ += text;
    pool_.push_back('\0');
    interned_.emplace(text, at);
    return at;
}

// No NUL is added and interned_ is not updated, so the next text starts right after these bytes
// and Intern never hands out their offset.
uint32_t ImageBuilder::AddPoolBytes(const std::string& bytes)
{
    uint32_t at = static_cast<uint32_t>(pool_.size());
    pool_ += bytes;
    return at;
}

// A label start is resolved in Build and throws there if the label is never bound; a value start
// keeps the same 32-bit pattern.
void ImageBuilder::SetStart(Label label) { start_ = Entry{"", true, label, 0}; }
void ImageBuilder::SetStartValue(uint32_t word) { start_ = Entry{"", false, 0, static_cast<int32_t>(word)}; }

// Labels are indices into labels_ and labelNames_, which grow together. The name only appears in
// error messages and need not be unique.
ImageBuilder::Label ImageBuilder::NewLabel(const std::string& name)
{
    labels_.push_back(-1);
    labelNames_.push_back(name);
    return static_cast<Label>(labels_.size() - 1);
}

// The label's value is the index of the next code word, counted in words rather than bytes;
// binding the same label a second time throws.
void ImageBuilder::Bind(Label label)
{
    if (label < 0 || static_cast<size_t>(label) >= labels_.size())
        throw BuildError("unknown label");
    if (labels_[label] >= 0)
        throw BuildError("label bound twice: " + labelNames_[label]);
    labels_[label] = static_cast<int32_t>(code_.size());
}

bool ImageBuilder::IsBound(Label label) const
{
    return label >= 0 && static_cast<size_t>(label) < labels_.size() && labels_[label] >= 0;
}

// A label outside the table is reported as "?", since labelNames_ has no entry for it.
int32_t ImageBuilder::LabelValue(Label label) const
{
    if (!IsBound(label))
        throw BuildError("label not defined: " +
                         (label >= 0 && static_cast<size_t>(label) < labelNames_.size()
                              ? labelNames_[label] : std::string("?")));
    return labels_[label];
}

void ImageBuilder::Word(int32_t w) { code_.push_back(w); }

// Writes a zero placeholder and records its index for Build to patch, so a label may be used
// before it is bound.
void ImageBuilder::LabelWord(Label label)
{
    fixups_.push_back(Fixup{code_.size(), label});
    code_.push_back(0);
}

// memcpy keeps the float's exact bit pattern instead of converting the number.
void ImageBuilder::FloatWord(float x)
{
    int32_t w;
    std::memcpy(&w, &x, 4);
    code_.push_back(w);
}

void ImageBuilder::AddExport(Label label) { exports_.push_back(Entry{"", true, label, 0}); }
void ImageBuilder::AddExportValue(int32_t entry) { exports_.push_back(Entry{"", false, 0, entry}); }
namespace {

// Names are written NUL-terminated: a NUL inside one would split it and
// shift every later record.
void CheckName(const std::string& name, const char* what)
{
    // Shared by the method and source-file adders; apart from this, names are unrestricted, and an
    // empty name passes.
    if (name.find('\0') != std::string::npos)
        throw BuildError(std::string(what) + " holds a NUL byte");
}

}  // namespace

void ImageBuilder::AddMethod(const std::string& name, Label label)
{
    CheckName(name, "method name");
    methods_.push_back(Entry{name, true, label, 0});
}

void ImageBuilder::AddMethodValue(const std::string& name, int32_t entry)
{
    CheckName(name, "method name");
    methods_.push_back(Entry{name, false, 0, entry});
}

// Returns the index of the new name, which is the number SourceFile writes; an equal name added
// twice gets two indices.
uint32_t ImageBuilder::AddSourceFile(const std::string& name)
{
    CheckName(name, "source-file name");
    files_.push_back(name);
    return static_cast<uint32_t>(files_.size() - 1);
}

int32_t ImageBuilder::ResolveEntry(const Entry& e) const
{
    return e.isLabel ? LabelValue(e.label) : e.value;
}

static void PutU32(Bytes& out, uint32_t v)
{
    uint8_t b[4];
    VmWriteU32(b, v);
    out.insert(out.end(), b, b + 4);
}

// Build is const: labels are patched into a copy of the code, so the builder is left as it was and
// can be extended and built again. An unbound label behind any fix-up, export, method or the start
// makes it throw.
Bytes ImageBuilder::Build() const
{
    std::vector<int32_t> code = code_;
    for (const Fixup& f : fixups_)
        code[f.at] = LabelValue(f.label);

    // An override replaces only the written count word, and every entry is still written. Example:
    // three methods with OverrideCount(METHODS, 5) give the count 5 followed by three records.
    auto count = [&](Section s, size_t real) -> uint32_t {
        auto it = countOverride_.find(s);
        return it != countOverride_.end() ? it->second : static_cast<uint32_t>(real);
    };

    // Each section is first built into its own buffer, so order_ can place the sections in any
    // sequence.
    std::array<Bytes, SECTION_COUNT> parts;
    {
        Bytes& b = parts[EXPORTS];
        PutU32(b, count(EXPORTS, exports_.size()));
        for (const Entry& e : exports_)
            PutU32(b, static_cast<uint32_t>(ResolveEntry(e)));
    }
    {
        Bytes& b = parts[METHODS];
        PutU32(b, count(METHODS, methods_.size()));
        for (const Entry& e : methods_) {
            // Record layout: the name bytes, a NUL, then the u32 entry word.
            b.insert(b.end(), e.name.begin(), e.name.end());
            b.push_back(0);
            PutU32(b, static_cast<uint32_t>(ResolveEntry(e)));
        }
    }
    {
        Bytes& b = parts[POOL];
        // The pool's count is its byte length with the NULs included; OverridePoolLength replaces
        // exactly this word.
        PutU32(b, count(POOL, pool_.size()));
        for (char c : pool_) {
            uint8_t d = static_cast<uint8_t>(c);
            // Only the pool bytes pass through VmScrambleByte; the length word before them stays
            // plain.
            b.push_back(scramble_ ? VmScrambleByte(d) : d);
        }
    }
    {
        Bytes& b = parts[GLOBALS];
        // This section has no count word: it holds the global count, then the start word.
        PutU32(b, globals_);
        PutU32(b, static_cast<uint32_t>(ResolveEntry(start_)));
    }
    {
        // The code section holds only the words, with no count or length word of its own.
        Bytes& b = parts[CODE];
        for (int32_t w : code)
            PutU32(b, static_cast<uint32_t>(w));
    }
    {
        Bytes& b = parts[FILES];
        PutU32(b, count(FILES, files_.size()));
        for (const std::string& n : files_) {
            b.insert(b.end(), n.begin(), n.end());
            b.push_back(0);
        }
    }

    static const int headerWord[SECTION_COUNT] = {VM_HDR_EXPORTS, VM_HDR_METHODS, VM_HDR_POOL,
                                                  VM_HDR_GLOBALS, VM_HDR_CODE, VM_HDR_FILES};
    // The header is VM_HEADER_BYTES zero bytes with the magic in word 0. Each section's header
    // word gets the byte offset where its data begins, and the data follows in order_ sequence.
    // Example: in the default order the exports offset is VM_HEADER_BYTES, and the methods offset
    // is that plus the length of the exports.
    Bytes out(VM_HEADER_BYTES, 0);
    VmWriteU32(&out[0], VM_IMAGE_MAGIC);
    bool seen[SECTION_COUNT] = {};
    for (Section s : order_) {
        // order_ has exactly SECTION_COUNT slots, so in-range values with no repeat mean each
        // section appears exactly once.
        if (s < 0 || s >= SECTION_COUNT || seen[s])
            throw BuildError("section order must name every section once");
        seen[s] = true;
        VmWriteU32(&out[headerWord[s] * 4], static_cast<uint32_t>(out.size()));
        out.insert(out.end(), parts[s].begin(), parts[s].end());
    }
    // Header overrides are written last, so they win over the magic and the computed offsets; word
    // indices outside the header are ignored.
    for (const auto& o : headerOverride_)
        if (o.first >= 0 && o.first < VM_HDR_WORDS)
            VmWriteU32(&out[o.first * 4], o.second);
    return out;
}

// --- instructions --------------------------------------------------------------

void ImageBuilder::EmitOperand(const Operand& op, int64_t depth, int32_t keyDepthExtra)
{
    // A RAW operand writes flags, A and its items verbatim. Nested items are emitted at the same
    // depth, without keyDepthExtra.
    if (op.base == Operand::RAW) {
        Word(op.rawFlags);
        Word(op.a);
        for (const Operand::RawItem& item : op.rawItems) {
            if (item.op)
                EmitOperand(*item.op, depth);
            else
                Word(item.word);
        }
        return;
    }
    int32_t flags = 0;
    int32_t a = op.a;
    switch (op.base) {
    case Operand::GLOBAL: break;
    case Operand::LOCAL: flags = VM_OPF_FRAME; break;
    case Operand::ARG: {
        // Arguments are numbered from 1, so 0 or a negative k throws.
        if (op.a < 1)
            throw BuildError("argument numbers start at 1");
        flags = VM_OPF_ARG;
        // Each argument takes two words, and each word pushed since the prologue moves it one word
        // further. Example: at depth 0, A(1) gives -4 and A(2) gives -6; after one Push (depth 1),
        // A(1) gives -5.
        const int64_t address = -(2 * int64_t{op.a} + 2 + depth);
        // The address is computed in 64 bits, so a large depth or argument number is refused
        // instead of wrapping.
        if (address < INT32_MIN || address > INT32_MAX)
            throw BuildError("argument a" + std::to_string(op.a) + " lies out of reach at stack depth " +
                             std::to_string(depth));
        a = static_cast<int32_t>(address);
        break;
    }
    // S shares the argument flag but keeps A as given, with no depth adjustment.
    case Operand::STACK: flags = VM_OPF_ARG; break;
    case Operand::RAW: break;
    }
    if (op.offset == Operand::IMM)
        flags |= VM_OPF_OFFSET_IMM;
    else if (op.offset == Operand::NESTED)
        flags |= VM_OPF_OFFSET_OP;
    // Both pool key forms write a single pool-offset word, so they share one flag.
    if (op.key == Operand::POOL_TEXT || op.key == Operand::POOL_OFFSET)
        flags |= VM_OPF_KEY_POOL;
    else if (op.key == Operand::NESTED)
        flags |= VM_OPF_KEY_OP;
    // Word order is flags, A, the offset (one word or a nested operand), then the key (one word or
    // a nested operand).
    Word(flags);
    Word(a);
    if (op.offset == Operand::IMM)
        Word(op.offsetImm);
    else if (op.offset == Operand::NESTED)
        EmitOperand(*op.offsetOp, depth);
    if (op.key == Operand::POOL_TEXT)
        StringWord(op.keyText);
    else if (op.key == Operand::POOL_OFFSET)
        Word(static_cast<int32_t>(op.keyOffset));
    else if (op.key == Operand::NESTED)
        EmitOperand(*op.keyOp, depth + keyDepthExtra);
}

void ImageBuilder::Op(int32_t opcode) { Word(opcode); }

// The Op emitters read depth_ for argument addresses but never change it.
void ImageBuilder::Op1(int32_t opcode, const Operand& x)
{
    Word(opcode);
    EmitOperand(x, depth_);
}

void ImageBuilder::Op2(int32_t opcode, const Operand& x, const Operand& y)
{
    Word(opcode);
    EmitOperand(x, depth_);
    EmitOperand(y, depth_);
}

void ImageBuilder::Op3(int32_t opcode, const Operand& x, const Operand& y, const Operand& z)
{
    Word(opcode);
    EmitOperand(x, depth_);
    EmitOperand(y, depth_);
    EmitOperand(z, depth_);
}

void ImageBuilder::OpImm(int32_t opcode, const Operand& x, int32_t imm)
{
    Word(opcode);
    EmitOperand(x, depth_);
    Word(imm);
}

void ImageBuilder::OpFloat(int32_t opcode, const Operand& x, float f)
{
    Word(opcode);
    EmitOperand(x, depth_);
    FloatWord(f);
}

void ImageBuilder::OpStr(int32_t opcode, const Operand& x, const std::string& s)
{
    Word(opcode);
    EmitOperand(x, depth_);
    StringWord(s);
}

void ImageBuilder::OpPool(int32_t opcode, const Operand& x, uint32_t poolOffset)
{
    Word(opcode);
    EmitOperand(x, depth_);
    Word(static_cast<int32_t>(poolOffset));
}

// Each push or pop of the frame base moves depth_ by one word, which keeps later A(k) addresses
// right.
void ImageBuilder::PushFrameBase() { Word(VMOP_PUSHFB); ++depth_; }
void ImageBuilder::PopFrameBase() { Word(VMOP_POPFB); --depth_; }
void ImageBuilder::AddFrameBase(int32_t k) { Word(VMOP_ADDFB); Word(k); }
// depth_ drops by n and is not clamped, so it can go below zero.
void ImageBuilder::Drop(int32_t n) { Word(VMOP_DROP); Word(n); depth_ -= n; }
void ImageBuilder::Push(int32_t w) { Word(VMOP_PUSH); Word(w); ++depth_; }

// keyDepthExtra is 1 here, and depth_ grows by 2 afterwards because the instruction pushes a
// two-word pair.
void ImageBuilder::PushArg(const Operand& op)
{
    Word(VMOP_PUSHARG);
    EmitOperand(op, depth_, 1);
    depth_ += 2;
}

void ImageBuilder::End() { Word(VMOP_END); }

// Writes a call with a literal target word and leaves depth_ alone; pushing arguments and cleaning
// up are left to the caller.
void ImageBuilder::CallRaw(int32_t flags, int32_t t)
{
    Word(VMOP_CALL);
    Word(flags);
    Word(t);
}

void ImageBuilder::CallLabel(int32_t flags, Label t)
{
    Word(VMOP_CALL);
    Word(flags);
    LabelWord(t);
}

void ImageBuilder::Ret() { Word(VMOP_RET); }
void ImageBuilder::Grow(int32_t n) { Word(VMOP_GROW); Word(n); }
void ImageBuilder::SetTop(int32_t n) { Word(VMOP_SETTOP); Word(n); }
void ImageBuilder::ReleaseSlots(int32_t n) { Word(VMOP_RELEASE); Word(n); }
void ImageBuilder::Jump(Label t) { Word(VMOP_JMP); LabelWord(t); }

// Word order is the opcode, the condition operand, then the target word; JumpIfNotZero below uses
// the same order.
void ImageBuilder::JumpIfZero(const Operand& c, Label t)
{
    Op1(VMOP_JZ, c);
    LabelWord(t);
}

void ImageBuilder::JumpIfNotZero(const Operand& c, Label t)
{
    Op1(VMOP_JNZ, c);
    LabelWord(t);
}

void ImageBuilder::ClearSlots(int32_t a, int32_t n) { Word(VMOP_CLEAR); Word(a); Word(n); }
void ImageBuilder::SourceFile(int32_t f) { Word(VMOP_FILE); Word(f); }
void ImageBuilder::SourceLine(int32_t l) { Word(VMOP_LINE); Word(l); }

// --- calling convention ------------------------------------------------------------

void ImageBuilder::Enter(int32_t locals)
{
    // locals_ is remembered for Leave and for the frame word of calls. The prologue writes its
    // words directly and then sets depth_ to 0, so A(k) addresses count from the state after the
    // prologue.
    locals_ = locals;
    Word(VMOP_PUSHFB);
    Word(VMOP_ADDFB);
    Word(-3);
    Word(VMOP_GROW);
    Word(locals);
    depth_ = 0;
}

void ImageBuilder::Leave()
{
    // Releases locals_ as last set by Enter or SetLocals; depth_ is not changed.
    Word(VMOP_RELEASE);
    Word(locals_);
    Word(VMOP_POPFB);
    Word(VMOP_RET);
}

void ImageBuilder::CallCommon(int32_t flags, const Entry& target, const std::vector<Operand>& args)
{
    // Arguments are pushed last first, each at the depth left by the pushes before it, so an A(k)
    // among them still finds the running method's argument. Example: two arguments add 2 + 2, the
    // frame word adds 1, and Drop(5) removes all of them; depth_ is then set back to the saved
    // value.
    const int64_t saved = depth_;
    for (size_t i = args.size(); i-- > 0;)
        PushArg(args[i]);
    Push(locals_);
    Word(VMOP_CALL);
    Word(flags);
    if (target.isLabel)
        LabelWord(target.label);
    else
        Word(target.value);
    Drop(static_cast<int32_t>(2 * args.size() + 1));
    depth_ = saved;
}

void ImageBuilder::CallScript(Label target, const std::vector<Operand>& args)
{
    CallCommon(0, Entry{"", true, target, 0}, args);
}

void ImageBuilder::CallBuiltin(int32_t slot, const std::vector<Operand>& args)
{
    // Built-in targets are written as slot minus VM_BUILTIN_BASE, never through a label.
    CallCommon(VM_CALL_BUILTIN, Entry{"", false, 0, slot - VM_BUILTIN_BASE}, args);
}

// --- executables ---------------------------------------------------------------------

static void PutU16At(Bytes& b, size_t at, uint16_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Picks, among sections with a nonzero raw pointer and size, the one whose raw data starts last,
// with the larger size breaking a tie, and reports where its data ends. Example: {0x400, 0x200}
// and {0x600, 0x100} choose the second and give 0x700.
static bool KeptSection(const std::vector<PeSection>& sections, uint64_t& position)
{
    bool found = false;
    PeSection kept;
    for (const PeSection& s : sections) {
        if (s.pointerToRawData == 0 || s.sizeOfRawData == 0)
            continue;
        if (!found || s.pointerToRawData > kept.pointerToRawData ||
            (s.pointerToRawData == kept.pointerToRawData && s.sizeOfRawData > kept.sizeOfRawData)) {
            kept = s;
            found = true;
        }
    }
    if (found)
        position = static_cast<uint64_t>(kept.pointerToRawData) + kept.sizeOfRawData;
    return found;
}

Bytes MakePe(const std::vector<PeSection>& sections, const Bytes& trailer, uint16_t sizeOfOptionalHeader)
{
    const size_t peAt = 64;
    // The headers run as follows: the MZ block (64 bytes), the signature (4), the file header
    // (20), the optional header, then 40 bytes per section. Example: two sections with the default
    // 240-byte optional header end at 64 + 4 + 20 + 240 + 80 = 408.
    const size_t headersEnd = peAt + 4 + 20 + sizeOfOptionalHeader + 40 * sections.size();
    Bytes b(headersEnd, 0);
    b[0] = 'M';
    b[1] = 'Z';
    VmWriteU32(&b[60], static_cast<uint32_t>(peAt));
    b[peAt] = 'P';
    b[peAt + 1] = 'E';
    const size_t fh = peAt + 4;
    // Only the file-header words at offsets 0, 2, 16 and 18 are set; the rest stay zero.
    PutU16At(b, fh + 0, 0x8664);
    PutU16At(b, fh + 2, static_cast<uint16_t>(sections.size()));
    PutU16At(b, fh + 16, sizeOfOptionalHeader);
    PutU16At(b, fh + 18, 0x0022);
    const size_t opt = fh + 20;
    // The optional header's first word is written only when the header is large enough to hold it.
    if (sizeOfOptionalHeader >= 2)
        PutU16At(b, opt, 0x020B);
    size_t sh = opt + sizeOfOptionalHeader;
    for (size_t i = 0; i < sections.size(); ++i, sh += 40) {
        char name[24];
        // Names are ".s" followed by the index, cut to 8 bytes, with the rest of the field left
        // zero.
        std::snprintf(name, sizeof name, ".s%u", static_cast<unsigned>(i % 100000));
        std::memcpy(&b[sh], name, std::min<size_t>(std::strlen(name), 8));
        VmWriteU32(&b[sh + 8], sections[i].sizeOfRawData);
        // Each section gets its own virtual address, 0x1000 apart, and a virtual size equal to its
        // raw size.
        VmWriteU32(&b[sh + 12], static_cast<uint32_t>(0x1000 * (i + 1)));
        VmWriteU32(&b[sh + 16], sections[i].sizeOfRawData);
        VmWriteU32(&b[sh + 20], sections[i].pointerToRawData);
    }
    uint64_t end = 0;
    // When no section carries data, the file keeps the headers' length and the trailer follows
    // them directly.
    if (KeptSection(sections, end)) {
        if (end < headersEnd)
            throw BuildError("section data overlaps the headers");
        if (end > (64u << 20))
            throw BuildError("synthetic PE too large");
        b.resize(static_cast<size_t>(end), 0);
    }
    b.insert(b.end(), trailer.begin(), trailer.end());
    return b;
}

Bytes OverlayTrailer(const Bytes& image)
{
    Bytes out;
    PutU32(out, static_cast<uint32_t>(image.size()));
    out.insert(out.end(), image.begin(), image.end());
    return out;
}

bool PeImagePosition(const Bytes& exe, uint64_t& position)
{
    // The file needs at least the 64-byte MZ block with its signature; the PE offset is then read
    // from offset 60.
    if (exe.size() < 64 || exe[0] != 'M' || exe[1] != 'Z')
        return false;
    uint64_t pe = ReadLe32(&exe[60]);
    // These 24 bytes cover the PE signature and the 20-byte file header; every section header must
    // also lie inside the file.
    if (pe + 24 > exe.size() || std::memcmp(&exe[pe], "PE\0\0", 4) != 0)
        return false;
    const uint8_t* fh = &exe[pe + 4];
    uint32_t n = ReadLe16(fh + 2);
    uint32_t optSize = ReadLe16(fh + 16);
    uint64_t sh = pe + 24 + optSize;
    if (sh + 40ull * n > exe.size())
        return false;
    std::vector<PeSection> sections;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* s = &exe[sh + 40ull * i];
        // The raw pointer is read from offset 20 of each section header and the raw size from
        // offset 16, the same fields MakePe writes.
        sections.push_back(PeSection{ReadLe32(s + 20), ReadLe32(s + 16)});
    }
    return KeptSection(sections, position);
}

Bytes AppendToPe(const Bytes& exe, const Bytes& image)
{
    uint64_t position = 0;
    if (!PeImagePosition(exe, position))
        throw BuildError("not a PE executable with sections");
    // A file that runs past its kept section, such as one already carrying a trailer, is refused.
    if (position != exe.size())
        throw BuildError("the executable does not end with its last section (strip it first)");
    Bytes out = exe;
    Bytes trailer = OverlayTrailer(image);
    out.insert(out.end(), trailer.begin(), trailer.end());
    return out;
}

Bytes ReadFileBytes(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        throw BuildError("cannot open " + path);
    Bytes out;
    // The file is read in 64 KiB chunks until fread returns nothing; ferror then tells a read
    // error apart from end of file.
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.insert(out.end(), buf, buf + n);
    bool bad = std::ferror(f) != 0;
    std::fclose(f);
    if (bad)
        throw BuildError("cannot read " + path);
    return out;
}

void WriteFileBytes(const std::string& path, const Bytes& bytes)
{
    // Written beside the target and renamed over it, so a failed write never
    // leaves a half-written file under the real name.
    std::string temp = path + ".tmp";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f)
        throw BuildError("cannot create " + temp);
    // Nothing is written for empty input, and that counts as success.
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose is always called and checked, since buffered data may fail to reach the file only at
    // close.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        std::remove(temp.c_str());
        throw BuildError("cannot write " + path);
    }
    // The old target is removed first because std::rename may fail when the destination exists;
    // between the two calls the target name is absent.
    std::remove(path.c_str());
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        throw BuildError("cannot write " + path);
    }
}

}  // namespace kvmtool
