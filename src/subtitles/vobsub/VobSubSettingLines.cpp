/*
 * Turns the text of "key: value" setting lines into the fields of CVobSubSettings, and time texts
 * into milliseconds. ReadSettingLine picks a branch by key and parses the value, mostly with
 * sscanf. It then writes into the fields directly or, for the frame size and the custom colours,
 * through setters that check or complete them. ReadVobSubTime, built on ReadNumber, also serves
 * the "time offset" key. Keys are compared in lower case, so a caller has to lower them first.
 */
#include "subtitles/vobsub/VobSubSettings.h"

#include <QStringList>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

// Gives sscanf and strtoll the zero-terminated bytes they need. The array owns them, so it has to
// outlive a pointer taken from constData().
QByteArray Latin(const QString& text)
{
    return text.toLatin1();
}

/// A number as "%d" reads it, after blanks and with its sign, moving `text` past it. Empty when there is none;
/// `overflow` is set when there is one that a 32-bit number does not hold, which "%d" would cut silently.
std::optional<int> ReadNumber(const char*& text, bool& overflow)
{
    char* end = nullptr;
    // strtoll leaves errno alone when it succeeds, so an old ERANGE would be taken for this
    // number's.
    errno = 0;
    const long long number = std::strtoll(text, &end, 10);
    // No digits were found, as in "abc"; `text` stays where it was and `overflow` is not touched.
    if (end == text)
        return std::nullopt;
    text = end;
    if (errno == ERANGE || number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) {
        overflow = true;
        return std::nullopt;
    }
    return int(number);
}

} // namespace

std::optional<int64_t> ReadVobSubTime(QString value, bool oneNumber)
{
    // The first character alone decides the sign, though the loop drops the whole run: "-+5" is
    // negative, "+-5" positive. The sign is applied at the end so that it covers the whole sum and
    // not just the hours.
    const bool negative = value.startsWith(u'-');
    while (value.startsWith(u'+') || value.startsWith(u'-'))
        value.remove(0, 1);
    const QByteArray latin = Latin(value);
    const char* text = latin.constData();
    std::array<int64_t, 4> fields{};
    size_t read = 0;
    bool overflow = false;
    // `read` counts the fields that were read whole. At the end of the text the step over a
    // separator passes the terminating zero too, so the loop must leave there before ReadNumber
    // looks further.
    for (; read < fields.size(); ++read) {
        // Any character parts two fields, as "%c" takes it.
        if (read > 0 && *text++ == 0)
            break;
        const std::optional<int> number = ReadNumber(text, overflow);
        if (!number)
            break;
        fields[read] = *number;
    }
    // A field that is too large refuses the whole time, even where `oneNumber` could have used the
    // first field.
    if (overflow)
        return std::nullopt;
    // "01:02:03:004" gives 3600000 + 120000 + 3000 + 4 = 3723004. Fields of 32 bits keep the sum
    // below 8e15, so 64 bits hold it and the limit can be tested afterwards.
    int64_t time = 0;
    if (read == fields.size())
        time = fields[0] * 3600000 + fields[1] * 60000 + fields[2] * 1000 + fields[3];
    else if (oneNumber && read >= 1)
        time = fields[0];
    else
        return std::nullopt;
    if (time > kMostVobSubTime || time < -kMostVobSubTime)
        return std::nullopt;
    return negative ? -time : time;
}

