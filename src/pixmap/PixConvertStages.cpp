// The builder's stages that change how samples are stored or what colours they mean, one row at a time.

#include "pixmap/PixCpu.h"
#include "pixmap/PixPalette.h"
#include "pixmap/PixPipeline.h"
#include "pixmap/PixRgbConvert.h"
#include "pixmap/PixRgbToYuv.h"
#include "pixmap/PixStageColour.h"
#include "pixmap/PixStageRows.h"

#include <cstring>
#include <functional>

namespace {

using Convert = PixPipelineBuilder::Convert;

// Asked while a stage is being built; the routine chosen then is stored in the stage, so rows do
// not test the CPU again.
bool Vector()
{
    return PixGetCpuFlags() & kPixSse2;
}

/// A stage whose row is a function of the rows of its sources at the same y.
class RowStage final : public PixRowStage {
public:
    /// (output row, plane stride, source rows, width).
    using Rule = std::function<void(uint8_t*, size_t, const uint8_t* const*, int)>;

    // The stage's size is given apart from its sources', since an output row may hold fewer
    // samples than the row it is taken from. A rowBytes of 0 leaves the row size to the base
    // class.
    RowStage(std::initializer_list<PixRowInput> sources, int width, int height, PixRowFormat format, int planes,
             Rule rule, size_t rowBytes = 0)
        : m_rule(std::move(rule)), m_rowBytes(rowBytes)
    {
        for (const PixRowInput& source : sources) {
            AddSource(source.generator, source.plane);
            // ComputeRow reads each source at its own y and at no neighbouring row, hence the
            // window of 0, 0.
            source.generator->RequestWindow(0, 0);
        }
        SetSize(width, height);
        SetFormat(format);
        SetPlaneCount(planes);
    }

private:
    void ComputeRow(uint8_t* destination, int y) override
    {
        // Room for three sources, the most that PushConvert passes; a stage with more would need a
        // larger array. Unused entries stay null.
        const uint8_t* rows[3] = {};
        for (int i = 0; i < m_sourceCount; ++i)
            rows[i] = m_sources[i].Row(y);
        // The rule gets the output's stride so that it can reach planes 1 and 2 at to + stride and
        // to + 2 * stride; rules with a single plane ignore it.
        m_rule(destination, PlaneStride(), rows, m_width);
    }

    // Lets a stage whose row is measured in bytes rather than samples, such as the one from
    // PushSwapBytePairs, set its own size.
    size_t RowBytes() const override { return m_rowBytes ? m_rowBytes : PixRowStage::RowBytes(); }

    Rule m_rule;
    size_t m_rowBytes;
};

/// Three float planes of v210 samples; the chroma planes are half as wide.
class V210Unpacking final : public PixRowStage {
public:
    explicit V210Unpacking(PixRowInput source)
    {
        AddSource(source.generator, source.plane);
        source.generator->RequestWindow(0, 0);
        SetSize(source.Width(), source.Height());
        // Changes the sample kind alone, so the family and siting of the packed source carry over
        // to the float planes.
        SetFormat(PixRowWithKind(source.Format(), kPixRowFloats));
        SetPlaneCount(3);
    }

    // Plane 1 is the full-width one, and planes 0 and 2 round up: a width of 7 gives 4 samples in
    // each of them.
    int GetWidth(int plane) const override { return plane == 1 ? m_width : (m_width + 1) >> 1; }

private:
    // Rounds the width up to whole groups of six pixels, the unit in which v210 packs its samples.
    // A width of 8 gets room for 12 floats, 48 bytes.
    size_t RowBytes() const override { return size_t(m_width + 5) / 6 * 6 * sizeof(float); }

