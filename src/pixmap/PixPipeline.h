#pragma once

// The row pipeline: a graph of row generators pulled one row at a time, assembled by a stack machine and run by a
// blitter that binds the source image's planes at every run. Rows with three planes hold them one plane stride
// apart in the order Cr, Y, Cb.

#include "pixmap/PixImage.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

/// How a generator's rows are laid out: element kind in bits 0-5, chroma siting in bits 6-11, colour family in bits
/// 12-17.
using PixRowFormat = uint32_t;

constexpr int PixRowKind(PixRowFormat format)
{
    return int(format & 0x3F);
}
constexpr int PixRowSiting(PixRowFormat format)
{
    return int(format >> 6 & 0x3F);
}
constexpr int PixRowFamily(PixRowFormat format)
{
    return int(format >> 12 & 0x3F);
}
constexpr PixRowFormat PixRowFormatWith(int family, int siting, int kind)
{
    return PixRowFormat(family) << 12 | PixRowFormat(siting) << 6 | PixRowFormat(kind);
}
constexpr PixRowFormat PixRowWithKind(PixRowFormat format, int kind)
{
    return (format & ~PixRowFormat(0x3F)) | PixRowFormat(kind);
}
constexpr PixRowFormat PixRowWithSiting(PixRowFormat format, int siting)
{
    return (format & ~PixRowFormat(0xFC0)) | PixRowFormat(siting) << 6;
}
constexpr PixRowFormat PixRowWithFamily(PixRowFormat format, int family)
{
    return (format & ~PixRowFormat(0x3F000)) | PixRowFormat(family) << 12;
}

/// Element kinds of a row.
enum PixRowKindCode : int {
    kPixRowPal1 = 1,
    kPixRowPal2 = 2,
    kPixRowPal4 = 3,
    kPixRowBytes = 4, ///< One 8-bit sample a pixel.
    kPixRowWords = 5,
    kPixRowRgb565 = 6,
    kPixRowXrgb1555 = 7,
    kPixRowRgb888 = 8,
    kPixRowPixels = 9, ///< 32-bit pixels of four 8-bit lanes.
    kPixRowHalves = 10,
    kPixRowHalfPlanes = 12,
    kPixRowFloats = 13,
    kPixRowFloat4 = 14, ///< Four 32-bit floats a pixel.
    kPixRowFloatPlanes = 15,
    kPixRowBytePlanes = 16,
    kPixRowUyvy = 17,
    kPixRowYuyv = 18,
    kPixRowV210 = 19,
    kPixRowNv12 = 20,
    kPixRowUvPairs = 21,
};

/// Colour families of a row.
enum PixRowFamilyCode : int {
    kPixFamilyPalette = 1,
    kPixFamilyRgb = 3,
    kPixFamilyGrey = 5,
    kPixFamilyGrey709 = 6,
    kPixFamilyYcc601 = 7,
    kPixFamilyYcc709 = 8,
};

/// Produces the rows of an image, one or three planes, on request. Rows outside 0..height - 1 are the nearest ones.
class PixRowGen {
public:
    virtual ~PixRowGen() = default;

    /// The caller will read rows y + lo .. y + hi when it produces its own row y.
    virtual void RequestWindow(int lo, int hi) = 0;
    /// Starts every source, then sizes the row cache. Called before every run.
    virtual void Start() = 0;
    virtual int GetWidth(int plane) const = 0;
    virtual int GetHeight(int plane) const = 0;
    /// True for generators that keep a cache of rows.
    virtual bool IsWindowed() const = 0;
    virtual PixRowFormat GetRowFormat(int plane) const = 0;
    /// Row y of a plane; valid until a row more than the cache's depth later is asked for.
    virtual const uint8_t* GetRow(int y, int plane) = 0;
    /// Computes row y into the caller's buffer, which holds one row of the generator's first plane.
    virtual void ProduceRow(uint8_t* destination, int y) = 0;
    /// Planes of a row: 1 or 3.
    virtual int PlaneCount() const { return 1; }
};

