// DirectShow base classes for a video renderer filter (see dshowbase.h).
#include "graphics/dshowbase.h"

#include <chrono>
#include <cstring>
#include <cwchar>

#include "base/dcomrelease.h"

namespace kevra {

// Frees what an AM_MEDIA_TYPE owns: the task-memory format block and the counted pUnk. Both are
// nulled, so a second call finds nothing to free. The struct itself is not freed.
void DshowFreeMediaType(AM_MEDIA_TYPE& type) {
    if (type.pbFormat)
        CoTaskMemFree(type.pbFormat);
    type.pbFormat = nullptr;
    type.cbFormat = 0;
    if (type.pUnk)
        type.pUnk->Release();
    type.pUnk = nullptr;
}

// Deep copy. All fields come from src, then the format block is allocated and copied anew and pUnk
// gets its own count. With cbFormat 0 or a null block, dst has no format. On allocation failure
// pUnk is cleared, so dst holds nothing that needs freeing.
HRESULT DshowCopyMediaType(AM_MEDIA_TYPE* dst, const AM_MEDIA_TYPE& src) {
    *dst = src;
    dst->pbFormat = nullptr;
    dst->cbFormat = 0;
    if (src.cbFormat && src.pbFormat) {
        dst->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(src.cbFormat));
        if (!dst->pbFormat) {
            dst->pUnk = nullptr;
            return E_OUTOFMEMORY;
        }
        std::memcpy(dst->pbFormat, src.pbFormat, src.cbFormat);
        dst->cbFormat = src.cbFormat;
    }
    if (dst->pUnk)
        dst->pUnk->AddRef();
    return S_OK;
}

