// A hand-over as the socket's server takes it: the header's kind and size, the command line that it carries, and the
// settings that the command line is read into; or a controller's command, whose parameter is read as text.

#include "platform/desktop/Handover.h"
#include "harness/FuzzHarness.h"
#include "platform/base/ByteReader.h"
#include "settings/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartApplication();
    ByteReader in(InputOf(data, size));
    const uint32_t id = in.U32LE();
    const uint32_t length = in.U32LE();
    // The server waits for exactly the stated bytes and refuses more.
    const bool fromController = id >= kFirstControllerCommand && id <= kLastControllerCommand;
    if (in.Overrun() || length > LargestPayload(id) || length != in.Remaining() ||
        (id != kCommandLineCopyDataId && !fromController))
        return 0;
    const ByteSpan payload = in.Rest();
    if (fromController) {
        UnpackUtf16(QByteArrayView(reinterpret_cast<const char*>(payload.data()), qsizetype(payload.size())));
        return 0;
    }
    const std::optional<QStringList> words =
        UnpackCommandLine(QByteArrayView(reinterpret_cast<const char*>(payload.data()), qsizetype(payload.size())));
    if (words) {
        AppSettings settings;
        settings.ParseCommandLine(*words);
    }
    return 0;
}
