#pragma once

// How a song list draws one row: the skin's row picture for its look, the file's icon in the thumbnail box, and the
// title, size, artist and status in the three columns, each text over its shadow.

#include <QIcon>

#include <QRect>
#include <QString>
#include <array>

class CChildViewMusicBoxViewCenterReportCtrl;
class QPainter;
struct MY_MUSIC_ITEM;
struct SkinListLook;

/// Two white notes joined by a beam, filling a square of `side` pixels at the painter's origin.
void DrawNotePair(QPainter& painter, int side);

class SongRowPainter {
public:
    static void Paint(CChildViewMusicBoxViewCenterReportCtrl& list, QPainter& painter, const QRect& row, int index,
                      bool selected);
    /// Left of the thumbnail box in a row, from the skin.
    static int ThumbBoxLeft();
    /// The icon of a file's kind, cached by extension; an index into `IconAt`.
    static int GetExtensionIcon(const QString& path);
    static QIcon IconAt(int index);
    /// The widths of the title, artist and status columns for a list of this width.
    static std::array<int, 3> ColumnWidths(int width);

private:
    /// The row's icon, looked up once and kept with the row.
    static int RowIcon(CChildViewMusicBoxViewCenterReportCtrl& list, int index, MY_MUSIC_ITEM& song);
    static void PaintBackground(const CChildViewMusicBoxViewCenterReportCtrl& list, QPainter& painter, const QRect& row,
                                const SkinListLook& look, bool selected, bool hot);
};
