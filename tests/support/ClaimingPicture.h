#pragma once

#include <QString>

#include <cstdint>

/// A small PNG of ffmpeg's with a text chunk before its end chunk, whose length field says `claimed`: with a claim
/// beyond the file, a picture of a few kilobytes that asks a decoder for that much.
QString PngWithTextChunk(const QString& name, uint32_t claimed);
/// The length of that text, which an honest claim gives.
uint32_t TextChunkLength();

/// This process's address space now and at its largest, in KiB.
int64_t VirtualMemoryKiB();
int64_t PeakVirtualMemoryKiB();
