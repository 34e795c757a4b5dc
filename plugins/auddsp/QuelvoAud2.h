#pragma once

#include "Module.h"
#include "platform/graph/MediaObject.h"
#include "platform/graph/PropertyPages.h"

struct IQuelvoAud2 : virtual IUnknown {
    static constexpr IID kIid = kEdition.settingsIid;

    /// A stored setting, which does not change the sound.
    virtual double GetScaleFactor() const = 0;
    virtual void SetScaleFactor(double factor) = 0;
};

/// Copies PCM through, and applies the library's channel mode to it when it is stereo. Both sides have the same type.
class CQuelvoAud2 final : public CUnknown,
                          public IQuelvoAud2,
                          public IMediaObject,
                          public IWMPPluginEnable,
                          public ISpecifyPropertyPages {
public:
    void* NonDelegatingQueryInterface(const IID& iid) override;

    double GetScaleFactor() const override { return m_scaleFactor; }
    void SetScaleFactor(double factor) override { m_scaleFactor = factor; }
    void SetEnable(bool enable) override { m_enabled = enable; }
    bool GetEnable() const override { return m_enabled; }
    std::vector<CLSID> GetPages() override { return {kEdition.pageClsid}; }

    CMediaType GetType(Side side) const override;
    bool AcceptsType(Side side, const CMediaType& type) const override;
    HRESULT SetType(Side side, const CMediaType& type) override;
    void ClearType(Side side) override { m_types[size_t(side)].reset(); }
    Result<CMediaType> GetCurrentType(Side side) const override;
    Result<SizeInfo> GetSizeInfo(Side side) const override;

    bool AcceptsInput() const override { return !m_held; }
    HRESULT ProcessInput(IMediaSample& sample) override;
    Result<Produced> ProcessOutput(MutableByteSpan buffer) override;
    void Flush() override { m_held.reset(); }

private:
    struct HeldInput {
        ComPtr<IMediaSample> sample;
        ByteSpan unread;
        std::optional<REFERENCE_TIME> time;
    };

    const std::optional<CMediaType>& TypeOf(Side side) const { return m_types[size_t(side)]; }
    const std::optional<CMediaType>& TypeOpposite(Side side) const { return m_types[1 - size_t(side)]; }
    /// Gives the length that counts: that of the whole frames when the sound was changed.
    size_t ApplyChannelMode(MutableByteSpan data, const CMediaType& type) const;

    ModuleUse m_moduleUse;
    std::atomic<double> m_scaleFactor = LoadScaleFactor();
    std::atomic<bool> m_enabled = true;
    std::array<std::optional<CMediaType>, 2> m_types;
    std::optional<HeldInput> m_held;
};
