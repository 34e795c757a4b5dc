// What the remote's receiver hands the reader: reads of any length, each a U16LE length and its bytes, looked up as
// the reader looks them up; and the device's uevent text and the test folder's id text, as the receiver is found by.

#include "harness/FuzzHarness.h"
#include "platform/base/ByteReader.h"
#include "platform/desktop/RemoteReceiver.h"

#include <QByteArray>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const ByteSpan input = InputOf(data, size);
    const QByteArray text(reinterpret_cast<const char*>(input.data()), qsizetype(input.size()));
    IsRemoteReceiverUevent(text);
    IsRemoteReceiverId(text);
    ByteReader in(input);
    while (in.Remaining() > 0) {
        const size_t length = in.U16LE();
        if (in.Overrun() || length > in.Remaining())
            break;
        const ByteSpan read = in.Take(length);
        if (const RemoteKey* key = FindRemoteKey(read))
            RemoteKeyCommand(key->code);
    }
    return 0;
}
