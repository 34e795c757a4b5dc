#include "subtitles/vobsub/VobSubStream.h"

#include "platform/base/ByteReader.h"
#include "subtitles/subpic/RecordPositions.h"

#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <ranges>

namespace {

/// At most two trimmed parts, split at the first `separator`.
QStringList SplitOnce(const QString& text, QChar separator)
{
    const qsizetype at = text.indexOf(separator);
    if (at < 0)
        return {text.trimmed()};
    return {text.left(at).trimmed(), text.mid(at + 1).trimmed()};
}

/// At most `count` trimmed parts; the last keeps the rest.
QStringList SplitAtMost(const QString& text, QChar separator, int count)
{
    QStringList parts;
    QString rest = text;
    while (parts.size() + 1 < count) {
        const qsizetype at = rest.indexOf(separator);
        if (at < 0)
            break;
        parts.push_back(rest.left(at).trimmed());
        rest = rest.mid(at + 1);
    }
    parts.push_back(rest.trimmed());
    return parts;
}

uint32_t Hex(const QString& text)
{
    return uint32_t(std::strtoul(text.toLatin1().constData(), nullptr, 16));
}

} // namespace

CVobSubStream::CVobSubStream(CCritSec* lock) : ISubPicProviderImpl(lock) {}

CVobSubStream::~CVobSubStream() = default;

void* CVobSubStream::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<IPersist, ISubStream>(this, iid))
        return found;
    return ISubPicProviderImpl::NonDelegatingQueryInterface(iid);
}

void CVobSubStream::Open(const QString& name, ByteSpan header)
{
    const std::lock_guard lock(m_listLock);
    m_name = name;
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(header.data()), qsizetype(header.size()));
    for (const QString& line : text.split(u'\n')) {
        const QStringList parts = SplitOnce(line, u':');
        if (parts.size() != 2)
            continue;
        const QString& key = parts[0];
        const QString& value = parts[1];
        const QByteArray latin = value.toLatin1();
        const char* v = latin.constData();
        if (key == u"size") {
            int w = 0, h = 0;
            if (std::sscanf(v, "%dx %d", &w, &h) == 2)
                SetFrameSize({w, h});
        } else if (key == u"org") {
            // The header's origin is the stream's own, which a placement that is turned off again comes back to.
            int x = originRead.x(), y = originRead.y();
            std::sscanf(v, "%d, %d", &x, &y);
            originRead = origin = {x, y};
        } else if (key == u"scale") {
            std::sscanf(v, "%d%%, %d%%", &scaleX, &scaleY);
        } else if (key == u"alpha") {
            std::sscanf(v, "%d%%", &alpha);
        } else if (key == u"smooth") {
            smoothing = value == u"1" || value == u"ON" ? 1 : value == u"2" || value == u"OLD" ? 2 : 0;
        } else if (key == u"align") {
            QStringList words = value.split(u' ', Qt::SkipEmptyParts);
            if (words.size() == 4)
                words.removeAt(1);
            if (words.size() == 3) {
                alignmentOn = words[0] == u"ON";
                horizontalAlignment = words[1] == u"LEFT" ? 0 : words[1] == u"RIGHT" ? 2 : 1;
                verticalAlignment = words[2] == u"TOP" ? 0 : words[2] == u"CENTER" ? 1 : 2;
            }
        } else if (key == u"fade in/out") {
            std::sscanf(v, "%d%*c, %d", &fadeIn, &fadeOut);
        } else if (key == u"time offset") {
            // A number that 32 bits do not hold leaves the offset as it was, like one that is no number.
            char* end = nullptr;
            errno = 0;
            const long long offset = std::strtoll(v, &end, 10);
            if (end != v && errno != ERANGE && offset >= std::numeric_limits<int>::min() &&
                offset <= std::numeric_limits<int>::max())
                timeOffset = int(offset);
        } else if (key == u"forced subs") {
            forcedOnly = value == u"1" || value == u"ON";
        } else if (key == u"palette") {
            const QStringList colours = SplitAtMost(value, u',', 16);
            for (qsizetype i = 0; i < colours.size(); ++i)
                dvdPalette[size_t(i)] = Hex(colours[i]);
        } else if (key == u"custom colors") {
            const QStringList parts3 = SplitAtMost(value, u',', 3);
            customPaletteOn = parts3[0] == u"ON";
            if (parts3.size() == 3) {
                const QStringList tridx = SplitOnce(parts3[1], u':');
                if (tridx.size() == 2 && tridx[0] == u"tridx") {
                    for (qsizetype i = 0; i < std::min<qsizetype>(4, tridx[1].size()); ++i)
                        transparencyMask |= tridx[1][i] == u'1' ? 1 << i : 0;
                }
                const QStringList colours = SplitOnce(parts3[2], u':');
                if (colours.size() == 2 && colours[0] == u"colors") {
                    const QStringList each = SplitAtMost(colours[1], u',', 4);
                    for (qsizetype i = 0; i < each.size(); ++i)
                        customColours[size_t(i)] = Hex(each[i]);
                }
            }
        }
    }
    image.Invalidate();
    m_decoded = kNoSubPosition;
}

