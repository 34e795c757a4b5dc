/*
 * Runs a slide show from two layers, a slide and a transition mask, each with a record and a graph
 * built for it. The timer calls ShowNextSlide every six seconds, which refreshes the mask's record
 * and raises a flag in the slide's. The records answer through callbacks: a captured frame goes to
 * OnSlideFreeze, which hands it to the mask, and a shown mask leads to OnSlideNext, which gives
 * the slide its next picture. m_current carries the picture's path between these steps.
 */
#include "effects/SlideShowPlayer.h"

#include "content/DataFiles.h"
#include "content/Packages.h"
#include "content/Pictures.h"
#include "content/ProductContext.h"
#include "filters/product/sources/SlideTransitionSourceFilter.h"
#include "preview/SourceGraphs.h"

namespace {

constexpr float kMillisecondsPerSecond = 1000;

// A file of zero length counts as absent.
bool IsPresent(const QString& path)
{
    return !path.isEmpty() && GetFileSize64(path) != 0;
}

bool IsSlidePicture(const QString& path)
{
    return GetImageFormatFromExt(path) != ImageFormat::Unknown || HasPackageExtension(path);
}

void SetSourceOf(const SOURCE_GRAPH_PARAM& record, const SourceRecord& shared)
{
    if (const auto layer = ComQuery<ISlideTransitionSourceFilter>(record.pSourceFilter))
        layer->SetSource(shared);
}

} // namespace

SlideShowPlayer::SlideShowPlayer(Pictures pictures, GraphMaker makeGraph, QObject* parent)
    : QObject(parent), m_pictures(std::move(pictures)), m_makeGraph(std::move(makeGraph))
{
    // To the millisecond: a coarse timer may slip by a twentieth of its interval, 300 ms of the show's six seconds.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(kIntervalSeconds * 1000);
    connect(&m_timer, &QTimer::timeout, this, [this] { ShowNextSlide(); });
}

SlideShowPlayer::~SlideShowPlayer()
{
    // Says nothing: whoever listens may be going away too, as the main window does around its panels.
    blockSignals(true);
    Stop();
}

void SlideShowPlayer::Play(const QString& path)
{
    if (m_timer.isActive())
        return;
    if (m_pictures.clearPreview)
        m_pictures.clearPreview();
    // The first slide comes before the timer starts, so a StateChanged sent from in there still
    // finds IsPlaying false; the one below reports the running show. With no picture in the list
    // the timer runs all the same, and each tick asks again.
    ShowNextSlide(path);
    m_timer.start();
    Q_EMIT StateChanged();
}

void SlideShowPlayer::Pause()
{
    // Calls that the records have already queued still run, as neither handler asks the timer.
    m_timer.stop();
    Q_EMIT StateChanged();
}

void SlideShowPlayer::Stop()
{
    m_timer.stop();
    // The layers first: their filters read the records until they are gone.
    m_maskGraph = nullptr;
    m_slideGraph = nullptr;
    m_mask = nullptr;
    m_slide = nullptr;
    Q_EMIT StateChanged();
}

SourceRecord SlideShowPlayer::MakeRecord(SourceKind kind) const
{
    const SourceRecord record = MakeSourceRecord(kind);
    record->pColourAdjust = &Product().Effects;
    return record;
}

QString SlideShowPlayer::PictureOr(const QString& path) const
{
    // The list may have nothing to give, so callers test the result again.
    return IsPresent(path) ? path : m_pictures.next();
}

void SlideShowPlayer::ShowNextSlide(const QString& path)
{
    if (!m_pictures.hasPicture())
        return;
    // 2 / 6 is about 0.33, within the limits, so the mask's fade lasts 6 * 1000 * 0.33, about 2000
    // ms.
    const float fade = std::clamp(2.0f / kIntervalSeconds, 0.1f, 0.9f);
    const bool fresh = !m_mask;
    if (!m_mask) {
        const QString mask = m_pictures.mask();
        const QString picture = PictureOr(m_current);
        if (IsSlidePicture(picture)) {
            m_mask = MakeRecord(SourceKind::SlideMask);
            if (IsPresent(picture))
                m_mask->pszFile = picture;
            if (IsPresent(mask)) {
                m_mask->pszMaskFile = mask;
                m_mask->fFadeTime = kIntervalSeconds * kMillisecondsPerSecond * fade;
                // Queued, so that the handler runs on this object's thread once the callback has
                // returned; Qt drops the call if the player is destroyed first.
                m_mask->onMaskShown = [this] {
                    QMetaObject::invokeMethod(
                        this, [this] { OnSlideNext(); }, Qt::QueuedConnection);
                };
                m_maskGraph = m_makeGraph(m_mask);
            }
        }
    }
    if (!m_slide) {
        const QString picture = PictureOr(path);
        m_current = picture;
        if (IsSlidePicture(picture)) {
            m_slide = MakeRecord(SourceKind::Slide);
            if (IsPresent(picture))
                m_slide->pszFile = picture;
            m_slide->fMoveTime = kIntervalSeconds * kMillisecondsPerSecond;
            m_slide->onCaptured = [this](SourceCapture capture) {
                QMetaObject::invokeMethod(
                    this, [this, frame = std::move(capture.frame)] { OnSlideFreeze(frame); }, Qt::QueuedConnection);
            };
            m_slideGraph = m_makeGraph(m_slide);
        }
    }
    // Done on the first pass and on each tick. A tick leaves the slide's own file alone: it only
    // marks a change as pending, and OnSlideNext swaps the file later.
    if (m_mask) {
        const QString mask = m_pictures.mask();
        const QString picture = PictureOr(m_current);
        if (IsPresent(picture)) {
            m_mask->pszFile = picture;
            m_current = picture;
        }
        if (IsPresent(mask)) {
            m_mask->pszMaskFile = mask;
            if (IsSlidePicture(picture) && m_slide)
                m_slide->nChangePending = 1;
        }
    }
    if (fresh)
        Q_EMIT StateChanged();
}

void SlideShowPlayer::OnSlideFreeze(const FramePixels& shown)
{
    // Stop may have dropped the records while this call was queued.
    if (m_slide && m_mask) {
        m_mask->frozenFrame.Set(shown);
        m_mask->nTransition = m_slide->nTransition.load();
    }
    if (m_mask && m_mask->pSourceFilter) {
        m_mask->nPresentedFrames = 0;
        SetSourceOf(*m_mask, m_mask);
    }
}

void SlideShowPlayer::OnSlideNext()
{
    if (!m_pictures.hasPicture() || !m_slide)
        return;
    const QString picture = m_pictures.next();
    // Kept even when the file is absent: the slide then holds its old picture, and PictureOr draws
    // another at the next tick.
    m_current = picture;
    if (IsSlidePicture(picture) && IsPresent(picture)) {
        m_slide->pszFile = picture;
        if (m_slide->pSourceFilter)
            SetSourceOf(*m_slide, m_slide);
    }
}
