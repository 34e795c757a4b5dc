#pragma once

#include <QSize>
#include <QString>

#include <cstdint>

/// The format of the mixed picture, and so of the virtual camera and of recordings. Stored and shared as it is.
struct VCamConfig {
    static constexpr QSize kSmallest{80, 60};
    static constexpr QSize kLargest{1280, 720};
    static constexpr float kLowestRate = 1;
    static constexpr float kHighestRate = 50;

    uint32_t flags = 0;
    int32_t width = 352;
    int32_t height = 288;
    float frameRate = 25;

    bool operator==(const VCamConfig&) const = default;
    QSize Size() const { return {width, height}; }
    /// Of a 32-bit frame, for a configuration within the limits.
    size_t FrameBytes() const { return size_t(width) * size_t(height) * 4; }

    /// The nearest configuration within the limits; the defaults for one without a size or a rate.
    VCamConfig Limited() const;

    /// The stored configuration, within the limits.
    static VCamConfig Load();
};
static_assert(sizeof(VCamConfig) == 16);

/// The camera's settings are always in the key store, where the camera's library finds them in any program.
QString CameraSettingsKey();

/// The name under which programs list the camera.
QString CameraFriendlyName();
