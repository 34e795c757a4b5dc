/*
 * Builds the stages that shrink or enlarge a plane by exactly two or four along one axis. A
 * stage's constructor attaches the source, chooses the row function for the ratio and processor,
 * and sets the output size; after that, each ComputeRow call only looks up source rows and passes
 * them to that function. The horizontal stage needs one source row per output row, while the
 * vertical one gathers two to eight neighbouring rows and, when enlarging, a phase.
 */
#include "pixmap/PixChroma.h"
#include "pixmap/PixCpu.h"
#include "pixmap/PixStages.h"

namespace {

class HorizontalStage final : public PixRowStage {
public:
    HorizontalStage(PixFixedRatio ratio, PixRowInput source) : m_ratio(ratio)
    {
        AddSource(source.generator, source.plane);
        source.generator->RequestWindow(0, 0);
        const int w = source.Width();
        const bool vector = PixGetCpuFlags() & kPixSse2;
        switch (ratio) {
        // m_count is the source width when shrinking but the output width when enlarging, because
        // the row functions are driven that way. Widths round up here: 5 samples become 3, or 2
        // for a quarter.
        case PixFixedRatio::Down2:
            m_row = PixChromaDown2x, m_count = w, m_width = (w + 1) >> 1;
            break;
        case PixFixedRatio::Down4:
            m_row = PixChromaDown4x, m_count = w, m_width = (w + 3) >> 2;
            break;
        case PixFixedRatio::Up2:
            m_row = vector ? pix::vector::ChromaUp2x : PixChromaUp2x, m_count = 2 * w, m_width = 2 * w;
            break;
        case PixFixedRatio::Up4:
            m_row = vector ? pix::vector::ChromaUp4x : PixChromaUp4x, m_count = 4 * w, m_width = 4 * w;
            break;
        }
        m_height = source.Height();
        SetFormat(source.Format());
    }

private:
    void ComputeRow(uint8_t* destination, int y) override { m_row(destination, m_sources[0].Row(y), m_count); }

    PixFixedRatio m_ratio;
    PixChromaRow m_row = nullptr;
    int m_count = 0;
};

// Keeps the width and changes the height. The ratio is stored because ComputeRow needs it to
// decide which source rows belong to an output row.
class VerticalStage final : public PixRowStage {
public:
    VerticalStage(PixFixedRatio ratio, PixRowInput source) : m_ratio(ratio)
    {
        AddSource(source.generator, source.plane);
        const int h = source.Height();
        const bool vector = PixGetCpuFlags() & kPixSse2;
        switch (ratio) {
        case PixFixedRatio::Down2:
            source.generator->RequestWindow(-2, 2);
            m_row = vector ? pix::vector::ChromaVertDown2x : PixChromaVertDown2x, m_height = (h + 1) >> 1;
            break;
        case PixFixedRatio::Down4:
            source.generator->RequestWindow(-4, 4);
            m_row = PixChromaVertDown4x, m_height = (h + 2) >> 2;
            break;
        case PixFixedRatio::Up2:
            source.generator->RequestWindow(-1, 1);
            m_row = vector ? pix::vector::ChromaVertUp2x : PixChromaVertUp2x, m_height = 2 * h;
            break;
        case PixFixedRatio::Up4:
            source.generator->RequestWindow(-1, 1);
            m_row = vector ? pix::vector::ChromaVertUp4x : PixChromaVertUp4x, m_height = 4 * h;
            break;
        }
        m_width = source.Width();
        SetFormat(source.Format());
    }

private:
    void ComputeRow(uint8_t* destination, int y) override
    {
        const PixRowInput& in = m_sources[0];
        // Eight entries suit the largest case, Down4; Down2 fills four and the enlargements two.
        const uint8_t* rows[8];
        // Stays 0 for the shrinking ratios, which set no phase.
        int phase = 0;
        switch (m_ratio) {
        case PixFixedRatio::Down2:
            // Output 3 reads rows 5, 6, 7 and 8. At the top, row 0 stands in for the row before
            // it.
            rows[0] = in.Row(2 * y <= 0 ? 0 : 2 * y - 1);
            for (int k = 0; k < 3; ++k)
                rows[k + 1] = in.Row(2 * y + k);
            break;
        case PixFixedRatio::Down4:
            // Output 2 reads rows 6 to 13; output 0 uses row 0 three times and then rows 1 to 5.
            rows[0] = in.Row(4 * y <= 0 ? 0 : 4 * y - 2);
            rows[1] = in.Row(4 * y <= 0 ? 0 : 4 * y - 1);
            for (int k = 0; k < 6; ++k)
                rows[k + 2] = in.Row(4 * y + k);
            break;
        case PixFixedRatio::Up2: {
            // The arithmetic shift rounds down, so output 0 asks for rows -1 and 0.
            const int a = (y - 1) >> 1;
            rows[0] = in.Row(a);
            rows[1] = in.Row(a + 1);
            // Odd outputs get phase 0 and even ones 128: outputs 3 and 4 both use rows 1 and 2,
            // with phases 0 and 128.
            phase = (~y << 7) & 255;
            break;
        }
        case PixFixedRatio::Up4: {
            const int a = (y - 2) >> 2;
            rows[0] = in.Row(a);
            rows[1] = in.Row(a + 1);
            // Phases advance by 64 per output and wrap as the row pair moves on: output 5 takes
            // rows 0 and 1 at 192, output 6 rows 1 and 2 at 0.
            phase = ((y - 2) * 64) & 255;
            break;
        }
        }
        m_row(destination, rows, m_width, phase);
    }

    PixFixedRatio m_ratio;
    PixChromaVertRow m_row = nullptr;
};

} // namespace

std::unique_ptr<PixRowStage> PixCreateFixedResampleStage(PixAxis axis, PixFixedRatio ratio, PixRowInput source)
{
    if (axis == PixAxis::Horizontal)
        return std::make_unique<HorizontalStage>(ratio, source);
    return std::make_unique<VerticalStage>(ratio, source);
}
