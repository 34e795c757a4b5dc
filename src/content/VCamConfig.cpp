/*
 * Loads the stored camera configuration and forces it into the supported range, so that a missing
 * value or one of the wrong size gives the defaults.
 */
#include "content/VCamConfig.h"

#include "platform/base/ByteReader.h"
#include "platform/base/Profile.h"

VCamConfig VCamConfig::Limited() const
{
    // The negated comparison also catches a NaN rate, which a plain `<` would let through.
    if (width == 0 || height == 0 || !(frameRate >= kLowestRate))
        return {};
    const QSize size = Size().expandedTo(kSmallest).boundedTo(kLargest);
    return {flags, size.width(), size.height(), std::min(frameRate, kHighestRate)};
}

VCamConfig VCamConfig::Load()
{
    const auto stored = KeyStore::Current().Get<Bytes>(CameraSettingsKey(), "Configs");
    if (!stored || stored->size() != sizeof(VCamConfig))
        return {};
    return ByteReader(*stored).Read<VCamConfig>().Limited();
}

QString CameraSettingsKey()
{
    return kProgramKey + "\\Settings";
}

QString CameraFriendlyName()
{
    return KeyStore::Current().Get<QString>(CameraSettingsKey(), "VcamComDriverName").value_or("Melodra Capture");
}
