/*
 * Keeps a list of video sources in drawing rank and mixes their latest pictures into one output
 * frame, either on the graphics device or, for a lone main picture, straight into memory. A frame
 * starts by noting a left-out title and collecting the captures that are due, then draws from the
 * bottom layer to the top. The device path hands those captures back to the caller, who asks for
 * them with `RenderSourceOfKind` after reading the frame back; the processor path settles them
 * itself. Both paths end in `TakeCapture`, which uses the shared `m_capture` buffer. Public
 * methods that touch the list take `m_mutex`, and the private helpers count on it being held.
 */
#include "preview/mixer/MultiStreamMixerControl.h"

#include "platform/stock/video/Nv24ToBgra.h"
#include "preview/mixer/Darkness.h"

using gfx::Blend;

namespace {

// Length of one swell of the main picture, counted in the picture's own frames: at 25 frames a
// second it takes 225 of them.
constexpr float kAnimationSeconds = 9;
/// After this many frames a dark picture has to do.
constexpr int64_t kLongestDarkStart = 7200;

} // namespace

/// Runs `action` under the lock, on the source's place in the list.
template <class Answer, class Self, class Action>
Answer CMultiStreamMixerControl::WithFrame(Self& self, SourceId id, Action action)
{
    // The mutex is not recursive, so an action must not call a public method that locks it again.
    // The iterator it gets is good only until the list changes.
    std::lock_guard lock(self.m_mutex);
    if (const auto frame = std::ranges::find(self.m_frames, id, &Frame::Id); frame != self.m_frames.end())
        return action(frame);
    // The branch is chosen at compile time, since a plain HRESULT takes the code as it is while a
    // `Result` has to be given a `Failure`.
    if constexpr (std::same_as<Answer, HRESULT>)
        return VFW_E_NOT_FOUND;
    else
        return Failure{VFW_E_NOT_FOUND};
}

// The list

HRESULT CMultiStreamMixerControl::AddVideoSource(SourceRecord source, SourceId id, QSize imageSize)
{
    if (imageSize.isEmpty())
        return E_UNEXPECTED;
    std::lock_guard lock(m_mutex);
    // A known id keeps its place and its old record; `source` is moved from only when a frame is
    // created. A new frame goes to the end of the list, which is Z order 0 and moves the others up
    // by one.
    const auto known = std::ranges::find(m_frames, id, &Frame::Id);
    Frame& frame = known != m_frames.end() ? *known : m_frames.emplace_back(std::move(source), id);
    frame.Reload(imageSize, m_params);
    return S_OK;
}

HRESULT CMultiStreamMixerControl::DeleteVideoSource(SourceId id)
{
    return WithFrame<HRESULT>(*this, id, [&](auto frame) {
        m_frames.erase(frame);
        return S_OK;
    });
}

bool CMultiStreamMixerControl::HasSourceOfKind(SourceKind kind) const
{
    std::lock_guard lock(m_mutex);
    return std::ranges::count(m_frames, kind, &Frame::Kind) != 0;
}

Result<QRectF> CMultiStreamMixerControl::GetOutputRect(SourceId id) const
{
    return WithFrame<Result<QRectF>>(*this, id, [](auto frame) { return frame->Destination(); });
}

HRESULT CMultiStreamMixerControl::SetOutputRect(SourceId id)
{
    return WithFrame<HRESULT>(*this, id, [&](auto frame) {
        frame->UpdateDestination(m_params);
        return S_OK;
    });
}

Result<QRectF> CMultiStreamMixerControl::GetIdealOutputRect(SourceId id, QSize area) const
{
    if (area.isEmpty())
        return Failure{E_INVALIDARG};
    return WithFrame<Result<QRectF>>(*this, id, [area](auto frame) {
        // A 1920x1080 picture in an 800x800 area is fitted to 800x450, which gives a rectangle 1
        // wide and 0.5625 high with its top at 0.21875. The empty area was turned away above
        // because its sides are divisors here.
        const QSizeF fitted = QSizeF(frame->ImageSize()).scaled(area, Qt::KeepAspectRatio);
        QRectF rect(0, 0, fitted.width() / area.width(), fitted.height() / area.height());
        rect.moveCenter({0.5, 0.5});
        return rect;
    });
}

