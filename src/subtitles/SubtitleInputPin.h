#pragma once

#include "platform/graph/BasePin.h"
#include "subtitles/subpic/SubPicInterfaces.h"

class CRenderedTextSubtitle;
class CVobSubStream;
class CRenderedHdmvSubtitle;

/// Receives an embedded text, VobSub or Blu-ray graphics stream and fills a subtitle provider with it. Each connection
/// has a provider of its own.
class CSubtitleInputPin : public CBaseInputPin {
public:
    /// `subtitleLock` guards the providers and outlives them.
    CSubtitleInputPin(CBaseFilter& filter, CCritSec& subtitleLock);
    ~CSubtitleInputPin() override;

    HRESULT CheckMediaType(const CMediaType& type) override;
    /// Forgets the entries: the splitter sends those of the new segment again.
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    HRESULT Receive(IMediaSample& sample) override;

    /// Null while the pin is not connected.
    ComPtr<ISubStream> GetSubStream() const;

protected:
    HRESULT CompleteConnect(IPin& peer) override;
    void BreakConnect() override;

    // None of these is called under the subtitle lock.
    virtual void AddSubStream(ISubStream& stream) = 0;
    virtual void RemoveSubStream(ISubStream& stream) = 0;
    /// What the stream shows from that media time on has changed. Called on the streaming thread.
    virtual void InvalidateSubtitle(REFERENCE_TIME from, ISubStream& stream) = 0;

private:
    ComPtr<CRenderedTextSubtitle> Provider() const;
    /// Returns the one that it replaces.
    ComPtr<CRenderedTextSubtitle> SetProvider(ComPtr<CRenderedTextSubtitle> provider);

    ComPtr<CVobSubStream> VobSub() const;
    ComPtr<CRenderedHdmvSubtitle> Hdmv() const;

    CCritSec& m_subtitleLock;
    mutable std::mutex m_providerMutex; ///< Innermost; guards the references only.
    ComPtr<CRenderedTextSubtitle> m_provider;
    ComPtr<CVobSubStream> m_vobSub;       ///< Instead of `m_provider` for a VobSub stream.
    ComPtr<CRenderedHdmvSubtitle> m_hdmv; ///< Instead of `m_provider` for a Blu-ray graphics stream.
};
