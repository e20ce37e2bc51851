// What the net session's tests share: a game side with a scripted pad and a
// generator of its own, a transport that only records, and an in-process
// network of sessions whose handlers run on one worker thread per node, in
// order, as DirectPlay's do.
#ifndef KS_TESTS_GAME_SCENES_NET_SESSION_NET_SUPPORT_H
#define KS_TESTS_GAME_SCENES_NET_SESSION_NET_SUPPORT_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "game/frame/gamerand.h"
#include "game/match/inputword.h"
#include "game/scenes/net/session/netsession.h"

namespace nettest {

// Thrown by a wait that took too many turns: a test fails instead of hanging.
struct WaitTooLong {};

// A pad whose flags come from a word per update: a fixed word, or seeded
// random words (a different sequence per seed).
class ScriptedPad : public CController {
public:
    int32_t GetType() const override { return ControllerPad; }
    void Update() override
    {
        if (random_) {
            uint32_t w = static_cast<uint32_t>(rng_.Next()) | static_cast<uint32_t>(rng_.Next()) << 15;
            word = w & kInputBitsUsed;
        }
        inputWordApply(word, true, *this);
        if (onUpdate)
            onUpdate();
    }
    // Random words from the seed's sequence.
    void SetRandom(uint32_t seed)
    {
        rng_.Seed(seed);
        random_ = true;
    }
    uint32_t word = 0;
    std::function<void()> onUpdate;  // runs after each update

private:
    CRandLcg rng_;
    bool random_ = false;
};

// The game side of one node: its own pad, generator and seed; the pump runs
// an optional step and gives up after a bound.
class TestGame : public CNetGame {
public:
    explicit TestGame(uint32_t padSeed = 0, bool randomPad = false)
    {
        pad.Create(1);
        if (randomPad)
            pad->SetRandom(padSeed);
    }
    CControllerRef MakeLocalPad() override
    {
        ++padsMade;
        return CControllerRef(pad);
    }
    void SeedRandom(uint32_t s) override
    {
        rng.Seed(s);
        ++seeds;
    }
    uint32_t NewSeed() override { return seed; }
    void PumpEvents() override
    {
        ++turns;
        if (onPump)
            onPump();
        if (maxTurns && turns > maxTurns)
            throw WaitTooLong();
    }
    bool IsFrameLate() override { return false; }
    void ClearLate() override {}

    kevra::DRefPtr<ScriptedPad> pad;
    CRandLcg rng;
    uint32_t seed = 777;
    std::atomic<int> padsMade{0};
    int seeds = 0;
    int64_t turns = 0;
    int64_t maxTurns = 200000;
    std::function<void()> onPump;
};

// Records every send; a completion is reported at once.
class RecordingTransport : public CNetTransport {
public:
    struct Sent {
        uint32_t player;
        std::vector<uint8_t> data;
    };
    explicit RecordingTransport(CNetSession* session = nullptr) : session_(session) {}
    bool SendTo(uint32_t player, const void* data, uint32_t size, void* completion) override
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        sent->push_back({player, std::vector<uint8_t>(p, p + size)});
        if (*onSend)
            (*onSend)();
        if (completion && session_ && !*fail)
            session_->OnSendComplete(completion);
        return !*fail;
    }
    bool Send(const void* data, uint32_t size) override { return SendTo(~0u, data, size, nullptr); }
    void CancelConnect() override {}
    void Close() override {}

    // Shared with the test, which keeps them after the session drops us.
    std::shared_ptr<std::vector<Sent>> sent = std::make_shared<std::vector<Sent>>();
    std::shared_ptr<bool> fail = std::make_shared<bool>(false);
    std::shared_ptr<std::function<void()>> onSend = std::make_shared<std::function<void()>>();  // after each send

private:
    CNetSession* session_;
};

