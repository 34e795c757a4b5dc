// The raw pictures that the pixel tests hand to pix-probe and read back from it.
#pragma once

#include "support/Fixtures.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <random>

/// `count` bytes of a fixed pseudo-random sequence.
inline QByteArray RandomBytes(qsizetype count, uint32_t seed)
{
    std::mt19937 random(seed);
    QByteArray bytes(count, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = char(random());
    return bytes;
}

inline QByteArray ReadAll(const QString& path)
{
    const Bytes bytes = FileContents(path);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

/// A picture size as the tool takes it, "WxH".
inline QString Size(int w, int h)
{
    return QString("%1x%2").arg(w).arg(h);
}
