#pragma once

// What the product's own video sources have in common. Each makes 32-bit frames for ever, and is made directly by its
// graph's builder, who calls `SetSource` once before connecting it.

#include "content/MMTimer.h"
#include "content/SourceGraphParam.h"
#include "content/frames/Frame.h"
#include "platform/graph/SourceFilter.h"

/// The base of each source's own interface.
struct IProductSourceFilter : virtual IUnknown {
    /// 0 x 0 until it is set.
    virtual QSize GetOutputSize() = 0;
    /// Keeps the size and renews the connection. The frames keep their own size.
    virtual HRESULT SetOutputSize(QSize size) = 0;
};

/// Offers its frames as they are, and takes any 32-bit type of their height and at least their width, either way up.
class CProductSourcePin : public CSourceStream {
public:
    explicit CProductSourcePin(CSource& filter) : CSourceStream(filter, "Out") {}

    /// None before there is a source.
    std::vector<CMediaType> EnumMediaTypes() override;
    HRESULT CheckMediaType(const CMediaType& type) override;

protected:
    /// Before the pin is connected; afterwards these stay as they are, and any thread may read them.
    void Bind(SourceRecord record, QSize frameSize, const GUID& subtype = MEDIASUBTYPE_RGB32);
    SOURCE_GRAPH_PARAM& Record() const { return *m_record; }
    QSize FrameSize() const { return m_frameSize; }

    /// Makes the sample a sync point that holds a frame of `FrameSize`. It follows a type that rides on the sample, and
    /// drops one that the frame does not fit, keeping the connected type.
    HRESULT CopyFrameRows(IMediaSample& sample, ConstFrame frame);

private:
    AllocatorProperties DecideBufferSize() override;

    SourceRecord m_record;
    QSize m_frameSize;
    GUID m_subtype;
};

/// Sends a frame without time stamps at each tick of the record's frame rate.
class CTimerPacedSourcePin : public CProductSourcePin {
public:
    using CProductSourcePin::CProductSourcePin;

    /// E_INVALIDARG for a record without a size.
    HRESULT SetSource(SourceRecord record);

protected:
    /// On the streaming thread. The frame holds what was drawn last; at first it is black. It is drawn for the tick at
    /// the steady time `tick`, which has just come (however late the thread woke, it is one of the ticks), and goes
    /// out as soon as it is drawn.
    virtual void DrawFrame(Frame frame, REFERENCE_TIME tick) = 0;
    /// The time between two ticks, in 100 ns units.
    REFERENCE_TIME TickPeriod() const { return m_timer.Period(); }
    /// Starts the timer at the record's frame rate, each time the stream starts.
    HRESULT OnThreadCreate() override;
    /// Moves the ticks to come by a small part of a period.
    void NudgeTicks(REFERENCE_TIME by) { m_timer.Nudge(by); }
    /// A tick of an earlier start whose grid the timer keeps to when it starts again; none by default.
    virtual std::optional<REFERENCE_TIME> TickGrid() const { return std::nullopt; }
    /// The steady time at which a frame is due before the next tick, asked after each frame, whether a tick drew it or
    /// not; none by default.
    virtual std::optional<REFERENCE_TIME> DueBetweenTicks() { return std::nullopt; }
    /// On the streaming thread, at the time that `DueBetweenTicks` gave: draws over the frame that the tick drew, which
    /// then goes out at once. False to send nothing.
    virtual bool DrawBetweenTicks(Frame) { return false; }

private:
    HRESULT FillBuffer(IMediaSample& sample) override;

    /// Waits for the frame due between the ticks and draws it; false when none is due, or the stream's stop or pause
    /// ended the wait.
    bool DrawDueFrame(Frame frame);

    CMMTimer m_timer;
    Bytes m_frame;
    std::optional<REFERENCE_TIME> m_due;
};

template <std::derived_from<IProductSourceFilter> Interface, std::derived_from<CProductSourcePin> Pin>
class CProductSourceFilter : public CSource, public Interface {
public:
    template <class... PinArguments>
    explicit CProductSourceFilter(const CLSID& clsid, PinArguments&&... arguments)
        : CSource(clsid), m_pin(*this, std::forward<PinArguments>(arguments)...)
    {}

    void* NonDelegatingQueryInterface(const IID& iid) override
    {
        if (void* found = FindInterface<Interface>(this, iid))
            return found;
        return CSource::NonDelegatingQueryInterface(iid);
    }

    HRESULT SetSource(SourceRecord record)
    {
        CAutoLock lock(StateLock());
        return m_pin.IsConnected() ? VFW_E_ALREADY_CONNECTED : m_pin.SetSource(std::move(record));
    }

    QSize GetOutputSize() override { return m_outputSize.Get().expandedTo({0, 0}); }

    HRESULT SetOutputSize(QSize size) override
    {
        m_outputSize.Set(size);
        if (m_pin.IsConnected())
            ReconnectPin(m_pin, &m_pin.EnumMediaTypes().front());
        return S_OK;
    }

    Pin& OutputPin() { return m_pin; }

private:
    Pin m_pin;
    Guarded<QSize> m_outputSize;
};
