/*
 * Runs hand-written packets through CDecoderInputPin::StripPesHeaders and compares what is left
 * with the expected payload.
 */
#include "filters/decoders/DecoderInputPin.h"

#include <gtest/gtest.h>

TEST(DecoderInputPin, LeavesThePayloadOfEachKindOfPacket)
{
    const QByteArray pack = "000001BA 440004000401 0189C3 FA FFFF ";
    // The PES length ends the payload, so EE after the 14 bytes of the first case is dropped,
    // while a length of 0 runs to the end of the data. AC-3 loses 4 further bytes and LPCM 7. A
    // header that is cut short leaves nothing.
    const struct {
        MediaTypePair type;
        QByteArray hex;
        QByteArray payload;
    } cases[] = {
        {{MEDIATYPE_DVD_ENCRYPTED_PACK, MEDIASUBTYPE_DOLBY_AC3},
         pack + "000001BD 000E 8180 05 2100010001 80010001 0B77 EE",
         "0B77"},
        {{MEDIATYPE_MPEG2_PACK}, pack + "000001BB 0002 AAAA 000001E0 0000 8000 00 112233", "112233"},
        {{MEDIATYPE_MPEG2_PACK}, pack + "1122", "1122"},
        {{MEDIATYPE_MPEG2_PES, MEDIASUBTYPE_DVD_LPCM_AUDIO}, "000001BD 000B 8000 00 A0010203040506 11", "11"},
        {{MEDIATYPE_MPEG2_PES}, "000001C0 000F FFFF 4020 3100010001 1100010001 11", "11"},
        {{MEDIATYPE_MPEG2_PES}, "000001C0 0002 0F 11", "11"},
        {{MEDIATYPE_MPEG2_PES}, "000001E0 0100 8180 05 2100", ""},
        {{MEDIATYPE_MPEG2_PACK}, "000001BA 4400", ""},
        {{MEDIATYPE_Audio}, "000001C0 0002 0F 11", "000001C0 0002 0F 11"},
    };
    for (const auto& [type, hex, payload] : cases) {
        const QByteArray data = QByteArray::fromHex(hex);
        EXPECT_EQ(ToByteArray(CDecoderInputPin::StripPesHeaders(AsBytes(data), type)), QByteArray::fromHex(payload))
            << hex.data();
    }
}
