// A slide show's list file as the panel reads it, its records as they are packed, and the texts of their rows.

#include "content/ProductContext.h"
#include "effects/SlideLists.h"
#include "harness/FuzzHarness.h"

namespace {

void ShowRecords(const std::vector<SlideListRecord>& records)
{
    int index = 0;
    for (const SlideListRecord& record : records) {
        FormatSlideItemText(index, record.size, QStringLiteral("Local"), record.name + ".duv");
        FormatSlideItemPercent(index++, record.size, record.state, record.name);
        SlidePackagePath(record.name);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartApplication();
    static const CProductContext product;
    const ByteSpan input = InputOf(data, size);
    const QString path = InputPath(".lst");
    ServeInMemory(path, input);
    ShowRecords(ReadSlideListFile(path));
    ServeInMemory({}, {});
    ShowRecords(ParseSlideListRecords(input));
    return 0;
}
