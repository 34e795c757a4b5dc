#pragma once

// An audio-CD track as a WAVE file: a 44-byte header and the track's 16-bit stereo samples, read sector by sector
// from a drive or a disc image, or from the track's own file where a cue sheet gives each track one. A track is named
// below its device or image: "/dev/sr0/track01.cda", "/x/disc.cue/track03.cda".

#include "filters/splitters/base/SplitterInterfaces.h"
#include "filters/splitters/reader/AsyncReader.h"

#include <QFile>

#include <array>
#include <memory>

struct _CdIo;
struct CueSheet;

namespace cdda {

inline constexpr int kSectorSize = 2352;
inline constexpr int kHeaderSize = 44;

/// The device or image and the track number of a track's name; nullopt for a name of another form.
struct TrackName {
    QString source;
    int track = 0;
};
std::optional<TrackName> ParseTrackName(const QString& path);

} // namespace cdda

class CCDDAStream final : public CAsyncStream {
public:
    CCDDAStream();
    ~CCDDAStream() override;

    bool Open(const QString& path);

    /// S_FALSE outside [0, data length + 44].
    HRESULT SetPosition(int64_t position) override;
    /// A sector that cannot be read fails the read.
    Result<ReadOutcome> Read(MutableByteSpan buffer, bool aligned) override;
    StreamLength GetSize() override;

    QString AlbumTitle() const { return m_albumTitle; }
    QString TrackTitle() const { return m_trackTitle; }
    QString AlbumPerformer() const { return m_albumPerformer; }
    QString TrackPerformer() const { return m_trackPerformer; }

private:
    void Close();
    bool OpenSheetTrack(const CueSheet& sheet, int track);
    void MakeHeader();

    struct Closer {
        void operator()(_CdIo* cd) const;
    };
    std::unique_ptr<_CdIo, Closer> m_cd;
    /// The track's own file, in place of `m_cd`, and where its samples start in it.
    std::unique_ptr<QFile> m_file;
    int64_t m_fileOffset = 0;
    int64_t m_position = 0; ///< Under `Lock()`.
    int64_t m_dataLength = 0;
    int32_t m_startLba = 0;
    int32_t m_endLba = 0;
    std::array<uint8_t, cdda::kHeaderSize> m_header{};
    QString m_albumTitle;
    QString m_trackTitle;
    QString m_albumPerformer;
    QString m_trackPerformer;
};

class CCDDAReader final : public CAsyncReader, public IFileSourceFilter, public IAMMediaContent {
public:
    static constexpr CLSID kClsid = "54A35221-2C8D-4A31-A5DF-6D809847E393"_guid;

    CCDDAReader() : CAsyncReader(kClsid, m_stream) {}

    void* NonDelegatingQueryInterface(const IID& iid) override;

    /// E_FAIL for a name without a device or image and a track, a disc that does not open, or a track that is out
    /// of range or holds data.
    HRESULT Load(const QString& fileName, const CMediaType* type) override;
    QString GetCurFile() const override;

    /// The track's performer, or the album's.
    std::optional<QString> AuthorName() override;
    /// The track's title, or the album's.
    std::optional<QString> Title() override;
    std::optional<QString> Rating() override { return std::nullopt; }
    std::optional<QString> Description() override { return std::nullopt; }
    std::optional<QString> Copyright() override { return std::nullopt; }

private:
    CCDDAStream m_stream;
    mutable std::mutex m_nameLock; ///< Guards the name and the texts, which the stream sets in `Load`.
    QString m_fileName;
};
