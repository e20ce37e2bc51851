// The script language of fuzz_dpsession, shared with its seed generator: an
// input is a list of steps, each an opcode byte (taken modulo DP_FUZZ_OPS)
// and its argument bytes; missing bytes read as 0.
//   CONNECT  hello                 a new client says HELLO (DpFuzzHello)
//   SEND     link side flags lo hi seed
//                                  a joined side sends a message of lo+256*hi
//                                  bytes (flags bit 1: kDpMaxMessage - lo) made
//                                  from seed, waiting for its ACK if flags bit 0
//   DELIVER  link side lo hi       up to lo+256*hi+1 bytes reach the other side
//   FLUSH    link side lo hi       everything reaches it, in pieces of that size
//   RAW      link side n bytes...  n bytes of the script go on the wire
//   FRAME    link side kind a(4) b(4)
//                                  a well-formed frame goes on the wire; kind
//                                  modulo 7 is DpKind - 1 (0 HELLO to 6 PING);
//                                  HELLO: hello a; ACCEPT: a, b; REJECT, ACK: a;
//                                  DATA: sequence a, flags b & 1, b >> 8 bytes
//   BYE      link side             that side says goodbye and stops reading
//   PING     link side
//   HOST     max refuse            the host's player limit (max modulo 6, 0 none)
//                                  and whether (refuse bit 0)
//                                  its handler refuses the next peers
//   CLOSE    link                  the connection ends
// `link` picks an open connection (modulo their count), `side` bit 0 the
// sender: 0 the client, 1 the host.
#ifndef KS_TESTS_GAME_SCENES_NET_DPLAY_FUZZ_DPSESSION_H
#define KS_TESTS_GAME_SCENES_NET_DPLAY_FUZZ_DPSESSION_H

#include <cstdint>
#include <vector>

namespace dpfuzz {

enum DpFuzzOp : uint8_t {
    DP_FUZZ_CONNECT,
    DP_FUZZ_SEND,
    DP_FUZZ_DELIVER,
    DP_FUZZ_FLUSH,
    DP_FUZZ_RAW,
    DP_FUZZ_FRAME,
    DP_FUZZ_BYE,
    DP_FUZZ_PING,
    DP_FUZZ_HOST,
    DP_FUZZ_CLOSE,
    DP_FUZZ_OPS
};

// What a client's HELLO gets wrong (taken modulo DP_FUZZ_HELLOS).
enum DpFuzzHello : uint8_t {
    DP_FUZZ_HELLO_RIGHT,
    DP_FUZZ_HELLO_NO_TOKEN,
    DP_FUZZ_HELLO_OTHER_TOKEN,
    DP_FUZZ_HELLO_OTHER_APPLICATION,
    DP_FUZZ_HELLO_OTHER_VERSION,
    DP_FUZZ_HELLO_OTHER_MAGIC,
    DP_FUZZ_HELLO_TOKEN_LAST_DIFFERS,
    DP_FUZZ_HELLO_OTHER_VERSION_AND_APPLICATION,
    DP_FUZZ_HELLO_OTHER_APPLICATION_AND_TOKEN,
    DP_FUZZ_HELLOS
};

enum : uint8_t { DP_FUZZ_CLIENT = 0, DP_FUZZ_HOST_SIDE = 1 };
enum : uint8_t { DP_FUZZ_ACK = 1, DP_FUZZ_NEAR_MAX = 2 };

// Writes scripts (for the seeds).
struct Script {
    std::vector<uint8_t> bytes;
    Script& Op(DpFuzzOp op, std::vector<uint8_t> arguments = {})
    {
        bytes.push_back(op);
        bytes.insert(bytes.end(), arguments.begin(), arguments.end());
        return *this;
    }
};

}  // namespace dpfuzz

#endif