namespace {

// IUnknown of an object that offers one interface (besides IUnknown) and
// deletes itself on its last release: the pin and media type enumerators.
template <class Interface, const IID* kIid>
class SingleInterface : public Interface {
public:
    virtual ~SingleInterface() = default;
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
        if (!out)
            return E_POINTER;
        // IUnknown and the one interface are answered with the same pointer, each with an added
        // count.
        if (riid == IID_IUnknown || riid == *kIid) {
            *out = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override {
        ULONG n = --refs_;
        if (n == 0)
            delete this;
        return n;
    }

private:
    // The count starts at 1: the creator hands the object over with that count, so EnumPins, Clone
    // and EnumMediaTypes never call AddRef on it.
    std::atomic<ULONG> refs_{1};
};

// The filter's pins: one at most.
class PinEnum : public SingleInterface<IEnumPins, &IID_IEnumPins> {
public:
    // The enumerator holds a count on the filter for as long as it exists.
    PinEnum(CBaseVideoRenderer* filter, ULONG pos) : filter_(filter), pos_(pos) { filter_->AddRef(); }
    ~PinEnum() override { filter_->Release(); }
    STDMETHODIMP Next(ULONG count, IPin** pins, ULONG* fetched) override {
        if (!pins)
            return E_POINTER;
        ULONG got = 0;
        // Pins are fetched by index from pos_ until count is reached or GetPin returns null. Each
        // returned pin carries one count. With a single pin, Next(2) from position 0 returns one
        // pin and S_FALSE.
        while (got < count) {
            CRendererInputPin* pin = filter_->GetPin(static_cast<int>(pos_));
            if (!pin)
                break;
            pin->AddRef();
            pins[got++] = pin;
            ++pos_;
        }
        if (fetched)
            *fetched = got;
        return got == count ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG count) override {
        // pos_ moves even past the end. The result is S_OK only when the last skipped index names
        // a pin, or when count is 0. With one pin, Skip(1) from 0 checks pin 0 (S_OK), while
        // Skip(2) checks pin 1 (S_FALSE).
        pos_ += count;
        return filter_->GetPin(static_cast<int>(pos_) - 1) || count == 0 ? S_OK : S_FALSE;
    }
    STDMETHODIMP Reset() override {
        pos_ = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(IEnumPins** out) override {
        if (!out)
            return E_POINTER;
        *out = new PinEnum(filter_, pos_);
        return S_OK;
    }

private:
    CBaseVideoRenderer* filter_;
    ULONG pos_;
};

// The pin prefers no media type: the upstream pin proposes its own.
class EmptyTypeEnum : public SingleInterface<IEnumMediaTypes, &IID_IEnumMediaTypes> {
public:
    // Never yields a type: fetched is 0, and any request for more than zero gets S_FALSE.
    STDMETHODIMP Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override {
        if (!types && count)
            return E_POINTER;
        if (fetched)
            *fetched = 0;
        return count == 0 ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG count) override { return count == 0 ? S_OK : S_FALSE; }
    STDMETHODIMP Reset() override { return S_OK; }
    STDMETHODIMP Clone(IEnumMediaTypes** out) override {
        if (!out)
            return E_POINTER;
        *out = new EmptyTypeEnum();
        return S_OK;
    }
};

}  // namespace

// ---- input pin ----

CRendererInputPin::CRendererInputPin(CBaseVideoRenderer* renderer, const wchar_t* name)
    : renderer_(renderer) {
    // The name is cut to 31 characters and always terminated.
    std::wcsncpy(name_, name, 31);
    name_[31] = 0;
}

// Drops the peer's count and the stored connection type.
CRendererInputPin::~CRendererInputPin() {
    SafeRelease(peer_);
    DshowFreeMediaType(type_);
}

STDMETHODIMP CRendererInputPin::QueryInterface(REFIID riid, void** out) {
    if (!out)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IPin)
        *out = static_cast<IPin*>(this);
    else if (riid == IID_IMemInputPin)
        *out = static_cast<IMemInputPin*>(this);
    else {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

// The pin keeps no count of its own. Every AddRef and Release goes to the renderer, so a reference
// to the pin keeps the renderer alive.
STDMETHODIMP_(ULONG) CRendererInputPin::AddRef() { return renderer_->AddRef(); }
STDMETHODIMP_(ULONG) CRendererInputPin::Release() { return renderer_->Release(); }

// Being an input pin, it never starts a connection. The upstream output pin connects by calling
// ReceiveConnection.
STDMETHODIMP CRendererInputPin::Connect(IPin*, const AM_MEDIA_TYPE*) { return E_UNEXPECTED; }

// Under the renderer's state lock, a second peer and a non-output connector are refused. The
// renderer then checks the type and stores it in type_, and only after that is the peer kept with
// a count. A refused type leaves the pin unconnected.
STDMETHODIMP CRendererInputPin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
    if (!connector || !type)
        return E_POINTER;
    std::lock_guard<std::mutex> lock(renderer_->StateLock());
    if (peer_)
        return VFW_E_ALREADY_CONNECTED;
    PIN_DIRECTION dir;
    if (FAILED(connector->QueryDirection(&dir)) || dir != PINDIR_OUTPUT)
        return VFW_E_INVALID_DIRECTION;
    HRESULT hr = renderer_->TakeMediaType(*type, &type_);
    if (FAILED(hr))
        return hr;
    peer_ = connector;
    peer_->AddRef();
    return S_OK;
}

// S_FALSE when nothing is connected; otherwise the peer's count and the stored type are dropped.
STDMETHODIMP CRendererInputPin::Disconnect() {
    std::lock_guard<std::mutex> lock(renderer_->StateLock());
    if (!peer_)
        return S_FALSE;
    SafeRelease(peer_);
    DshowFreeMediaType(type_);
    return S_OK;
}

// The count that GetPeer adds passes to the caller.
STDMETHODIMP CRendererInputPin::ConnectedTo(IPin** pin) {
    if (!pin)
        return E_POINTER;
    *pin = GetPeer();
    return *pin ? S_OK : VFW_E_NOT_CONNECTED;
}

// When unconnected, the caller's struct is zeroed, so freeing it later finds nothing. Otherwise it
// gets a deep copy that the caller must free.
STDMETHODIMP CRendererInputPin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
    if (!type)
        return E_POINTER;
    std::lock_guard<std::mutex> lock(renderer_->StateLock());
    if (!peer_) {
        std::memset(type, 0, sizeof(*type));
        return VFW_E_NOT_CONNECTED;
    }
    return DshowCopyMediaType(type, type_);
}

STDMETHODIMP CRendererInputPin::QueryPinInfo(PIN_INFO* info) {
    if (!info)
        return E_POINTER;
    // The filter pointer is counted for the caller, as PIN_INFO requires; the name is cut to
    // MAX_PIN_NAME and terminated.
    info->pFilter = renderer_;
    renderer_->AddRef();
    info->dir = PINDIR_INPUT;
    std::wcsncpy(info->achName, name_, MAX_PIN_NAME);
    info->achName[MAX_PIN_NAME - 1] = 0;
    return S_OK;
}

STDMETHODIMP CRendererInputPin::QueryDirection(PIN_DIRECTION* dir) {
    if (!dir)
        return E_POINTER;
    *dir = PINDIR_INPUT;
    return S_OK;
}

STDMETHODIMP CRendererInputPin::QueryId(LPWSTR* id) {
    if (!id)
        return E_POINTER;
    // The id is the pin's name, terminator included, copied into task memory that the caller frees
    // with CoTaskMemFree.
    size_t bytes = (std::wcslen(name_) + 1) * sizeof(wchar_t);
    *id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!*id)
        return E_OUTOFMEMORY;
    std::memcpy(*id, name_, bytes);
    return S_OK;
}

