// Test-side builder of script images.
//
// Builds the bytes of a script image: sections in any order, a string pool
// that is scrambled on output, globals, code words with labels and fix-ups,
// source-file names, and raw overrides for deliberately malformed images. On
// top of the plain code words it offers one emitter per instruction, operand
// references (global, local, argument, element offset, key, nested, raw) and
// the calling convention described in README.md (enter, leave, calls).
//
// A synthetic PE file can carry an image behind its last section, and an
// image can be appended to an existing (stripped) PE executable.
#ifndef KS_TOOLS_VM_IMAGE_BUILDER_H
#define KS_TOOLS_VM_IMAGE_BUILDER_H

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "vm/vmformat.h"

namespace kvmtool {

using Bytes = std::vector<uint8_t>;

class BuildError : public std::runtime_error {
public:
    explicit BuildError(const std::string& what) : std::runtime_error(what) {}
};

// An operand reference as the instructions decode it.
struct Operand {
    enum Base { GLOBAL, LOCAL, ARG, STACK, RAW };
    enum Extra { NONE, IMM, NESTED, POOL_TEXT, POOL_OFFSET };

    Base base = GLOBAL;
    int32_t a = 0;             // slot (GLOBAL, LOCAL), argument number (ARG), A (STACK, RAW)
    Extra offset = NONE;       // IMM or NESTED
    int32_t offsetImm = 0;
    std::shared_ptr<Operand> offsetOp;
    Extra key = NONE;          // POOL_TEXT, POOL_OFFSET or NESTED
    std::string keyText;
    uint32_t keyOffset = 0;
    std::shared_ptr<Operand> keyOp;
    // RAW: flags word, then A, then these items (numbers, or nested operands).
    int32_t rawFlags = 0;
    struct RawItem {
        int32_t word = 0;
        std::shared_ptr<Operand> op;
    };
    std::vector<RawItem> rawItems;

    Operand At(int32_t imm) const;
    Operand At(const Operand& nested) const;
    Operand Key(const std::string& text) const;
    Operand KeyAtPool(uint32_t poolOffset) const;
    Operand Key(const Operand& nested) const;
};

Operand G(int32_t slot);          // global slot (flags 0)
Operand L(int32_t slot);          // local slot (flags 0x01)
Operand A(int32_t k);             // argument k of the running method (flags 0x02)
Operand S(int32_t a);             // flags 0x02 with A given as is
Operand Raw(int32_t flags, int32_t a, std::vector<Operand::RawItem> items = {});
Operand::RawItem W(int32_t word);
Operand::RawItem W(const Operand& op);

class ImageBuilder {
public:
    enum Section { EXPORTS = 0, METHODS, POOL, GLOBALS, CODE, FILES, SECTION_COUNT };
    using Label = int;

    ImageBuilder();

    // --- string pool ---------------------------------------------------------
    // Offset of a NUL-terminated text, added once (equal texts share it).
    uint32_t Intern(const std::string& text);
    // Adds a text with its NUL even when an equal one exists.
    uint32_t AddPoolText(const std::string& text);
    // Adds raw bytes (no NUL); returns their offset.
    uint32_t AddPoolBytes(const std::string& bytes);
    uint32_t PoolSize() const { return static_cast<uint32_t>(pool_.size()); }
    // Whether the pool is written scrambled (default true).
    void SetScramble(bool on) { scramble_ = on; }

    // --- globals ---------------------------------------------------------------
    void SetGlobalCount(uint32_t g) { globals_ = g; }
    uint32_t GlobalCount() const { return globals_; }
    void SetStart(Label label);
    void SetStartValue(uint32_t word);

    // --- code words ------------------------------------------------------------
    Label NewLabel(const std::string& name = std::string());
    void Bind(Label label);
    bool IsBound(Label label) const;
    int32_t LabelValue(Label label) const;  // throws when unbound
    uint32_t Here() const { return static_cast<uint32_t>(code_.size()); }
    void Word(int32_t w);
    void LabelWord(Label label);
    void FloatWord(float x);
    void StringWord(const std::string& text) { Word(static_cast<int32_t>(Intern(text))); }
    const std::vector<int32_t>& Code() const { return code_; }

    // --- exports, methods, source files ------------------------------------
    void AddExport(Label label);
    void AddExportValue(int32_t entry);
    void AddMethod(const std::string& name, Label label);
    void AddMethodValue(const std::string& name, int32_t entry);
    uint32_t AddSourceFile(const std::string& name);

    // --- layout and raw overrides ----------------------------------------------
    void SetOrder(const std::array<Section, SECTION_COUNT>& order) { order_ = order; }
    void OverrideHeader(int word, uint32_t value) { headerOverride_[word] = value; }
    // Count word of the export, method or source-file table written in place of the real count.
    void OverrideCount(Section section, uint32_t count) { countOverride_[section] = count; }
    // Byte length word of the string pool written in place of the real length.
    void OverridePoolLength(uint32_t length) { countOverride_[POOL] = length; }

    Bytes Build() const;

