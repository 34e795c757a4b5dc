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

/// The provider for Blu-ray graphics (PGS) subtitles. Each display set is decoded as it arrives for its times and
/// the places of its objects, which are clipped to their windows and cropped; its segments are kept, and its pictures
/// are decoded again from them when it is drawn, a few of the last drawn kept.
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

    /// The largest .sup file that is read.
    static constexpr int64_t kMostSupSize = int64_t(1) << 30;
    /// How many display sets keep their decoded pictures.
    static constexpr size_t kCachedPictures = 4;

private:
    /// The display sets since the last that made the decoder forget what came before: drawing one of them decodes
    /// them from the first.
    struct Epoch {
        std::vector<Bytes> sets;
    };
    /// The part of an object that shows.
    struct Window {
        unsigned picture = 0; ///< The decoder's picture that it comes from.
        QRect part;           ///< In that picture's own pixels.
        QRect place;          ///< In the composition's frame.
        bool forced = false;  ///< The object is marked to show also where only forced ones are shown.
    };
    struct Composition {
        SubPosition id = kNoSubPosition;
        REFERENCE_TIME start = 0;
        REFERENCE_TIME stop = 0;
        QSize frame;
        std::vector<Window> windows;
        std::shared_ptr<const Epoch> epoch;
        size_t sets = 0; ///< How many of the epoch's display sets give its pictures.
    };
    /// The pixels of a composition's windows, 0xAARRGGBB with straight alpha.
    struct Pictures {
        SubPosition id = kNoSubPosition;
        std::vector<std::vector<uint32_t>> windows;
    };
    struct Decoder;

    /// True when the decoder gave `subtitle`, which the caller then frees.
    static bool Decode(AVCodecContext& context, ByteSpan segments, AVSubtitle& subtitle);
    /// Ends the display sets before it and keeps it when it shows anything. `set` goes into the epoch, a new one
    /// when `refresh`.
    void Append(Composition composition, Bytes set, bool refresh);
    /// The part of a decoder's picture that shows: cut to `crop` (in its own pixels) and to `window` (in the frame);
    /// none when nothing of it shows.
    static std::optional<Window> ShownPart(const AVSubtitleRect& rect, unsigned index, std::optional<QRect> crop,
                                           std::optional<QRect> window);
    /// The composition's pixels, decoded again when they are not kept; none when the decoder gives no pictures.
    const Pictures* PicturesOf(const Composition& composition);

    QString m_name;
    std::mutex m_listLock;
    std::list<Composition> m_compositions;
    std::shared_ptr<Epoch> m_epoch; ///< The one that display sets go into.
    std::list<Pictures> m_pictures; ///< The last drawn first.
    SubPosition m_nextId = 1;
    std::mutex m_decoderLock; ///< Taken before the list's lock; guards the decoder.
    std::unique_ptr<Decoder> m_decoder;
};
