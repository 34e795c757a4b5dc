#pragma once

// The two layers of a slide show. The slide layer shows the current picture, moved by the mixer or drawn through one
// of the drawn transitions from the previous one; the mask layer shows a frozen copy of the slide that was on screen
// and then takes it away through its alpha, with a uniform fade or a wipe along a grey mask picture.
//
// The change of a slide: the panel sets the slide record's `nChangePending`; the mixer captures the slide as shown and
// hands it to the panel, which gives it to the mask layer (`frozenFrame`) and calls its `SetSource`: the hold begins,
// and the mask layer is fully opaque. Once the mask layer has shown a few frames the mixer says so, and the panel gives
// the slide layer its next picture. After its third frame the slide layer releases the hold, and the fade or wipe runs
// for the mask record's `fFadeTime`.

#include "content/MemoryFile.h"
#include "content/Pictures.h"
#include "filters/product/sources/ProductSource.h"
#include "filters/product/sources/SlideTransitions.h"

#include <atomic>
#include <mutex>

/// Shared by every layer: 1 while a mask layer is held opaque; 0 once released after a moving slide, 2 after a drawn
/// transition.
enum class SlideHold : int { Released = 0, Held = 1, ReleasedAfterDrawing = 2 };
std::atomic<SlideHold>& SlideTransitionHold();

struct ISlideTransitionSourceFilter : IProductSourceFilter {
    static constexpr IID kIid = "01E5CBAE-8CEB-4F6F-8A03-664E944A3FA5"_guid;

    /// Takes the record's current picture (or, for a mask layer, its frozen frame and mask). The first record gives
    /// the stream its size for good. E_POINTER for none.
    virtual HRESULT SetSource(SourceRecord record) = 0;
};

/// The easing of a slide's movement.
enum class SlideEasing { Linear = 0, FastStart = 1, Steep = 2, Sine = 3 };
float EaseSlideMovement(SlideEasing easing, float p);

/// The part of `picture` that has the aspect of `output`, centred.
QRect CropToOutputAspect(QSize picture, QSize output);

class CSlideTransitionSourceFilterPin : public CProductSourcePin {
public:
    using CProductSourcePin::CProductSourcePin;

    HRESULT SetSource(SourceRecord record);

    /// The next slide takes this transition, moving evenly, instead of drawing one: for developer tools.
    void FixNextTransition(int id);
    int FrameCount() const;

private:
    struct SlideFrame {
        Bytes pixels; ///< Output size, the bottom row first; empty until it is decoded.
        std::chrono::milliseconds delay{0};
    };

    HRESULT OnThreadCreate() override;
    HRESULT FillBuffer(IMediaSample& sample) override;

    void FreePicture();
    void LoadSlidePicture();
    void LoadTransitionMask();
    /// Opens a package as the picture inside it, which is then served from memory; other paths stay as they are.
    QString OpenPackedSlide(const QString& path);
    std::optional<SlideFrame> PrepareFrame(QImage picture, std::chrono::milliseconds delay) const;
    /// Frame n of an animation; the first few are kept, the rest decoded again as the loop comes to them.
    const SlideFrame* AnimationFrame(size_t n);
    void UpdateMoveProgress(float t);
    void DrawSlideFrame(ConstFrame source);
    void ApplyMaskAlpha(float t);
    std::chrono::milliseconds FramePeriodOfRecord() const;

    mutable std::mutex m_lock; ///< After the filter's lock; guards everything below.
    SourceRecord m_source;
    QSize m_size;
    int64_t m_streamClock = 0; ///< 100 ns units.
    int64_t m_delivered = 0;
    std::chrono::steady_clock::time_point m_due; ///< When the frame after the last one sent is due.

    std::vector<SlideFrame> m_frames; ///< The first frames of the picture.
    size_t m_frameCount = 0;          ///< 0 without a picture.
    std::unique_ptr<PictureReader> m_animation;
    size_t m_animationNext = 0; ///< The frame that `m_animation` gives next.
    SlideFrame m_streamed;      ///< An animation's frame beyond those kept.
    size_t m_streamedIndex = SIZE_MAX;

    Bytes m_mask; ///< Grey, output size, the bottom row first; empty for a fade.
    Bytes m_alpha;
    Bytes m_output; ///< What went out last, before its alpha.
    bool m_masked = false;
    bool m_wipe = false;

    QString m_currentPath;
    QString m_previousPath;
    std::unique_ptr<CMemoryFile> m_package;

    SlideEasing m_easing = SlideEasing::Linear;
    float m_transitionStart = 0; ///< ms of the stream clock.
    float m_progress = 1;
    std::unique_ptr<SlideTransitionDrawer> m_drawer;
    std::optional<int> m_fixedTransition;
};

class CSlideTransitionSourceFilter final
    : public CProductSourceFilter<ISlideTransitionSourceFilter, CSlideTransitionSourceFilterPin> {
public:
    static constexpr CLSID kClsid = "E9AD1CCF-8F2E-415E-A7C6-E5289AE04D09"_guid;

    CSlideTransitionSourceFilter() : CProductSourceFilter(kClsid) {}

    HRESULT SetSource(SourceRecord record) override
    {
        if (!record)
            return E_POINTER;
        CAutoLock lock(StateLock());
        return OutputPin().SetSource(std::move(record));
    }
};