    // --- instructions -----------------------------------------------------------
    // Depth: words pushed since the running method's prologue; used to find
    // the arguments (A(k)). Push-type emitters keep it up to date. It is kept
    // wide: a listing may drop or push any count; an argument address that then
    // no longer fits a word is refused (BuildError).
    int64_t Depth() const { return depth_; }
    void SetDepth(int64_t d) { depth_ = d; }

    // Emits an operand as seen at the given depth; keyDepthExtra is added for
    // a nested key (instruction 5 pushes its flags word before it reads a key).
    void EmitOperand(const Operand& op, int64_t depth, int32_t keyDepthExtra = 0);
    void Op(int32_t opcode);                          // a bare opcode word
    void Op1(int32_t opcode, const Operand& x);
    void Op2(int32_t opcode, const Operand& x, const Operand& y);
    void Op3(int32_t opcode, const Operand& x, const Operand& y, const Operand& z);
    void OpImm(int32_t opcode, const Operand& x, int32_t imm);
    void OpFloat(int32_t opcode, const Operand& x, float f);
    void OpStr(int32_t opcode, const Operand& x, const std::string& s);
    void OpPool(int32_t opcode, const Operand& x, uint32_t poolOffset);

    void PushFrameBase();            // 0
    void PopFrameBase();             // 1
    void AddFrameBase(int32_t k);    // 2
    void Drop(int32_t n);            // 3
    void Push(int32_t w);            // 4
    void PushArg(const Operand& op); // 5
    void End();                      // 6
    void CallRaw(int32_t flags, int32_t t);
    void CallLabel(int32_t flags, Label t);
    void Ret();                      // 8
    void Grow(int32_t n);            // 9
    void SetTop(int32_t n);          // 10
    void ReleaseSlots(int32_t n);    // 11
    void Jump(Label t);              // 12
    void JumpIfZero(const Operand& c, Label t);     // 13
    void JumpIfNotZero(const Operand& c, Label t);  // 14
    void ClearSlots(int32_t a, int32_t n);          // 69
    void SourceFile(int32_t f);                     // 70
    void SourceLine(int32_t l);                     // 71

    // --- calling convention (README.md) ----------------------------------------
    // Prologue of a method with n local slots: push the frame base, move it
    // past the caller's frame, grow the locals.
    void Enter(int32_t locals);
    // Epilogue: release the locals, restore the frame base, return.
    void Leave();
    int32_t Locals() const { return locals_; }
    void SetLocals(int32_t n) { locals_ = n; }
    // A call of a script method: the arguments pushed last first, the frame
    // size word, the call, and the clean-up of the pairs and the frame word.
    void CallScript(Label target, const std::vector<Operand>& args);
    // The same for built-in slot 72..355.
    void CallBuiltin(int32_t slot, const std::vector<Operand>& args);

private:
    struct Fixup {
        size_t at;
        Label label;
    };
    struct Entry {
        std::string name;
        bool isLabel;
        Label label;
        int32_t value;
    };

    int32_t ResolveEntry(const Entry& e) const;
    void CallCommon(int32_t flags, const Entry& target, const std::vector<Operand>& args);

    std::string pool_;
    std::map<std::string, uint32_t> interned_;
    bool scramble_ = true;

    uint32_t globals_ = 1;
    Entry start_{"", false, 0, 0};

    std::vector<int32_t> code_;
    std::vector<int32_t> labels_;  // -1 = unbound
    std::vector<std::string> labelNames_;
    std::vector<Fixup> fixups_;

    std::vector<Entry> exports_;
    std::vector<Entry> methods_;
    std::vector<std::string> files_;

    std::array<Section, SECTION_COUNT> order_{EXPORTS, METHODS, POOL, GLOBALS, CODE, FILES};
    std::map<int, uint32_t> headerOverride_;
    std::map<int, uint32_t> countOverride_;

    int64_t depth_ = 0;
    int32_t locals_ = 0;
};

// --- executables carrying an image -------------------------------------------

struct PeSection {
    uint32_t pointerToRawData = 0;
    uint32_t sizeOfRawData = 0;
};

// A minimal PE file: MZ header, "PE\0\0", file header, an optional header of the
// given size and the section headers; the file then runs up to the end of the
// section whose data ends last (zero bytes), and `trailer` follows.
Bytes MakePe(const std::vector<PeSection>& sections, const Bytes& trailer,
             uint16_t sizeOfOptionalHeader = 240);

// The bytes an executable carries behind its last section: u32 length, then
// the image (which starts with the magic).
Bytes OverlayTrailer(const Bytes& image);

// Where the appended image of a PE file begins (behind the section whose raw
// data lies last); false when the file is no PE file or has no usable section.
bool PeImagePosition(const Bytes& exe, uint64_t& position);

// Appends an image to a PE executable. The executable must end where its last
// section ends (strip it first); throws BuildError otherwise.
Bytes AppendToPe(const Bytes& exe, const Bytes& image);

Bytes ReadFileBytes(const std::string& path);   // throws BuildError
void WriteFileBytes(const std::string& path, const Bytes& bytes);  // throws BuildError

}  // namespace kvmtool

#endif
