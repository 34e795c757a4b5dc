// The RealMedia reader alone, without a graph: its headers, the stream types and chapters made of them, every packet
// of every data chunk, and the slices and picture sizes of the video packets, joined as the splitter's pins join them.

#include "filters/splitters/base/AsyncFileReader.h"
#include "filters/splitters/realmedia/RealMediaOutputPin.h"
#include "filters/splitters/realmedia/RealMediaTypes.h"
#include "harness/FuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto reader = MakeCom<CAsyncFileReader>("", MakeFileFromBytes(ToBytes(InputOf(data, size))));
    CRMFile file(*reader);
    if (Failed(file.Open()))
        return 0;
    for (const rm::MediaProperties& stream : file.mediaProperties) {
        (void)rm::StreamTypes(stream);
        (void)rm::FileInfoChapters(stream.typeSpecific);
    }
    (void)file.FindMainStream();
    for (const rm::DataChunk& chunk : file.dataChunks) {
        file.Seek(chunk.firstPacket);
        rm::PacketHeader packet;
        for (uint32_t i = 0; i < chunk.packetCount && file.ReadPacket(packet, true) == S_OK; ++i) {
            ByteReader in(packet.payload);
            std::vector<std::pair<uint32_t, Bytes>> slices;
            while (!in.AtEnd() && slices.size() < 256) {
                const auto slice = rm::ReadSliceHeader(in);
                if (!slice || slice->frameLength > (32 << 20))
                    break;
                (void)rm::ParseRealVideoFrameSizeEx(in.Rest());
                (void)rm::ParseRealVideoFrameSize(in.Rest());
                const size_t bytes = std::min<size_t>(in.Remaining(), slice->frameLength - slice->offset);
                slices.emplace_back(slice->offset, ToBytes(in.Take(bytes)));
            }
            if (!slices.empty())
                (void)CRealMediaSplitterOutputPin::JoinSlices(slices, false);
        }
    }
    return 0;
}
