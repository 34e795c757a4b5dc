#pragma once

#include "filters/decoders/subpictures/SubpicInputPin.h"
#include "platform/base/BitReader.h"

#include <QRect>

/// One sub-picture: a run-length coded image in four colours, stored as two fields.
class CSubpicInputPin::spu {
public:
    using Palette = std::optional<AM_PROPERTY_SPPAL>;

    struct Ink {
        int contrast = 0; ///< The sixteenths of the video that it covers.
        AM_DVD_YUV colour;
    };
    using Inks = std::array<Ink, 4>;
    /// A button's highlight: inside `area` its own inks stand for the unit's.
    struct Emphasis {
        QRect area;
        Inks inks;
    };

    class Pen;

    virtual ~spu() = default;

    /// From the 90 kHz clock.
    static REFERENCE_TIME FromTicks(int64_t ticks) { return ticks * kUnitsPerMillisecond / 90; }

    bool IsDue(REFERENCE_TIME time) const { return start <= time && time < stop; }
    /// Parses the unit when these bytes complete it; until then it draws nothing.
    void AddData(ByteSpan bytes);
    virtual void Render(mpeg2::Frame& frame, REFERENCE_TIME time, const Palette& palette) const = 0;

    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = kMaxTime;
    bool forced = false;
    std::optional<AM_PROPERTY_SPHLI> highlight;

protected:
    /// `in` covers the whole unit and stands after its size.
    virtual void Parse(ByteReader in) = 0;
    virtual void DrawLine(BitReader& field, Pen& pen) const = 0;

    /// Draws the lines of the two fields in turn, from the top of `place`, until one has run out.
    void Draw(mpeg2::Frame& frame, const QRect& place, const QRect& clip, const Inks& inks,
              const Emphasis* emphasis = nullptr) const;
    /// Draws the image centred, near the bottom, wherever the unit wants it.
    void DrawAsCaption(mpeg2::Frame& frame, const Inks& inks) const;

    QRect m_area;
    /// Where the first field starts, where the second starts, and where that ends.
    std::array<size_t, 3> m_fieldBounds{};

private:
    Bytes m_data;
    bool m_complete = false;
};

class CSubpicInputPin::dvdspu final : public spu {
public:
    void Render(mpeg2::Frame& frame, REFERENCE_TIME time, const Palette& palette) const override;

private:
    struct ControlSequence {
        REFERENCE_TIME time;
        AM_COLCON colours;
    };

    void Parse(ByteReader in) override;
    bool RunCommand(ByteReader& in, REFERENCE_TIME time);
    AM_COLCON ColoursAt(REFERENCE_TIME time) const;
    void DrawLine(BitReader& field, Pen& pen) const override;

    AM_COLCON m_colours;
    std::vector<ControlSequence> m_sequences;
};

class CSubpicInputPin::cvdspu final : public spu {
public:
    void Render(mpeg2::Frame& frame, REFERENCE_TIME, const Palette&) const override { DrawAsCaption(frame, m_inks); }

private:
    void Parse(ByteReader in) override;
    void DrawLine(BitReader& field, Pen& pen) const override;

    Inks m_inks;
};

class CSubpicInputPin::svcdspu final : public spu {
public:
    void Render(mpeg2::Frame& frame, REFERENCE_TIME, const Palette&) const override { DrawAsCaption(frame, m_inks); }

private:
    void Parse(ByteReader in) override;
    void DrawLine(BitReader& field, Pen& pen) const override;

    Inks m_inks;
};