Result<int> CMultiStreamMixerControl::GetZOrder(SourceId id) const
{
    // The list runs from the highest rank down, so the last frame has 0 and the first of three has
    // 2.
    return WithFrame<Result<int>>(*this, id, [&](auto frame) { return int(m_frames.end() - frame) - 1; });
}

HRESULT CMultiStreamMixerControl::SetZOrder(SourceId id, size_t z)
{
    return WithFrame<HRESULT>(*this, id, [&](auto frame) {
        // Too large a `z` means the top place. The list holds at least the frame just found, so
        // the size less one cannot wrap.
        const auto place = m_frames.end() - 1 - ptrdiff_t(std::min(z, m_frames.size() - 1));
        if (place == frame)
            return S_FALSE;
        // Rotating moves this one frame and keeps the order of the rest. With A, B, C in the list,
        // giving C the Z order 2 makes `place` the first position and the list C, A, B; giving A
        // the Z order 0 makes it B, C, A.
        if (place < frame)
            std::rotate(place, frame, frame + 1);
        else
            std::rotate(frame, frame + 1, place + 1);
        return S_OK;
    });
}

Result<float> CMultiStreamMixerControl::GetAlpha(SourceId id) const
{
    return WithFrame<Result<float>>(*this, id, [](auto frame) { return frame->Alpha(); });
}

HRESULT CMultiStreamMixerControl::SetAlpha(SourceId id, float alpha)
{
    return WithFrame<HRESULT>(*this, id, [alpha](auto frame) {
        frame->SetAlpha(alpha);
        return S_OK;
    });
}

// The pointers lead into `m_frames`, so they hold only under the lock and until a source is added
// or deleted. They keep the list's order, so the first has the highest Z order of its kind.
std::vector<CMultiStream_Frame*> CMultiStreamMixerControl::FramesOfKind(SourceKind kind)
{
    std::vector<Frame*> found;
    for (Frame& frame : m_frames) {
        if (frame.Kind() == kind && frame.HasFrames())
            found.push_back(&frame);
    }
    return found;
}

CMultiStream_Frame* CMultiStreamMixerControl::FirstOfKind(SourceKind kind)
{
    const std::vector<Frame*> frames = FramesOfKind(kind);
    return frames.empty() ? nullptr : frames.front();
}

Result<std::shared_ptr<const gfx::Texture>> CMultiStreamMixerControl::GetTextureOfKind(gfx::Context& context,
                                                                                       SourceKind kind)
{
    std::lock_guard lock(m_mutex);
    // A null answer is a success here: the caller has to test the pointer as well as the result.
    if (const Frame* frame = FirstOfKind(kind))
        return m_textures.GetTexture(context, frame->Id(), {});
    return nullptr;
}

// Drawing

Result<CMultiStreamMixerControl::CaptureRequests> CMultiStreamMixerControl::Render(gfx::Context& context,
                                                                                   const gfx::Texture* title)
{
    std::lock_guard lock(m_mutex);
    NoteTitleLeftOut();
    // Before the drawing, so that a source whose first frame comes meanwhile is not captured without a layout.
    CaptureRequests requests = CollectCaptureRequests();
    // The order is the stacking, from bottom to top: main layer, the inset that goes below the
    // packages, packages, the inset above them, title. The first failure ends the frame.
    const auto drawLayers = [&] {
        RETURN_IF_FAILED(DrawMainLayer(context));
        RETURN_IF_FAILED(DrawPictureInPicture(context, true));
        RETURN_IF_FAILED(DrawPackageLayers(context));
        RETURN_IF_FAILED(DrawPictureInPicture(context, false));
        return DrawTitle(context, title);
    };
    if (const HRESULT result = drawLayers(); Failed(result))
        return Failure{result};
    return requests;
}