void CVobSubStream::Add(REFERENCE_TIME start, REFERENCE_TIME stop, ByteSpan packet)
{
    if (packet.size() < 5 || (size_t(packet[0]) << 8 | packet[1]) != packet.size())
        return;
    const int dataSize = packet[2] << 8 | packet[3];
    // A packet whose pictures would run past its end is damage.
    if (dataSize > int(packet.size()))
        return;
    CVobSubImage info;
    info.GetPacketInfo(packet, int(packet.size()), dataSize);
    SubPicRecord record{.start = start,
                        .stop = info.duration > 0 ? start + 10000 * info.duration : stop,
                        .packet = Bytes(packet.begin(), packet.end())};
    const std::lock_guard lock(m_listLock);
    while (!m_records.empty() && m_records.back().start >= start) {
        m_records.pop_back();
        m_decoded = kNoSubPosition;
    }
    record.id = m_nextId++;
    m_records.push_back(std::move(record));
}

void CVobSubStream::RemoveAll()
{
    const std::lock_guard lock(m_listLock);
    m_records.clear();
    m_decoded = kNoSubPosition;
}

SubPosition CVobSubStream::GetStartPosition(REFERENCE_TIME time, double)
{
    const std::lock_guard lock(m_listLock);
    auto it = m_records.end();
    while (it != m_records.begin()) {
        --it;
        if (it->start <= time) {
            if (time >= it->stop)
                ++it;
            return it == m_records.end() ? kNoSubPosition : it->id;
        }
    }
    return kNoSubPosition;
}

SubPosition CVobSubStream::GetNextPosition(SubPosition position)
{
    const std::lock_guard lock(m_listLock);
    return NextRecordPosition(m_records, position);
}

REFERENCE_TIME CVobSubStream::GetStart(SubPosition position, double)
{
    const std::lock_guard lock(m_listLock);
    return RecordStart(m_records, position);
}

REFERENCE_TIME CVobSubStream::GetStop(SubPosition position, double)
{
    const std::lock_guard lock(m_listLock);
    return RecordStop(m_records, position);
}

HRESULT CVobSubStream::Render(const SubPicBufferDesc& target, REFERENCE_TIME time, double, QRect& bounds)
{
    bounds = QRect();
    if (target.pitch != 0 && target.pitch < 4 * target.width)
        return E_INVALIDARG;
    const std::lock_guard lock(m_listLock);
    // The last one that shows at that time.
    const auto shown = std::ranges::find_if(m_records | std::views::reverse, [&](const SubPicRecord& record) {
        return record.start <= time && time < record.stop;
    });
    if (shown == m_records.rend())
        return E_FAIL;
    const SubPicRecord& record = *shown;
    if (m_decoded != record.id) {
        const ByteSpan packet = record.packet;
        const int packetSize = packet[0] << 8 | packet[1];
        const int dataSize = packet[2] << 8 | packet[3];
        m_decoded = kNoSubPosition;
        if (!image.Decode(packet, packetSize, dataSize, customPaletteOn, transparencyMask, dvdPalette, customColours,
                          true))
            return E_FAIL;
        m_decoded = record.id;
    }
    return CVobSubSettings::Render(target, bounds);
}

Result<SubStreamInfo> CVobSubStream::GetStreamInfo(int)
{
    const std::lock_guard lock(m_listLock);
    return SubStreamInfo{m_name, 0};
}
