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
    /// What a connection fills: one of them, by the stream's type.
    struct Providers {
        ComPtr<CRenderedTextSubtitle> text;
        ComPtr<CVobSubStream> vobSub;
        ComPtr<CRenderedHdmvSubtitle> hdmv;

        /// The first that is set; null when none is.
        ComPtr<ISubStream> First() const;
    };

    Providers CurrentProviders() const;
    /// Returns the ones that it replaces.
    Providers SetProviders(Providers providers);

    CCritSec& m_subtitleLock;
    mutable std::mutex m_providerMutex; ///< Innermost; guards the references only.
    Providers m_providers;
};