bool CMultiStreamMixerControl::RenderOnProcessor(MutableByteSpan frame)
{
    std::lock_guard lock(m_mutex);
    const QSize output(m_params.width, m_params.height);
    const size_t frameBytes = size_t(output.width()) * output.height() * sizeof(uint32_t);
    // An empty or short buffer is refused before anything is written; a longer one is filled only
    // up to `frameBytes`.
    if (frame.size() < frameBytes)
        return false;
    NoteTitleLeftOut();
    // Until a source presents its first picture the frame is the background alone, as the device would clear it.
    if (std::ranges::none_of(m_frames, &Frame::HasFrames)) {
        FillAround(frame, {});
        return true;
    }
    Frame* const player = OnlyMainPicture();
    if (!player || OthersAreCaptured())
        return false;
    player->LayOutAsMainPicture(m_params);
    const gfx::Quad& quad = player->Quad();
    // The quad must be laid out first, because the covered pixels decide the size the picture is
    // scaled to. An area reaching past the output is refused, as the rows below are written
    // without clipping.
    const QRect area = gfx::CoveredPixels(quad, output);
    if (quad.tint != gfx::Quad().tint || quad.opacity != gfx::Quad().opacity || area.isEmpty() ||
        !QRect(QPoint(), output).contains(area))
        return false;
    const auto picture = m_textures.ScaledPictureOf(player->Id(), area.size());
    if (!picture)
        return false;

    // Collecting marks the players as analysed, so it waits until no more refusals can follow.
    // Done earlier, a refused frame would have used up the request, and `Render` would not find it
    // again.
    const CaptureRequests requests = CollectCaptureRequests();
    FillAround(frame, area);
    // Rows bottom-up, as the device's target reads back.
    const ptrdiff_t pitch = ptrdiff_t(output.width()) * ptrdiff_t(sizeof(uint32_t));
    // The top row is the last one in memory. With an output of 4x3 pixels a row takes 16 bytes, so
    // row 0 starts at byte 32 and row 2 at byte 0; the negative pitch below walks the same way.
    uint8_t* const top = frame.data() + pitch * (output.height() - 1);
    Nv24ToBgra(picture->pixels, top - area.top() * pitch + area.left() * ptrdiff_t(sizeof(uint32_t)), -pitch);

    // The main picture drawn again over a frame of it alone is the same frame.
    if (!requests.empty()) {
        // This stands in for `CaptureRenderTarget`: `TakeCapture` expects the size, the pixels and
        // the raised count to be in place.
        m_capture.size = output;
        m_capture.pixels.assign(frame.begin(), frame.begin() + ptrdiff_t(frameBytes));
        ++player->Source().nCaptures;
        TakeCapture(player->Source(), SourceKind::Player, CaptureReason::None);
    }
    return true;
}