STDMETHODIMP CRendererInputPin::QueryAccept(const AM_MEDIA_TYPE* type) {
    if (!type)
        return E_POINTER;
    // Only an exact S_OK from CheckMediaType accepts the type. Every other result, other success
    // codes included, becomes S_FALSE.
    return renderer_->CheckMediaType(*type) == S_OK ? S_OK : S_FALSE;
}

STDMETHODIMP CRendererInputPin::EnumMediaTypes(IEnumMediaTypes** types) {
    if (!types)
        return E_POINTER;
    *types = new EmptyTypeEnum();
    return S_OK;
}

STDMETHODIMP CRendererInputPin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }
// Stream events go to the renderer; NewSegment is accepted and ignored.
STDMETHODIMP CRendererInputPin::EndOfStream() { return renderer_->OnEndOfStream(); }
STDMETHODIMP CRendererInputPin::BeginFlush() { return renderer_->OnBeginFlush(); }
STDMETHODIMP CRendererInputPin::EndFlush() { return renderer_->OnEndFlush(); }
STDMETHODIMP CRendererInputPin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) { return S_OK; }

// The upstream filter keeps its own allocator; frames are copied out of its
// samples, so no memory of ours is ever written by another filter.
STDMETHODIMP CRendererInputPin::GetAllocator(IMemAllocator** allocator) {
    // A null out and VFW_E_NO_ALLOCATOR make the upstream pin use an allocator of its own.
    if (!allocator)
        return E_POINTER;
    *allocator = nullptr;
    return VFW_E_NO_ALLOCATOR;
}

// Any allocator is accepted; only null is refused.
STDMETHODIMP CRendererInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL) {
    return allocator ? S_OK : E_POINTER;
}

STDMETHODIMP CRendererInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) { return E_NOTIMPL; }

STDMETHODIMP CRendererInputPin::Receive(IMediaSample* sample) {
    if (!sample)
        return E_POINTER;
    return renderer_->OnReceive(sample);
}

// Samples are passed one at a time, stopping at the first result other than S_OK. done counts only
// the samples that got S_OK. With count 3 and the second sample refused, done is 1 and that
// refusal is returned.
STDMETHODIMP CRendererInputPin::ReceiveMultiple(IMediaSample** samples, long count, long* done) {
    if (!samples || !done)
        return E_POINTER;
    HRESULT hr = S_OK;
    *done = 0;
    while (*done < count) {
        hr = Receive(samples[*done]);
        if (hr != S_OK)
            break;
        ++*done;
    }
    return hr;
}

