/*
 * Formats the two-line row texts of the slide lists, tells pictures by their extension, and stores
 * the local list in the profile as numbered entries with a count.
 */
#include "effects/SlideLists.h"

#include "platform/base/Paths.h"

#include <QFileInfo>

namespace {

const QString kRecentSection = QStringLiteral("Recent Slide List");
const QString kCount = QStringLiteral("Count");
constexpr int64_t kMebibyte = 1024 * 1024;

QString EntryName(int index)
{
    return QStringLiteral("File%1").arg(index);
}

} // namespace

// Sizes are rounded down: 1048575 bytes show as 1023KB, 1048576 as 1MB. The state is filled in
// last and the name is appended, so a percent sign in either is not taken for a place marker.
QString FormatSlideItemText(int index, int64_t size, const QString& state, const QString& fileName)
{
    const QString first = size < kMebibyte ? QStringLiteral("%1#%2KB(%3)").arg(index).arg(size / 1024).arg(state)
                                           : QStringLiteral("%1#%2MB(%3)").arg(index).arg(size / kMebibyte).arg(state);
    QString name = QFileInfo(fileName).fileName();
    if (name.endsWith(QStringLiteral(".duv"), Qt::CaseInsensitive))
        name.chop(4);
    return first + QStringLiteral("\r\n") + name;
}

QString FormatSlideItemPercent(int index, int64_t size, int percent, const QString& fileName)
{
    return FormatSlideItemText(index, size, QStringLiteral("%1%").arg(percent), fileName);
}

bool IsSlideImageFile(const QString& path)
{
    static const QStringList kExtensions = {".jpg", ".bmp", ".tga", ".png", ".gif"};
    return kExtensions.contains(LowerCaseExtension(path));
}

QStringList LoadRecentSlides(const Profile& profile)
{
    QStringList paths;
    const int count = profile.ReadInt(kRecentSection, kCount, 0);
    for (int i = 0; i < count; ++i) {
        const QString path = profile.ReadString(kRecentSection, EntryName(i));
        if (path.isEmpty())
            break;
        paths.push_back(path);
    }
    return paths;
}

// The old section goes first, so a shorter list leaves no entries of a longer one behind. A failed
// write does not stop the following ones; the first failure is returned, unless the batch itself
// failed.
HRESULT SaveRecentSlides(Profile& profile, const QStringList& paths)
{
    HRESULT written = S_OK;
    const HRESULT batched = profile.Batch([&] {
        const auto keep = [&](HRESULT result) {
            if (Failed(result) && !Failed(written))
                written = result;
        };
        keep(profile.DeleteSection(kRecentSection));
        for (int i = 0; i < paths.size(); ++i)
            keep(profile.WriteString(kRecentSection, EntryName(i), paths[i]));
        keep(profile.WriteInt(kRecentSection, kCount, int(paths.size())));
    });
    return Failed(batched) ? batched : written;
}
