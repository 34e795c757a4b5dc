// The mixer's output for a picture of a file: with an effect, a karaoke scene and a tint as the right bar sets them.

#include "Commands.h"
#include "Probe.h"

#include "content/VCamConfig.h"

#include "platform/stock/ffmpeg/PictureFormat.h"
#include "preview/Preview.h"
#include "preview/mixer/EffectParams.h"
#include "preview/mixer/MultiStreamRenderEngine.h"
#include "preview/mixer/StillPictureTextures.h"

#include <iostream>

using ffmpeg::PictureFormat;

namespace {

/// The default output of the preview.
const QSize kOutputSize = VCamConfig().Size();
const float kOutputRate = VCamConfig().frameRate;

/// The file's first picture at the time of the seek.
QImage PictureAt(const QString& file, REFERENCE_TIME seek)
{
    // Puts a sink on the first output that feeds a renderer with a readable picture type, and
    // keeps one converted picture from it.
    Probe probe(file);
    const auto isPicture = [](const CMediaType& type) { return PictureFormat::Of(type).has_value(); };
    const ComPtr<IPin> output = probe.RenderedOutput(isPicture);
    if (!output)
        throw ProbeError("no video stream could be decoded");
    QImage picture;
    ffmpeg::PictureConverter converter;
    const auto keep = [&](IMediaSample& sample, const CMediaType& type) -> HRESULT {
        // Samples may still come after the first; they are accepted and ignored, so playback is
        // not failed by them.
        if (!picture.isNull())
            return S_OK;
        const PictureFormat format = *PictureFormat::Of(type);
        // The sample has to hold a whole picture before the converter is given a view of it.
        if (sample.Data().size() < format.ByteCount())
            return VFW_E_BUFFER_OVERFLOW;
        // The converter's target has 4 bytes for each pixel. In a picture 640 wide, row y begins
        // at byte y * 2560 of `pixels`.
        const PictureFormat packed{MEDIASUBTYPE_RGB32, format.size, format.size};
        Bytes pixels(packed.ByteCount());
        RETURN_IF_FAILED(converter.Convert(format.ViewOf(sample.Data()), packed.ViewOf(pixels)));
        picture = QImage(format.size, QImage::Format_RGB32);
        for (int y = 0; y < format.size.height(); ++y)
            std::copy_n(&pixels[size_t(y) * format.size.width() * 4], format.size.width() * 4, picture.scanLine(y));
        return S_OK;
    };
    probe.Attach(*output, MakeCom<CProbeSink>(isPicture, CProbeSink::Samples::Presented, keep));
    // Asks for a single unit of stream time, since one picture is enough.
    probe.Play(seek, 1);
    if (picture.isNull())
        throw ProbeError("no picture at that time");
    return picture;
}

// Reads three levels from 0 to 255: "255,128,0" gives red 255, green 128, blue 0.
COLORREF ParseTint(const QString& text)
{
    const QStringList parts = text.split(u',');
    std::array<int, 3> levels{};
    bool valid = parts.size() == 3;
    // The count of parts is settled before the loop, and `valid` ends it at the first bad part, so
    // no index runs past the list.
    for (size_t i = 0; valid && i < 3; ++i) {
        levels[i] = parts[qsizetype(i)].toInt(&valid);
        valid = valid && levels[i] >= 0 && levels[i] <= 255;
    }
    if (!valid)
        throw ProbeError("not a tint (R,G,B): " + text);
    return MakeColorRef(uint8_t(levels[0]), uint8_t(levels[1]), uint8_t(levels[2]));
}

// The record keeps a bare pointer to `effects` and does not own it: the caller's selection has to
// outlive the record.
SourceRecord RecordOf(SourceKind kind, const EffectSelection& effects)
{
    auto record = std::make_shared<SOURCE_GRAPH_PARAM>();
    record->nKind = kind;
    record->pColourAdjust = &effects;
    record->nPresentedFrames = 1;
    return record;
}

} // namespace

// Decodes one picture, gives it to the mixer as a still source and writes the mixed frames. The
// numbers are checked first, so a bad one fails before anything is decoded.
void WriteMix(const Request& request)
{
    if (request.effect < 0 || request.effect > 45)
        throw ProbeError("not an effect (0 to 45): " + QString::number(request.effect));
    if (request.scene < 0 || request.scene > 6)
        throw ProbeError("not a scene (0 to 6): " + QString::number(request.scene));
    const COLORREF tint = request.tint.isEmpty() ? EffectSelection::kNoColourAdjust : ParseTint(request.tint);
    const QImage picture = PictureAt(request.file, request.seek);

    // Both `params` and the source records point to this object, so it is declared before the
    // engine and destroyed after it.
    EffectSelection effects;
    effects.colourAdjust = tint;
    effects.karaokeScene = request.scene;
    effects.postProcessingKind = request.effect;
    MixerPreviewParams params{kOutputSize.width(), kOutputSize.height(), kOutputRate, &effects};
    params.postProcessingId = PostProcessingIdOfIndex(request.effect);
    {
        // The table is a shared instance, so its defaults are built under its mutex. The block
        // ends the lock before the engine is made.
        Effect3DParamTable& table = Effect3DParamTable::Instance();
        std::lock_guard lock(table.Mutex());
        table.BuildDefaults(kOutputSize);
    }

    // Declared before the engine that is made with it, and so destroyed after it.
    StillPictureTextures textures(picture);
    CMultiStreamRenderEngine engine(textures, params);
    Check(engine.ResetDevice(), "cannot make the render device");
    CMultiStreamMixerControl& mixer = engine.GetMixerControl();
    // The ids must differ: the picture is source 1, and the title, added only for a scene other
    // than 0, is source 2.
    Check(mixer.AddVideoSource(RecordOf(SourceKind::Player, effects), 1, picture.size()), "cannot add the picture");
    if (request.scene != 0) {
        // The karaoke scenes work on the title: the picture stands in for it.
        Check(mixer.AddVideoSource(RecordOf(SourceKind::KaraokeTitle, effects), 2, picture.size()),
              "cannot add the title");
    }

    OutputFile out(request.output);
    // Four bytes for each pixel: an output of 1280x720 would have rows of 5120 bytes and frames of
    // 3686400.
    const size_t rowBytes = size_t(kOutputSize.width()) * 4;
    Bytes frame(rowBytes * kOutputSize.height());
    Bytes topDown(frame.size());
    // `endl` flushes, so the size is out before the first frame is mixed.
    std::cout << kOutputSize.width() << 'x' << kOutputSize.height() << std::endl;
    for (int i = 0; i < request.frames; ++i) {
        Check(engine.Render(frame), "cannot mix a frame");
        // The engine's rows come bottom first. With 720 rows, row 0 of `topDown` is row 719 of
        // `frame`.
        for (int y = 0; y < kOutputSize.height(); ++y)
            std::copy_n(&frame[size_t(kOutputSize.height() - 1 - y) * rowBytes], rowBytes, &topDown[y * rowBytes]);
        Check(out.Write(topDown), "cannot write " + request.output);
    }
}
