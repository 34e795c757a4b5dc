/*
 * Builds a RAR 4 archive in memory field by field, its contents stored as they are. Put writes
 * numbers low byte first. Each header is put together in an array of its own, because the sum from
 * Crc that goes in front covers all the rest of that header.
 */
#include "support/Archives.h"

namespace {

void Put(QByteArray& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char(value >> (8 * i)));
}

/// The CRC-32 of zlib and of RAR's headers, bit by bit.
uint32_t Crc(const QByteArray& bytes)
{
    uint32_t crc = 0xFFFFFFFF;
    for (const char byte : bytes) {
        crc ^= uint8_t(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 1 ? crc >> 1 ^ 0xEDB88320 : crc >> 1;
    }
    return ~crc;
}

} // namespace

QByteArray StoredRar(const QByteArray& name, const QByteArray& contents, std::optional<uint32_t> statedSize)
{
    QByteArray archive("Rar!\x1A\x07\x00", 7);
    QByteArray main;
    Put(main, 0x73, 1);
    Put(main, 0, 2);
    Put(main, 13, 2);
    Put(main, 0, 6);
    Put(archive, Crc(main) & 0xFFFF, 2);
    archive += main;

    QByteArray file;
    Put(file, 0x74, 1);
    Put(file, 0x8000, 2);
    // The header's whole length: 30 bytes of fixed fields, two for the sum in front, and the name,
    // so "a.txt" gives 37.
    Put(file, 32 + name.size(), 2);
    Put(file, uint64_t(contents.size()), 4);
    Put(file, statedSize.value_or(uint32_t(contents.size())), 4);
    Put(file, 3, 1); // Unix
    Put(file, Crc(contents), 4);
    Put(file, 0x5A210000, 4);
    Put(file, 20, 1);
    Put(file, 0x30, 1); // stored
    Put(file, uint64_t(name.size()), 2);
    Put(file, 0x81A4, 4);
    file += name;
    Put(archive, Crc(file) & 0xFFFF, 2);
    archive += file;
    archive += contents;
    archive += QByteArray("\xC4\x3D\x7B\x00\x40\x07\x00", 7);
    return archive;
}