/// Reads the rows of one plane of the image being converted; the blitter binds the plane at every run.
class PixSourceRows final : public PixRowGen {
public:
    PixSourceRows(int width, int height, PixRowFormat format, size_t rowBytes);

    void Bind(const uint8_t* base, ptrdiff_t pitch);

    void RequestWindow(int, int) override {}
    void Start() override {}
    int GetWidth(int) const override { return m_width; }
    int GetHeight(int) const override { return m_height; }
    bool IsWindowed() const override { return false; }
    PixRowFormat GetRowFormat(int) const override { return m_format; }
    const uint8_t* GetRow(int y, int plane) override;
    void ProduceRow(uint8_t* destination, int y) override;

private:
    int m_width;
    int m_height;
    PixRowFormat m_format;
    size_t m_rowBytes;
    const uint8_t* m_base = nullptr;
    ptrdiff_t m_pitch = 0;
};

/// Rows of one byte value.
class PixConstantRows final : public PixRowGen {
public:
    PixConstantRows(uint8_t fill, size_t rowBytes, int width, int height, PixRowFormat format);

    void RequestWindow(int, int) override {}
    void Start() override {}
    int GetWidth(int) const override { return m_width; }
    int GetHeight(int) const override { return m_height; }
    bool IsWindowed() const override { return false; }
    PixRowFormat GetRowFormat(int) const override { return m_format; }
    const uint8_t* GetRow(int, int) override { return m_row.data(); }
    void ProduceRow(uint8_t* destination, int y) override;

private:
    std::vector<uint8_t> m_row;
    uint8_t m_fill;
    int m_width;
    int m_height;
    PixRowFormat m_format;
};

/// A plane of another generator.
struct PixRowInput {
    PixRowGen* generator = nullptr;
    int plane = 0;

    int Width() const { return generator->GetWidth(plane); }
    int Height() const { return generator->GetHeight(plane); }
    PixRowFormat Format() const { return generator->GetRowFormat(plane); }
    const uint8_t* Row(int y) const { return generator->GetRow(y, plane); }
};

/// A generator that computes each row from rows of up to three sources and keeps the rows its consumers asked for in
/// a ring. Derived stages set their sources, size and format when they are made, and write `ComputeRow`.
class PixRowStage : public PixRowGen {
public:
    PixRowStage() = default;
    ~PixRowStage() override;
    PixRowStage(const PixRowStage&) = delete;
    PixRowStage& operator=(const PixRowStage&) = delete;

    /// Widens the window; a stage of one source asks its source for the same rows.
    void RequestWindow(int lo, int hi) override;
    /// Starts the sources and gives the cache rows of `RowBytes()` in every plane.
    void Start() override;
    int GetWidth(int) const override { return m_width; }
    int GetHeight(int) const override { return m_height; }
    bool IsWindowed() const override { return true; }
    PixRowFormat GetRowFormat(int) const override { return m_format; }
    const uint8_t* GetRow(int y, int plane) override;
    void ProduceRow(uint8_t* destination, int y) override { ComputeRow(destination, y); }
    int PlaneCount() const override { return m_planes; }

    int SourceCount() const { return m_sourceCount; }
    const PixRowInput& Source(int index) const { return m_sources[index]; }

protected:
    /// Row y of the output, all planes one `PlaneStride()` apart. When it writes into a caller's buffer there is
    /// one plane and no byte past the row's own may change.
    virtual void ComputeRow(uint8_t* destination, int y) = 0;
    /// The bytes of one plane of a row: by the element kind of the format and the width, unless a stage says more.
    virtual size_t RowBytes() const;

