#pragma once

// The running slide show: its two layers in the preview, the timer that changes the slide every interval, and the
// exchange with the mixer by which a slide gives way to the next. Everything here runs on the UI thread.

#include "content/SourceGraphParam.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

class CSourceGraph;

class SlideShowPlayer : public QObject {
    Q_OBJECT

public:
    static constexpr int kIntervalSeconds = 6;

    /// Where the pictures come from.
    struct Pictures {
        /// Whether the current list has a picture to show.
        std::function<bool()> hasPicture;
        /// A picture of the current list, at random; empty when there is none.
        std::function<QString()> next;
        /// The path of a transition mask; empty when there is none.
        std::function<QString()> mask;
        /// Closes what would take the preview from the slide show: the capture area and the camera.
        std::function<void()> clearPreview;
    };
    /// Builds and runs a layer's graph for the record.
    using GraphMaker = std::function<std::unique_ptr<CSourceGraph>(SourceRecord)>;

    SlideShowPlayer(Pictures pictures, GraphMaker makeGraph, QObject* parent = nullptr);
    ~SlideShowPlayer() override;

    /// Starts the timer, with `path` (when it names a file) as the first picture, unless the show is running.
    void Play(const QString& path = {});
    /// Stops the timer only: the slide stays on show.
    void Pause();
    /// Ends the show and takes its layers out of the preview.
    void Stop();
    void ShowNextSlide(const QString& path = {});

    bool IsPlaying() const { return m_timer.isActive(); }
    bool HasBothLayers() const { return m_maskGraph && m_slideGraph; }
    bool HasEitherLayer() const { return m_maskGraph || m_slideGraph; }
    const SourceRecord& SlideRecord() const { return m_slide; }

Q_SIGNALS:
    void StateChanged();

private:
    SourceRecord MakeRecord(SourceKind kind) const;
    void OnSlideFreeze(const FramePixels& shown);
    void OnSlideNext();
    QString PictureOr(const QString& path) const;

    Pictures m_pictures;
    GraphMaker m_makeGraph;
    QTimer m_timer;
    SourceRecord m_mask;
    SourceRecord m_slide;
    std::unique_ptr<CSourceGraph> m_maskGraph;
    std::unique_ptr<CSourceGraph> m_slideGraph;
    QString m_current;
};
