// DirectShow base classes for a video renderer filter: media-type helpers, a
// renderer input pin, and the renderer base with its stream state, clock
// scheduling, end-of-stream event and a seeking pass-through to the upstream
// pin. Only what a renderer that copies frames needs (no allocator of its own:
// the upstream filter keeps its own buffers). Windows only.
#ifndef KS_GRAPHICS_DSHOWBASE_H
#define KS_GRAPHICS_DSHOWBASE_H

#include <windows.h>
#include <dshow.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace kevra {

// Frees what an AM_MEDIA_TYPE owns (the format block and pUnk), not the struct.
void DshowFreeMediaType(AM_MEDIA_TYPE& type);
// Deep copy of a media type into dst (which owns nothing yet).
HRESULT DshowCopyMediaType(AM_MEDIA_TYPE* dst, const AM_MEDIA_TYPE& src);

class CBaseVideoRenderer;

// The renderer's single input pin: IPin and IMemInputPin. Its reference count
// is the filter's. Connection state is guarded by the filter's lock.
class CRendererInputPin : public IPin, public IMemInputPin {
public:
    CRendererInputPin(CBaseVideoRenderer* renderer, const wchar_t* name);
    virtual ~CRendererInputPin();
    CRendererInputPin(const CRendererInputPin&) = delete;
    CRendererInputPin& operator=(const CRendererInputPin&) = delete;

    // IUnknown (forwarded to the filter for counting).
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IPin
    STDMETHODIMP Connect(IPin* receive, const AM_MEDIA_TYPE* type) override;
    STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
    STDMETHODIMP Disconnect() override;
    STDMETHODIMP ConnectedTo(IPin** pin) override;
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* type) override;
    STDMETHODIMP QueryPinInfo(PIN_INFO* info) override;
    STDMETHODIMP QueryDirection(PIN_DIRECTION* dir) override;
    STDMETHODIMP QueryId(LPWSTR* id) override;
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* type) override;
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** types) override;
    STDMETHODIMP QueryInternalConnections(IPin** pins, ULONG* count) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    // IMemInputPin
    STDMETHODIMP GetAllocator(IMemAllocator** allocator) override;
    STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override;
    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP ReceiveMultiple(IMediaSample** samples, long count, long* done) override;
    STDMETHODIMP ReceiveCanBlock() override;

    // The connected upstream pin with a reference, or null.
    IPin* GetPeer();
    bool IsConnected();

protected:
    CBaseVideoRenderer* renderer_;

private:
    wchar_t name_[32];
    IPin* peer_ = nullptr;
    AM_MEDIA_TYPE type_{};
};

// The renderer filter: IBaseFilter (with IMediaFilter), IMediaSeeking passed
// through to the upstream pin, and IAMFilterMiscFlags (so the graph counts it
// as a renderer for EC_COMPLETE). A derived class checks and takes media types
// and renders samples; DoRenderSample runs on the streaming thread.
class CBaseVideoRenderer : public IBaseFilter, public IMediaSeeking, public IAMFilterMiscFlags {
public:
    explicit CBaseVideoRenderer(REFCLSID clsid);
    virtual ~CBaseVideoRenderer();
    CBaseVideoRenderer(const CBaseVideoRenderer&) = delete;
    CBaseVideoRenderer& operator=(const CBaseVideoRenderer&) = delete;

    // What the derived renderer supplies.
    virtual HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) = 0;
    virtual HRESULT SetMediaType(const AM_MEDIA_TYPE& type) = 0;
    virtual HRESULT DoRenderSample(IMediaSample* sample) = 0;
    // Pin n (0 is the input pin; others null), without a reference.
    virtual CRendererInputPin* GetPin(int n) = 0;

    // A type offered upstream: checked, then handed to SetMediaType as a
    // copy, which replaces *keep when given and is freed otherwise.
    // VFW_E_TYPE_NOT_ACCEPTED when the check refuses it.
    HRESULT TakeMediaType(const AM_MEDIA_TYPE& type, AM_MEDIA_TYPE* keep);

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IPersist, IMediaFilter, IBaseFilter
    STDMETHODIMP GetClassID(CLSID* clsid) override;
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME start) override;
    STDMETHODIMP GetState(DWORD timeoutMs, FILTER_STATE* state) override;
    STDMETHODIMP SetSyncSource(IReferenceClock* clock) override;
    STDMETHODIMP GetSyncSource(IReferenceClock** clock) override;
    STDMETHODIMP EnumPins(IEnumPins** pins) override;
    STDMETHODIMP FindPin(LPCWSTR id, IPin** pin) override;
    STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override;
    STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
    STDMETHODIMP QueryVendorInfo(LPWSTR* info) override;

    // IAMFilterMiscFlags
    STDMETHODIMP_(ULONG) GetMiscFlags() override;

    // IMediaSeeking, forwarded to the upstream pin.
    STDMETHODIMP GetCapabilities(DWORD* caps) override;
    STDMETHODIMP CheckCapabilities(DWORD* caps) override;
    STDMETHODIMP IsFormatSupported(const GUID* format) override;
    STDMETHODIMP QueryPreferredFormat(GUID* format) override;
    STDMETHODIMP GetTimeFormat(GUID* format) override;
    STDMETHODIMP IsUsingTimeFormat(const GUID* format) override;
    STDMETHODIMP SetTimeFormat(const GUID* format) override;
    STDMETHODIMP GetDuration(LONGLONG* duration) override;
    STDMETHODIMP GetStopPosition(LONGLONG* stop) override;
    STDMETHODIMP GetCurrentPosition(LONGLONG* current) override;
    STDMETHODIMP ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                   const GUID* sourceFormat) override;
    STDMETHODIMP SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                              DWORD stopFlags) override;
    STDMETHODIMP GetPositions(LONGLONG* current, LONGLONG* stop) override;
    STDMETHODIMP GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
    STDMETHODIMP SetRate(double rate) override;
    STDMETHODIMP GetRate(double* rate) override;
    STDMETHODIMP GetPreroll(LONGLONG* preroll) override;

    // Stream calls from the pin.
    HRESULT OnReceive(IMediaSample* sample);
    HRESULT OnEndOfStream();
    HRESULT OnBeginFlush();
    HRESULT OnEndFlush();

    // The filter's lock (state and connection).
    std::mutex& StateLock() { return mutex_; }
    FILTER_STATE GetStateNow();

private:
    IMediaSeeking* UpstreamSeeking();
    void SendComplete();

    std::atomic<ULONG> refs_{1};
    CLSID clsid_;
    std::mutex mutex_;
    std::condition_variable changed_;
    FILTER_STATE state_ = State_Stopped;
    REFERENCE_TIME start_ = 0;
    IReferenceClock* clock_ = nullptr;
    IFilterGraph* graph_ = nullptr;       // not counted (the graph holds the filter)
    IMediaEventSink* sink_ = nullptr;     // not counted, as the graph
    wchar_t name_[128] = {};
    bool flushing_ = false;
    bool endOfStream_ = false;
    bool completeSent_ = false;
    bool pauseFrame_ = false;             // a frame was shown since entering pause
};

}  // namespace kevra

#endif