    /// Records a source; the stage reads `plane` of it.
    void AddSource(PixRowGen* source, int plane);
    void SetSize(int width, int height) { m_width = width, m_height = height; }
    void SetFormat(PixRowFormat format) { m_format = format; }
    void SetPlaneCount(int planes) { m_planes = planes; }
    /// Starts every source.
    void StartSources();
    /// A cache of rows of `rowBytes` a plane, in `planes` planes, each rounded up to a multiple of 32 bytes; it
    /// only grows. Throws `MyMemoryError`.
    void SizeCache(size_t rowBytes, int planes);
    size_t PlaneStride() const { return m_stride; }

    PixRowInput m_sources[3];
    int m_sourceCount = 0;
    int m_width = 0;
    int m_height = 0;

private:
    PixRowFormat m_format = 0;
    int m_planes = 1;
    int m_windowMin = 65535;
    int m_windowMax = -65535;
    uint8_t* m_cache = nullptr;
    size_t m_cacheBytes = 0;
    size_t m_stride = 0;
    std::vector<uint8_t*> m_ring;
    int m_cachedRows = 0;
    int m_ringPosition = 0;
    int m_lastRow = -1073741823;
};

/// The byte count of a row of `width` elements of the format's kind, 0 for a kind without one.
size_t PixRowBytesOf(PixRowFormat format, int width);

/// A rectangle in destination pixels, x1 and y1 excluded.
struct PixRect {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
};

/// A compiled conversion between two layouts; it runs on any images of those layouts.
class PixBlitter {
public:
    virtual ~PixBlitter() = default;
    /// `rect` null writes the whole destination.
    virtual void Blit(const PixImage& destination, const PixRect* rect, const PixImage& source) = 0;
    void Blit(const PixImage& destination, const PixImage& source) { Blit(destination, nullptr, source); }
};

/// Copies the planes of images of one format.
class PixCopyBlitter final : public PixBlitter {
public:
    using PixBlitter::Blit;
    void Blit(const PixImage& destination, const PixRect* rect, const PixImage& source) override;
};

/// Stages that read the source's palette take it here at every run.
class PixPaletteUser {
public:
    virtual ~PixPaletteUser() = default;
    virtual void BindPalette(const uint32_t* palette) = 0;
};

/// One value the blitter takes from the source image at every run.
struct PixBinding {
    PixSourceRows* rows = nullptr;     ///< Receives plane base + row offset x pitch + byte offset, and the pitch.
    PixPaletteUser* palette = nullptr; ///< Receives the source's palette.
    int tag = 0;
    int plane = 0; ///< 0 the main plane, 1 plane 1, otherwise plane 2.
    ptrdiff_t byteOffset = 0;
    int rowOffset = 0;
};

class PixPipelineBlitter final : public PixBlitter {
public:
    using PixBlitter::Blit;
    /// Only a pipeline of one output slot honours `rect`; the others write the whole destination.
    void Blit(const PixImage& destination, const PixRect* rect, const PixImage& source) override;

private:
    friend class PixPipelineBuilder;

    PixRowInput m_slots[3];
    std::vector<std::unique_ptr<PixRowGen>> m_generators;
    std::vector<PixBinding> m_bindings;
    bool m_planesIndependent = true;
    bool m_lumaFirst = true;
};

enum class PixAxis { Horizontal, Vertical };

/// Assembles a pipeline on a stack: each operation takes its inputs from the top and pushes its output. Three-plane
/// values stand as three entries, Cb on top. Operations do not check the depth of the stack or the kinds of their
/// inputs. Throws `MyMemoryError`.
class PixPipelineBuilder {
public:
    PixPipelineBuilder();
    ~PixPipelineBuilder();
    PixPipelineBuilder(const PixPipelineBuilder&) = delete;
    PixPipelineBuilder& operator=(const PixPipelineBuilder&) = delete;

    /// A plane of the source image; `plane` 0 is the main one, 1 plane 1, any other plane 2.
    void PushSource(int tag, int plane, ptrdiff_t byteOffset, int rowOffset, int width, int height, PixRowFormat format,
                    size_t rowBytes);
    void PushConstant(uint8_t fill, size_t rowBytes, int width, int height, PixRowFormat format);
    void Dup();
    /// Exchanges the top entry with the one `depth` places below it.
    void Swap(int depth);
    void Pop();

