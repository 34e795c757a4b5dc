#pragma once

// The compressors that a capture records through: video H.264 (x264), MPEG-4 (Xvid) and Motion JPEG; sound MP3
// (LAME), AAC and PCM. Each has one setting, its rate or its quality, which its page shows; the output pin's stream
// configuration gives the compressed type.

#include "platform/graph/PropertyPages.h"
#include "platform/graph/StreamConfig.h"
#include "platform/graph/TransformFilter.h"
#include "platform/ui/UiString.h"

inline constexpr CLSID CLSID_VideoCompressorCategory = "33D9A760-90C8-11D0-BD43-00A0C911CE86"_guid;
inline constexpr CLSID CLSID_AudioCompressorCategory = "33D9A761-90C8-11D0-BD43-00A0C911CE86"_guid;

enum class VideoCompression { H264, Mpeg4, Mjpeg };
enum class AudioCompression { Mp3, Aac, Pcm };

/// A compressor's one setting: its range, unit and value.
struct CompressorSetting {
    UiString name;
    int minimum = 0;
    int maximum = 0;
    int value = 0;
    /// Whether a lower value is the better picture, as with a quantiser.
    bool lowerIsBetter = false;
};

struct ICompressorSetting : virtual IUnknown {
    static constexpr IID kIid = "8E1B3E52-3A5B-4B7C-9F0E-6D2A1C4B7E11"_guid;

    virtual CompressorSetting Setting() = 0;
    /// E_INVALIDARG out of range; VFW_E_WRONG_STATE while streaming.
    virtual HRESULT SetValue(int value) = 0;
};

inline constexpr UiString kQuantizerText{"Quantizer (lower is better)", "量化值（越低越好）", "量化值（越低越好）"};
inline constexpr UiString kBitRateText{"Bit rate (kbit/s)", "码率（kbit/s）", "位元速率（kbit/s）"};
inline constexpr UiString kNoSettingText{"Uncompressed: nothing to set", "不压缩：无可设置项", "不壓縮：無可設定項"};
inline constexpr UiString kCompressionPageTitle{"Compression", "压缩", "壓縮"};

/// A page that shows a compressor's setting; it edits the first object that has one.
inline constexpr CLSID CLSID_CompressorPage = "5C2E8F07-1D4A-4E63-B8A9-2F7C0D3E6A21"_guid;

class CVideoCompressor;
class CAudioCompressor;

/// The compressors' class ids, by kind.
CLSID ClassOf(VideoCompression kind);
CLSID ClassOf(AudioCompression kind);

/// Makes a compressor of the kind.
ComPtr<IBaseFilter> MakeVideoCompressor(VideoCompression kind);
ComPtr<IBaseFilter> MakeAudioCompressor(AudioCompression kind);

/// Lists them in the video and audio compressor categories.
void RegisterCompressors();
