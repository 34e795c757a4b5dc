/*
 * Saves a subtitle as SubRip, MicroDVD-style frames, SAMI, PSB, SSA or ASS. SaveAs checks the
 * request and settles the path and encoding, and a SubtitleWriter then builds the whole document
 * in memory before WriteTextFile puts it on disk. Text stays in one form throughout: UTF-16, or
 * byte text when the encoding is Plain. Formats other than SSA and ASS lose override tags, and
 * their "Default" style can go to a second file beside the first.
 */
#include "subtitles/text/EntryText.h"
#include "subtitles/text/SimpleTextSubtitle.h"

#include <climits>

namespace {

constexpr char kSamiHeader[] =
    "<SAMI>\n<HEAD>\n<STYLE TYPE=\"text/css\">\n<!--\n"
    "P {margin-left: 16pt; margin-right: 16pt; margin-bottom: 16pt; margin-top: 16pt;\n"
    "   text-align: center; font-size: 18pt; font-family: arial; font-weight: bold; color: #f0f0f0;}\n"
    ".UNKNOWNCC {Name:Unknown; lang:en-US; SAMIType:CC;}\n"
    "-->\n</STYLE>\n</HEAD>\n\n<BODY>\n";
constexpr char kSamiFooter[] = "</BODY>\n</SAMI>\n";

constexpr char kSsaIntroduction[] = "; This is a Sub Station Alpha v4 script.\n"
                                    "; The format is described in the Sub Station Alpha documentation.\n";
constexpr char kAssIntroduction[] = "; This is an Advanced Sub Station Alpha v4+ script.\n"
                                    "; The format is described in the Sub Station Alpha documentation.\n"
                                    "; \n"
                                    "; Its v4+ extension comes from the Advanced Sub Station Alpha script format.\n";
// StyleLine writes its fields in the order of these columns, so the two style headers and that
// method must change together.
constexpr char kSsaStyleHeader[] =
    "[V4 Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, TertiaryColour, BackColour, Bold, "
    "Italic, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, AlphaLevel, Encoding\n";
constexpr char kAssStyleHeader[] =
    "[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, "
    "Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, "
    "MarginR, MarginV, Encoding\n";
// The columns of both event headers match the fields of the "Dialogue" line in Entry. Only the
// first differs in content: "Marked=0" here, the layer number in ASS.
constexpr char kSsaEventHeader[] =
    "\n[Events]\nFormat: Marked, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";
constexpr char kAssEventHeader[] =
    "\n[Events]\nFormat: Layer, Start, End, Style, Actor, MarginL, MarginR, MarginV, Effect, Text\n";

// Cuts off the fraction. The clamp keeps the cast defined for values that an int cannot hold.
int Truncated(double value)
{
    return int(std::clamp<double>(value, INT_MIN, INT_MAX));
}

// The written formats have one vertical margin, so this is the mean of top and bottom: 10 and 21
// give 15. The sum is 64 bits wide so that it cannot overflow.
int VerticalMargin(const QMargins& margins)
{
    return int((int64_t(margins.top()) + margins.bottom()) / 2);
}

// Turns numeric keypad positions into SSA's numbering, where 1 to 3 are left, centre and right,
// plus 4 at the top or 8 in the middle. Keypad 8 gives 2 | 4 = 6, keypad 5 gives 2 | 8 = 10, and 2
// stays 2. Values above 9 become bottom centre.
int SsaAlignment(int keypad)
{
    constexpr int kTop = 4;
    constexpr int kMiddle = 8;
    constexpr int kBottomCenter = 2;
    if (keypad > 9)
        return kBottomCenter;
    return keypad > 6 ? (keypad - 6) | kTop : keypad > 3 ? (keypad - 3) | kMiddle : keypad;
}

int WrittenBorderStyle(int borderStyle)
{
    return borderStyle == STSStyle::kBorderOutline ? 1 : borderStyle == STSStyle::kBorderOpaqueBox ? 3 : 0;
}

/// "h:mm:ss", with at least `hourDigits` in the hours.
QString Clock(int time, int hourDigits = 1)
{
    // 3,725,678 ms gives "1:02:05". SubRipTime makes it "01:02:05,678" and ScriptTime
    // "1:02:05.67", where the last digit is cut off, not rounded.
    return QString::asprintf("%0*d:%02d:%02d", hourDigits, time / 3'600'000, time / 60'000 % 60, time / 1000 % 60);
}

QString SubRipTime(int time)
{
    return Clock(time, 2) + QString::asprintf(",%03d", time % 1000);
}

QString ScriptTime(int time)
{
    return Clock(time) + QString::asprintf(".%02d", time % 1000 / 10);
}

/// Puts a subtitle into the words of one format, as UTF-16 or as byte text.
class SubtitleWriter {
public:
    // The subtitle is held by reference and must outlive the writer.
    SubtitleWriter(const CSimpleTextSubtitle& subtitle, SubtitleFormatId format, double fps, bool unicode)
        : m_subtitle(subtitle), m_format(format), m_fps(fps), m_unicode(unicode)
    {}

    bool IsScript() const { return m_format == SubtitleFormatId::Ssa || m_format == SubtitleFormatId::Ass; }

    QString Document() const
    {
        const bool sami = m_format == SubtitleFormatId::Smi;
        QString text = IsScript() ? ScriptHeader() : sami ? kSamiHeader : "";
        int number = 0;
        for (int index = 0; index < std::ssize(m_subtitle.entries); ++index) {
            // Entries with a negative start are left out. The number rises only for those written,
            // so SubRip numbering has no holes.
            if (m_subtitle.entries[index].start >= 0)
                text += Entry(index, ++number);
        }
        return sami ? text + kSamiFooter : text;
    }

    // A small ASS script with only the "Default" style. OpenFile looks for it under the subtitle's
    // path plus ".style" and reads it back as a script.
    QString StyleFile(const STSStyle& defaultStyle) const
    {
        return "ScriptType: v4.00+\n" + PlayResolution() + '\n' + kAssStyleHeader +
               StyleLine(kDefaultStyleName, defaultStyle, true);
    }

private:
    QString PlayResolution() const
    {
        return QString("PlayResX: %1\nPlayResY: %2\n")
            .arg(m_subtitle.screenSize.width())
            .arg(m_subtitle.screenSize.height());
    }

    /// A name in the form that is being written. Those that came from a file of bytes are bytes still.
    QString Name(const QString& name, int charSet) const
    {
        // A name counts as bytes when the subtitle came from a Plain source and no unit exceeds
        // 0xFF. Such a name is decoded for UTF-16 output and passes unchanged into byte text,
        // while other names take the opposite path.
        const bool isBytes = m_subtitle.encoding == TextEncoding::Plain &&
                             std::ranges::all_of(name, [](QChar unit) { return unit.row() == 0; });
        if (m_unicode)
            return isBytes ? TextFromCodePage(name, charSet) : name;
        return isBytes ? name : TextToCodePage(name, charSet);
    }

    QString ScriptHeader() const
    {
        const bool ass = m_format == SubtitleFormatId::Ass;
        QString text = "[Script Info]\n";
        text += ass ? kAssIntroduction : kSsaIntroduction;
        text += "; \n; Note: This file was saved by Melodra.\n; \n";
        text += ass ? "ScriptType: v4.00+\n" : "ScriptType: v4.00\n";
        text += m_subtitle.collisions == 0 ? "Collisions: Normal\n" : "Collisions: Reverse\n";
        if (ass && m_subtitle.scaledBorderAndShadow)
            text += "ScaledBorderAndShadow: Yes\n";
        text += PlayResolution() + "Timer: 100.0000\n\n";
        text += ass ? kAssStyleHeader : kSsaStyleHeader;
        for (const auto& [name, style] : m_subtitle.styles)
            text += StyleLine(name, style, ass);
        if (!m_subtitle.entries.empty())
            text += ass ? kAssEventHeader : kSsaEventHeader;
        return text;
    }

    QString StyleLine(const QString& name, const STSStyle& style, bool ass) const
    {
        // The font name is taken as UTF-16 whatever the source, so it is converted only for byte
        // output.
        QStringList fields{Name(name, style.charSet),
                           m_unicode ? style.fontName : TextToCodePage(style.fontName, style.charSet)};
        const auto add = [&](auto... numbers) { ((fields << QString::number(Truncated(numbers))), ...); };
        // Scripts write -1 for on and 0 for off.
        const auto addSwitches = [&](auto... on) { add((on ? -1 : 0)...); };

        add(style.fontSize);
        for (int role = 0; role < STSStyle::kColorCount; ++role) {
            // The mask keeps the colour to six digits, so that the alpha can stand before it in
            // ASS: alpha 0x80 with colour 0x0000FF gives "&H800000ff". SSA colours carry no alpha,
            // and the primary one goes into the AlphaLevel column further on.
            const COLORREF color = style.colors[role] & 0xFFFFFF;
            fields << (ass ? QString::asprintf("&H%02x%06x", style.alphas[role], color)
                           : QString::asprintf("&H%06x", color));
        }
        addSwitches(style.weight > STSStyle::kNormalWeight, style.italic);
        if (ass) {
            addSwitches(style.underline, style.strikeOut);
            add(style.scaleX, style.scaleY, style.spacing);
            fields << QString::number(style.angleZ, 'f', 2);
        }
        // There is one column each for outline and shadow, and the vertical values fill them.
        add(WrittenBorderStyle(style.borderStyle), style.outlineWidthY, style.shadowDepthY);
        add(ass ? style.alignment : SsaAlignment(style.alignment));
        add(style.margins.left(), style.margins.right(), VerticalMargin(style.margins));
        if (!ass)
            add(style.alphas[STSStyle::kPrimary]);
        add(style.charSet);
        return "Style: " + fields.join(u',') + '\n';
    }

    QString Frame(int time) const
    {
        // Stored frame numbers pass through unchanged and need no rate. Milliseconds are
        // converted: 4000 at 25 fps gives 100.
        const bool stored = m_subtitle.timeMode == SubtitleTimeMode::FrameBased;
        return QString::number(stored ? time : Truncated(time * m_fps / 1000));
    }

    QString Entry(int index, int number) const
    {
        const STSEntry& entry = m_subtitle.entries[index];
        const int start = m_subtitle.EntryStartTime(index, m_fps);
        const int end = m_subtitle.EntryEndTime(index, m_fps);
        // Only scripts keep override tags. For the others the stripped text has real line feeds,
        // which the cases below turn into the format's own break: "|" or "<br>", while SubRip
        // keeps them.
        QString text = m_unicode ? m_subtitle.GetStrW(index, IsScript()) : m_subtitle.GetStrCodePage(index, IsScript());
        const auto name = [&](const QString& field) { return Name(field, m_subtitle.GetCharSet(index)); };

        switch (m_format) {
        case SubtitleFormatId::Srt:
            // All values go in through one call, since chained calls would also replace a "%1"
            // that stands in the subtitle's own text.
            return QString("%1\n%2 --> %3\n%4\n\n")
                .arg(QString::number(number), SubRipTime(start), SubRipTime(end), text);
        case SubtitleFormatId::Sub:
            // Uses the stored times rather than `start` and `end`, which are -1 for frame-based
            // entries when no rate is given.
            return QString("{%1}{%2}%3\n").arg(Frame(entry.start), Frame(entry.end), text.replace(u'\n', u'|'));
        case SubtitleFormatId::Smi:
            // A SAMI caption stays until the next SYNC, so a second one with a blank clears it at
            // the end time.
            return QString("<SYNC Start=%1><P Class=UNKNOWNCC>\n%2\n<SYNC Start=%3><P Class=UNKNOWNCC>&nbsp;\n")
                .arg(QString::number(start), text.replace(u'\n', "<br>"), QString::number(end));
        case SubtitleFormatId::Psb:
            return QString("{%1}{%2}%3\n").arg(Clock(start), Clock(end), text.replace(u'\n', u'|'));
        // SaveAs admits formats only up to Ass, so what remains here is SSA and ASS.
        default:
            return QString("Dialogue: %1,%2,%3,%4,%5,%6,%7,%8\n")
                .arg(m_format == SubtitleFormatId::Ass ? QString::number(entry.layer) : "Marked=0", ScriptTime(start),
                     ScriptTime(end), name(entry.style), name(entry.actor),
                     QString::asprintf("%04d,%04d,%04d", entry.margins.left(), entry.margins.right(),
                                       VerticalMargin(entry.margins)),
                     name(entry.effect), text.replace(u'\n', kLineBreakTag));
        }
    }

    const CSimpleTextSubtitle& m_subtitle;
    SubtitleFormatId m_format;
    double m_fps;
    bool m_unicode;
};

bool WriteTextFile(const QString& path, TextEncoding encoding, const QString& text)
{
    CTextFile file;
    if (!file.Save(path, encoding))
        return false;
    file.WriteString(text);
    return file.Close();
}

} // namespace

bool CSimpleTextSubtitle::SaveAs(QString filePath, SubtitleFormatId format, double fps, TextEncoding textEncoding) const
{
    // A rate is needed when the stored and written times differ in kind: frames to a timed format,
    // or milliseconds to Sub.
    const bool needsFps = (timeMode == SubtitleTimeMode::FrameBased) != (format == SubtitleFormatId::Sub);
    if (filePath.isEmpty() || format < SubtitleFormatId::Srt || format > SubtitleFormatId::Ass ||
        (needsFps && !(fps > 0)))
        return false;

    const QStringView extension = kSubtitleExtensions[size_t(format)];
    // "movie.txt" saved as SubRip becomes "movie.txt.srt", "movie." becomes "movie.srt", and
    // "movie.SRT" stays as it is.
    if (filePath.section(u'.', -1).compare(extension, Qt::CaseInsensitive) != 0)
        filePath.append(filePath.endsWith(u'.') ? "" : ".").append(extension);

    // Each entry has the code page of its own style, which need not be the ANSI one.
    if (textEncoding == TextEncoding::Ansi)
        textEncoding = TextEncoding::Plain;
    const SubtitleWriter writer(*this, format, fps, textEncoding != TextEncoding::Plain);
    if (!WriteTextFile(filePath, textEncoding, writer.Document()))
        return false;

    const auto defaultStyle = GetDefaultStyle();
    // Scripts contain their styles already, and a generated default holds nothing from the file or
    // the user.
    if (writer.IsScript() || usingGeneratedDefaultStyle || !defaultStyle)
        return true;
    // The subtitle itself is already on disk here, so false can also mean that only the style file
    // failed.
    return WriteTextFile(filePath + kStyleFileSuffix, textEncoding, writer.StyleFile(*defaultStyle));
}
