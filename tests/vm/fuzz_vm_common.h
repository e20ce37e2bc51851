// Shared parts of the virtual-machine fuzzers and their seed generators.
//
// The execution fuzzer reads its input as: byte 0 the number of globals
// (mod 16), byte 1 the pool length P, P pool bytes (plain), byte M (mod 8)
// the number of further methods, M records of two little-endian u16 (the pool
// offset of the method's NUL-terminated name, its entry word, taken modulo the
// code length), then code words (little-endian). The image is built around
// them with "main" at word 0 (export 0), the M methods (exports 1..M) and an
// "end" word behind the code as the start word, so every input loads and the
// fuzzer spends its time in the interpreter and the scheduler.
#ifndef KS_TESTS_VM_FUZZ_VM_COMMON_H
#define KS_TESTS_VM_FUZZ_VM_COMMON_H

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tools/vm/image_builder.h"
#include "tools/vm/kasm.h"
#include "vm/vmformat.h"
#include "vm/vmlimits.h"

namespace vmfuzz {

// Execution-fuzzer input for a program made by the builder or assembler; the
// method names are appended to the pool (which is cut to 255 bytes).
inline std::vector<uint8_t> ExecInput(uint32_t globals, const std::string& pool,
                                      const std::vector<std::pair<std::string, int32_t>>& methods,
                                      const std::vector<int32_t>& code)
{
    std::string bytes = pool;
    std::vector<std::pair<uint16_t, uint16_t>> records;
    for (const auto& m : methods) {
        if (records.size() == 7 || bytes.size() + m.first.size() + 1 > 255)
            break;
        records.emplace_back(static_cast<uint16_t>(bytes.size()), static_cast<uint16_t>(m.second));
        bytes += m.first;
        bytes.push_back('\0');
    }
    std::vector<uint8_t> out;
    out.push_back(static_cast<uint8_t>(globals % 16));
    size_t p = bytes.size() > 255 ? 255 : bytes.size();
    out.push_back(static_cast<uint8_t>(p));
    out.insert(out.end(), bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(p));
    out.push_back(static_cast<uint8_t>(records.size()));
    for (const auto& r : records)
        for (uint16_t v : {r.first, r.second}) {
            out.push_back(static_cast<uint8_t>(v & 0xFF));
            out.push_back(static_cast<uint8_t>(v >> 8));
        }
    for (int32_t w : code) {
        uint8_t b[4];
        kevra::VmWriteU32(b, static_cast<uint32_t>(w));
        out.insert(out.end(), b, b + 4);
    }
    return out;
}

// The image the execution fuzzer runs for an input, its word 0 exported as the
// method `entry`; empty when the input is too short.
inline kvmtool::Bytes ExecImage(const uint8_t* data, size_t size, const char* entry = "main")
{
    if (size < 3)
        return {};
    uint32_t globals = data[0] % 16;
    size_t p = data[1];
    if (size < 3 + p)
        return {};
    std::string pool(reinterpret_cast<const char*>(data + 2), p);
    size_t at = 2 + p;
    size_t m = data[at++] % 8;
    if (size < at + 4 * m)
        return {};
    const uint8_t* records = data + at;
    at += 4 * m;
    size_t words = (size - at) / 4;
    if (words == 0)
        return {};
    kvmtool::ImageBuilder b;
    b.SetGlobalCount(globals);
    b.AddPoolBytes(pool);
    for (size_t i = 0; i < words; ++i)
        b.Word(static_cast<int32_t>(kevra::ReadLe32(data + at + 4 * i)));
    b.SetStartValue(b.Here());
    b.End();
    b.AddMethodValue(entry, 0);
    b.AddExportValue(0);
    for (size_t i = 0; i < m; ++i) {
        size_t offset = records[4 * i] | (records[4 * i + 1] << 8);
        int32_t entry = static_cast<int32_t>((records[4 * i + 2] | (records[4 * i + 3] << 8)) % words);
        std::string name;
        if (offset < pool.size())
            name = pool.substr(offset, pool.find('\0', offset) == std::string::npos ? std::string::npos
                                                                                      : pool.find('\0', offset) - offset);
        b.AddMethodValue(name, entry);
        b.AddExportValue(entry);
    }
    return b.Build();
}

#ifdef KS_VM_TEST_DATA
// The sample listings of tests/vm/data, assembled.
inline std::vector<std::pair<std::string, kvmtool::Bytes>> SampleImages()
{
    std::vector<std::pair<std::string, kvmtool::Bytes>> out;
    for (const char* name : {"fib", "calls", "strings", "all", "sched/tasks", "sched/switch", "sched/designate_outside",
                             "sched/close_agree", "sched/handler_in_handler", "sched/nested_close",
                             "sched/handler_missing", "sched/bad_event"}) {
        std::ifstream in(std::string(KS_VM_TEST_DATA "/") + name + ".kasm", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        std::string base = name;
        if (base.find('/') != std::string::npos)
            base = base.substr(base.find('/') + 1);
        out.emplace_back(base, kvmtool::Assemble(ss.str(), name));
    }
    return out;
}

// Programs that reach the machine's limits, for the seeds: operands nested
// one level below, at and above the nesting limit, and a text doubled past
// the length limit. Each has main at word 0.
inline std::vector<std::pair<std::string, kvmtool::Bytes>> LimitImages()
{
    std::vector<std::pair<std::string, kvmtool::Bytes>> out;
    for (int depth : {kevra::VM_MAX_OPERAND_NESTING - 1, kevra::VM_MAX_OPERAND_NESTING,
                      kevra::VM_MAX_OPERAND_NESTING + 1}) {
        // mov g1, g2{g2{...{g3}...}}: the source operand is `depth` deep.
        kvmtool::ImageBuilder b;
        b.SetGlobalCount(4);
        b.Word(kevra::VMOP_MOV);
        b.Word(0);
        b.Word(1);
        for (int i = 1; i < depth; ++i) {
            b.Word(kevra::VM_OPF_KEY_OP);
            b.Word(2);
        }
        b.Word(0);
        b.Word(3);
        b.SetStartValue(b.Here());
        b.End();
        b.AddMethodValue("main", 0);
        b.AddExportValue(0);
        out.emplace_back("nesting" + std::to_string(depth), b.Build());
    }
    out.emplace_back("long_text", kvmtool::Assemble(R"(
        .globals 3 start=e
        .method main
main:   movs g1, "abcdefgh"
        movi g2, 40
grow:   addv g1, g1
        subi g2, 1
        jnz  g2, grow
e:      end
)", "long_text"));
    return out;
}

// Programs for the execution fuzzers' own paths: one calls a stand-in slot,
// 145 (index 73), that makes an engine object, then gives it to the task
// built-ins (select it as the current task, 255, and switch to it, 276); one
// leaves a configuration text in slot 0, as a start-up configuration does.
inline std::vector<std::pair<std::string, kvmtool::Bytes>> ExtraImages()
{
    std::vector<std::pair<std::string, kvmtool::Bytes>> out;
    out.emplace_back("stand_in_object_as_task", kvmtool::Assemble(R"(
        .globals 3 start=e
        .method main
main:   enter 2
        call @145 (l0)
        call @255 (g0)
        call @276
        leave
e:      end
)", "stand_in_object_as_task"));
    out.emplace_back("config_text", kvmtool::Assemble(R"(
        .globals 3 start=e
        .method main
main:   movs g1, " tss\tNoMenu\x81\x40"
        movs g2, "sound3d   tss"
        addv g1, g2
        mov  g0, g1
e:      end
)", "config_text"));
    return out;
}

// main() of a seed generator: `write` puts the seeds of one sample into the
// corpus folder and returns how many it wrote.
template <class Write>
int SeedMain(int argc, char** argv, Write write)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
        return 2;
    }
    int n = 0;
    try {
        for (const auto& sample : SampleImages())
            n += write(std::string(argv[1]) + "/seed_" + sample.first, sample.second);
        for (const auto& sample : LimitImages())
            n += write(std::string(argv[1]) + "/seed_" + sample.first, sample.second);
        for (const auto& sample : ExtraImages())
            n += write(std::string(argv[1]) + "/seed_" + sample.first, sample.second);
    } catch (const kvmtool::BuildError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::printf("%d seeds\n", n);
    return 0;
}
#endif

}  // namespace vmfuzz

#endif