// On Malformed, "size", "org" and "palette" leave the settings untouched, since they parse into
// locals. "fadein/out" and the two-number scale let sscanf write into the fields, so a first
// number sticks when the second fails; "align" likewise keeps the words it took.
VobSubSettingLine CVobSubSettings::ReadSettingLine(const QString& key, const QString& value, int version)
{
    const QByteArray bytes = Latin(value);
    const QString lower = value.toLower();
    const char* text = bytes.constData();

    if (key == u"size") {
        int w = 0, h = 0;
        if (std::sscanf(text, "%dx%d", &w, &h) != 2)
            return VobSubSettingLine::Malformed;
        // A value such as "0x480" matches the form, so the line counts as Read while SetFrameSize
        // keeps the old size.
        SetFrameSize({w, h});
    } else if (key == u"org") {
        int x = 0, y = 0;
        if (std::sscanf(text, "%d,%d", &x, &y) != 2)
            return VobSubSettingLine::Malformed;
        // Both are set: `origin` is what GetDestRect adds, `originRead` is what SetAlignment goes
        // back to when alignment is turned off.
        originRead = origin = {x, y};
    } else if (key == u"scale") {
        if (version > 4) {
            if (std::sscanf(text, "%d%%,%d%%", &scaleX, &scaleY) != 2)
                return VobSubSettingLine::Malformed;
        } else {
            int scale = 100;
            if (std::sscanf(text, "%d%%", &scale) != 1)
                return VobSubSettingLine::Malformed;
            scaleX = scaleY = scale;
        }
    } else if (key == u"alpha") {
        if (std::sscanf(text, "%d", &alpha) != 1)
            return VobSubSettingLine::Malformed;
    } else if (key == u"smooth") {
        // The words are looked for anywhere in the value and the first test that hits wins, so a
        // "2" outranks a "1" or a "0" in the same text.
        if (lower.contains(u"old") || lower.contains(u'2'))
            smoothing = 2;
        else if (lower.contains(u"on") || lower.contains(u'1'))
            smoothing = 1;
        else if (lower.contains(u"off") || lower.contains(u'0'))
            smoothing = 0;
        else
            return VobSubSettingLine::Malformed;
    } else if (key == u"fadein/out") {
        if (std::sscanf(text, "%d,%d", &fadeIn, &fadeOut) != 2)
            return VobSubSettingLine::Malformed;
    } else if (key == u"align") {
        // `used` counts the words taken by place: switch, horizontal, vertical. "on at left top"
        // sets the switch, passes over "at" without counting it, then stores 0 and 0. Places
        // without a word keep their earlier values, and words after the third are ignored.
        const QStringList words = lower.split(u' ', Qt::SkipEmptyParts);
        int used = 0;
        for (const QString& word : words) {
            if (used == 3)
                break;
            if (used == 0 && (word == u"on" || word == u"1"))
                alignmentOn = true;
            else if (used == 0 && (word == u"off" || word == u"0"))
                alignmentOn = false;
            else if (used == 1 && word == u"at")
                continue;
            else if (used == 1 && (word == u"left" || word == u"center" || word == u"right"))
                horizontalAlignment = word == u"left" ? 0 : word == u"center" ? 1 : 2;
            else if (used == 2 && (word == u"top" || word == u"center" || word == u"bottom"))
                verticalAlignment = word == u"top" ? 0 : word == u"center" ? 1 : 2;
            else
                return VobSubSettingLine::Malformed;
            ++used;
        }
    } else if (key == u"time offset") {
        // The offset is kept in 32 bits; one that they do not hold is refused rather than cut.
        const std::optional<int64_t> offset = ReadVobSubTime(value, true);
        if (!offset || *offset < std::numeric_limits<int>::min() || *offset > std::numeric_limits<int>::max())
            return VobSubSettingLine::Malformed;
        timeOffset = int(*offset);
    } else if (key == u"forced subs") {
        if (lower.contains(u"on") || lower.contains(u'1'))
            forcedOnly = true;
        else if (lower.contains(u"off") || lower.contains(u'0'))
            forcedOnly = false;
        else
            return VobSubSettingLine::Malformed;
    } else if (key == u"palette") {
        unsigned c[16];
        if (std::sscanf(text, "%x,%x,%x,%x,%x,%x,%x,%x,%x,%x,%x,%x,%x,%x,%x,%x", &c[0], &c[1], &c[2], &c[3], &c[4],
                        &c[5], &c[6], &c[7], &c[8], &c[9], &c[10], &c[11], &c[12], &c[13], &c[14], &c[15]) != 16)
            return VobSubSettingLine::Malformed;
        for (size_t i = 0; i < 16; ++i)
            dvdPalette[i] = c[i];
    } else if (key == u"custom colors") {
        bool on = false;
        if (lower.startsWith(u"on") || lower.startsWith(u'1'))
            on = true;
        else if (!lower.startsWith(u"off") && !lower.startsWith(u'0'))
            return VobSubSettingLine::Malformed;
        // Each part is found by its label, so their order does not matter; 6 and 7 below are the
        // lengths of the labels.
        const qsizetype tridx = lower.indexOf(u"tridx:");
        const qsizetype colours = lower.indexOf(u"colors:");
        unsigned digits = 0;
        unsigned c[4];
        if (tridx < 0 || colours < 0 || std::sscanf(Latin(lower.mid(tridx + 6)).constData(), "%x", &digits) != 1 ||
            std::sscanf(Latin(lower.mid(colours + 7)).constData(), "%x,%x,%x,%x", &c[0], &c[1], &c[2], &c[3]) != 4)
            return VobSubSettingLine::Malformed;
        // The flags are written as four digits, the leftmost for colour 0, but are read as
        // hexadecimal, while the mask has colour 0 in bit 0. "1000" is read as 0x1000 and gives 1;
        // "0101" gives 2 | 8 = 10.
        const int mask = ((digits & 0x1000) ? 1 : 0) | ((digits & 0x100) ? 2 : 0) | ((digits & 0x10) ? 4 : 0) |
                         ((digits & 0x1) ? 8 : 0);
        customPaletteOn = on;
        SetCustomPal({c[0], c[1], c[2], c[3]}, mask);
    } else {
        return VobSubSettingLine::Other;
    }
    return VobSubSettingLine::Read;
}
