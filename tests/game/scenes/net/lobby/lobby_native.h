// What the native lobby tests share: a socket connection that never waits
// (all-or-nothing reads, like the engine's), the loopback test lobby server
// (tools/lobbyserver/lobby_server.py) as a child process with its control
// connection, and a bare protocol client that steps like a screen.
#ifndef KS_TESTS_GAME_SCENES_NET_LOBBY_LOBBY_NATIVE_H
#define KS_TESTS_GAME_SCENES_NET_LOBBY_LOBBY_NATIVE_H

#ifndef _GNU_SOURCE
#define _GNU_SOURCE   // POLLRDHUP
#endif
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "game/scenes/net/lobby/lobbyexchange.h"

namespace lobbytest {


// A non-waiting connection: reads take all the bytes asked for or nothing.
class SocketLink : public CLobbyLink {
public:
    // Closes the socket only if Connect created one; a link that was never connected holds -1.
    ~SocketLink() override
    {
        if (fd_ >= 0)
            close(fd_);
    }
    bool Connect(const std::string& address)
    {
        // kLobbyPort is fixed, so only the address varies between servers. The connect blocks; the
        // socket is made non-blocking only after it succeeds.
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(kLobbyPort);
        inet_pton(AF_INET, address.c_str(), &to.sin_addr);
        if (connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
            return false;
        int one = 1;
        // Turns off Nagle batching so each small request leaves at once instead of waiting to be
        // merged with later bytes.
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        fcntl(fd_, F_SETFL, O_NONBLOCK);
        return true;
    }
    // All-or-nothing: peeking first leaves a partial packet in the socket buffer until every
    // requested byte has arrived. For example, asking for 4 bytes when 3 are queued returns false
    // and consumes nothing.
    bool Recv(void* out, int32_t count) override
    {
        if (count == 0)
            return true;
        std::vector<uint8_t> peek(static_cast<size_t>(count));
        const ssize_t n = recv(fd_, peek.data(), peek.size(), MSG_PEEK);
        // A peek of 0 means the peer closed. EAGAIN or EWOULDBLOCK on this non-blocking socket
        // only means no data yet. Any other failure sets the sticky error that Send and IsError
        // report.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
            error_ = true;
        if (n < count)
            return false;
        return recv(fd_, out, static_cast<size_t>(count), 0) == count;
    }
    bool Send(const void* bytes, int32_t count) override
    {
        // Once the link has failed, no further bytes are sent.
        if (error_)
            return false;
        // MSG_NOSIGNAL turns a write to a closed peer into a failed send instead of SIGPIPE. A
        // short send also counts as an error.
        const ssize_t n = send(fd_, bytes, static_cast<size_t>(count), MSG_NOSIGNAL);
        if (n != count)
            error_ = true;
        return n == count;
    }
    // Like the game's link: a peer that has closed is an error even while a
    // cut piece of a packet is still unread.
    bool IsError() override
    {
        pollfd p = {fd_, POLLRDHUP, 0};
        // A zero timeout makes this a non-waiting check. POLLRDHUP fires as soon as the peer shuts
        // its side, even with bytes still queued. The flag never clears once set.
        if (!error_ && poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)))
            error_ = true;
        return error_;
    }

private:
    int fd_ = -1;
    bool error_ = false;
};

// lobby_server.py as a child process, told its mode through the control connection.
class LobbyServer {
public:
    ~LobbyServer() { Stop(); }
    bool Start()
    {
        const int id = getpid();
        // Derives a loopback address from the process id. For example, pid 70000 gives 70000/256 =
        // 273, 273 % 254 = 19, and 70000 % 256 = 112, so the address is 127.20.112.3. The second
        // octet stays in 1..254.
        address_ = "127." + std::to_string(1 + id / 256 % 254) + "." + std::to_string(id % 256) + ".3";
        // The port is left at zero, so the kernel picks a free one. getsockname reads it back so
        // it can be passed to the server as the control port.
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof local;
        if (bind(listener, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || listen(listener, 1) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&local), &length) != 0)
            return false;
        const std::string port = std::to_string(ntohs(local.sin_port));
        // The child runs the server with the control port and the lobby address. _exit(127)
        // reports a failed exec without running the parent's exit handlers in the child.
        child_ = fork();
        if (child_ == 0) {
            execl(KS_SYSTEM_PYTHON3, KS_SYSTEM_PYTHON3, KS_LOBBY_SERVER, port.c_str(), address_.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        pollfd p = {listener, POLLIN, 0};
        // Waits up to 20 s for the server to connect back. Start only succeeds once that
        // connection delivers the "ready" line.
        if (poll(&p, 1, 20000) == 1)
            control_ = accept(listener, nullptr, nullptr);
        close(listener);
        return control_ >= 0 && NextLine(20000) == "ready";
    }
    // Sends one command line, then reads lines until "ok". Any line before it is kept as a report.
    // A 10 s silence or an empty line ends the wait with false.
    bool Tell(const std::string& line)
    {
        const std::string text = line + "\n";
        if (send(control_, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size()))
            return false;
        for (std::string answer; !(answer = NextLine(10000)).empty();) {
            if (answer == "ok")
                return true;
            reports_.push_back(answer);
        }
        return false;
    }
    // Every report line so far.
    const std::vector<std::string>& Reports()
    {
        // Drains whatever lines arrive with gaps under 50 ms, then returns everything gathered so
        // far, including the reports collected by Tell.
        for (std::string line; !(line = NextLine(50)).empty();)
            reports_.push_back(line);
        return reports_;
    }
    const std::string& Address() const { return address_; }
    // Safe to call twice: both handles are reset. waitpid reaps the child after SIGTERM so no
    // zombie remains.
    void Stop()
    {
        if (control_ >= 0)
            close(control_);
        control_ = -1;
        if (child_ > 0) {
            kill(child_, SIGTERM);
            waitpid(child_, nullptr, 0);
        }
        child_ = -1;
    }

private:
    // Reads one byte at a time so nothing past the newline is consumed and the next line stays in
    // the socket. The timeout applies to each byte. A partial line cut off by a timeout is dropped
    // and returned as empty.
    std::string NextLine(int ms)
    {
        std::string text;
        char c = 0;
        pollfd p = {control_, POLLIN, 0};
        while (poll(&p, 1, ms) == 1 && recv(control_, &c, 1, 0) == 1) {
            if (c == '\n')
                return text;
            text += c;
        }
        return std::string();
    }
    std::string address_;
    pid_t child_ = -1;
    int control_ = -1;
    std::vector<std::string> reports_;
};

enum class Outcome { Done, Fault, Closed, Waiting };

// A client that steps like a screen: one reader step per frame, 2 ms a frame.
struct Client {
    SocketLink link;
    CLobbyReader reader;
    CLobbyExchange exchange;
    LobbyFault fault;
    std::vector<LobbyEvent> events;
    CLobbyAddress address;