    /// Byte `byteOffset` of every 4-byte element; kind 4.
    void PushExtractByte(int byteOffset, int width, int height);
    /// Byte `byteOffset` of every 2-byte element; kind 4.
    void PushExtractByteOf2(int byteOffset, int width, int height);
    void PushSwapBytePairs(int width, int height, size_t rowBytes);
    /// 32-bit rows of palette entries of indices of 1, 2, 4 or 8 bits; binds the source's palette.
    void PushExpandPalette(int tag, int bits);

    /// `offset` is the source position of the first output's centre (0.5 the centre of the first source element),
    /// `scale` the source distance between outputs. Identity requests push nothing.
    void PushResamplePoint(PixAxis axis, float offset, float scale, int size);
    void PushResampleLinear(PixAxis axis, float offset, float scale, int size, bool noPrefilter);
    /// The horizontal stage, then the vertical one.
    void PushResampleLinear(float xOffset, float xScale, int width, float yOffset, float yScale, int height,
                            bool noPrefilter);
    void PushResampleCubic(PixAxis axis, float offset, float scale, int size, float a, bool noPrefilter);
    void PushResampleLanczos3(PixAxis axis, float offset, float scale, int size);

    /// The conversion stages.
    enum class Convert {
        Xrgb1555ToPixels,
        Rgb565ToPixels,
        Rgb888ToPixels,
        BytesToFloats,
        HalvesToFloats,
        V210ToFloatPlanes,
        PixelsToXrgb1555,
        Xrgb1555ToRgb565,
        Rgb565ToXrgb1555,
        PixelsToRgb565,
        PixelsToRgb888,
        FloatsToBytes,
        Float4ToPixels,
        FloatsToHalves,
        PlanesToUyvy,
        PlanesToYuyv,
        PlanesToPixels,
        Interleave,
        Ycc601ToRgb,
        Ycc709ToRgb,
        RgbToYcc601,
        RgbToYcc709,
        FloatYcc601ToRgb,
        FloatYcc709ToRgb,
        Ycc601To709,
        Ycc709To601,
        FloatPlanesToV210,
    };
    /// Replaces one, two or three entries by the stage's output. The matrix changes take three float or byte planes.
    void PushConvert(Convert conversion);

    /// Takes a stage whose sources are the top `inputs` entries, in order from the lowest, and replaces them by its
    /// planes, Cb of three on top. The stage has asked its sources for the rows it needs.
    void PushStage(std::unique_ptr<PixRowStage> stage, int inputs);

    size_t Depth() const { return m_stack.size(); }
    /// The entry `depth` places below the top.
    const PixRowInput& Entry(int depth) const { return m_stack[m_stack.size() - 1 - size_t(depth)]; }

    /// Moves the generators into a blitter whose output slots are the bottom three entries, and empties the stack.
    std::unique_ptr<PixPipelineBlitter> CreateBlitter();

private:
    struct Edge {
        size_t consumer;
        size_t source;
    };

    PixRowGen* Own(std::unique_ptr<PixRowGen> generator);
    size_t IndexOf(const PixRowGen* generator) const;
    void PushResample(PixAxis axis, float offset, float scale, int size, int kind, float parameter, bool noPrefilter);

    std::vector<PixRowInput> m_stack;
    std::vector<std::unique_ptr<PixRowGen>> m_owned;
    std::vector<Edge> m_edges;
    std::vector<PixBinding> m_bindings;
};

/// A resampling stage over one plane of a generator, of kind 0 nearest, 1 linear, 2 cubic with A = `parameter`,
/// 3 Lanczos-3, made by the resampling stages. Throws `MyError` for a request that no filter serves.
std::unique_ptr<PixRowStage> PixCreateResampleStage(PixAxis axis, PixRowInput source, int size, float offset,
                                                    float scale, int kind, float parameter, bool noPrefilter);
