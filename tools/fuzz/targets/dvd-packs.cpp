// The navigator's packets: each 2048 bytes of the input as a pack of a disc's program stream, and the first bytes
// also as the colour table and a button's highlight that it hands to the sub-picture decoder; then the whole input
// as an information file whose tables are looked at, and as a disc image, whose ISO 9660 directories lead to the
// VIDEO_TS folder.

#include "harness/FuzzHarness.h"
#include "platform/stock/dvd/DiscImage.h"
#include "platform/stock/dvd/DvdPacks.h"
#include "platform/stock/dvd/IfoCheck.h"

#include <array>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartApplication();
    const ByteSpan input = InputOf(data, size);
    for (size_t at = 0; at < input.size(); at += kDvdPackSize) {
        const DvdPack pack = SplitDvdPack(input.subspan(at, std::min(kDvdPackSize, input.size() - at)));
        if (pack.kind == DvdPackKind::Subpicture && (pack.substream < 0 || pack.substream > 31))
            __builtin_trap();
    }

    std::array<uint32_t, 16> clut{};
    if (!input.empty())
        std::memcpy(clut.data(), input.data(), std::min(input.size(), sizeof clut));
    (void)DvdPaletteOf(clut);
    if (input.size() >= sizeof clut + 16) {
        ByteReader in(input.subspan(sizeof clut));
        const DvdButtonArea area{int16_t(in.U16LE()), int16_t(in.U16LE()), int16_t(in.U16LE()), int16_t(in.U16LE()),
                                 in.U32LE()};
        const AM_PROPERTY_SPHLI highlight = DvdHighlightOf(area, in.U32LE(), 720, 576);
        if (highlight.HLISS && (highlight.StopX > 720 || highlight.StopY > 576 || highlight.StartX >= highlight.StopX ||
                                highlight.StartY >= highlight.StopY))
            __builtin_trap();
    }

    (void)IfoTablesFit(input, IfoKind::VideoManager);
    (void)IfoTablesFit(input, IfoKind::TitleSet);

    const std::unique_ptr<ImageSource> image = MemoryImage(input);
    (void)HasUdfFileSystem(*image);
    if (const auto files = ReadIsoVideoFolder(*image)) {
        for (const IsoFile& file : *files) {
            if (uint64_t(file.sector) * 2048 + file.size > input.size() + 2047)
                __builtin_trap();
        }
    }
    return 0;
}
