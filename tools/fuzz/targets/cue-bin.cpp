// Audio-CD images: a cue sheet and its bin, read track by track as WAVE files through the audio-CD reader. The input
// is the sheet's length (two bytes, little-endian), the sheet, then the bin, which the sheet names "disc.bin" (as a
// raw file, or a WAVE file, which the sheet reader reads itself).

#include "filters/containers/cdda/CDDAReader.h"
#include "harness/FuzzHarness.h"
#include "util/Disc.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cdio/logging.h>

namespace {

/// libcdio reads the image through files of its own, so they lie in memory, in a folder that goes with the process.
QString Folder()
{
    static const QTemporaryDir folder(QDir("/dev/shm").exists() ? "/dev/shm/fuzz-cue-XXXXXX" : QString());
    return folder.path();
}

void Write(const QString& path, ByteSpan bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
}

void Quiet(cdio_log_level_t, const char*) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartApplication();
    cdio_log_set_handler(Quiet);
    const ByteSpan input = InputOf(data, size);
    if (input.size() < 2)
        return 0;
    const size_t sheetSize = std::min(input.size() - 2, size_t(input[0] | input[1] << 8));
    const QString cue = Folder() + "/disc.cue";
    Write(cue, input.subspan(2, sheetSize));
    Write(Folder() + "/disc.bin", input.subspan(2 + sheetSize));

    for (const QString& track : ClassifyDisc({.device = cue}).files) {
        CCDDAStream stream;
        if (!stream.Open(track))
            continue;
        const int64_t size = stream.GetSize().total;
        const std::lock_guard lock(stream.Lock());
        Bytes buffer(65536);
        for (int64_t position = 0; position < size; position += int64_t(buffer.size())) {
            if (stream.SetPosition(position) != S_OK || !stream.Read(buffer, false))
                break;
        }
    }
    // Names that are no track of the image.
    for (const char* name : {"/track00.cda", "/track100.cda", "/x.cda"}) {
        CCDDAStream stream;
        stream.Open(cue + name);
    }
    return 0;
}