    void ComputeRow(uint8_t* destination, int y) override
    {
        // The stride is in bytes, so it is added before the cast to float. All three planes use
        // it, including the two narrower ones.
        const size_t stride = PlaneStride();
        pix::rows::UnpackV210(reinterpret_cast<float*>(destination), reinterpret_cast<float*>(destination + stride),
                              reinterpret_cast<float*>(destination + 2 * stride), m_sources[0].Row(y), m_width);
    }
};

/// Entries of the source's palette, bound at every run.
class PaletteStage final : public PixRowStage, public PixPaletteUser {
public:
    // The index depth picks the expander once; the 4 asks for four-byte pixels.
    PaletteStage(PixRowInput source, int bits) : m_expand(PixExpandPalette(bits, 4))
    {
        AddSource(source.generator, source.plane);
        source.generator->RequestWindow(0, 0);
        SetSize(source.Width(), source.Height());
        // Indices carry no colour family of their own that matters afterwards, so the result is
        // marked RGB; the siting is taken over from the source.
        SetFormat(PixRowFormatWith(kPixFamilyRgb, PixRowSiting(source.Format()), kPixRowPixels));
    }

    // Stores the pointer and not the entries, so the palette must stay alive and in place while
    // rows are computed.
    void BindPalette(const uint32_t* palette) override { m_palette = palette; }

private:
    void ComputeRow(uint8_t* destination, int y) override
    {
        // One row is expanded as a rectangle of height 1, so both strides can be 0.
        m_expand(destination, 0, m_sources[0].Row(y), 0, m_width, 1, m_palette);
    }

    PixPaletteExpander m_expand;
    // Null until BindPalette is called, which therefore has to come before the first row.
    const uint32_t* m_palette = nullptr;
};

const float* Floats(const uint8_t* row)
{
    return reinterpret_cast<const float*>(row);
}

float* Floats(uint8_t* row)
{
    return reinterpret_cast<float*>(row);
}

/// A rectangle converter of the RGB family run on one row.
RowStage::Rule RgbRow(PixRgbRectConverter plain, PixRgbRectConverter vector)
{
    const PixRgbRectConverter chosen = Vector() && vector ? vector : plain;
    return
        [chosen](uint8_t* to, size_t, const uint8_t* const* rows, int width) { chosen(to, 0, rows[0], 0, width, 1); };
}

} // namespace

void PixPipelineBuilder::PushExtractByte(int byteOffset, int width, int height)
{
    // Copied rather than referenced, as PushStage changes the stack this entry comes from.
    const PixRowInput top = m_stack.back();
    const auto row = Vector() ? pix::vector::rows::ExtractByte : pix::rows::ExtractByte;
    PushStage(std::make_unique<RowStage>(std::initializer_list<PixRowInput>{top}, width, height,
                                         PixRowWithKind(top.Format(), kPixRowBytes), 1,
                                         [row, byteOffset](uint8_t* to, size_t, const uint8_t* const* rows, int w) {
                                             // The 4 is the distance between the bytes taken, so w
                                             // counts output samples and not source bytes.
                                             row(to, rows[0], w, byteOffset, 4);
                                         }),
              1);
}

// Differs from PushExtractByte only in the distance of 2, for rows whose wanted samples sit in
// every second byte.
void PixPipelineBuilder::PushExtractByteOf2(int byteOffset, int width, int height)
{
    const PixRowInput top = m_stack.back();
    const auto row = Vector() ? pix::vector::rows::ExtractByte : pix::rows::ExtractByte;
    PushStage(std::make_unique<RowStage>(std::initializer_list<PixRowInput>{top}, width, height,
                                         PixRowWithKind(top.Format(), kPixRowBytes), 1,
                                         [row, byteOffset](uint8_t* to, size_t, const uint8_t* const* rows, int w) {
                                             row(to, rows[0], w, byteOffset, 2);
                                         }),
              1);
}

void PixPipelineBuilder::PushSwapBytePairs(int width, int height, size_t rowBytes)
{
    const PixRowInput top = m_stack.back();
    const auto row = Vector() ? pix::vector::rows::SwapBytePairs : pix::rows::SwapBytePairs;
    // The length goes in twice: the rule needs it as the number of bytes to process, and the stage
    // needs it as the size of its own row. The width passed to the rule is ignored, and the format
    // is unchanged.
    PushStage(std::make_unique<RowStage>(
                  std::initializer_list<PixRowInput>{top}, width, height, top.Format(), 1,
                  [row, rowBytes](uint8_t* to, size_t, const uint8_t* const* rows, int) { row(to, rows[0], rowBytes); },
                  rowBytes),
              1);
}