    // One frame: the reader's step, the exchange's, the queued events parsed.
    Outcome Frame()
    {
        // Packets are drained only while the reader is at kMarker. Results other than Event are
        // skipped, and a Fault ends the frame at once.
        if (!reader.Work(link, &fault))
            return Outcome::Fault;
        for (LobbyPacket p; reader.GetStep() == CLobbyReader::kMarker && reader.TakePacket(&p);) {
            LobbyEvent e;
            const LobbyParse r = lobbyParseEvent(p, &e, &fault);
            if (r == LobbyParse::Fault)
                return Outcome::Fault;
            if (r != LobbyParse::Event)
                continue;
            // Address events are also stitched into `address`, which Begin sizes from the first
            // piece and Append extends. They are still queued in `events` as well.
            if (e.code == kLobbyEventAddressBegin)
                address.Begin(e.addressLength, e.text);
            else if (e.code == kLobbyEventAddressMore)
                address.Append(e.text);
            events.push_back(e);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return Outcome::Waiting;
    }
    // Each frame processes arrived data first, then steps the exchange, and only then checks for a
    // closed link, so data that arrived before a close is still handled. 3000 frames of at least 2
    // ms each wait at least 6 s before giving up as Waiting.
    Outcome Run(int frames = 3000)
    {
        for (int i = 0; i < frames; ++i) {
            if (Frame() == Outcome::Fault)
                return Outcome::Fault;
            switch (exchange.Step(link, reader, &fault)) {
            case CLobbyExchange::kDone:
                return Outcome::Done;
            case CLobbyExchange::kFault:
                return Outcome::Fault;
            default:
                break;
            }
            if (link.IsError())
                return Outcome::Closed;
        }
        return Outcome::Waiting;
    }
    Outcome Ask(std::vector<uint8_t> request, CLobbyExchange::Reply reply, int32_t max = 0,
                const char* format = nullptr, int frames = 3000)
    {
        exchange.Start(std::move(request), reply, max, format);
        return Run(frames);
    }
    // Reads pushed runs for a while; false on a fault.
    Outcome Listen(int frames)
    {
        for (int i = 0; i < frames; ++i) {
            // With no request pending, the reader is re-armed whenever it is idle so packets the
            // server pushes unasked are still read.
            if (reader.GetStep() == CLobbyReader::kIdle)
                reader.BeginRecv();
            if (Frame() == Outcome::Fault)
                return Outcome::Fault;
            if (link.IsError())
                return Outcome::Closed;
        }
        return Outcome::Waiting;
    }
    // Sends raw bytes and reads one number, or nothing within the frames.
    bool Number(int32_t* out, int frames = 3000)
    {
        // Stops early once the link reports an error, so a closed connection ends the wait without
        // running out the frames.
        for (int i = 0; i < frames && !link.IsError(); ++i) {
            uint8_t b[4];
            if (link.Recv(b, 4)) {
                std::memcpy(out, b, 4);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    bool SendNumber(int32_t value) { return link.Send(&value, 4); }
    // Version, login and (when asked) the handle: true when signed in.
    bool SignIn(const std::string& address, const char* id, const char* password, const char* handle = "")
    {
        int32_t answer = 0;
        // Any zero answer to the version or the login is a refusal.
        if (!link.Connect(address) || !SendNumber(100) || !Number(&answer) || answer == 0)
            return false;
        uint8_t record[kLobbyLoginSize];
        lobbyLoginRecord(record, id, password);
        if (!link.Send(record, sizeof record) || !Number(&answer) || answer == 0)
            return false;
        // Each nonzero answer asks for a handle, and the same handle is sent each time. A zero
        // answer means signed in. If Number times out, answer keeps its last nonzero value, so the
        // final check fails.
        while (Number(&answer) && answer != 0) {
            uint8_t name[kLobbyNameSize];
            lobbyNameRecord(name, handle);
            if (!link.Send(name, sizeof name))
                return false;
        }
        return answer == 0 && !link.IsError();
    }
};

}  // namespace lobbytest

#endif
