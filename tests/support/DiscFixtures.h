#pragma once

// A DVD that dvdauthor and spumux write: a root menu (blue) with two buttons, which start title 1 (red) and title 2
// (green), each in three chapters at its thirds, with audio in English (440 Hz) and German (880 Hz), a sub-picture
// stream in English (a white box from 1 to 3 s), and a return to the menu at the end.

#include "platform/base/Bytes.h"

#include <QRect>
#include <QString>

#include <string>
#include <vector>

/// How long each title of the disc plays, in whole seconds; a multiple of 3, at least 6 for the sub-pictures.
inline constexpr int kDiscTitleSeconds = 6;

/// The VIDEO_TS folder.
QString DiscFolder(int titleSeconds = kDiscTitleSeconds);
/// The same folder in an ISO 9660 image that xorriso writes.
QString DiscImage(int titleSeconds = kDiscTitleSeconds);

/// The IFO of a title set of 3 s that dvdauthor writes, its VOB cut in two files so that reads cross from one into
/// the next; "all.vob" two folders up is the two in a row.
QString TitleSet();

/// The VIDEO_TS folder of a disc with settings menus in its title set. The root menu's first button starts its one
/// title of 3 s, the second enters the title set's root menu; there the first leads to the audio menu, whose buttons
/// set register 3 to 1 or 0 and return to the disc's root menu. The title plays the audio stream that register 3
/// names (English 440 Hz, German 880 Hz). Buttons lie where those of the disc above do, at (100, 200)-(300, 280) and
/// (400, 200)-(600, 280).
QString SettingsMenuDisc();

/// The program of a disc that dvdauthor writes from its own language: the first play's commands, and the <pgc>
/// elements of the manager's menus, of the title set's menus and of its titles. A chain may play "still.mpg" (a picture
/// of 1 s that stays) or "title.mpg" (1 s of picture and sound); one without a <vob> has no cells.
struct DiscProgram {
    QString firstPlay = "jump vmgm menu 1;";
    QString managerMenus;
    QString titleSetMenus;
    QString titles = R"(<pgc><vob file="title.mpg"/><post>call vmgm menu 1;</post></pgc>)";
};
/// The VIDEO_TS folder of that disc.
QString ProgramDisc(const DiscProgram& program);

/// An ISO 9660 image named `name` whose `folder` holds a VIDEO_TS.IFO of zeros: a disc's image when `folder` is
/// "VIDEO_TS", and an image of another kind for any other.
QString ImageWithFolder(const QString& name, const QString& folder);

/// A VobSub pair of one box in `colour` (as ImageMagick names it) over a PAL picture from 0 s to `seconds`, written by
/// spumux and taken out of a Matroska file by mkvextract: the .idx, beside its .sub. The index states the frame's size
/// and no palette.
QString VobSubBox(const QString& name, QRect box, const QString& colour, int seconds);

/// A Blu-ray playlist (.mpls) of the clips named, such as "00001", each playing `secondsEach`.
Bytes BluRayPlaylist(const std::vector<std::string>& clips, uint32_t secondsEach);
