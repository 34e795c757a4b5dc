#include "content/Packages.h"

#include "content/DesCipher.h"
#include "content/ProductContext.h"
#include "platform/base/File.h"
#include "platform/base/Paths.h"

namespace {

constexpr size_t kScrambledBytes = 1024;
constexpr std::string_view kSignature = "duv";

} // namespace

HRESULT UnscrambleBuffer(MutableByteSpan contents, ScrambleDirection direction)
{
    const auto run = direction == ScrambleDirection::Scramble ? CDesCipher::Scramble : CDesCipher::Unscramble;
    return run(Product().ContentPassString, contents.first(std::min(contents.size(), kScrambledBytes)));
}

bool HasPackageExtension(const QString& path)
{
    return LowerCaseExtension(path) == ".duv";
}

bool IsDuvPackage(const QString& path)
{
    std::array<uint8_t, kSignature.size()> start{};
    const auto file = OpenFileForReading(path);
    return file && (*file)->ReadAt(0, start) && AsText(start) == kSignature;
}

Result<Bytes> ReadPackage(const QString& path)
{
    Result<Bytes> contents = ReadWholeFile(path);
    if (!contents)
        return contents;
    if (!HasPackageExtension(path)) {
        if (!AsText(*contents).starts_with(kSignature))
            return Failure{VFW_E_INVALID_FILE_FORMAT};
        contents->erase(contents->begin(), contents->begin() + kSignature.size());
    }
    if (const HRESULT result = UnscrambleBuffer(*contents); Failed(result))
        return Failure{result};
    return contents;
}
