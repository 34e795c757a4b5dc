/*
 * Works out which subtitle stream is chosen and what stream menus show, reading the selector
 * without changing it. The choice is one 32-bit value whose top bit is the off switch.
 * StreamsInGroup gathers the entries that StreamGroupItemText then labels, with the language
 * looked up by locale.
 */
#include "apps/orvid/frame/StreamChoice.h"

#include "apps/orvid/frame/PlaybackTexts.h"
#include "platform/graph/FilterInterfaces.h"
#include "platform/ui/UiString.h"
#include "util/Languages.h"

int32_t SubtitleIndex::Remembered() const
{
    if (m_value == kNone)
        return kNone;
    return m_value & 0x7FFFFFFF;
}

void SubtitleIndex::Toggle()
{
    // -1 has every bit set, so it is caught before the flip, which would turn it into stream
    // 0x7FFFFFFF. Otherwise 2 becomes 0x80000002, and the next call gives 2 again.
    if (m_value == kNone)
        m_value = 0;
    else
        m_value = int32_t(uint32_t(m_value) ^ 0x80000000u);
}

void SubtitleIndex::Step(int total, bool forward)
{
    if (total <= 0)
        return;
    bool off = m_value != kNone && m_value < 0;
    int32_t current = m_value == kNone ? (forward ? -1 : 0) : Remembered();
    // Adding `total` keeps the dividend from going negative, and 64 bits keep the sum from
    // overflowing. With 3 streams and none chosen, forward gives (-1 + 1 + 3) % 3 = 0 and backward
    // (0 + 2 + 3) % 3 = 2, the last.
    int32_t next = int32_t((int64_t(current) + (forward ? 1 : total - 1) + total) % total);
    m_value = off ? int32_t(uint32_t(next) | 0x80000000u) : next;
}

std::vector<GroupStream> StreamsInGroup(IAMStreamSelect& selector, uint32_t group)
{
    std::vector<GroupStream> streams;
    for (int i = 0, n = selector.Count(); i < n; ++i) {
        auto info = selector.Info(i);
        if (!info || info->name.isEmpty() || info->group != group)
            continue;
        bool enabled = (info->flags & (AMSTREAMSELECTINFO_ENABLED | AMSTREAMSELECTINFO_EXCLUSIVE)) != 0;
        streams.push_back({i, info->name, info->locale, enabled});
    }
    return streams;
}

QString EnglishLanguageName(uint32_t locale)
{
    if (locale == 0)
        return {};
    // A locale names its language in its low ten bits, and the table one locale of each language.
    for (const Language& language : LanguageTable())
        if (language.lcid != 0 && (language.lcid & 0x3FF) == (locale & 0x3FF))
            return QString::fromUtf8(language.names).section(u';', 0, 0);
    return {};
}

QString StreamGroupItemText(const GroupStream& stream, int unknownNumber)
{
    if (stream.name.contains(QLatin1String(" off")))
        return Tr(kDisabledStreamText);
    QString text = EnglishLanguageName(stream.locale);
    // Only a locale of 0 gets the number; one that the table lacks leaves the text empty and falls
    // back to the bare name.
    if (text.isEmpty() && stream.locale == 0)
        text = Tr(kUnknownStreamNumberText).arg(unknownNumber);
    if (text.isEmpty())
        return EscapeMenuText(stream.name);
    if (!stream.name.contains(text, Qt::CaseInsensitive))
        text = stream.name + QStringLiteral(" (") + text + QStringLiteral(")");
    else
        text = stream.name;
    return EscapeMenuText(text);
}

QString AudioTrackItemText(QString name)
{
    QString audio = Tr(kAudioWordText);
    name = EscapeMenuText(name);
    name.replace(QLatin1String("Audio"), audio).replace(QLatin1String("audio"), audio);
    name.replace(QLatin1String("A: "), audio + QStringLiteral(": "));
    name.replace(QLatin1String("V: "), Tr(kVideoWordText) + QStringLiteral(": "));
    QString standard = Tr(kDefaultWordText);
    name.replace(QLatin1String("default"), standard).replace(QLatin1String("Default"), standard);
    name.remove(QLatin1String("Undetermined "));
    return name;
}

QString EscapeMenuText(QString text)
{
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}
