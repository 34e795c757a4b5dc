#pragma once

#include "content/SourceGraphParam.h"
#include "platform/gfx/Context.h"
#include "preview/MixerPreviewParams.h"

/// The quad that one source is drawn on. A layout sets what it is about and leaves the rest as it was.
class CMultiStream_Frame {
public:
    CMultiStream_Frame(SourceRecord source, SourceId id) : m_source(std::move(source)), m_id(id) {}

    SourceId Id() const { return m_id; }
    SOURCE_GRAPH_PARAM& Source() const { return *m_source; }
    SourceKind Kind() const { return m_source->nKind; }
    bool HasFrames() const { return m_source->nPresentedFrames != 0; }
    QSize ImageSize() const { return m_imageSize; }
    /// Where `UpdateDestination` has fitted it.
    QRectF Destination() const { return m_destination; }
    const gfx::Quad& Quad() const { return m_quad; }
    float Alpha() const { return m_alpha; }

    void SetAlpha(float alpha);
    void Reload(QSize imageSize, const MixerPreviewParams& output);
    /// Fits the whole picture into the output.
    void UpdateDestination(const MixerPreviewParams& output);

    void LayOutAsMainPicture(const MixerPreviewParams& output);
    /// Replaces the place of a main picture: it swells past the output's edges and back, one way after another.
    /// `progress` runs from 0 to 1 in each cycle.
    void Swell(int64_t cycle, double progress);
    void LayOutAsSlide();
    void LayOutAsPictureInPicture();
    void LayOutAsPackageLayer();
    void LayOutAsTitle();
    /// The quad on which the main picture shows through one of a package image's windows.
    gfx::Quad MosaicCell(const RECT& window) const;

private:
    COLORREF Tint() const;
    void Place(const QRectF& destination, uint8_t opacity);

    SourceRecord m_source;
    SourceId m_id;
    QSize m_imageSize;
    QRectF m_destination;
    float m_alpha = 1;
    gfx::Quad m_quad;
};
