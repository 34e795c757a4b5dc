#include "effects/SlideLists.h"

#include "content/DataFiles.h"
#include "musicbox/Catalogue.h"
#include "platform/base/ByteReader.h"
#include "platform/base/File.h"
#include "platform/base/Paths.h"
#include "util/Inflate.h"

#include <QFileInfo>

namespace {

const QString kRecentSection = QStringLiteral("Recent Slide List");
const QString kCount = QStringLiteral("Count");
constexpr size_t kHashOffset = 15;
constexpr size_t kSizeOffset = 32;
constexpr int64_t kMebibyte = 1024 * 1024;
constexpr uint32_t kLargestListFile = 64 << 20;

QString EntryName(int index)
{
    return QStringLiteral("File%1").arg(index);
}

} // namespace

std::vector<SlideListRecord> ParseSlideListRecords(ByteSpan records)
{
    std::vector<SlideListRecord> parsed;
    while (records.size() >= SlideListRecord::kFixedBytes) {
        ByteReader in(records);
        in.Skip(kHashOffset);
        SlideListRecord record;
        std::ranges::copy(records.subspan(kHashOffset, record.hash.size()), record.hash.begin());
        in.Skip(kSizeOffset - kHashOffset);
        record.size = int32_t(in.U32LE());
        const int32_t length = int32_t(in.U32LE());
        if (in.Overrun() || length < 0 || size_t(length) > records.size() - SlideListRecord::kFixedBytes)
            break;
        record.name = GbkToDisplayText(AsText(records.subspan(SlideListRecord::kFixedBytes, size_t(length))));
        parsed.push_back(std::move(record));
        records = records.subspan(SlideListRecord::kFixedBytes + size_t(length));
    }
    return parsed;
}

std::vector<SlideListRecord> ReadSlideListFile(const QString& path)
{
    const Result<Bytes> contents = ReadWholeFile(path, kLargestListFile);
    if (!contents)
        return {};
    ByteReader in(*contents);
    const uint32_t length = in.U32LE();
    if (in.Overrun() || length > kLargestListFile)
        return {};
    // A stream that breaks off before its length is a damaged file, not a shorter list.
    const std::optional<Bytes> records = Inflate(in.Rest(), length);
    if (!records || records->size() != length)
        return {};
    return ParseSlideListRecords(*records);
}

QString SlidePackagePath(const QString& name)
{
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name.contains(QStringLiteral("..")))
        return {};
    return CreateDataSubfolder(QStringLiteral("slideshow")) + u'/' + name + QStringLiteral(".duv");
}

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
