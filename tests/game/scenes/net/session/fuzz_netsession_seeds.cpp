// Writes the seeds of fuzz_netsession into the folder named by its argument
// (the input: a set-up byte, then events, see fuzz_netsession.cpp): a host
// and a client before the start (names, the name table, start requests and
// answers, players coming and going, odd sizes) and after it (words, ready
// messages, blocks, the seed, exchange steps and the start barrier).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/fuzz/seed_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

enum Op : uint8_t { Message = 0, Create = 2, Destroy = 3, Connect = 4, Fail = 5, Update = 6, Sync = 7, Name = 8,
                    Start = 9 };

void Le32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A message event: the context byte (context + 1), its size and bytes.
void Msg(Bytes& b, int32_t context, const Bytes& body)
{
    b.push_back(Message);
    b.push_back(static_cast<uint8_t>(context + 1));
    b.push_back(static_cast<uint8_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
}

Bytes Code(uint32_t code, size_t size = 4)
{
    Bytes b;
    Le32(b, code);
    b.resize(size, 0);
    return b;
}

Bytes NameMessage(const std::string& name, size_t size = 24)
{
    Bytes b = Code(0, size);
    for (size_t i = 0; i < name.size() && 4 + i < size; ++i)
        b[4 + i] = static_cast<uint8_t>(name[i]);
    return b;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_netsession_seeds FOLDER\n");
        return 2;
    }
    std::vector<std::pair<std::string, Bytes>> seeds;

    Bytes host = {0x01};  // a host before the start
    Msg(host, 1, NameMessage("alice"));
    host.insert(host.end(), {Create, 7});
    Msg(host, 3, NameMessage("a name longer than sixteen"));
    Msg(host, 2, NameMessage("bob", 20));
    host.insert(host.end(), {Start, 1});
    Msg(host, 1, Code(1));
    Msg(host, 2, Code(2));
    Msg(host, 3, Code(1, 9));
    host.insert(host.end(), {Name, 1, 17, Name, 5, 3, Destroy, 2, Create, 9, Create, 10, Fail, 1, Start, 0});
    seeds.push_back({"host_lobby", host});

    Bytes hostPlaying = {0x03};  // a host after the start
    Bytes ready = Code(12345);
    Msg(hostPlaying, 1, ready);
    Msg(hostPlaying, 2, ready);
    hostPlaying.push_back(Sync);
    for (uint32_t f = 0; f < 10; ++f) {
        Msg(hostPlaying, 1, Code(0x3FFFF & (f * 0x1357)));
        Msg(hostPlaying, 2, Code(0x08000000));
        hostPlaying.push_back(Update);
    }
    Bytes many(130, 0xAB);
    Msg(hostPlaying, 1, many);
    hostPlaying.insert(hostPlaying.end(), {Update, Destroy, 1, Update, Sync});
    seeds.push_back({"host_playing", hostPlaying});

    Bytes client = {0x00};  // a client before the start
    Bytes table = Code(0, 72);
    const char* const names[4] = {"server", "alice", "bob", "carol"};
    for (int i = 0; i < 4; ++i)
        for (size_t k = 0; names[i][k]; ++k)
            table[4 + 17 * i + k] = static_cast<uint8_t>(names[i][k]);
    Msg(client, 0, table);
    Msg(client, 0, Code(1));
    client.insert(client.end(), {Start, 1});
    Msg(client, 0, Code(3));
    Msg(client, 0, Code(1));
    Msg(client, 0, Code(0, 71));
    Msg(client, 0, Code(2));
    client.insert(client.end(), {Name, 2, 19, Connect, 0, Fail, 1, Start, 1});
    seeds.push_back({"client_lobby", client});

    Bytes clientPlaying = {0x02};  // a client after the start
    Msg(clientPlaying, 0, Code(20261216));
    clientPlaying.push_back(Sync);
    for (uint32_t f = 0; f < 10; ++f) {
        Bytes block;
        for (uint32_t p = 0; p < 4; ++p)
            Le32(block, p == 3 ? 0x08000000 : 0x3FFFF & (f * 0x2468 + p));
        Msg(clientPlaying, 0, block);
        clientPlaying.push_back(Update);
    }
    Msg(clientPlaying, 0, Bytes(3, 0xFF));
    Msg(clientPlaying, 0, Bytes(200, 0x11));
    clientPlaying.insert(clientPlaying.end(), {Update, Sync});
    seeds.push_back({"client_playing", clientPlaying});

    for (const auto& s : seeds)
        if (!fuzzseed::WriteSeedOrSay("fuzz_netsession_seeds", std::string(argv[1]) + "/" + s.first, s.second))
            return 1;
    std::printf("%zu seeds\n", seeds.size());
    return 0;
}
