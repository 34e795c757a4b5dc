// A device's stored media type as the settings profile gives it back: the 72-byte record, then its format block,
// named and listed as the capture settings show it.

#include "capture/CaptureFormats.h"
#include "harness/FuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t kRecordBytes = 72;
    const ByteSpan input = InputOf(data, size);
    const ByteSpan record = input.first(std::min(input.size(), kRecordBytes));
    const std::optional<ByteSpan> format =
        input.size() > kRecordBytes ? std::optional(input.subspan(kRecordBytes)) : std::nullopt;
    const std::optional<CMediaType> type = MediaTypeOfStoredRecord(record, format);
    if (!type)
        return 0;
    CVidFormatArray video;
    video.AddFormat(*type, MakeDefaultVideoCaps(*type));
    for (const auto& kind : video.types)
        for (const auto& entry : kind->entries)
            (void)video.SizeName(entry.get());
    CAudFormatArray audio;
    audio.AddFormat(*type, MakeDefaultAudioCaps(*type));
    for (const auto& kind : audio.types)
        for (const auto& entry : kind->entries)
            (void)audio.SizeName(entry.get());
    (void)VideoSizeNameOfMediaType(*type);
    const VIDEO_STREAM_CONFIG_CAPS caps = MakeDefaultVideoCaps(*type);
    (void)ChooseVideoFormat(*type, &caps, 29.97, 320, 240);
    (void)StoredMediaTypeRecord(*type);
    return 0;
}
