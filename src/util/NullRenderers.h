#pragma once

// Filters that end a stream without showing or playing it.

#include "platform/graph/BaseRenderer.h"

/// Drops each sample when its time has come.
class CDiscardingRenderer : public CBaseRenderer {
protected:
    using CBaseRenderer::CBaseRenderer;

private:
    HRESULT DoRenderSample(IMediaSample&) final { return S_OK; }
};

/// Any video.
class CNullVideoRenderer final : public CDiscardingRenderer {
public:
    static constexpr CLSID kClsid = "579883A0-4E2D-481F-9436-467AAFAB7DE8"_guid;

    CNullVideoRenderer() : CDiscardingRenderer(kClsid) {}

private:
    HRESULT CheckMediaType(const CMediaType& type) override;
};

/// Uncompressed video only, so that a decoder is still loaded.
class CNullUVideoRenderer final : public CDiscardingRenderer {
public:
    static constexpr CLSID kClsid = "DD9ED57D-6ABF-42E8-89A2-11D04798DC58"_guid;

    CNullUVideoRenderer() : CDiscardingRenderer(kClsid) {}

private:
    HRESULT CheckMediaType(const CMediaType& type) override;
};

/// Any audio, and MIDI.
class CNullAudioRenderer final : public CDiscardingRenderer {
public:
    static constexpr CLSID kClsid = "0C38BDFD-8C17-4E00-A344-F89397D3E22A"_guid;

    CNullAudioRenderer() : CDiscardingRenderer(kClsid) {}

private:
    HRESULT CheckMediaType(const CMediaType& type) override;
};

/// Only what a sound device would take.
class CNullUAudioRenderer final : public CDiscardingRenderer {
public:
    static constexpr CLSID kClsid = "64A45125-7343-4772-9DA4-179FAC9D462C"_guid;

    CNullUAudioRenderer() : CDiscardingRenderer(kClsid) {}

private:
    HRESULT CheckMediaType(const CMediaType& type) override;
};

/// Text, subtitles and sub-pictures, dropped as they come. Such streams are sparse, so this is not a renderer to the
/// graph, which would wait for its first sample and its end.
class CNullTextRenderer final : public CBaseFilter {
public:
    static constexpr CLSID kClsid = "655D7613-C26C-4A25-BBBD-3C9C516122CC"_guid;

    CNullTextRenderer() : CBaseFilter(kClsid) {}

    std::vector<CBasePin*> Pins() override { return {&m_input}; }

private:
    class CTextInputPin final : public CBaseInputPin {
    public:
        using CBaseInputPin::CBaseInputPin;

        HRESULT CheckMediaType(const CMediaType& type) override;
    };

    CTextInputPin m_input{*this, "In"};
};
