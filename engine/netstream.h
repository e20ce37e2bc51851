// The byte side of a TCP connection: its receive and send buffers, its state
// flags, the wire encodings (lines, 4-byte numbers and floats, raw blocks)
// and the limits that keep a peer from growing a buffer without end. The
// transport (a socket) is supplied by a derived class, so this part runs
// without WinSock: tests and the fuzzer feed it through a scripted transport.
#ifndef KS_ENGINE_NETSTREAM_H
#define KS_ENGINE_NETSTREAM_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kevra {

// State bits of a connection.
enum : int32_t {
    NET_FLAG_FAILED = 1,     // closed or failed
    NET_FLAG_CONNECTED = 2,  // connected
    NET_FLAG_DATA = 4,       // data arrived since the last receive
    NET_FLAG_ACCEPT = 8,     // a peer waits to be accepted (listeners)
};

// Results of a transport call other than a byte count (0 means the peer closed).
enum : int32_t {
    NET_IO_WOULD_BLOCK = -1,
    NET_IO_ERROR = -2,
};

class CNetStream {
public:
    static constexpr int32_t kStep = 4098;                   // receive chunk and compaction mark
    static constexpr int32_t kDefaultLineCap = 64 * 1024;     // longest line taken from a peer
    static constexpr int32_t kDefaultBlockCap = 16 << 20;     // largest block a read may wait for
    static constexpr int32_t kSendCap = 64 << 20;             // most unsent bytes queued

    CNetStream();
    virtual ~CNetStream();
    CNetStream(const CNetStream&) = delete;
    CNetStream& operator=(const CNetStream&) = delete;

    // Every field to its initial value (flags 0, counters 0) with fresh buffers.
    void OpenStream();
    // Buffers released and flags 1 (failed).
    void CloseStream();

    int32_t Flags() const { return flags_; }
    void SetFlags(int32_t flags) { flags_ = flags; }
    void AddFlags(int32_t bits) { flags_ |= bits; }
    void ClearFlags(int32_t bits) { flags_ &= ~bits; }

    // The longest line and the largest block accepted (each at least 1).
    void SetLimits(int32_t lineCap, int32_t blockCap);
    int32_t LineCap() const { return lineCap_; }
    int32_t BlockCap() const { return blockCap_; }

    // One receive into the buffer; true when new bytes arrived. The peer's
    // close marks the connection failed once it is no longer connected.
    bool ReceiveMore();
    // Queues count bytes (none to only flush) and sends what the transport
    // takes; false when failed, not connected, or count is negative or too big.
    bool SendBytes(const void* bytes, int32_t count);
    // The next line (up to LF or NUL, CRs removed), or the rest once the peer
    // closed; null when none is complete. The text lies in the receive buffer
    // and stays valid until the next receive.
    const char* ReadLine();
    // count bytes into out (written only on success). Once the connection has
    // failed, an incomplete block is discarded. A negative count does nothing.
    bool ReadBytes(void* out, int32_t count);

    // Text with LF appended unless it already ends with one (the empty text is one LF).
    bool SendString(const char* text);
    bool SendInt32(int32_t value);
    bool SendFloat(float value);
    bool ReadInt32(int32_t* out);
    bool ReadFloat(float* out);

    // Failed, no data signalled and nothing left unread.
    bool IsError() const;
    bool HasUnsent() const { return sendOffset_ < sendLength_; }
    int32_t Unread() const { return recvLength_ - recvOffset_; }
    size_t RecvCapacity() const { return recv_.empty() ? 0 : recv_.size() - 1; }
    // Whether a limit was hit (the connection then failed).
    bool HitLimit() const { return hitLimit_; }

    static void EncodeInt32(int32_t value, uint8_t out[4]);
    static int32_t DecodeInt32(const uint8_t in[4]);

protected:
    // Reads at most max bytes: a count, 0 when the peer closed, or NET_IO_*.
    virtual int32_t TransportRecv(void* into, int32_t max) = 0;
    // Writes at most count bytes: a count, or NET_IO_*.
    virtual int32_t TransportSend(const void* from, int32_t count) = 0;
    // A limit was hit: the derived class logs it.
    virtual void OnLimit(const char* what, int32_t size) { (void)what; (void)size; }

private:
    void Fail(const char* what, int32_t size);

    int32_t flags_ = NET_FLAG_FAILED;
    int32_t lineCap_ = kDefaultLineCap;
    int32_t blockCap_ = kDefaultBlockCap;
    bool hitLimit_ = false;
    std::vector<char> recv_;  // capacity + 1 bytes: a spare one for a closing NUL
    int32_t recvLength_ = 0;
    int32_t recvOffset_ = 0;
    std::vector<char> send_;
    int32_t sendLength_ = 0;
    int32_t sendOffset_ = 0;
};

}  // namespace kevra

#endif
