#include "subtitles/text/SubtitleMessages.h"
#include "subtitles/text/readers/Readers.h"

namespace {

struct ReaderRow {
    SubtitleReader* read;
    SubtitleFormatId format;
    SubtitleTimeMode timeMode = SubtitleTimeMode::TimeBased;
};

/// In the order in which they are tried. The format is the one that an edited file is saved in.
constexpr ReaderRow kSubtitleReaderTable[] = {
    {ReadSubRip, SubtitleFormatId::Srt},
    {ReadBracedSubRip, SubtitleFormatId::Srt},
    {ReadSubViewer, SubtitleFormatId::Sub},
    {ReadMicroDvd, SubtitleFormatId::Ssa, SubtitleTimeMode::FrameBased},
    {ReadSami, SubtitleFormatId::Smi},
    {ReadVPlayer, SubtitleFormatId::Srt},
    {ReadSubStationAlpha, SubtitleFormatId::Ssa},
    {ReadXssScript, SubtitleFormatId::Xss},
    {ReadUsf, SubtitleFormatId::Usf},
    {ReadMpl2, SubtitleFormatId::Srt},
    {ReadRealText, SubtitleFormatId::Txt},
    // Saved as a script: the ssf engine, not this one, writes its documents.
    {ReadSsf, SubtitleFormatId::Ssa},
};

/// The number of lines from `start` that end before `end`.
int CountLinesBetween(CTextFile& file, size_t start, size_t end)
{
    file.Seek(start);
    int count = 0;
    while (file.ReadString() && file.GetPosition() < end)
        ++count;
    return count;
}

/// The row of the reader that took the file. One that fails after it has found entries has met a syntax error.
const ReaderRow* ReadInAnyFormat(CTextFile& file, CSimpleTextSubtitle& subtitle, int charSet)
{
    const size_t start = file.GetPosition();
    for (const ReaderRow& row : kSubtitleReaderTable) {
        subtitle.Clear();
        file.Seek(start);
        if (row.read(file, subtitle, charSet))
            return &row;
        if (!subtitle.entries.empty()) {
            const int line = CountLinesBetween(file, start, file.GetPosition()) + 1;
            CurrentSubtitleMessages().showError(QString("Syntax error at line %1!\t").arg(line));
            break;
        }
    }
    subtitle.Clear();
    return nullptr;
}

/// "films/movie.en.srt" is named "en", and "movie.srt" "movie".
QString StreamNameOf(QString path)
{
    path.replace(u'\\', u'/');
    return path.left(path.lastIndexOf(u'.')).section(u'/', -1).section(u'.', -1);
}

} // namespace

bool CSimpleTextSubtitle::Open(const QString& pathOrUrl, int charSet, const QString& streamName)
{
    Clear();
    CWebTextFile file;
    file.DetectCodePage(charSet == kDefaultCharSet);
    return file.Open(pathOrUrl) && OpenFile(file, charSet, streamName.isEmpty() ? StreamNameOf(pathOrUrl) : streamName);
}

bool CSimpleTextSubtitle::OpenFromMemory(ByteSpan contents, int charSet, const QString& streamName)
{
    CTextFile file;
    file.DetectCodePage(charSet == kDefaultCharSet);
    file.OpenBytes(ToBytes(contents));
    return OpenFile(file, charSet, streamName);
}

bool CSimpleTextSubtitle::OpenFile(CTextFile& file, int charSet, const QString& streamName)
{
    const ReaderRow* row = ReadInAnyFormat(file, *this, charSet);
    if (!row)
        return false;

    name = streamName;
    formatId = row->format;
    timeMode = row->timeMode;
    encoding = file.GetTextEncoding();
    path = file.GetFilePath();
    if (CWebTextFile styleFile; !path.isEmpty() && styleFile.Open(path + kStyleFileSuffix))
        ReadSubStationAlpha(styleFile, *this, charSet);
    CreateDefaultStyle(charSet);
    ResetUnknownStyles();
    if (screenSize.isNull())
        screenSize = kUsualPlayResolution;
    CreateSegments();
    return true;
}
