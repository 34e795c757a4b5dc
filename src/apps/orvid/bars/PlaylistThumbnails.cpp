#include "apps/orvid/bars/PlaylistThumbnails.h"

#include "apps/orvid/frame/Snapshots.h"
#include "content/Pictures.h"
#include "content/swf/OffscreenFlash.h"
#include "engine/FGManagerKinds.h"
#include "engine/RenderMedia.h"
#include "platform/base/Sync.h"
#include "platform/graph/BaseRenderer.h"
#include "platform/graph/MediaGuids.h"
#include "platform/stock/ffmpeg/PictureFormat.h"

#include <QFileInfo>
#include <QImageReader>
#include <QMetaObject>

#include <mutex>

using namespace std::chrono_literals;

namespace {

constexpr auto kStopCheck = 50ms;
constexpr REFERENCE_TIME kLatestPicture = RefDuration(30s).count();
constexpr GUID kPictureTakerClsid = "6F3D2C58-93B1-4E0A-9C27-5D4E8A1B7C60"_guid;

/// Takes the first picture it is given, in any uncompressed layout, and lets the rest pass unseen. It takes the
/// decoder's own layout rather than wait for 32-bit RGB: the graph only connects a decoder to a filter already in it
/// directly, and would give a decoder without RGB output a renderer of its own instead.
class CPictureTaker final : public CBaseRenderer {
public:
    CPictureTaker() : CBaseRenderer(kPictureTakerClsid) {}

    QString Name() const override { return QStringLiteral("Picture Taker"); }
    /// Waits until there is a picture, the wait runs out or `stop` is set.
    QImage Wait(std::chrono::milliseconds limit, const std::atomic<bool>& stop)
    {
        for (auto waited = 0ms; waited < limit && !stop; waited += kStopCheck) {
            if (m_taken.Wait(kStopCheck))
                break;
        }
        const std::lock_guard lock(m_mutex);
        return m_picture;
    }

private:
    HRESULT CheckMediaType(const CMediaType& type) override
    {
        return type.majortype == MEDIATYPE_Video && ffmpeg::PictureFormat::Of(type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }

    HRESULT SetMediaType(const CMediaType& type) override
    {
        m_format = ffmpeg::PictureFormat::Of(type);
        return S_OK;
    }

    HRESULT DoRenderSample(IMediaSample&) override { return S_OK; }

    /// Never waits for a clock: the first picture is all there is to it.
    HRESULT Receive(IMediaSample& sample) override
    {
        if (m_taken.IsSet() || !m_format || m_format->size.isEmpty())
            return S_OK;
        const MutableByteSpan data = sample.Data();
        if (data.size() < m_format->ByteCount())
            return S_OK;
        QImage picture(m_format->size, QImage::Format_RGB32);
        const ffmpeg::PictureView to{AV_PIX_FMT_BGR0, picture.size(), {picture.bits()}, {int(picture.bytesPerLine())}};
        if (Failed(m_converter.Convert(m_format->ViewOf(data), to)))
            return S_OK;
        {
            const std::lock_guard lock(m_mutex);
            m_picture = std::move(picture);
        }
        m_taken.Set();
        MarkCued();
        return S_OK;
    }

    std::optional<ffmpeg::PictureFormat> m_format;
    ffmpeg::PictureConverter m_converter;
    CAMEvent m_taken{CAMEvent::Reset::Manual};
    std::mutex m_mutex;
    QImage m_picture;
};

/// Ends the film's sound in the graph, so that nothing is heard.
class CSoundSink final : public CBaseRenderer {
public:
    CSoundSink() : CBaseRenderer(CLSID_NullRenderer) {}

    QString Name() const override { return QStringLiteral("Sound Sink"); }

private:
    HRESULT CheckMediaType(const CMediaType& type) override
    {
        return type.majortype == MEDIATYPE_Audio ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT DoRenderSample(IMediaSample&) override { return S_OK; }
    HRESULT Receive(IMediaSample&) override
    {
        MarkCued();
        return S_OK;
    }
};

constexpr QSize kMovieThumbnailSize(72, 59);

} // namespace

QImage ReadFilmPicture(const QString& path, const std::atomic<bool>& stop, std::chrono::milliseconds limit)
{
    // A movie file gives the middle of its timeline, drawn at the size of a list's thumbnail.
    if (QFileInfo(path).suffix().compare(QStringLiteral("swf"), Qt::CaseInsensitive) == 0)
        return COffscreenFlash::MiddleFrame(path, kMovieThumbnailSize);
    if (QImageReader reader(path); reader.canRead())
        return reader.read();

    const auto graph = MakeCom<CFGManagerCustom>();
    const auto taker = MakeCom<CPictureTaker>();
    const auto sink = MakeCom<CSoundSink>();
    if (Failed(graph->AddFilter(*taker, taker->Name())) || Failed(graph->AddFilter(*sink, sink->Name())) ||
        Failed(RenderMedia(*graph, path)) || !taker->Input().IsConnected() || stop)
        return {};
    const auto control = ComQuery<IMediaControl>(graph);
    if (!control)
        return {};
    if (const auto seeking = ComQuery<IMediaSeeking>(graph)) {
        if (const Result<REFERENCE_TIME> duration = seeking->GetDuration(); duration && *duration > 0)
            seeking->SeekTo(std::min(*duration / 10, kLatestPicture));
    }
    control->Pause();
    QImage picture = taker->Wait(limit, stop);
    control->Stop();
    return picture;
}

CPlaylistThumbnailRefresher::CPlaylistThumbnailRefresher(std::function<QStringList()> wanted, QObject* parent)
    : QObject(parent), m_wanted(std::move(wanted))
{
    m_retry.setSingleShot(true);
    m_retry.setInterval(kRetryPeriod);
    connect(&m_retry, &QTimer::timeout, this, &CPlaylistThumbnailRefresher::Refresh);
}

CPlaylistThumbnailRefresher::~CPlaylistThumbnailRefresher()
{
    *m_stop = true;
    Join();
}

void CPlaylistThumbnailRefresher::Join()
{
    if (m_worker.joinable())
        m_worker.join();
}

void CPlaylistThumbnailRefresher::Refresh()
{
    if (m_running) {
        m_retry.start();
        return;
    }
    Join();
    QStringList files;
    for (const QString& file : m_wanted()) {
        const QString cached = FindThumbnailCachePath(file);
        if (cached.isEmpty() || QFileInfo::exists(cached) || !m_tried.insert(cached).second)
            continue;
        files.append(file);
    }
    if (files.isEmpty())
        return;
    m_running = true;
    m_worker = std::thread([this, files] { Run(files); });
}

void CPlaylistThumbnailRefresher::RefreshSoon()
{
    if (!m_retry.isActive())
        m_retry.start();
}

void CPlaylistThumbnailRefresher::Run(QStringList files)
{
    const std::shared_ptr<std::atomic<bool>> stop = m_stop;
    for (const QString& file : files) {
        if (*stop)
            break;
        const QImage picture = ReadFilmPicture(file, *stop);
        if (picture.isNull() || *stop ||
            Failed(SaveImageFileResized(GetThumbnailCachePath(file), picture, ImageFormat::Jpeg, kListThumbnailQuality,
                                        kListThumbnailSize)))
            continue;
        // The refresher waits for this thread before it goes, so it is there when the call arrives.
        QMetaObject::invokeMethod(
            this, [this, file] { Q_EMIT ThumbnailMade(file); }, Qt::QueuedConnection);
    }
    m_running = false;
}
