#pragma once

#include "platform/graph/BasePin.h"
#include "platform/graph/FileSink.h"

/// A renderer in the file writer's place for a filter that writes through the stream on its input pin: each test's
/// sink says what becomes of the bytes. The sink keeps the position; the end of the stream completes the run.
class CStreamSink : public CBaseFilter, public IAMFilterMiscFlags {
public:
    explicit CStreamSink(const CLSID& clsid = GUID_NULL) : CBaseFilter(clsid) {}

    void* NonDelegatingQueryInterface(const IID& iid) override
    {
        if (void* found = FindInterface<IAMFilterMiscFlags>(this, iid))
            return found;
        return CBaseFilter::NonDelegatingQueryInterface(iid);
    }
    std::vector<CBasePin*> Pins() override { return {&m_input}; }
    uint32_t GetMiscFlags() const override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }
    IPin& Input() { return m_input; }

protected:
    /// The bytes written at the position, which moves past them when this succeeds.
    virtual HRESULT Take(int64_t at, ByteSpan bytes) = 0;
    virtual HRESULT Resize(int64_t) { return S_OK; }
    virtual HRESULT Commit() { return S_OK; }
    /// As the graph starts streaming.
    virtual HRESULT Start() { return S_OK; }
    /// The end of the stream's event.
    virtual void Ended() { NotifyEvent(EC_COMPLETE); }

private:
    class InputPin final : public CBaseInputPin, public IStream {
    public:
        explicit InputPin(CStreamSink& sink) : CBaseInputPin(sink, "in"), m_sink(sink) {}

        void* NonDelegatingQueryInterface(const IID& iid) override
        {
            if (void* found = FindInterface<IStream>(this, iid))
                return found;
            return CBaseInputPin::NonDelegatingQueryInterface(iid);
        }
        HRESULT CheckMediaType(const CMediaType&) override { return S_OK; }
        HRESULT Active() override { return m_sink.Start(); }
        HRESULT EndOfStream() override
        {
            m_sink.Ended();
            return S_OK;
        }

        HRESULT Write(ByteSpan bytes) override
        {
            const HRESULT result = m_sink.Take(m_position, bytes);
            if (Succeeded(result))
                m_position += int64_t(bytes.size());
            return result;
        }
        HRESULT Seek(int64_t position) override
        {
            m_position = position;
            return S_OK;
        }
        int64_t Position() const override { return m_position; }
        HRESULT SetSize(int64_t size) override { return m_sink.Resize(size); }
        HRESULT Commit() override { return m_sink.Commit(); }

    private:
        CStreamSink& m_sink;
        int64_t m_position = 0;
    };

    InputPin m_input{*this};
};
