#pragma once

#include "platform/base/Bytes.h"
#include "subtitles/subpic/SubPicImpl.h"
#include "subtitles/subpic/SubPicInterfaces.h"

#include <QSize>
#include <QString>

#include <list>
#include <memory>
#include <mutex>
#include <optional>

struct AVCodecContext;
struct AVSubtitle;
struct AVSubtitleRect;

/// The provider for Blu-ray graphics (PGS) subtitles: each display set is decoded as it arrives, and its windows
/// are kept with their palettes, cropping, forced flag and times.
class CRenderedHdmvSubtitle : public ISubStream, public ISubPicProviderImpl {
public:
    explicit CRenderedHdmvSubtitle(CCritSec* lock, QString name = {});
    ~CRenderedHdmvSubtitle() override;

    void* NonDelegatingQueryInterface(const IID& iid) override;

    /// Some segments of a display set (PCS, WDS, PDS, ODS and END, without the .sup file's headers) that a sample
    /// at `start` carries: a whole set, or a part of one in the order of the stream. The set shows at the time of its
    /// presentation segment, and is kept when its end segment has come.
    void Add(REFERENCE_TIME start, ByteSpan segments);
    /// Forgets the display sets and whatever the decoder kept of them, as after a seek.
    void RemoveAll();
    /// Reads a .sup file: each segment carries its presentation time.
    bool OpenSup(ByteSpan file);
    /// Reads the .sup file at `path`; false when it cannot be read or holds no display set.
    bool OpenSupFile(const QString& path);

    /// A position is a record's id, checked against the list on every use.
    SubPosition GetStartPosition(REFERENCE_TIME time, double fps) override;
    SubPosition GetNextPosition(SubPosition position) override;
    REFERENCE_TIME GetStart(SubPosition position, double fps) override;
    REFERENCE_TIME GetStop(SubPosition position, double fps) override;
    bool IsAnimated(SubPosition) override { return false; }
    HRESULT Render(const SubPicBufferDesc& target, REFERENCE_TIME time, double fps, QRect& bounds) override;

    CLSID GetClassID() const override { return CLSID_RenderedHdmvSubtitle; }
    int GetStreamCount() override { return 1; }
    Result<SubStreamInfo> GetStreamInfo(int index) override;
    int GetStream() override { return 0; }
    HRESULT SetStream(int index) override { return index == 0 ? S_OK : E_FAIL; }
    HRESULT Reload() override { return E_NOTIMPL; }

private:
    /// The part of an object that shows.
    struct Window {
        QRect place;                  ///< In the composition's frame.
        bool forced = false;          ///< The object is marked to show also where only forced ones are shown.
        std::vector<uint32_t> pixels; ///< 0xAARRGGBB, straight alpha.
    };
    struct Composition {
        SubPosition id = kNoSubPosition;
        REFERENCE_TIME start = 0;
        REFERENCE_TIME stop = 0;
        QSize frame;
        std::vector<Window> windows;
    };
    struct Decoder;

    /// True when the decoder gave `subtitle`, which the caller then frees.
    static bool Decode(AVCodecContext& context, ByteSpan segments, AVSubtitle& subtitle);
    /// Ends the display sets before it and keeps it when it shows anything.
    void Append(Composition composition);
    /// The decoder's picture of an object, cut to `crop` (in its own pixels); none when nothing of it shows.
    static std::optional<Window> ShownPart(const AVSubtitleRect& rect, std::optional<QRect> crop);

    QString m_name;
    std::mutex m_listLock;
    std::list<Composition> m_compositions;
    SubPosition m_nextId = 1;
    std::mutex m_decoderLock; ///< Taken before the list's lock; guards the decoder.
    std::unique_ptr<Decoder> m_decoder;
};
