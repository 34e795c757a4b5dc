#pragma once

#include "platform/graph/FilterGraph.h"
#include "preview/MultigraphSession.h"
#include "preview/mixer/MultiStreamWizard.h"
#include "support/ScriptedSource.h"

#include <QImage>

/// Uncompressed pictures, 25 to a second.
struct Clip {
    ffmpeg::PictureFormat format;
    std::vector<Bytes> frames;

    static Clip Of(const GUID& subtype, QSize size, std::vector<Bytes> frames);
    static Clip Plain(QRgb colour, int frameCount = 1);
    ComPtr<CScriptedSource> MakeSource() const;
};

struct FixedOwner final : SourceOwner {
    explicit FixedOwner(const LayerPlacement& given) : placement(given) {}
    LayerPlacement Placement() const override { return placement; }

    LayerPlacement placement;
};

/// A session whose output is 640 x 360.
struct Mix {
    struct Source {
        SourceRecord record;
        ComPtr<CFilterGraph> graph;
        SourceId id = 0;

        ComPtr<IMediaControl> Control() const { return ComQuery<IMediaControl>(graph); }
    };

    Mix();

    SourceRecord Record(SourceKind kind, const LayerPlacement& placement = {});
    /// Attached and connected, but stopped.
    Source Attach(SourceRecord record, const Clip& clip);
    /// Its last picture has been presented.
    Source Show(SourceRecord record, const Clip& clip);
    QImage Render();
    CMultiStreamRenderEngine& Engine() { return *session.Wizard()->GetRenderEngine(); }

    EffectSelection effects;
    MixerPreviewParams params{640, 360, 25, &effects};
    CMultiPlayerSession session;
};

/// The largest difference between the red, green or blue of two colours.
int ColourDistance(QRgb a, QRgb b);
