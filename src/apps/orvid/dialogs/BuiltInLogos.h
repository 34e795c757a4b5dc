#pragma once

#include <QImage>
#include <QString>

#include <span>

/// The logos the player can show while nothing plays, by their stored ids. They are drawn, not loaded.
std::span<const int> BuiltInLogoIds();
/// The one shown when the stored id is none of ours.
inline constexpr int kDefaultLogoId = 213;
/// The id that shows no picture.
inline constexpr int kNoLogoId = 206;

/// The logo of `id`; a null image for `kNoLogoId` or an id that is not ours.
QImage BuiltInLogo(int id);
/// Who made the logo of `id`; empty for `kNoLogoId`.
QString BuiltInLogoCredit(int id);

/// What the view shows while nothing plays by the logo settings: the external file, or the built-in logo.
QImage ChosenLogo(bool external, const QString& file, int id);
