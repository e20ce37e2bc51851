// The byte side of a TCP connection: buffers, flags, encodings and limits.
#include "engine/netstream.h"

#include <algorithm>
#include <cstring>

#include "base/dlittleendian.h"

namespace kevra {

CNetStream::CNetStream() = default;
CNetStream::~CNetStream() = default;

void CNetStream::OpenStream()
{
    flags_ = 0;
    hitLimit_ = false;
    recv_.assign(kStep + 1, 0);
    recvLength_ = recvOffset_ = 0;
    send_.assign(kStep, 0);
    sendLength_ = sendOffset_ = 0;
}

void CNetStream::CloseStream()
{
    flags_ = NET_FLAG_FAILED;
    std::vector<char>().swap(recv_);
    std::vector<char>().swap(send_);
    recvLength_ = recvOffset_ = sendLength_ = sendOffset_ = 0;
}

void CNetStream::SetLimits(int32_t lineCap, int32_t blockCap)
{
    lineCap_ = std::max<int32_t>(lineCap, 1);
    blockCap_ = std::max<int32_t>(blockCap, 1);
}

void CNetStream::Fail(const char* what, int32_t size)
{
    // The connection fails and what arrived is dropped, so that IsError holds
    // and the waits end at once.
    flags_ = NET_FLAG_FAILED;
    recvOffset_ = recvLength_ = 0;
    hitLimit_ = true;
    OnLimit(what, size);
}

bool CNetStream::ReceiveMore()
{
    if ((flags_ & NET_FLAG_FAILED) || recv_.empty())
        return false;
    flags_ &= ~NET_FLAG_DATA;
    if (recvOffset_ == recvLength_)
        recvOffset_ = recvLength_ = 0;
    if (recvOffset_ >= kStep) {
        std::memmove(recv_.data(), recv_.data() + recvOffset_, static_cast<size_t>(recvLength_ - recvOffset_));
        recvLength_ -= recvOffset_;
        recvOffset_ = 0;
    }
    char scratch[kStep];
    const int32_t n = TransportRecv(scratch, kStep);
    if (n > 0 && n <= kStep) {
        const int64_t capacity = static_cast<int64_t>(recv_.size()) - 1;
        const int64_t needed = static_cast<int64_t>(recvLength_) + n;
        if (needed > capacity) {
            // Grows by at least one chunk and by half, so that a long wait for
            // a block does not copy the buffer once per chunk.
            const int64_t grown = std::max({capacity + kStep, capacity + capacity / 2, needed});
            recv_.resize(static_cast<size_t>(grown) + 1);
        }
        std::memcpy(recv_.data() + recvLength_, scratch, static_cast<size_t>(n));
        recvLength_ += n;
        return true;
    }
    if (n == 0) {
        // The peer closed; while the connection still counts as connected,
        // the close is taken once its notification has cleared that bit.
        if (!(flags_ & NET_FLAG_CONNECTED))
            flags_ = NET_FLAG_FAILED;
        return false;
    }
    if (n != NET_IO_WOULD_BLOCK)
        flags_ = NET_FLAG_FAILED;
    return false;
}

bool CNetStream::SendBytes(const void* bytes, int32_t count)
{
    if ((flags_ & NET_FLAG_FAILED) || send_.empty() || count < 0 || (count > 0 && !bytes))
        return false;
    if (!(flags_ & NET_FLAG_CONNECTED)) {
        // Nothing is queued before the connection stands; one receive lets a
        // socket error show.
        ReceiveMore();
        return false;
    }
    if (sendOffset_ == sendLength_) {
        sendOffset_ = sendLength_ = 0;
    } else if (sendOffset_ >= kStep) {
        std::memmove(send_.data(), send_.data() + sendOffset_, static_cast<size_t>(sendLength_ - sendOffset_));
        sendLength_ -= sendOffset_;
        sendOffset_ = 0;
    }
    if (count > 0) {
        if (static_cast<int64_t>(sendLength_) - sendOffset_ + count > kSendCap)
            return false;  // the peer takes nothing: refuse more instead of growing
        const int64_t capacity = static_cast<int64_t>(send_.size());
        const int64_t needed = static_cast<int64_t>(sendLength_) + count;
        if (needed > capacity)
            send_.resize(static_cast<size_t>(std::max({capacity + kStep, capacity + capacity / 2, needed})));
        std::memcpy(send_.data() + sendLength_, bytes, static_cast<size_t>(count));
        sendLength_ += count;
    }
    while (sendOffset_ < sendLength_) {
        const int32_t n = TransportSend(send_.data() + sendOffset_, sendLength_ - sendOffset_);
        if (n > 0) {
            sendOffset_ += std::min(n, sendLength_ - sendOffset_);
        } else if (n == 0 || n == NET_IO_WOULD_BLOCK) {
            return true;  // the rest goes out when the socket can take it
        } else {
            flags_ = NET_FLAG_FAILED;
            return false;
        }
    }
    sendOffset_ = sendLength_ = 0;
    return true;
}

const char* CNetStream::ReadLine()
{
    if (recv_.empty())
        return nullptr;
    // The scan position is kept relative to the unread bytes, which a
    // receive may move to the front.
    int32_t scanned = 0;
    int32_t terminator = -1;
    for (;;) {
        for (int32_t i = recvOffset_ + scanned; i < recvLength_; ++i) {
            if (recv_[static_cast<size_t>(i)] == '\n' || recv_[static_cast<size_t>(i)] == '\0') {
                terminator = i;
                break;
            }
        }
        if (terminator >= 0)
            break;
        scanned = Unread();
        if (scanned > lineCap_ || !ReceiveMore())
            break;
    }
    const int32_t length = terminator >= 0 ? terminator - recvOffset_ : Unread();
    if (length > lineCap_) {
        Fail("line", length);
        return nullptr;
    }
    if ((terminator < 0 && !(flags_ & NET_FLAG_FAILED)) || Unread() == 0)
        return nullptr;
    const int32_t end = terminator >= 0 ? terminator : recvLength_;
    char* line = recv_.data() + recvOffset_;
    recv_[static_cast<size_t>(end)] = '\0';  // the spare byte serves at the end
    recvOffset_ = std::min(end + 1, recvLength_);
    char* out = line;
    for (char* p = line; *p; ++p) {
        if (*p != '\r')
            *out++ = *p;
    }
    *out = '\0';
    return line;
}

bool CNetStream::ReadBytes(void* out, int32_t count)
{
    if (count < 0 || recv_.empty())
        return false;
    if (count > blockCap_) {
        Fail("block", count);
        return false;
    }
    while (Unread() < count) {
        if (!ReceiveMore()) {
            if (flags_ & NET_FLAG_FAILED)
                recvOffset_ = recvLength_ = 0;  // an incomplete block is lost
            return false;
        }
    }
    if (count > 0)
        std::memcpy(out, recv_.data() + recvOffset_, static_cast<size_t>(count));
    recvOffset_ += count;
    return true;
}

bool CNetStream::SendString(const char* text)
{
    if (!text)
        text = "";
    const size_t length = std::strlen(text);
    if (length > static_cast<size_t>(kSendCap))
        return false;
    if (!SendBytes(text, static_cast<int32_t>(length)))
        return false;
    if (length == 0 || text[length - 1] != '\n')
        return SendBytes("\n", 1);
    return true;
}

void CNetStream::EncodeInt32(int32_t value, uint8_t out[4])
{
    const uint32_t u = static_cast<uint32_t>(value);
    out[0] = static_cast<uint8_t>(u);
    out[1] = static_cast<uint8_t>(u >> 8);
    out[2] = static_cast<uint8_t>(u >> 16);
    out[3] = static_cast<uint8_t>(u >> 24);
}

int32_t CNetStream::DecodeInt32(const uint8_t in[4])
{
    return ReadLeI32(in);
}

bool CNetStream::SendInt32(int32_t value)
{
    uint8_t bytes[4];
    EncodeInt32(value, bytes);
    return SendBytes(bytes, 4);
}

bool CNetStream::SendFloat(float value)
{
    int32_t bits;
    std::memcpy(&bits, &value, 4);
    return SendInt32(bits);
}

bool CNetStream::ReadInt32(int32_t* out)
{
    uint8_t bytes[4];
    if (!ReadBytes(bytes, 4))
        return false;
    *out = DecodeInt32(bytes);
    return true;
}

bool CNetStream::ReadFloat(float* out)
{
    uint8_t bytes[4];
    if (!ReadBytes(bytes, 4))
        return false;
    const int32_t bits = DecodeInt32(bytes);
    std::memcpy(out, &bits, 4);
    return true;
}

bool CNetStream::IsError() const
{
    return (flags_ & NET_FLAG_FAILED) && !(flags_ & NET_FLAG_DATA) && Unread() == 0;
}

}  // namespace kevra