// S_OK tells upstream that Receive may block, which it does while paused or while waiting for a
// frame's due time.
STDMETHODIMP CRendererInputPin::ReceiveCanBlock() { return S_OK; }

// Returns the peer with an added count, or null, read under the state lock.
IPin* CRendererInputPin::GetPeer() {
    std::lock_guard<std::mutex> lock(renderer_->StateLock());
    if (peer_)
        peer_->AddRef();
    return peer_;
}

bool CRendererInputPin::IsConnected() {
    std::lock_guard<std::mutex> lock(renderer_->StateLock());
    return peer_ != nullptr;
}

// ---- renderer filter ----

CBaseVideoRenderer::CBaseVideoRenderer(REFCLSID clsid) : clsid_(clsid) {}

// Drops the clock count taken in SetSyncSource.
CBaseVideoRenderer::~CBaseVideoRenderer() { SafeRelease(clock_); }

// The type is checked and copied, and SetMediaType sees the copy. The copy replaces what keep held
// (that old type is freed) only when SetMediaType succeeds and keep is not null. Otherwise the
// copy is freed and hr is returned, so a sample's format change stores nothing in the pin.
HRESULT CBaseVideoRenderer::TakeMediaType(const AM_MEDIA_TYPE& type, AM_MEDIA_TYPE* keep) {
    if (CheckMediaType(type) != S_OK)
        return VFW_E_TYPE_NOT_ACCEPTED;
    AM_MEDIA_TYPE copy;
    HRESULT hr = DshowCopyMediaType(&copy, type);
    if (FAILED(hr))
        return hr;
    hr = SetMediaType(copy);
    if (FAILED(hr) || !keep) {
        DshowFreeMediaType(copy);
        return hr;
    }
    DshowFreeMediaType(*keep);
    *keep = copy;
    return hr;
}

STDMETHODIMP CBaseVideoRenderer::QueryInterface(REFIID riid, void** out) {
    if (!out)
        return E_POINTER;
    // All four filter interfaces are answered by the IBaseFilter base.
    if (riid == IID_IUnknown || riid == IID_IPersist || riid == IID_IMediaFilter || riid == IID_IBaseFilter)
        *out = static_cast<IBaseFilter*>(this);
    else if (riid == IID_IMediaSeeking)
        *out = static_cast<IMediaSeeking*>(this);
    else if (riid == IID_IAMFilterMiscFlags)
        *out = static_cast<IAMFilterMiscFlags*>(this);
    else {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) CBaseVideoRenderer::AddRef() { return ++refs_; }

// Deletes the filter on its last release. The pin forwards here too, so this also ends the pin's
// references.
STDMETHODIMP_(ULONG) CBaseVideoRenderer::Release() {
    ULONG n = --refs_;
    if (n == 0)
        delete this;
    return n;
}

STDMETHODIMP CBaseVideoRenderer::GetClassID(CLSID* clsid) {
    if (!clsid)
        return E_POINTER;
    *clsid = clsid_;
    return S_OK;
}

// Stopping clears end of stream, the sent-completion flag and the held pause frame. It also wakes
// any waiting Receive, which then returns S_FALSE.
STDMETHODIMP CBaseVideoRenderer::Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = State_Stopped;
    endOfStream_ = false;
    completeSent_ = false;
    pauseFrame_ = false;
    changed_.notify_all();
    return S_OK;
}

// From stopped, pause starts fresh, so the next frame is shown and held. From running, the current
// picture counts as the pause frame, and Receive waits without drawing.
STDMETHODIMP CBaseVideoRenderer::Pause() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_ == State_Stopped) {
        pauseFrame_ = false;
        endOfStream_ = false;
        completeSent_ = false;
    } else {
        pauseFrame_ = true;  // the running picture stays
    }
    state_ = State_Paused;
    changed_.notify_all();
    return S_OK;
}

