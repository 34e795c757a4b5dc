/*
 * Reads a Matroska file, gives each track it can describe an output pin, and answers ITrackInfo
 * questions about those tracks. CreateOutputs opens m_file and fills m_pins, and DeleteOutputs
 * empties both again. The index that the ITrackInfo methods take is a place in m_pins, not a track
 * number. The source filter at the end shares all of this and differs in its class identifier and
 * role.
 */
#pragma once

#include "filters/containers/matroska/MatroskaFile.h"
#include "filters/containers/matroska/TrackInfo.h"
#include "filters/splitters/base/BaseSplitterFilter.h"

class CMatroskaSplitterOutputPin;

inline constexpr GUID MEDIASUBTYPE_Matroska = "1AC0BEBD-4D2B-45AD-BCEB-F2C41C5E3788"_guid;

class CMatroskaSplitterFilter : public CBaseSplitterFilter, public ITrackInfo {
public:
    static constexpr CLSID kClsid = "149D2E01-C32E-4939-80F6-C07B81015A7A"_guid;

    CMatroskaSplitterFilter() : CBaseSplitterFilter(kClsid, SplitterRole::Splitter) {}

    void* NonDelegatingQueryInterface(const IID& iid) override;
    Result<std::vector<REFERENCE_TIME>> ListKeyFrames() override;

    // Counts pins rather than the file's tracks, so it is 0 before a file is opened and may be
    // lower than the number of tracks in it.
    size_t TrackCount() const override { return m_pins.size(); }
    std::optional<TrackBasicsRecord> TrackBasics(size_t index) const override;
    Extras TrackExtras(size_t index) const override;
    QString TrackCodecId(size_t index) const override;
    QString TrackName(size_t index) const override { return TrackAt(index).name; }
    QString TrackCodecName(size_t index) const override { return TrackAt(index).codecName; }
    QString TrackCodecInfoUrl(size_t index) const override;
    QString TrackCodecDownloadUrl(size_t index) const override;

protected:
    // Lets a derived filter pass its own class identifier and role to the base class.
    CMatroskaSplitterFilter(const CLSID& clsid, SplitterRole role) : CBaseSplitterFilter(clsid, role) {}

private:
    HRESULT CreateOutputs(IAsyncReader& reader) override;
    HRESULT DeleteOutputs() override;
    bool DemuxInit() override;
    void DemuxSeek(REFERENCE_TIME time) override;
    bool DemuxLoop() override;

    void AddTracks();
    void AddTrack(matroska::TrackEntry track, const QString& label);
    void AddAttachments();
    void AddChapters();
    /// An empty track past the last.
    const matroska::TrackEntry& TrackAt(size_t index) const;

    void IndexClusters();
    std::optional<matroska::ClusterCursor> FindKeyFrame(int64_t clusterPosition, REFERENCE_TIME target);
    bool DeliverCluster(matroska::ClusterCursor& cursor);
    bool DeliverReady();

    // Null until CreateOutputs and again after DeleteOutputs, which is why ListKeyFrames tests it.
    std::unique_ptr<matroska::CMatroskaFile> m_file;
    // Does not own the pins: AddTrack hands each one to the base class and keeps a pointer here in
    // the order of creation.
    std::vector<CMatroskaSplitterOutputPin*> m_pins;
    /// Only the demux thread changes the cues, so only other threads need this to read them.
    std::mutex m_cuesMutex;

    // The demux thread's.
    std::optional<matroska::ClusterCursor> m_cursor;
    std::vector<Packet> m_ready;
};

class CMatroskaSourceFilter final : public CMatroskaSplitterFilter {
public:
    static constexpr CLSID kClsid = "0A68C3B5-9164-4A54-AFAF-995B2FF0E0D4"_guid;

    CMatroskaSourceFilter() : CMatroskaSplitterFilter(kClsid, SplitterRole::Source) {}
};
