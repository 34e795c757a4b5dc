#pragma once

#include "platform/base/Time.h"

#include <QString>

#include <optional>

/// Watches one recording for a disk that fills up and for an AVI file that outgrows its format.
class RecordingGuard {
public:
    /// May be asked at any rate: it looks at the disk on the first call and then every ten seconds, and answers false
    /// in between.
    bool MustStopRecording(const QString& path, REFERENCE_TIME now = SteadyTime());

private:
    std::optional<REFERENCE_TIME> m_lastCheck;
};