STDMETHODIMP CBaseVideoRenderer::Run(REFERENCE_TIME start) {
    bool send = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_ == State_Stopped) {
            endOfStream_ = false;
            completeSent_ = false;
        }
        // start_ is added to each sample's start time to give the clock time at which the frame is
        // due.
        start_ = start;
        state_ = State_Running;
        // The stream ended while paused: report it now.
        if (endOfStream_ && !completeSent_) {
            completeSent_ = true;
            send = true;
        }
        changed_.notify_all();
    }
    // EC_COMPLETE is sent after mutex_ is released; SendComplete takes the lock only to read the
    // sink.
    if (send)
        SendComplete();
    return S_OK;
}

STDMETHODIMP CBaseVideoRenderer::GetState(DWORD, FILTER_STATE* state) {
    if (!state)
        return E_POINTER;
    *state = GetStateNow();
    return S_OK;
}

FILTER_STATE CBaseVideoRenderer::GetStateNow() {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_;
}

STDMETHODIMP CBaseVideoRenderer::SetSyncSource(IReferenceClock* clock) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The new clock is counted before the old one is released, so setting the same clock again
    // never drops its count to zero.
    if (clock)
        clock->AddRef();
    if (clock_)
        clock_->Release();
    clock_ = clock;
    return S_OK;
}

STDMETHODIMP CBaseVideoRenderer::GetSyncSource(IReferenceClock** clock) {
    if (!clock)
        return E_POINTER;
    std::lock_guard<std::mutex> lock(mutex_);
    *clock = clock_;
    if (clock_)
        clock_->AddRef();
    return S_OK;
}

STDMETHODIMP CBaseVideoRenderer::EnumPins(IEnumPins** pins) {
    if (!pins)
        return E_POINTER;
    *pins = new PinEnum(this, 0);
    return S_OK;
}

STDMETHODIMP CBaseVideoRenderer::FindPin(LPCWSTR id, IPin** pin) {
    if (!id || !pin)
        return E_POINTER;
    *pin = nullptr;
    // Pins are walked by index until GetPin returns null, and each pin's id is compared with id.
    // The match is returned with a count; otherwise the result is VFW_E_NOT_FOUND.
    for (int i = 0; CRendererInputPin* p = GetPin(i); ++i) {
        LPWSTR pid = nullptr;
        if (SUCCEEDED(p->QueryId(&pid))) {
            bool same = std::wcscmp(pid, id) == 0;
            CoTaskMemFree(pid);
            if (same) {
                p->AddRef();
                *pin = p;
                return S_OK;
            }
        }
    }
    return VFW_E_NOT_FOUND;
}

STDMETHODIMP CBaseVideoRenderer::QueryFilterInfo(FILTER_INFO* info) {
    if (!info)
        return E_POINTER;
    std::lock_guard<std::mutex> lock(mutex_);
    std::wcsncpy(info->achName, name_, MAX_FILTER_NAME);
    info->achName[MAX_FILTER_NAME - 1] = 0;
    // The graph pointer is counted for the caller, as FILTER_INFO requires, though the filter
    // itself holds it uncounted.
    info->pGraph = graph_;
    if (graph_)
        graph_->AddRef();
    return S_OK;
}

STDMETHODIMP CBaseVideoRenderer::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Joining with a null graph leaves the graph: the graph, sink and name are all cleared. The
    // name is cut to 127 characters.
    graph_ = graph;
    sink_ = nullptr;
    name_[0] = 0;
    if (graph) {
        // Kept uncounted, as the graph keeps the filter: a count here would
        // make a cycle that nothing breaks.
        IMediaEventSink* sink = nullptr;
        if (SUCCEEDED(graph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink))) && sink) {
            sink_ = sink;
            // The count from QueryInterface is dropped at once, leaving sink_ a plain pointer.
            sink->Release();
        }
        if (name) {
            std::wcsncpy(name_, name, 127);
            name_[127] = 0;
        }
    }
    return S_OK;
}

STDMETHODIMP CBaseVideoRenderer::QueryVendorInfo(LPWSTR*) { return E_NOTIMPL; }

