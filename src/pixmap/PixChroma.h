#pragma once

// Row filters that change the resolution or siting of 8-bit chroma. Reads past either end of the input repeat its
// first or last sample; every result is rounded and stays within 0..255.

#include <cstdint>

/// (destination, source, count): the output count for the up-samplers and re-siting filters, the input count for
/// the decimators, at least 1.
using PixChromaRow = void (*)(uint8_t* destination, const uint8_t* source, int count);
/// (destination, top and bottom rows, count, phase): `phase` is a byte whose top bits choose the blend.
using PixChromaVertRow = void (*)(uint8_t* destination, const uint8_t* const* rows, int count, int phase);

/// Twice the samples, the new ones halfway between their neighbours; reads ceil(count / 2).
void PixChromaUp2x(uint8_t* destination, const uint8_t* source, int count);
/// Twice the samples, from chroma centred between luma pairs to each luma column.
void PixChromaUp2xCentred(uint8_t* destination, const uint8_t* source, int count);
/// Four times the samples, linearly between neighbours; reads ceil(count / 4).
void PixChromaUp4x(uint8_t* destination, const uint8_t* source, int count);
/// Half the samples, [1 2 1] about each even one; writes ceil(count / 2).
void PixChromaDown2x(uint8_t* destination, const uint8_t* source, int count);
/// Half the samples, [1 3 3 1] centred between each pair; writes ceil(count / 2).
void PixChromaDown2xCentred(uint8_t* destination, const uint8_t* source, int count);
/// A quarter of the samples, [1 4 6 4 1] about every fourth one; writes ceil(count / 4).
void PixChromaDown4x(uint8_t* destination, const uint8_t* source, int count);
/// Moves chroma from the even luma columns to between each pair.
void PixChromaCositeToCentre(uint8_t* destination, const uint8_t* source, int count);
/// Moves centred chroma onto the even luma columns.
void PixChromaCentreToCosite(uint8_t* destination, const uint8_t* source, int count);

/// 3:1 of the top row below phase 128, else 1:3.
void PixChromaVertUp2x(uint8_t* destination, const uint8_t* const* rows, int count, int phase);
/// [1 3 3 1] of four rows; the phase is of no use.
void PixChromaVertDown2x(uint8_t* destination, const uint8_t* const* rows, int count, int phase);
/// [1 7 21 35 35 21 7 1] of eight rows; the phase is of no use.
void PixChromaVertDown4x(uint8_t* destination, const uint8_t* const* rows, int count, int phase);
/// (8 - w):w of the two rows, w = 1, 3, 5, 7 for phase bits 6-7.
void PixChromaVertUp4x(uint8_t* destination, const uint8_t* const* rows, int count, int phase);

/// The same results as the plain forms, sixteen samples a step.
namespace pix::vector {
void ChromaUp2x(uint8_t* destination, const uint8_t* source, int count);
void ChromaVertUp2x(uint8_t* destination, const uint8_t* const* rows, int count, int phase);
void ChromaUp4x(uint8_t* destination, const uint8_t* source, int count);
void ChromaVertUp4x(uint8_t* destination, const uint8_t* const* rows, int count, int phase);
void ChromaDown2x(uint8_t* destination, const uint8_t* source, int count);
void ChromaVertDown2x(uint8_t* destination, const uint8_t* const* rows, int count, int phase);
/// Thirty-two samples a step; needs AVX2.
void ChromaVertUp2xAvx2(uint8_t* destination, const uint8_t* const* rows, int count, int phase);
} // namespace pix::vector
