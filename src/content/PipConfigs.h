#pragma once

// The settings of the picture in picture: where the second picture lies, how it is shaped and how its background is
// cut away. The panel owns and stores them; the source's filter and the mixer read them while the source runs.

#include "content/SourceGraphParam.h"
#include "platform/base/Bytes.h"
#include "platform/base/Guarded.h"

#include <functional>
#include <optional>

struct PIP_CONFIGS {
    /// Fractions of the output's width and height.
    float offsetX = 0;
    float offsetY = 0;
    /// The picture's size as a fraction of the output.
    float scale = 1;
    uint8_t opacity = 255;
    int32_t movieVolume = 100; ///< 0 to 100.
    int32_t borderThreshold = 16;
    int32_t bwThreshold = 210;
    /// The size of the blur of the shape and of the cut-out mask; 0 for none.
    int32_t channelSmoothing = 4;
    int32_t kxThreshold = 24;
    int32_t maskFunction = 0; ///< 0 channel file, 1 remove white, 2 remove black.
    bool effectOverPip = true;
    bool dynamicBackground = true;
    bool openAtStart = false;

    bool operator==(const PIP_CONFIGS&) const = default;

    /// Every field but `openAtStart`.
    void SetDefaults();
};

/// The stored record's length.
inline constexpr size_t kPipConfigsBytes = 52;

/// The stored form: little-endian, two empty 4-byte slots after the opacity's padding.
Bytes SerializePipConfigs(const PIP_CONFIGS& configs);
/// Empty unless `bytes` is exactly one record. Each field is brought into its range, and one that is not a number
/// takes its default; the mask function is not restored.
std::optional<PIP_CONFIGS> ParsePipConfigs(ByteSpan bytes);

/// The panel's record, as the source's graph and the mixer share it.
class PipSettings final : public SourceOwner {
public:
    PIP_CONFIGS Get() const { return m_configs.Get(); }
    void Set(const PIP_CONFIGS& configs) { m_configs.Set(configs); }

    /// The source's file path or camera name.
    QString SourceName() const { return m_sourceName.Get(); }
    void SetSourceName(const QString& name) { m_sourceName.Set(name); }
    /// The shape's file.
    QString MaskPath() const { return m_maskPath.Get(); }
    void SetMaskPath(const QString& path) { m_maskPath.Set(path); }

    LayerPlacement Placement() const override;

    /// Told on the streaming thread how far the learning of the empty scene has come, from 0 to 1. Set before the
    /// settings are shared.
    std::function<void(float)> onRemovalProgress;

private:
    Guarded<PIP_CONFIGS> m_configs;
    Guarded<QString> m_sourceName;
    Guarded<QString> m_maskPath;
};
