#pragma once

#include "filters/decoders/mpeg2/Frame.h"

/// Brightness, contrast, hue and saturation, as look-up tables.
class ColourControls {
public:
    /// `brightness` is in levels; `contrast` is a factor.
    void BuildLumaTable(float brightness, float contrast);
    /// `hue` is in degrees; `saturation` is a factor.
    void BuildChromaTables(float hue, float saturation);

    bool IsNeutral() const { return m_luma.empty() && m_chroma.empty(); }
    /// Changes every `step`th row of each plane, from `firstRow` on.
    void Apply(mpeg2::Frame& frame, int firstRow = 0, int step = 1) const;

private:
    struct ChromaPair {
        uint8_t u;
        uint8_t v;
    };

    /// Each is empty while it would change nothing.
    std::vector<uint8_t> m_luma;
    std::vector<ChromaPair> m_chroma; ///< At V x 256 + U.
};
