#pragma once

#include "platform/graph/FilterInterfaces.h"

/// Bits of `IMediaSeeking::GetCapabilities`.
enum SeekingCapability : uint32_t {
    AM_SEEKING_CanSeekAbsolute = 0x01,
    AM_SEEKING_CanSeekForwards = 0x02,
    AM_SEEKING_CanSeekBackwards = 0x04,
    AM_SEEKING_CanGetCurrentPos = 0x08,
    AM_SEEKING_CanGetStopPos = 0x10,
    AM_SEEKING_CanGetDuration = 0x20,
};

/// What a source that reads a whole file can do.
inline constexpr uint32_t kFileSeekingCapabilities = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards |
                                                     AM_SEEKING_CanSeekBackwards | AM_SEEKING_CanGetStopPos |
                                                     AM_SEEKING_CanGetDuration;

enum class Positioning {
    None, ///< The position stays.
    Absolute,
    Relative,    ///< To its old value.
    Incremental, ///< A stop position, to the new start.
};

struct SeekPosition {
    Positioning positioning = Positioning::None;
    REFERENCE_TIME time = 0;

    static constexpr SeekPosition At(REFERENCE_TIME time) { return {Positioning::Absolute, time}; }
};

/// The stretch of the media that is being played, and how fast.
struct Segment {
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = kMaxTime;
    double rate = 1.0;

    bool operator==(const Segment&) const = default;

    /// This segment after a seek.
    Segment Moved(SeekPosition newStart, SeekPosition newStop) const;
    REFERENCE_TIME ToStreamTime(REFERENCE_TIME position) const;
    REFERENCE_TIME ToPosition(REFERENCE_TIME streamTime) const;
};

/// Positions are media time. A request travels from the graph through each renderer upstream to whoever can serve it,
/// who flushes, starts a new segment and stamps samples from 0 again.
struct IMediaSeeking : virtual IUnknown {
    static constexpr IID kIid = "36B73880-C2C8-11CF-8B46-00805F6CEF60"_guid;

    virtual uint32_t GetCapabilities() = 0;
    virtual Result<REFERENCE_TIME> GetDuration() = 0;
    virtual Result<REFERENCE_TIME> GetStopPosition() = 0;
    virtual Result<REFERENCE_TIME> GetCurrentPosition() = 0;
    virtual HRESULT SetPositions(SeekPosition current, SeekPosition stop) = 0;
    /// On a filter or pin the rate holds from the next seek, which the graph sends straight afterwards.
    virtual HRESULT SetRate(double rate) = 0;
    virtual double GetRate() = 0;

    HRESULT SeekTo(REFERENCE_TIME position) { return SetPositions(SeekPosition::At(position), {}); }
};

/// A filter with several outputs gets each seek once through every one of them. This tells the first from its echoes.
class SeekEchoFilter {
public:
    /// False when the same seek has just come through another caller.
    bool IsNew(const void* caller, const Segment& target);

private:
    std::optional<Segment> m_last;
    std::vector<const void*> m_callers;
};

/// Passes every request to the pin upstream of an input pin. A member of the pin or filter that answers for it.
class CPosPassThru : public CUnknown, public IMediaSeeking {
public:
    CPosPassThru(IUnknown& outer, IPin& input) : CUnknown(&outer), m_input(&input) {}

    void* NonDelegatingQueryInterface(const IID& iid) override { return FindInterface<IMediaSeeking>(this, iid); }

    uint32_t GetCapabilities() override;
    Result<REFERENCE_TIME> GetDuration() override;
    Result<REFERENCE_TIME> GetStopPosition() override;
    Result<REFERENCE_TIME> GetCurrentPosition() override;
    HRESULT SetPositions(SeekPosition current, SeekPosition stop) override;
    HRESULT SetRate(double rate) override;
    double GetRate() override;

protected:
    /// For a class that overrides `Upstream`.
    explicit CPosPassThru(IUnknown& outer) : CUnknown(&outer) {}

    virtual ComPtr<IMediaSeeking> Upstream();

private:
    Result<REFERENCE_TIME> Ask(Result<REFERENCE_TIME> (IMediaSeeking::*question)());

    IPin* m_input = nullptr;
};