STDMETHODIMP_(ULONG) CBaseVideoRenderer::GetMiscFlags() { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

// The sink is read under the lock but notified outside it. With no sink, nothing is sent.
void CBaseVideoRenderer::SendComplete() {
    IMediaEventSink* sink;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        sink = sink_;
    }
    if (sink)
        sink->Notify(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this)));
}

HRESULT CBaseVideoRenderer::OnReceive(IMediaSample* sample) {
    // A change of format announced on the sample.
    AM_MEDIA_TYPE* changed = nullptr;
    // A type attached to the sample is checked and applied through TakeMediaType without being
    // stored in the pin. The sample's type is freed here either way, and a refused type refuses
    // the sample.
    if (sample->GetMediaType(&changed) == S_OK && changed) {
        HRESULT hr = TakeMediaType(*changed, nullptr);
        DshowFreeMediaType(*changed);
        CoTaskMemFree(changed);
        if (FAILED(hr))
            return hr;
    }
    REFERENCE_TIME ts = 0, te = 0;
    bool timed = SUCCEEDED(sample->GetTime(&ts, &te));
    std::unique_lock<std::mutex> lock(mutex_);
    // A stopped filter refuses the sample. After end of stream, samples are refused until a stop,
    // a flush or a pause from stopped clears it.
    if (state_ == State_Stopped)
        return VFW_E_WRONG_STATE;
    if (endOfStream_)
        return VFW_E_SAMPLE_REJECTED_EOS;
    // The loop sleeps on changed_, which Stop, Pause, Run and the flush calls notify, and rechecks
    // the state after each wake.
    for (;;) {
        if (state_ == State_Stopped || flushing_)
            return S_FALSE;
        if (state_ == State_Paused) {
            if (!pauseFrame_) {
                // The first frame in pause is shown at once and held.
                pauseFrame_ = true;
                // The lock is released while drawing. The loop then rechecks the state and, still
                // paused, waits while holding the frame.
                lock.unlock();
                DoRenderSample(sample);
                lock.lock();
                continue;
            }
            // Paused with a frame already shown: waits for a state change.
            changed_.wait(lock);
            continue;
        }
        // Without a sample time or a clock, or when the clock fails, the frame is drawn at once.
        if (!timed || !clock_)
            break;
        REFERENCE_TIME now = 0;
        if (FAILED(clock_->GetTime(&now)))
            break;
        // Due = start_ + sample start; a frame already due is drawn.
        REFERENCE_TIME due = start_ + ts;
        if (due <= now)
            break;
        // Reference time is in 100 ns units, so dividing by 10 gives microseconds, plus one so a
        // remainder still waits. For example, 25 units ahead waits 3 µs. A state change cuts the
        // wait short.
        changed_.wait_for(lock, std::chrono::microseconds((due - now) / 10 + 1));
    }
    lock.unlock();
    return DoRenderSample(sample);
}

// Ignored while stopped or flushing. While running, EC_COMPLETE is sent once; while paused, the
// end is kept for Run to report.
HRESULT CBaseVideoRenderer::OnEndOfStream() {
    bool send = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_ == State_Stopped || flushing_)
            return S_OK;
        endOfStream_ = true;
        if (state_ == State_Running && !completeSent_) {
            completeSent_ = true;
            send = true;
        }
    }
    if (send)
        SendComplete();
    return S_OK;
}

HRESULT CBaseVideoRenderer::OnBeginFlush() {
    // Flushing makes any waiting Receive return S_FALSE and clears end of stream.
    std::lock_guard<std::mutex> lock(mutex_);
    flushing_ = true;
    endOfStream_ = false;
    changed_.notify_all();
    return S_OK;
}

HRESULT CBaseVideoRenderer::OnEndFlush() {
    std::lock_guard<std::mutex> lock(mutex_);
    // After a flush, completion may be reported again.
    flushing_ = false;
    completeSent_ = false;
    pauseFrame_ = false;  // a seek in pause shows the new position's frame
    changed_.notify_all();
    return S_OK;
}

// ---- seeking pass-through ----

