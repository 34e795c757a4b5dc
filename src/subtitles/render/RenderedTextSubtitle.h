#pragma once

#include "subtitles/subpic/SubPicImpl.h"
#include "subtitles/text/SimpleTextSubtitle.h"

#include <memory>

/// The provider for every text format: the model, made drawable. All use of it, that of the model too, is under the
/// lock that it was made with. Drawing text needs a `QGuiApplication`, and works on any thread.
class CRenderedTextSubtitle : public CSimpleTextSubtitle, public ISubPicProviderImpl, public ISubStream {
public:
    explicit CRenderedTextSubtitle(CCritSec* lock);
    ~CRenderedTextSubtitle() override;

    void* NonDelegatingQueryInterface(const IID& iid) override;

    void Clear() override;
    /// Drops all that has been laid out, as is needed after a style has changed.
    void Deinit();

    /// A position is the index of a segment plus one.
    SubPosition GetStartPosition(REFERENCE_TIME time, double fps) override;
    SubPosition GetNextPosition(SubPosition position) override;
    REFERENCE_TIME GetStart(SubPosition position, double fps) override;
    REFERENCE_TIME GetStop(SubPosition position, double fps) override;
    bool IsAnimated(SubPosition) override { return true; }
    HRESULT Render(const SubPicBufferDesc& target, REFERENCE_TIME time, double fps, QRect& bounds) override;

    CLSID GetClassID() const override { return CLSID_RenderedTextSubtitle; }
    int GetStreamCount() override { return 1; }
    Result<SubStreamInfo> GetStreamInfo(int index) override;
    int GetStream() override { return 0; }
    HRESULT SetStream(int index) override { return index == 0 ? S_OK : E_FAIL; }
    HRESULT Reload() override;

private:
    struct Layout;

    void OnEntriesChanged() override { Deinit(); }
    void SetFrameSize(const SubPicBufferDesc& target);
    void TrimCache(int64_t now, double fps);

    std::unique_ptr<Layout> m_layout; ///< Null until something is rendered.
};
