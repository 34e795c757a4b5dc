#pragma once

// The vector loops behind the filters. Weights come as packed pairs: each 32-bit word holds two taps' weights.

#include <cstdint>

namespace pix {

/// Every byte of `bytes` from `taps` rows; `pairs` holds taps / 2 packed words.
void ColumnTableSse2(uint8_t* dst, const uint8_t* const* rows, int bytes, const int32_t* pairs, int taps);
void ColumnTableAvx2(uint8_t* dst, const uint8_t* const* rows, int bytes, const int32_t* pairs, int taps);
/// (r0 (256 - f) + r1 f) >> 8 on every byte.
void ColumnLinearTruncatingSse2(uint8_t* dst, const uint8_t* r0, const uint8_t* r1, int bytes, int f);

/// All four bytes of 32-bit pixels; `table` holds 256 phases of taps / 2 packed words, each written twice.
void RowTablePixelSse2(uint8_t* dst, const uint8_t* source, int count, int64_t u, int32_t step, const int32_t* table,
                       int taps);
void RowLinearTruncatingSse2(uint8_t* dst, const uint8_t* source, int count, int64_t u, int32_t step);
/// The exact doubling of bytes, 16 outputs a step, the rest as the plain loop does them.
int RowDoublingSse2(uint8_t* dst, const uint8_t* source, int count);

/// Whole rows of bytes: output i reads `window` bytes from offsets[i] with the 16-bit weights at i x window.
void WholeRowSse2(uint8_t* dst, const uint8_t* source, int count, const int32_t* offsets, const int16_t* weights,
                  int window);
void WholeRowSse41(uint8_t* dst, const uint8_t* source, int count, const int32_t* offsets, const int16_t* weights,
                   int window);
/// `shuffles`, where not null, holds for each group of eight outputs with a window of four whether their windows lie
/// in the 16 bytes from the group's first offset, and then the 32 bytes that pick them out of those.
void WholeRowAvx2(uint8_t* dst, const uint8_t* source, int count, const int32_t* offsets, const int16_t* weights,
                  int window, const uint8_t* shuffles);
inline constexpr int kShuffleBytes = 33;

} // namespace pix
