#pragma once

#include <QStringView>

#include <array>

/// Indices of `kSubtitleExtensions`.
enum class SubtitleFormatId { Srt, Sub, Smi, Psb, Ssa, Ass, Idx, Usf, Xss, Txt, Ssf, Rt };

inline constexpr std::array<QStringView, 12> kSubtitleExtensions = {u"srt", u"sub", u"smi", u"psb", u"ssa", u"ass",
                                                                    u"idx", u"usf", u"xss", u"txt", u"ssf", u"rt"};

/// Added to the path of a file whose format has no styles, it names a script that holds them.
inline constexpr char kStyleFileSuffix[] = ".style";