IMediaSeeking* CBaseVideoRenderer::UpstreamSeeking() {
    // Seeking goes to the upstream peer of pin 0. The peer's count from GetPeer is dropped once
    // IMediaSeeking is obtained, and the caller releases that interface.
    CRendererInputPin* pin = GetPin(0);
    IPin* peer = pin ? pin->GetPeer() : nullptr;
    if (!peer)
        return nullptr;
    IMediaSeeking* seeking = nullptr;
    if (FAILED(peer->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking))))
        seeking = nullptr;
    peer->Release();
    return seeking;
}

// Each seeking method forwards to the upstream interface and releases it after the call. The
// result is E_NOTIMPL when unconnected or when upstream offers no IMediaSeeking.
#define KS_SEEK_FORWARD(call)                  \
    IMediaSeeking* up = UpstreamSeeking();     \
    if (!up)                                   \
        return E_NOTIMPL;                      \
    HRESULT hr = up->call;                     \
    up->Release();                             \
    return hr

STDMETHODIMP CBaseVideoRenderer::GetCapabilities(DWORD* caps) { KS_SEEK_FORWARD(GetCapabilities(caps)); }
STDMETHODIMP CBaseVideoRenderer::CheckCapabilities(DWORD* caps) { KS_SEEK_FORWARD(CheckCapabilities(caps)); }
STDMETHODIMP CBaseVideoRenderer::IsFormatSupported(const GUID* f) { KS_SEEK_FORWARD(IsFormatSupported(f)); }
STDMETHODIMP CBaseVideoRenderer::QueryPreferredFormat(GUID* f) { KS_SEEK_FORWARD(QueryPreferredFormat(f)); }
STDMETHODIMP CBaseVideoRenderer::GetTimeFormat(GUID* f) { KS_SEEK_FORWARD(GetTimeFormat(f)); }
STDMETHODIMP CBaseVideoRenderer::IsUsingTimeFormat(const GUID* f) { KS_SEEK_FORWARD(IsUsingTimeFormat(f)); }
STDMETHODIMP CBaseVideoRenderer::SetTimeFormat(const GUID* f) { KS_SEEK_FORWARD(SetTimeFormat(f)); }
STDMETHODIMP CBaseVideoRenderer::GetDuration(LONGLONG* d) { KS_SEEK_FORWARD(GetDuration(d)); }
STDMETHODIMP CBaseVideoRenderer::GetStopPosition(LONGLONG* s) { KS_SEEK_FORWARD(GetStopPosition(s)); }
STDMETHODIMP CBaseVideoRenderer::GetCurrentPosition(LONGLONG* c) { KS_SEEK_FORWARD(GetCurrentPosition(c)); }
STDMETHODIMP CBaseVideoRenderer::ConvertTimeFormat(LONGLONG* target, const GUID* tf, LONGLONG source,
                                                   const GUID* sf) {
    KS_SEEK_FORWARD(ConvertTimeFormat(target, tf, source, sf));
}
STDMETHODIMP CBaseVideoRenderer::SetPositions(LONGLONG* current, DWORD cf, LONGLONG* stop, DWORD sf) {
    KS_SEEK_FORWARD(SetPositions(current, cf, stop, sf));
}
STDMETHODIMP CBaseVideoRenderer::GetPositions(LONGLONG* c, LONGLONG* s) { KS_SEEK_FORWARD(GetPositions(c, s)); }
STDMETHODIMP CBaseVideoRenderer::GetAvailable(LONGLONG* e, LONGLONG* l) { KS_SEEK_FORWARD(GetAvailable(e, l)); }
STDMETHODIMP CBaseVideoRenderer::SetRate(double r) { KS_SEEK_FORWARD(SetRate(r)); }
STDMETHODIMP CBaseVideoRenderer::GetRate(double* r) { KS_SEEK_FORWARD(GetRate(r)); }
STDMETHODIMP CBaseVideoRenderer::GetPreroll(LONGLONG* p) { KS_SEEK_FORWARD(GetPreroll(p)); }

#undef KS_SEEK_FORWARD

}  // namespace kevra
