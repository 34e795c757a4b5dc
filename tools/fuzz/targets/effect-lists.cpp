// The package lists of the effect and slide-show panels, as their list files are read and as raw records, with what
// the lists make of each record; and the stored queue of applied effects, whose placements must come out in range.

#include "content/ProductContext.h"
#include "effects/ContentPackages.h"
#include "effects/EffectApplyQueue.h"
#include "harness/FuzzHarness.h"

#include <cmath>
#include <cstdlib>

namespace {

void ShowRecord(const PackageRecord& record)
{
    const QString name = record.Name();
    record.HashText();
    record.Size();
    GetFileExtension(name);
    const QString path = MakeLocalEffectPath("mask", record);
    // A name that would leave the folder has no package.
    if (!path.isEmpty() && (name.contains("..") || name.contains('/') || name.contains('\\')))
        std::abort();
    MakeContentUrl("mask", record);
}

bool InRange(const EffectPlacement& placement)
{
    return std::isfinite(placement.x) && std::abs(placement.x) <= kLargestEffectOffset && std::isfinite(placement.y) &&
           std::abs(placement.y) <= kLargestEffectOffset && placement.scale >= kSmallestEffectScale &&
           placement.scale <= kLargestEffectScale;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartApplication();
    static const CProductContext product;
    const ByteSpan input = InputOf(data, size);
    const QString path = InputPath(".lst");
    ServeInMemory(path, input);
    for (const PackageRecord& record : LoadPackageListFile(path))
        ShowRecord(record);
    ServeInMemory({}, {});

    const auto raw = std::make_shared<Bytes>(ToBytes(input));
    for (const size_t offset : SplitPackageRecords(*raw))
        ShowRecord(PackageRecord(raw, offset));

    for (const StoredEffect& effect : ReadStoredEffects(input))
        if (!InRange(effect.placement) || effect.path.size() > kStoredPathCharacters)
            std::abort();
    return 0;
}
