#pragma once

#include "filters/decoders/mpeg2/Frame.h"
#include "filters/decoders/mpeg2/Mpeg2DecPins.h"

#include <functional>

/// The MPEG decoder's second input: keeps DVD, CVD and SVCD sub-pictures and draws them into the pictures.
class CSubpicInputPin final : public CMpeg2DecInputPin {
public:
    class spu;
    class dvdspu;
    class cvdspu;
    class svcdspu;

    /// `showAgain` is called when a highlight has changed, on the thread that set it and under no lock of the pin.
    CSubpicInputPin(CTransformFilter& filter, std::function<void()> showAgain);
    ~CSubpicInputPin() override;

    HRESULT CheckMediaType(const CMediaType& type) override;
    HRESULT SetMediaType(const CMediaType& type) override { return CBasePin::SetMediaType(type); }
    HRESULT NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }
    HRESULT EndOfStream() override { return S_OK; }
    HRESULT BeginFlush() override { return S_OK; }
    HRESULT EndFlush() override;
    void Inactive() override;

    HRESULT Set(const GUID& set, uint32_t id, ByteSpan value) override;
    Result<uint32_t> QuerySupported(const GUID& set, uint32_t id) override;

    /// Forgets the units that are over by then.
    bool HasSubpictureAt(REFERENCE_TIME time);
    /// With the display off, only forced units are drawn, and those only with a highlight or `showForced`.
    void RenderSubpictures(REFERENCE_TIME time, mpeg2::Frame& frame, bool showForced);

private:
    HRESULT PreprocessSample(IMediaSample& sample) override;
    void StartUnit(REFERENCE_TIME start);
    /// Whether any unit's highlight has changed.
    bool SetHighlight(const AM_PROPERTY_SPHLI& highlight);

    const std::function<void()> m_showAgain;

    std::mutex m_mutex; ///< Guards all below; taken after the filter's receive lock.
    bool m_displayOn = true;
    std::optional<AM_PROPERTY_SPPAL> m_palette;
    std::optional<AM_PROPERTY_SPHLI> m_pendingHighlight; ///< It came before its unit.
    std::vector<std::unique_ptr<spu>> m_units;           ///< The oldest first.
};
