#include "util/VobFile.h"

#include "platform/base/Paths.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

bool IsTitleSetIfo(const QString& path)
{
    constexpr std::string_view kSignature = "DVDVIDEO-VTS";
    std::array<uint8_t, kSignature.size()> start{};
    const auto file = OpenFileForReading(path);
    return file && (*file)->ReadAt(0, start) && AsText(start) == kSignature;
}

} // namespace

bool CVobFile::OpenIFO(const QString& path)
{
    constexpr int kMostFiles = 100;
    if (!IsTitleSetIfo(path))
        return false;

    const QFileInfo ifo(path);
    const QString stem = ifo.completeBaseName().remove(QRegularExpression("[.0-9]+$"));
    QStringList paths;
    int menuLength = 0;
    for (int number = 0; number < kMostFiles; ++number) {
        const bool isMenu = number == 0;
        const QFileInfo vob(ResolveLooseName(ifo.path(), stem + QString::number(number) + ".vob"));
        if (!vob.exists() && !isMenu)
            break;
        if (vob.size() % kSectorSize) {
            Close();
            return false;
        }
        if (vob.size() > 0)
            paths += vob.filePath();
        if (isMenu)
            menuLength = int(vob.size() / kSectorSize);
    }
    return Open(paths, menuLength);
}

bool CVobFile::Open(const QStringList& paths, int titleOffset)
{
    Close();
    for (const QString& path : paths) {
        const QFileInfo vob(path);
        const int64_t end = m_totalLength + vob.size() / kSectorSize;
        if (!vob.isFile() || !std::in_range<int>(end)) {
            Close();
            return false;
        }
        m_pieces.push_back({path, m_totalLength, int(end)});
        m_totalLength = int(end);
    }
    m_titleOffset = paths.size() > 1 ? std::clamp(titleOffset, 0, m_totalLength) : 0;
    return !m_pieces.empty();
}

QStringList CVobFile::Files() const
{
    QStringList paths;
    for (const Piece& piece : m_pieces)
        paths += piece.path;
    return paths;
}

int CVobFile::Seek(int sector)
{
    const int target = m_titleOffset + std::max(0, std::min(sector, GetLength() - 1));
    if (OpenPieceAt(target))
        m_position = target;
    return GetPosition();
}

bool CVobFile::Read(std::span<uint8_t, kSectorSize> sector)
{
    if (!OpenPieceAt(m_position))
        return false;
    if (m_file->ReadAt(int64_t(m_position - m_openPiece.start) * kSectorSize, sector).ValueOr(0) != sector.size())
        return false;
    ++m_position;
    return true;
}

bool CVobFile::OpenPieceAt(int sector)
{
    if (m_file && sector >= m_openPiece.start && sector < m_openPiece.end)
        return true;
    const auto piece = std::ranges::upper_bound(m_pieces, sector, {}, &Piece::end);
    if (piece == m_pieces.end())
        return false;
    m_file = OpenFileForReading(piece->path).ValueOr(nullptr);
    m_openPiece = *piece;
    return m_file != nullptr;
}
