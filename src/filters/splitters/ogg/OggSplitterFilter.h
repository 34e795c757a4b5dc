/*
 * Declares an Ogg splitter and a variant that differs from it in class ID and role. Opening fills
 * the file and the stream list, which seeking and the demux loop then share, and deleting the
 * outputs empties both.
 */
#pragma once

#include "filters/splitters/base/BaseSplitterFilter.h"
#include "filters/splitters/ogg/OggOutputPin.h"

inline constexpr GUID MEDIASUBTYPE_Ogg = "D2855FA9-61A7-4DB0-B979-71F297C17A04"_guid;

/// Splits Vorbis, Theora, and the video, audio and text streams that begin with a stream header. A stream's serial
/// number is its track.
class COggSplitterFilter : public CBaseSplitterFilter {
public:
    static constexpr CLSID kClsid = "9FF48807-E133-40AA-826F-9B2959E5232D"_guid;

    COggSplitterFilter() : CBaseSplitterFilter(kClsid, SplitterRole::Splitter) {}

protected:
    COggSplitterFilter(const CLSID& clsid, SplitterRole role) : CBaseSplitterFilter(clsid, role) {}

private:
    struct Stream {
        uint32_t serial;
        // Not owned: the pin itself is handed to the base class once the headers have been read.
        COggSplitterOutputPin* pin;
        // Set by a seek in a video stream; packets are dropped until a sync point clears it.
        bool awaitsKeyFrame = false;
    };

    HRESULT CreateOutputs(IAsyncReader& reader) override;
    HRESULT DeleteOutputs() override;
    void DemuxSeek(REFERENCE_TIME time) override;
    bool DemuxLoop() override;

    void ReadHeaders();
    REFERENCE_TIME FindDuration();
    void AddProperties();
    void AddChapters(const COggSplitterOutputPin& pin);

    Stream* FindStream(uint32_t serial);
    std::optional<OggPage> NextPage();
    int64_t FindPageBefore(const Stream& stream, REFERENCE_TIME time);
    int64_t FindKeyFramePage(const Stream& stream, REFERENCE_TIME time);

    std::unique_ptr<COggFile> m_file;
    std::vector<Stream> m_streams;
};

class COggSourceFilter final : public COggSplitterFilter {
public:
    static constexpr CLSID kClsid = "6D3688CE-3E9D-42F4-92CA-8A11119D25CD"_guid;

    COggSourceFilter() : COggSplitterFilter(kClsid, SplitterRole::Source) {}
};
