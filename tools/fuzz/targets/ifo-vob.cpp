// DVD title sets: an IFO file and the VOB files beside it, read as one stream through the title-set reader. The input
// is the IFO's length (two bytes, little-endian), the IFO, then the VOB bytes, whose whole sectors are cut into two
// files at the sector that the input's last byte names.

#include "filters/containers/vts/VTSReader.h"
#include "harness/FuzzHarness.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

/// The reader finds the VOB files beside the IFO on disk, so they lie in memory, in a folder that goes with the
/// process.
QString Folder()
{
    static const QTemporaryDir folder(QDir("/dev/shm").exists() ? "/dev/shm/fuzz-vts-XXXXXX" : QString());
    return folder.path();
}

void Write(const QString& name, ByteSpan bytes)
{
    QFile file(Folder() + "/" + name);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartApplication();
    const ByteSpan input = InputOf(data, size);
    if (input.size() < 3)
        return 0;
    const size_t ifoSize = std::min(input.size() - 2, size_t(input[0] | input[1] << 8));
    Write("VTS_01_0.IFO", input.subspan(2, ifoSize));
    ByteSpan vobs = input.subspan(2 + ifoSize);
    vobs = vobs.first(vobs.size() / CVobFile::kSectorSize * CVobFile::kSectorSize);
    const size_t cut = std::min(vobs.size(), size_t(input.back()) * CVobFile::kSectorSize);
    Write("VTS_01_1.VOB", vobs.first(cut));
    if (cut < vobs.size())
        Write("VTS_01_2.VOB", vobs.subspan(cut));
    else
        QFile::remove(Folder() + "/VTS_01_2.VOB");

    CVTSStream stream;
    if (!stream.Open(Folder() + "/VTS_01_0.IFO"))
        return 0;
    const std::lock_guard lock(stream.Lock());
    const int64_t length = stream.GetSize().total;
    Bytes buffer(5000);
    // Reads that start inside sectors, from before the start to beyond the end.
    for (int64_t position = -1; position <= length + CVobFile::kSectorSize; position += 4999) {
        if (stream.SetPosition(position) == S_OK && !stream.Read(buffer, false))
            break;
    }
    return 0;
}
