/*
 * Gathers sub-picture data into timed units and draws those that are due. PreprocessSample strips
 * the packet headers and appends to the newest unit, and a sample that carries a start time opens
 * a new one first. Palette, highlight and display switch come in through Set, and a highlight may
 * precede its unit. The drawing side calls HasSubpictureAt and RenderSubpictures, under the same
 * mutex that guards the units and these settings.
 */
#include "filters/decoders/subpictures/SubpicInputPin.h"

#include "filters/decoders/subpictures/SubpicUnits.h"

#include <ranges>

namespace {

/// The sub-stream number, the packet number and the unit number.
constexpr size_t kSvcdPacketHeaderSize = 4;

std::unique_ptr<CSubpicInputPin::spu> NewUnit(const GUID& subtype)
{
    if (subtype == MEDIASUBTYPE_CVD_SUBPICTURE)
        return std::make_unique<CSubpicInputPin::cvdspu>();
    if (subtype == MEDIASUBTYPE_SVCD_SUBPICTURE)
        return std::make_unique<CSubpicInputPin::svcdspu>();
    // CheckMediaType accepts three subtypes, so DVD is what remains here.
    return std::make_unique<CSubpicInputPin::dvdspu>();
}

} // namespace

CSubpicInputPin::CSubpicInputPin(CTransformFilter& filter, std::function<void()> showAgain)
    : CMpeg2DecInputPin(filter, "SubPicture"), m_showAgain(std::move(showAgain))
{}

CSubpicInputPin::~CSubpicInputPin() = default;

HRESULT CSubpicInputPin::CheckMediaType(const CMediaType& type)
{
    const bool isSubpicture = type.subtype == MEDIASUBTYPE_DVD_SUBPICTURE ||
                              type.subtype == MEDIASUBTYPE_CVD_SUBPICTURE ||
                              type.subtype == MEDIASUBTYPE_SVCD_SUBPICTURE;
    return isSubpicture && std::ranges::count(kMpegMajorTypes, type.majortype) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CSubpicInputPin::EndFlush()
{
    std::lock_guard lock(m_mutex);
    m_units.clear();
    return S_OK;
}

void CSubpicInputPin::Inactive()
{
    CMpeg2DecInputPin::Inactive();
    EndFlush();
}

HRESULT CSubpicInputPin::PreprocessSample(IMediaSample& sample)
{
    RETURN_IF_FAILED(CBaseInputPin::Receive(sample));
    ByteReader in(StripPesHeaders(sample.Data()));
    if (CurrentMediaType().subtype == MEDIASUBTYPE_SVCD_SUBPICTURE)
        in.Skip(kSvcdPacketHeaderSize);
    // A sample with nothing behind its headers opens no unit, even if it has a start time.
    if (in.AtEnd())
        return S_FALSE;

    std::lock_guard lock(m_mutex);
    if (const std::optional<REFERENCE_TIME> start = sample.Properties().start)
        StartUnit(*start);
    // Data that comes before the first timed sample, or untimed after a flush, belongs to no unit
    // and is dropped.
    if (!m_units.empty())
        m_units.back()->AddData(in.Rest());
    return S_FALSE;
}

void CSubpicInputPin::StartUnit(REFERENCE_TIME start)
{
    // Only the newest unit without a stop is closed: one opened at 1 s ends at 3 s when the next
    // starts there. A unit that knows its own stop keeps it and may overlap the new one.
    for (const auto& earlier : m_units | std::views::reverse) {
        if (earlier->stop == kMaxTime) {
            earlier->stop = start;
            break;
        }
    }
    spu& unit = *m_units.emplace_back(NewUnit(CurrentMediaType().subtype));
    unit.start = start;
    // The match is exact: a StartPTM of 90000 ticks fits only a unit that starts at 1 s. Otherwise
    // the highlight goes on waiting.
    if (m_pendingHighlight && spu::FromTicks(m_pendingHighlight->StartPTM) == start)
        unit.highlight = std::exchange(m_pendingHighlight, std::nullopt);
}

HRESULT CSubpicInputPin::Set(const GUID& set, uint32_t id, ByteSpan value)
{
    if (set != AM_KSPROPSETID_DvdSubPic)
        return CMpeg2DecInputPin::Set(set, id, value);

    switch (id) {
    case AM_PROPERTY_DVDSUBPIC_PALETTE:
        return WithPropertyValue<AM_PROPERTY_SPPAL>(value, [&](const AM_PROPERTY_SPPAL& palette) {
            std::lock_guard lock(m_mutex);
            m_palette = palette;
            return S_OK;
        });
    case AM_PROPERTY_DVDSUBPIC_HLI:
        return WithPropertyValue<AM_PROPERTY_SPHLI>(value, [&](const AM_PROPERTY_SPHLI& highlight) {
            // SetHighlight has released the mutex by now, so the callback may ask this pin to
            // draw.
            if (SetHighlight(highlight))
                m_showAgain();
            return S_OK;
        });
    case AM_PROPERTY_DVDSUBPIC_COMPOSIT_ON:
        return WithPropertyValue<int32_t>(value, [&](int32_t on) {
            std::lock_guard lock(m_mutex);
            m_displayOn = on != 0;
            return S_OK;
        });
    default:
        return E_PROP_ID_UNSUPPORTED;
    }
}

Result<uint32_t> CSubpicInputPin::QuerySupported(const GUID& set, uint32_t id)
{
    if (set != AM_KSPROPSETID_DvdSubPic)
        return CMpeg2DecInputPin::QuerySupported(set, id);
    if (id > AM_PROPERTY_DVDSUBPIC_COMPOSIT_ON)
        return Failure{E_PROP_ID_UNSUPPORTED};
    return KSPROPERTY_SUPPORT_SET;
}

bool CSubpicInputPin::SetHighlight(const AM_PROPERTY_SPHLI& highlight)
{
    std::lock_guard lock(m_mutex);
    bool changed = false;
    for (const auto& unit : m_units) {
        if (!highlight.HLISS) {
            // The |= does not short-circuit, so every unit loses its highlight, not just the first
            // that had one.
            changed |= std::exchange(unit->highlight, std::nullopt).has_value();
        } else if (unit->IsDue(spu::FromTicks(highlight.StartPTM))) {
            unit->highlight = highlight;
            changed = true;
        }
    }
    // A highlight that found its unit, or a switch-off, also discards one that was still waiting.
    m_pendingHighlight = highlight.HLISS && !changed ? std::optional(highlight) : std::nullopt;
    return changed;
}

bool CSubpicInputPin::HasSubpictureAt(REFERENCE_TIME time)
{
    std::lock_guard lock(m_mutex);
    // Erased units cannot come back for an earlier time. One still without a stop stays until a
    // later unit closes it.
    std::erase_if(m_units, [&](const auto& unit) { return unit->stop <= time; });
    return std::ranges::any_of(m_units,
                               [&](const auto& unit) { return unit->IsDue(time) && (m_displayOn || unit->forced); });
}

void CSubpicInputPin::RenderSubpictures(REFERENCE_TIME time, mpeg2::Frame& frame, bool showForced)
{
    std::lock_guard lock(m_mutex);
    for (const auto& unit : m_units) {
        // Units that overlap are drawn in order of arrival, the newer over the older.
        if (unit->IsDue(time) && (m_displayOn || (unit->forced && (showForced || unit->highlight))))
            unit->Render(frame, time, m_palette);
    }
}
