#pragma once

#include "platform/graph/BasePin.h"

#include <memory>

class CTransformFilter;

class CTransformInputPin : public CBaseInputPin {
public:
    explicit CTransformInputPin(CTransformFilter& filter, QString name = "In");

    HRESULT CheckMediaType(const CMediaType& type) override;
    HRESULT SetMediaType(const CMediaType& type) override;
    HRESULT Receive(IMediaSample& sample) override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;

protected:
    HRESULT CheckConnect(IPin& peer) override;
    HRESULT CompleteConnect(IPin& peer) override;
    void BreakConnect() override;

    CTransformFilter& m_transform;
};

class CTransformOutputPin : public CBaseOutputPin {
public:
    explicit CTransformOutputPin(CTransformFilter& filter, QString name = "Out");

    void* NonDelegatingQueryInterface(const IID& iid) override;
    std::vector<CMediaType> EnumMediaTypes() override;
    HRESULT CheckMediaType(const CMediaType& type) override;
    HRESULT SetMediaType(const CMediaType& type) override;
    HRESULT Notify(const Quality& quality) override;

protected:
    AllocatorProperties DecideBufferSize() override;
    HRESULT CheckConnect(IPin& peer) override;
    HRESULT CompleteConnect(IPin& peer) override;
    void BreakConnect() override;

    CTransformFilter& m_transform;

private:
    class PassThru final : public CPosPassThru {
    public:
        explicit PassThru(CTransformOutputPin& pin) : CPosPassThru(pin), m_pin(pin) {}

    private:
        ComPtr<IMediaSeeking> Upstream() override;

        CTransformOutputPin& m_pin;
    };

    PassThru m_seeking{*this};
};

/// A filter that makes one stream out of another, on the thread that brings the input.
///
/// `Receive`, `NewSegment`, `EndOfStream`, `EndFlush`, `StartStreaming` and `StopStreaming` run under the receive
/// lock, so the state that only they touch needs no other. Lock order: state lock, receive lock.
class CTransformFilter : public CBaseFilter {
public:
    explicit CTransformFilter(const CLSID& clsid);

    std::vector<CBasePin*> Pins() override { return {m_input.get(), m_output.get()}; }
    HRESULT Stop() override;
    HRESULT Pause() override;

    CCritSec& ReceiveLock() { return m_receiveLock; }

protected:
    friend CTransformInputPin;
    friend CTransformOutputPin;

    /// S_OK accepts. Asked again for a type that rides on a sample; the output may then have to change as well.
    virtual HRESULT CheckInputType(const CMediaType& type) = 0;
    virtual HRESULT CheckTransform(const CMediaType& input, const CMediaType& output) = 0;
    /// What can be made of the connected input, the best first.
    virtual std::vector<CMediaType> GetOutputTypes() = 0;
    virtual AllocatorProperties DecideBufferSize() = 0;

    virtual HRESULT CheckConnect(PinDirection, IPin& /*peer*/) { return S_OK; }
    virtual HRESULT SetMediaType(PinDirection, const CMediaType&) { return S_OK; }
    virtual HRESULT CompleteConnect(PinDirection, IPin& /*peer*/) { return S_OK; }
    virtual void BreakConnect(PinDirection) {}
    virtual HRESULT StartStreaming() { return S_OK; }
    virtual void StopStreaming() {}

    /// Makes one output sample with `Transform`. A filter whose samples do not pair up overrides this instead.
    virtual HRESULT Receive(IMediaSample& sample);
    /// `output` comes with the input's times and flags. S_FALSE drops it.
    virtual HRESULT Transform(IMediaSample& /*input*/, IMediaSample& /*output*/) { return E_UNEXPECTED; }
    virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);
    virtual HRESULT EndOfStream();
    virtual HRESULT BeginFlush();
    virtual HRESULT EndFlush();
    /// S_FALSE passes the message further upstream.
    virtual HRESULT AlterQuality(const Quality&) { return S_FALSE; }

    /// Makes `type` the output's type from `sample` on, unless it is already or the next filter refuses it.
    HRESULT ChangeOutputType(const CMediaType& type, IMediaSample& sample);

    /// A constructor may replace these with pins of its own kind.
    std::unique_ptr<CTransformInputPin> m_input;
    std::unique_ptr<CTransformOutputPin> m_output;

private:
    CCritSec m_receiveLock;
    bool m_sampleSkipped = false;
};

/// A filter that changes or watches samples and hands the same ones on. It copies only those that are read-only.
class CTransInPlaceFilter : public CTransformFilter {
public:
    enum class Access { Reads, Modifies };

    CTransInPlaceFilter(const CLSID& clsid, Access access);

protected:
    /// S_FALSE drops the sample.
    virtual HRESULT TransformInPlace(IMediaSample& sample) = 0;

    HRESULT CheckTransform(const CMediaType& input, const CMediaType& output) override;
    std::vector<CMediaType> GetOutputTypes() override;
    AllocatorProperties DecideBufferSize() override;
    HRESULT SetMediaType(PinDirection direction, const CMediaType& type) override;
    HRESULT Receive(IMediaSample& sample) override;

private:
    class InputPin;
    class OutputPin;

    const Access m_access;
    bool m_typeChanged = false;
};
