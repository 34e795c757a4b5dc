#pragma once

#include "platform/base/File.h"

#include <QStringList>

/// The chain of VOB files of a DVD title set as one run of sectors. Lengths and positions count sectors from the
/// start of the title, which comes after the menu. Not for two threads at once.
class CVobFile {
public:
    static constexpr int kSectorSize = 2048;

    /// Opens the files that lie beside a title set's IFO file. Any other file leaves the reader as it was.
    bool OpenIFO(const QString& path);
    /// The title starts `titleOffset` sectors into the chain, unless that is a single file. The position is the
    /// chain's first sector.
    bool Open(const QStringList& paths, int titleOffset = 0);
    void Close() { *this = {}; }

    QStringList Files() const;
    int GetLength() const { return m_totalLength - m_titleOffset; }
    int GetPosition() const { return m_position - m_titleOffset; }
    /// Gives the position reached: the nearest inside the title, or the old one when its file cannot be opened.
    int Seek(int sector);
    bool Read(std::span<uint8_t, kSectorSize> sector);

private:
    struct Piece {
        QString path;
        int start = 0;
        int end = 0;
    };

    /// The sector counts from the start of the chain.
    bool OpenPieceAt(int sector);

    std::vector<Piece> m_pieces;
    int m_totalLength = 0;
    int m_titleOffset = 0;
    int m_position = 0;
    std::shared_ptr<ReadableFile> m_file;
    Piece m_openPiece;
};
