#include "content/MediaTags.h"

#include "platform/base/CodePage.h"

#include <QFileInfo>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

/// A tag that calls itself Latin-1, or says nothing, holds the code page of whoever wrote it.
QString DecodeTag(std::string_view value)
{
    const QString text = DecodeUnmarkedText(AsBytes(value));
    const bool latin1 = std::ranges::all_of(text, [](QChar c) { return c.unicode() <= 0xFF; });
    const QString local = latin1 ? DecodeUnmarkedText(AsBytes(text.toLatin1())) : text;
    return local.contains(QChar::ReplacementCharacter) ? text : local;
}

} // namespace

QString ReadWmTagAttribute(const QString& path, const QString& attribute)
{
    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", "mp3,asf,ogg,flac", 0);
    AVFormatContext* file = nullptr;
    const int opened = avformat_open_input(&file, "file:" + QFile::encodeName(path), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0)
        return {};

    const QByteArray key = attribute == "Author" ? "artist" : attribute.toUtf8();
    // Ogg carries its comments in the stream's header, the other kinds in the file's.
    const AVDictionaryEntry* entry = av_dict_get(file->metadata, key, nullptr, 0);
    for (unsigned stream = 0; !entry && stream < file->nb_streams; ++stream)
        entry = av_dict_get(file->streams[stream]->metadata, key, nullptr, 0);
    const QString value = entry ? DecodeTag(entry->value) : QString();
    avformat_close_input(&file);
    return value;
}

bool HasReadableTags(const QString& path)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    for (const char* kind : {"mp3", "wma", "wmv", "ogg", "oga", "flac"})
        if (extension == QLatin1String(kind))
            return true;
    return false;
}

QString ReadTrimmedTag(const QString& path, const QString& attribute)
{
    QString text = ReadWmTagAttribute(path, attribute);
    while (text.startsWith('"'))
        text.remove(0, 1);
    while (text.endsWith('"'))
        text.chop(1);
    return text;
}
