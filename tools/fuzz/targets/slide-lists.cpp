// A slide show's list file as the panel reads it, its records as they are packed, and the texts of their rows.

#include "content/ProductContext.h"
#include "effects/ContentPackages.h"
#include "effects/SlideLists.h"
#include "harness/FuzzHarness.h"

#include <cstdlib>

namespace {

void ShowRecord(int index, const PackageRecord& record)
{
    const QString name = record.Name();
    FormatSlideItemText(index, record.Size(), QStringLiteral("Local"), name + ".duv");
    FormatSlideItemPercent(index, record.Size(), record.State(), name);
    QString url;
    const QString path = MakeContentFilePath("slideshow", record, url);
    // A name that would leave the folder has no package.
    if (!path.isEmpty() && (name.contains("..") || name.contains('/') || name.contains('\\')))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartApplication();
    static const CProductContext product;
    const ByteSpan input = InputOf(data, size);
    const QString path = InputPath(".lst");
    ServeInMemory(path, input);
    int index = 0;
    for (const PackageRecord& record : LoadPackageListFile(path))
        ShowRecord(index++, record);
    ServeInMemory({}, {});
    const auto raw = std::make_shared<Bytes>(ToBytes(input));
    index = 0;
    for (const size_t offset : SplitPackageRecords(*raw))
        ShowRecord(index++, PackageRecord(raw, offset));
    return 0;
}