inline std::vector<uint8_t> Le32(uint32_t v)
{
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

inline uint32_t Le32At(const std::vector<uint8_t>& d, size_t at)
{
    return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | static_cast<uint32_t>(d[at + 3]) << 24;
}

// The client's name message.
inline std::vector<uint8_t> NameMessage(const std::string& name)
{
    std::vector<uint8_t> m(24, 0);
    for (size_t i = 0; i < name.size() && i < 17; ++i)
        m[4 + i] = static_cast<uint8_t>(name[i]);
    return m;
}

// An in-process network: one host and any number of clients, each with a
// worker thread that runs its session's handlers in order. Sends copy the
// bytes and never wait; Close drains the node's queue, joins its worker and
// tells the peers, so no handler of a closed node runs after it.
class FakeNet {
public:
    ~FakeNet()
    {
        std::vector<std::shared_ptr<Node>> nodes;
        {
            std::lock_guard<std::mutex> hold(lock_);
            for (auto& n : nodes_)
                nodes.push_back(n.second);
        }
        for (auto& n : nodes)
            n->Stop();
    }

    // Attaches a host transport to the session and delivers the host's own
    // player; the host's URL is "fake:<id>".
    bool Host(CNetSession& session, std::string* url)
    {
        auto node = NewNode(&session, true);
        session.Attach(std::make_unique<Transport>(this, node));
        node->context = session.OnCreatePlayer(node->id);
        host_ = node;
        *url = "fake:" + std::to_string(node->id);
        return true;
    }

    // Attaches a client transport and starts the connect.
    bool Join(CNetSession& session)
    {
        auto node = NewNode(&session, false);
        session.Attach(std::make_unique<Transport>(this, node));
        auto host = host_;
        if (!host)
            return false;
        Post(host, [this, host, node] {
            if (!host->session->OnIndicateConnect()) {
                Post(node, [node] { node->session->OnConnectComplete(false); });
                return;
            }
            node->context = host->session->OnCreatePlayer(node->id);
            node->joined = true;
            Post(node, [node] { node->session->OnConnectComplete(true); });
        });
        return true;
    }

private:
    struct Node {
        uint32_t id = 0;
        CNetSession* session = nullptr;
        bool isHost = false;
        std::atomic<bool> joined{false};
        std::atomic<bool> closed{false};
        int32_t context = kNetNoSlot;
        std::mutex lock;
        std::condition_variable wake;
        std::deque<std::function<void()>> queue;
        bool stopping = false;
        std::thread worker;

        void Run()
        {
            for (;;) {
                std::function<void()> job;
                {
                    std::unique_lock<std::mutex> hold(lock);
                    wake.wait(hold, [this] { return stopping || !queue.empty(); });
                    if (queue.empty())
                        return;
                    job = std::move(queue.front());
                    queue.pop_front();
                }
                job();
            }
        }
        void Stop()
        {
            {
                std::lock_guard<std::mutex> hold(lock);
                stopping = true;
            }
            wake.notify_all();
            if (worker.joinable() && worker.get_id() != std::this_thread::get_id())
                worker.join();
        }
    };

    class Transport : public CNetTransport {
    public:
        Transport(FakeNet* net, std::shared_ptr<Node> node) : net_(net), node_(std::move(node)) {}
        bool SendTo(uint32_t player, const void* data, uint32_t size, void* completion) override
        {
            const uint8_t* p = static_cast<const uint8_t*>(data);
            return net_->HostSend(node_, player, std::vector<uint8_t>(p, p + size), completion);
        }
        bool Send(const void* data, uint32_t size) override
        {
            const uint8_t* p = static_cast<const uint8_t*>(data);
            return net_->ClientSend(node_, std::vector<uint8_t>(p, p + size));
        }
        void CancelConnect() override {}
        void Close() override { net_->CloseNode(node_); }

    private:
        FakeNet* net_;
        std::shared_ptr<Node> node_;
    };

    std::shared_ptr<Node> NewNode(CNetSession* session, bool isHost)
    {
        auto node = std::make_shared<Node>();
        node->session = session;
        node->isHost = isHost;
        {
            std::lock_guard<std::mutex> hold(lock_);
            node->id = ++lastId_;
            nodes_[node->id] = node;
        }
        Node* raw = node.get();
        node->worker = std::thread([raw] { raw->Run(); });
        return node;
    }

    void Post(const std::shared_ptr<Node>& node, std::function<void()> job)
    {
        {
            std::lock_guard<std::mutex> hold(node->lock);
            if (node->stopping)
                return;
            node->queue.push_back(std::move(job));
        }
        node->wake.notify_all();
    }

    std::vector<std::shared_ptr<Node>> Clients()
    {
        std::vector<std::shared_ptr<Node>> out;
        std::lock_guard<std::mutex> hold(lock_);
        for (auto& n : nodes_) {
            if (!n.second->isHost && n.second->joined && !n.second->closed)
                out.push_back(n.second);
        }
        return out;
    }

    bool HostSend(const std::shared_ptr<Node>& from, uint32_t player, std::vector<uint8_t> data, void* completion)
    {
        if (from->closed)
            return false;
        std::vector<std::shared_ptr<Node>> targets;
        for (auto& c : Clients()) {
            if (player == 0 || c->id == player)
                targets.push_back(c);
        }
        if (player != 0 && targets.empty())
            return false;
        auto left = std::make_shared<std::atomic<int>>(static_cast<int>(targets.size()));
        auto complete = [this, from, completion] {
            Post(from, [from, completion] { from->session->OnSendComplete(completion); });
        };
        for (auto& t : targets) {
            Post(t, [t, data, left, completion, complete] {
                t->session->OnClientReceive(data.data(), static_cast<uint32_t>(data.size()));
                if (--*left == 0 && completion)
                    complete();
            });
        }
        if (targets.empty() && completion)
            complete();
        return true;
    }

    bool ClientSend(const std::shared_ptr<Node>& from, std::vector<uint8_t> data)
    {
        auto host = host_;
        if (from->closed || !from->joined || !host || host->closed)
            return false;
        Post(host, [host, from, data] {
            if (!from->closed)
                host->session->OnHostReceive(from->context, data.data(), static_cast<uint32_t>(data.size()));
        });
        return true;
    }

    void CloseNode(const std::shared_ptr<Node>& node)
    {
        if (node->closed.exchange(true))
            return;
        auto host = host_;
        if (node->isHost) {
            for (auto& c : Clients())
                Post(c, [c] { c->session->OnTerminate(); });
            std::vector<uint32_t> ids;
            {
                std::lock_guard<std::mutex> hold(lock_);
                for (auto& n : nodes_) {
                    if (!n.second->isHost && n.second->joined)
                        ids.push_back(n.second->id);
                }
            }
            for (uint32_t id : ids)
                Post(node, [node, id] { node->session->OnDestroyPlayer(id); });
            Post(node, [node] { node->session->OnDestroyPlayer(node->id); });
        } else if (host && node->joined && !host->closed) {
            const uint32_t id = node->id;
            Post(host, [host, id] { host->session->OnDestroyPlayer(id); });
        }
        node->Stop();
        std::lock_guard<std::mutex> hold(lock_);
        nodes_.erase(node->id);
    }

    std::mutex lock_;
    std::map<uint32_t, std::shared_ptr<Node>> nodes_;
    std::shared_ptr<Node> host_;
    uint32_t lastId_ = 100;
};

}  // namespace nettest

#endif
