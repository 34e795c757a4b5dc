#include "content/RecordingGuard.h"

#include "content/DataFiles.h"
#include "platform/base/Paths.h"

#include <QFileInfo>
#include <QStorageInfo>

namespace {

constexpr REFERENCE_TIME kCheckInterval = 10 * kUnitsPerSecond;
constexpr int64_t kLeastFreeBytes = 100 << 20;
constexpr int64_t kLargestAviBytes = 2'000'000'000;

} // namespace

bool RecordingGuard::MustStopRecording(const QString& path, REFERENCE_TIME now)
{
    if (m_lastCheck && now - *m_lastCheck < kCheckInterval)
        return false;
    m_lastCheck = now;

    const QStorageInfo volume(QFileInfo(path).absolutePath());
    if (volume.isReady() && volume.bytesAvailable() < kLeastFreeBytes)
        return true;
    return LowerCaseExtension(path) == ".avi" && GetFileSize64(path) > kLargestAviBytes;
}