// The first argument is ignored, since the stage takes its width and height from the entry it
// reads.
void PixPipelineBuilder::PushExpandPalette(int, int bits)
{
    PushStage(std::make_unique<PaletteStage>(m_stack.back(), bits), 1);
}

// Replaces the entries on top of the stack with one stage that converts them. Each rule is kept in
// its stage and runs after this function has returned, so the rules capture their row functions by
// value; only the local helpers capture by reference.
void PixPipelineBuilder::PushConvert(Convert conversion)
{
    namespace colour = pix::colour;
    const bool vector = Vector();
    const PixRowInput top = m_stack.back();
    // For conversions of one plane into one plane. Size, family and siting stay those of the top
    // entry, and only the kind changes.
    const auto one = [&](int kind, RowStage::Rule rule) {
        PushStage(std::make_unique<RowStage>(std::initializer_list<PixRowInput>{top}, top.Width(), top.Height(),
                                             PixRowWithKind(top.Format(), kind), 1, std::move(rule)),
                  1);
    };
    // For conversions that read three planes. They reach the rule as rows[0], rows[1] and rows[2]
    // in the order Entry(2), Entry(1), Entry(0). The middle one sets the size, because the outer
    // chroma planes may be narrower.
    const auto three = [&](PixRowFormat format, int planes, RowStage::Rule rule) {
        const PixRowInput a = Entry(2), b = Entry(1), c = Entry(0);
        PushStage(std::make_unique<RowStage>(std::initializer_list<PixRowInput>{a, b, c}, b.Width(), b.Height(), format,
                                             planes, std::move(rule)),
                  3);
    };
    // Marks a result as RGB after a colour matrix has run; helpers that change just the kind would
    // leave it labelled as YCC.
    const auto rgbOf = [](PixRowFormat format, int kind) {
        return PixRowFormatWith(kPixFamilyRgb, PixRowSiting(format), kind);
    };

    switch (conversion) {
    case Convert::Xrgb1555ToPixels:
        return one(kPixRowPixels, RgbRow(pix::plain::Xrgb1555ToXrgb8888, pix::vector::Xrgb1555ToXrgb8888));
    case Convert::Rgb565ToPixels:
        return one(kPixRowPixels, RgbRow(pix::plain::Rgb565ToXrgb8888, pix::vector::Rgb565ToXrgb8888));
    // This routine needs SSSE3 on top of the SSE2 test in RgbRow, so without that flag null is
    // passed and the plain form runs.
    case Convert::Rgb888ToPixels:
        return one(kPixRowPixels, RgbRow(pix::plain::Rgb888ToOpaqueXrgb8888,
                                         PixGetCpuFlags() & kPixSsse3 ? pix::vector::Rgb888ToOpaqueXrgb8888 : nullptr));
    case Convert::PixelsToXrgb1555:
        return one(kPixRowXrgb1555, RgbRow(pix::plain::Xrgb8888ToXrgb1555, pix::vector::Xrgb8888ToXrgb1555));
    case Convert::Xrgb1555ToRgb565:
        return one(kPixRowRgb565, RgbRow(pix::plain::Xrgb1555ToRgb565, pix::vector::Xrgb1555ToRgb565));
    case Convert::Rgb565ToXrgb1555:
        return one(kPixRowXrgb1555, RgbRow(pix::plain::Rgb565ToXrgb1555, pix::vector::Rgb565ToXrgb1555));
    case Convert::PixelsToRgb565:
        return one(kPixRowRgb565, RgbRow(pix::plain::Xrgb8888ToRgb565, pix::vector::Xrgb8888ToRgb565));
    case Convert::PixelsToRgb888:
        return one(kPixRowRgb888, RgbRow(pix::plain::Xrgb8888ToRgb888,
                                         PixGetCpuFlags() & kPixSsse3 ? pix::vector::Xrgb8888ToRgb888 : nullptr));
    case Convert::BytesToFloats:
        return one(kPixRowFloats, [](uint8_t* to, size_t, const uint8_t* const* rows, int width) {
            colour::BytesToFloats(Floats(to), rows[0], width);
        });
    case Convert::HalvesToFloats:
        return one(kPixRowFloats, [](uint8_t* to, size_t, const uint8_t* const* rows, int width) {
            pix::rows::HalvesToFloats(Floats(to), reinterpret_cast<const uint16_t*>(rows[0]), width);
        });
    case Convert::FloatsToBytes:
        return one(kPixRowBytes, [](uint8_t* to, size_t, const uint8_t* const* rows, int width) {
            colour::FloatsToBytes(to, Floats(rows[0]), width);
        });
    case Convert::FloatsToHalves:
        return one(kPixRowHalves, [](uint8_t* to, size_t, const uint8_t* const* rows, int width) {
            pix::rows::FloatsToHalves(reinterpret_cast<uint16_t*>(to), Floats(rows[0]), width);
        });
    // Only the kind changes here, as the FloatYcc601ToRgb and FloatYcc709ToRgb stages that make
    // such rows have already set the RGB family.
    case Convert::Float4ToPixels:
        return one(kPixRowPixels, [](uint8_t* to, size_t, const uint8_t* const* rows, int width) {
            colour::Float4ToPixels(to, Floats(rows[0]), width);
        });
    case Convert::V210ToFloatPlanes:
        PushStage(std::make_unique<V210Unpacking>(top), 1);
        return;
    case Convert::RgbToYcc601:
    case Convert::RgbToYcc709: {
        const bool bt709 = conversion == Convert::RgbToYcc709;
        // Declared as a Rule because the two lambdas below have different types and could not
        // share a deduced variable.
        RowStage::Rule rule;
        if (!bt709 && vector)
            rule = [](uint8_t* to, size_t stride, const uint8_t* const* rows, int width) {
                // The routine takes the luma output first, while the stage keeps luma in plane 1,
                // so the first two pointers are not in plane order. Only the 601 matrix takes this
                // path; 709 uses the plain form on every CPU.
                PixRgbToYuvRowSse2(to + stride, to, to + 2 * stride, rows[0], width, kPixRgbToYuv601);
            };
        else
            rule = [bt709](uint8_t* to, size_t stride, const uint8_t* const* rows, int width) {
                (bt709 ? colour::PixelsToYcc709 : colour::PixelsToYcc601)(to, stride, rows[0], width);
            };
        // Gives three planes of the same width as the pixels; any reduction of the chroma is left
        // to other stages.
        PushStage(std::make_unique<RowStage>(std::initializer_list<PixRowInput>{top}, top.Width(), top.Height(),
                                             PixRowFormatWith(bt709 ? kPixFamilyYcc709 : kPixFamilyYcc601,
                                                              PixRowSiting(top.Format()), kPixRowBytes),
                                             3, std::move(rule)),
                  1);
        return;
    }
    case Convert::Interleave: {
        // The two entries are of equal rank, and the lower one sets the size and format. The width
        // counts pairs, so each output row has twice as many bytes as samples.
        const PixRowInput b = Entry(1), c = Entry(0);
        const auto row = vector ? pix::vector::rows::Interleave : pix::rows::Interleave;
        PushStage(std::make_unique<RowStage>(std::initializer_list<PixRowInput>{b, c}, b.Width(), b.Height(),
                                             PixRowWithKind(b.Format(), kPixRowUvPairs), 1,
                                             [row](uint8_t* to, size_t, const uint8_t* const* rows, int width) {
                                                 row(to, rows[0], rows[1], width);
                                             }),
                  2);
        return;
    }
    case Convert::PlanesToUyvy:
    case Convert::PlanesToYuyv: {
        const bool uyvy = conversion == Convert::PlanesToUyvy;
        const auto row = uyvy ? (vector ? pix::vector::rows::PackUyvy : pix::rows::PackUyvy)
                              : (vector ? pix::vector::rows::PackYuyv : pix::rows::PackYuyv);
        // The width handed to the packer is that of the middle plane, so it counts luma samples
        // and not chroma pairs.
        return three(PixRowWithKind(Entry(1).Format(), uyvy ? kPixRowUyvy : kPixRowYuyv), 1,
                     [row](uint8_t* to, size_t, const uint8_t* const* rows, int width) {
                         row(to, rows[0], rows[1], rows[2], width);
                     });
    }
    case Convert::PlanesToPixels:
        return three(PixRowWithKind(Entry(1).Format(), kPixRowPixels), 1,
                     [](uint8_t* to, size_t, const uint8_t* const* rows, int width) {
                         for (int i = 0; i < width; ++i, to += 4) {
                             // Planes 0, 1 and 2 land in bytes 2, 1 and 0 with an opaque fourth
                             // byte: samples 200, 100, 50 become bytes 50, 100, 200, 255. No
                             // matrix is applied, so the family of the middle plane is kept.
                             to[0] = rows[2][i], to[1] = rows[1][i], to[2] = rows[0][i], to[3] = 255;
                         }
                     });
    case Convert::Ycc601ToRgb:
    case Convert::Ycc709ToRgb: {
        const bool bt709 = conversion == Convert::Ycc709ToRgb;
        // Both flags must be set, so masking out SSE2 alone also turns the AVX2 routines off.
        const bool avx2 = (PixGetCpuFlags() & (kPixSse2 | kPixAvx2)) == (kPixSse2 | kPixAvx2);
        namespace vc = pix::vector::colour;
        const auto row = bt709 ? (avx2     ? vc::Ycc709ToPixelsAvx2
                                  : vector ? vc::Ycc709ToPixels
                                           : colour::Ycc709ToPixels)
                               : (avx2     ? vc::Ycc601ToPixelsAvx2
                                  : vector ? vc::Ycc601ToPixels
                                           : colour::Ycc601ToPixels);
        return three(rgbOf(Entry(1).Format(), kPixRowPixels), 1,
                     [row](uint8_t* to, size_t, const uint8_t* const* rows, int width) {
                         row(to, rows[0], rows[1], rows[2], width);
                     });
    }
    case Convert::FloatYcc601ToRgb:
    case Convert::FloatYcc709ToRgb: {
        const auto row = conversion == Convert::FloatYcc709ToRgb ? colour::FloatYcc709ToRgb : colour::FloatYcc601ToRgb;
        // The result is a single plane in floating point; Float4ToPixels is the case that turns it
        // into bytes.
        return three(rgbOf(Entry(1).Format(), kPixRowFloat4), 1,
                     [row](uint8_t* to, size_t, const uint8_t* const* rows, int width) {
                         row(Floats(to), Floats(rows[0]), Floats(rows[1]), Floats(rows[2]), width);
                     });
    }
    case Convert::Ycc601To709:
    case Convert::Ycc709To601: {
        const bool to709 = conversion == Convert::Ycc601To709;
        // One entry decides for all three, so the planes must share a kind: a mix would read bytes
        // as floats or the reverse.
        const bool floats = PixRowKind(Entry(0).Format()) == kPixRowFloats;
        // The family has to change along with the samples, or a later stage would pick the wrong
        // matrix for them.
        const PixRowFormat format =
            PixRowWithKind(PixRowWithFamily(Entry(1).Format(), to709 ? kPixFamilyYcc709 : kPixFamilyYcc601),
                           floats ? kPixRowFloats : kPixRowBytes);
        if (floats) {
            const auto row = to709 ? colour::FloatYcc601To709 : colour::FloatYcc709To601;
            return three(format, 3, [row](uint8_t* to, size_t stride, const uint8_t* const* rows, int width) {
                // The stride stays a byte count even though the output pointer is now a float
                // pointer.
                row(Floats(to), stride, Floats(rows[0]), Floats(rows[1]), Floats(rows[2]), width);
            });
        }
        const auto row = to709 ? colour::Ycc601To709 : colour::Ycc709To601;
        return three(format, 3, [row](uint8_t* to, size_t stride, const uint8_t* const* rows, int width) {
            row(to, stride, rows[0], rows[1], rows[2], width);
        });
    }
    case Convert::FloatPlanesToV210:
        // Takes the planes in the order that V210Unpacking writes them, with the full-width one in
        // the middle, so its width is the picture's.
        return three(PixRowWithKind(Entry(1).Format(), kPixRowV210), 1,
                     [](uint8_t* to, size_t, const uint8_t* const* rows, int width) {
                         pix::rows::PackV210(to, Floats(rows[0]), Floats(rows[1]), Floats(rows[2]), width);
                     });
    }
}