// An empty `area` has its bottom above its top, so no row crosses it and the whole frame gets the
// background. The buffer must hold the full output, and a filled area must lie inside it.
void CMultiStreamMixerControl::FillAround(MutableByteSpan frame, const QRect& area) const
{
    const QSize output(m_params.width, m_params.height);
    // Read once, so that a colour set from another thread meanwhile cannot split the frame.
    const COLORREF background = m_background;
    // A COLORREF has red in its lowest byte and the pixel has blue there, so 0x00112233 becomes
    // 0xFF332211.
    const uint32_t backgroundPixel =
        0xFF000000u | uint32_t(RedOf(background)) << 16 | uint32_t(GreenOf(background)) << 8 | BlueOf(background);
    const ptrdiff_t pitch = ptrdiff_t(output.width()) * ptrdiff_t(sizeof(uint32_t));
    uint8_t* const top = frame.data() + pitch * (output.height() - 1);
    for (int y = 0; y < output.height(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(top - y * pitch);
        const bool crossesPicture = y >= area.top() && y <= area.bottom();
        std::fill(row, row + (crossesPicture ? area.left() : output.width()), backgroundPixel);
        // `QRect::right` is the last column inside. For columns 2 to 5 of 8, the fills cover 0 to
        // 1 and 6 to 7.
        if (crossesPicture)
            std::fill(row + area.right() + 1, row + output.width(), backgroundPixel);
    }
}

// Slides, their mask and the background need no test, since `DrawMainLayer` does not reach them
// once there is a player. Having no inset also means that the main picture is not animated, so the
// plain layout is enough for the caller.
CMultiStreamMixerControl::Frame* CMultiStreamMixerControl::OnlyMainPicture()
{
    constexpr SourceKind kDrawnOver[] = {SourceKind::ScreenCapture, SourceKind::PictureInPicture,
                                         SourceKind::PackageImage, SourceKind::PackageMovie};
    const auto shown = [&](SourceKind kind) { return FirstOfKind(kind) != nullptr; };
    const auto showsTitle = [](const Frame* frame) { return frame->Source().Placement().showsTitle; };
    if (std::ranges::any_of(kDrawnOver, shown) ||
        (!m_leaveTitleOut && std::ranges::any_of(FramesOfKind(SourceKind::KaraokeTitle), showsTitle)))
        return nullptr;
    return FirstOfKind(SourceKind::Player);
}

void CMultiStreamMixerControl::NoteTitleLeftOut()
{
    const auto showsTitle = [](const Frame* frame) { return frame->Source().Placement().showsTitle; };
    m_titleLeftOut = m_leaveTitleOut && std::ranges::any_of(FramesOfKind(SourceKind::KaraokeTitle), showsTitle);
}

// Looks without changing anything, unlike `CollectCaptureRequests`, so a frame can still be
// refused afterwards.
bool CMultiStreamMixerControl::OthersAreCaptured()
{
    const auto isChanging = [](const Frame* slide) { return slide->Source().nChangePending != 0; };
    return FirstOfKind(SourceKind::CaptureOnly) || std::ranges::any_of(FramesOfKind(SourceKind::Slide), isChanging);
}

HRESULT CMultiStreamMixerControl::Draw(gfx::Context& context, const Frame& frame, const gfx::Quad& quad, Blend blend,
                                       bool once)
{
    // An empty size asks for the picture as it is, for use on several quads. A source without a
    // picture yet is passed over and does not fail the frame.
    const auto texture = m_textures.GetTexture(context, frame.Id(), once ? context.DrawnSize(quad) : QSize());
    if (texture && *texture)
        context.Draw(**texture, quad, blend);
    return texture.Code();
}

// The first kind present wins: screen capture, then the player, then the slides with their mask.
// The background is drawn only when there are neither slides nor a mask.
HRESULT CMultiStreamMixerControl::DrawMainLayer(gfx::Context& context)
{
    if (const Frame* screen = FirstOfKind(SourceKind::ScreenCapture))
        return Draw(context, *screen, screen->Quad(), Blend::Opaque, true);
    if (Frame* player = FirstOfKind(SourceKind::Player))
        return DrawMainPicture(context, *player);

    const std::vector<Frame*> slides = FramesOfKind(SourceKind::Slide);
    for (Frame* slide : slides) {
        slide->LayOutAsSlide();
        RETURN_IF_FAILED(Draw(context, *slide, slide->Quad(), Blend::Opaque));
    }
    if (const Frame* mask = FirstOfKind(SourceKind::SlideMask))
        return Draw(context, *mask, mask->Quad(), Blend::Alpha);
    Frame* background = FirstOfKind(SourceKind::Background);
    return background && slides.empty() ? DrawMainPicture(context, *background) : S_OK;
}

HRESULT CMultiStreamMixerControl::DrawMainPicture(gfx::Context& context, Frame& frame)
{
    frame.LayOutAsMainPicture(m_params);
    AnimateMainPicture(frame);
    // The first package image with holes decides: the main picture is drawn once into each of its
    // windows and not as a whole. Those draws leave `once` unset because one texture serves
    // several quads.
    for (const Frame* image : FramesOfKind(SourceKind::PackageImage)) {
        const std::vector<RECT> windows = image->Source().holeRects.Get();
        for (const RECT& window : windows)
            RETURN_IF_FAILED(Draw(context, frame, image->MosaicCell(window), Blend::Opaque));
        if (!windows.empty())
            return S_OK;
    }
    return Draw(context, frame, frame.Quad(), Blend::Opaque, true);
}

void CMultiStreamMixerControl::AnimateMainPicture(Frame& frame)
{
    const auto asks = [](const Frame* inset) { return inset->Source().Placement().animatesMainPicture; };
    // A rate of 0 gives a period of 0, which has to leave before the remainder below is taken.
    const int64_t period = int64_t(frame.Source().fFrameRate * kAnimationSeconds);
    if (period <= 0 || std::ranges::none_of(FramesOfKind(SourceKind::PictureInPicture), asks))
        return;
    // The counter moves only in animated frames, so an interrupted swell goes on where it stopped.
    // With a period of 225 the progress runs from 0 to 224/225, and the cycle number rises at each
    // step 0, the very first included.
    const int64_t step = m_animatedFrames++ % period;
    if (step == 0)
        ++m_animationCycle;
    frame.Swell(m_animationCycle, double(step) / double(period));
}

HRESULT CMultiStreamMixerControl::DrawPictureInPicture(gfx::Context& context, bool belowPackages)
{
    // Called once for each side of the packages. Only the first inset that belongs to the asked
    // side is drawn.
    for (Frame* inset : FramesOfKind(SourceKind::PictureInPicture)) {
        if (inset->Source().Placement().belowPackages == belowPackages) {
            inset->LayOutAsPictureInPicture();
            return Draw(context, *inset, inset->Quad(), Blend::Alpha);
        }
    }
    return S_OK;
}

HRESULT CMultiStreamMixerControl::DrawPackageLayers(gfx::Context& context)
{
    if (Frame* image = FirstOfKind(SourceKind::PackageImage)) {
        image->LayOutAsPackageLayer();
        RETURN_IF_FAILED(Draw(context, *image, image->Quad(), Blend::Alpha));
    }
    // One image is drawn but all the movies are. Additive blending lets the black parts of a movie
    // leave the picture below unchanged.
    for (Frame* movie : FramesOfKind(SourceKind::PackageMovie)) {
        movie->LayOutAsPackageLayer();
        RETURN_IF_FAILED(Draw(context, *movie, movie->Quad(), Blend::Additive));
    }
    return S_OK;
}

HRESULT CMultiStreamMixerControl::DrawTitle(gfx::Context& context, const gfx::Texture* title)
{
    // A title passed in is drawn even when the source's own is to be left out.
    if (!title && m_leaveTitleOut)
        return S_OK;
    for (Frame* frame : FramesOfKind(SourceKind::KaraokeTitle)) {
        if (!frame->Source().Placement().showsTitle)
            continue;
        frame->LayOutAsTitle();
        if (!title)
            return Draw(context, *frame, frame->Quad(), Blend::Alpha);
        context.Draw(*title, frame->Quad(), Blend::Alpha);
        break;
    }
    return S_OK;
}

// Captures

CMultiStreamMixerControl::CaptureRequests CMultiStreamMixerControl::CollectCaptureRequests()
{
    CaptureRequests requests;
    if (FirstOfKind(SourceKind::CaptureOnly))
        requests.push_back(SourceKind::CaptureOnly);
    const auto isChanging = [](const Frame* slide) { return slide->Source().nChangePending != 0; };
    if (std::ranges::any_of(FramesOfKind(SourceKind::Slide), isChanging))
        requests.push_back(SourceKind::Slide);

    bool unanalysed = false;
    // The flag is claimed by the exchange, so a player is asked for once until `AnalyzeCapture`
    // clears it again. `|=` keeps the exchange running for every player, where `||` would skip
    // those after the first hit.
    for (const Frame* player : FramesOfKind(SourceKind::Player))
        unanalysed |= !player->Source().bAnalysed.exchange(true);
    if (unanalysed)
        requests.push_back(SourceKind::Player);
    return requests;
}

HRESULT CMultiStreamMixerControl::RenderSourceOfKind(gfx::Context& context, SourceKind kind, CaptureReason reason)
{
    std::lock_guard lock(m_mutex);
    // The lock was released after the mixing, so the source may be gone by now; that is no error.
    const Frame* frame = FirstOfKind(kind);
    if (!frame)
        return S_OK;
    SOURCE_GRAPH_PARAM& source = frame->Source();
    // Mostly the quad of the mixed frame, so that a picture that went up at the size it shows at serves again.
    RETURN_IF_FAILED(Draw(context, *frame, frame->Quad(), Blend::Opaque, true));
    RETURN_IF_FAILED(CaptureRenderTarget(context, source));
    TakeCapture(source, kind, reason);
    return S_OK;
}

void CMultiStreamMixerControl::TakeCapture(SOURCE_GRAPH_PARAM& source, SourceKind kind, CaptureReason reason)
{
    // The owner may reset the stage at any moment, and must not see it move on from there.
    int stage = source.nChangePending;
    // Stage 0 means that no change is pending. Going from 1 to 2 tells the owner, and later stages
    // only count on. If the owner resets the value between the load and the exchange, the exchange
    // fails and nothing is announced.
    if (stage != 0 && source.nChangePending.compare_exchange_strong(stage, stage + 1) && stage == 1)
        Announce(source, CaptureReason::None);
    // Both this and the announcement above read `m_capture`, so they come before it is handed
    // over.
    if (kind == SourceKind::Player)
        AnalyzeCapture(source, reason);
    // The record takes the pixels, and its previous ones are read back into next time.
    m_capture = source.lastFrame.Exchange(std::move(m_capture));
}

HRESULT CMultiStreamMixerControl::CaptureRenderTarget(gfx::Context& context, SOURCE_GRAPH_PARAM& source)
{
    m_capture.size = {m_params.width, m_params.height};
    // Four bytes a pixel, so 640x480 takes 1,228,800. A buffer that came back from the record with
    // that size is used again without allocating.
    m_capture.pixels.resize(size_t(m_params.width) * m_params.height * sizeof(uint32_t));
    RETURN_IF_FAILED(context.ReadBack(m_capture.pixels));
    ++source.nCaptures;
    return S_OK;
}

void CMultiStreamMixerControl::AnalyzeCapture(SOURCE_GRAPH_PARAM& source, CaptureReason reason)
{
    // Clearing the flag makes the next frame ask for another capture, so a film that opens in
    // black is tried until a brighter picture comes or 7200 frames have passed, which is 240
    // seconds at 30 a second. A dark picture is announced only when a reason was given.
    if (source.bAnalysed && source.nPresentedFrames < kLongestDarkStart && IsDarkPicture(m_capture.pixels))
        source.bAnalysed = false;
    if (reason != CaptureReason::None || source.bAnalysed)
        Announce(source, reason);
}

void CMultiStreamMixerControl::Announce(const SOURCE_GRAPH_PARAM& source, CaptureReason reason)
{
    // The owner is called with `m_mutex` held, so its handler must not call back into a method
    // that takes the lock. The pixels are still in `m_capture` at this point.
    if (source.onCaptured)
        source.onCaptured({reason, source.pszFile, m_capture});
}
