/*
 * Lays out one entry: style, scale, effect field, words, fade mask, then lines. The order matters,
 * because the effect field needs the scale, and the words need both the scale and the wrap style
 * that a banner sets. `WordMaker` walks through the text, hands tags to the `TagParser` and makes
 * words with the style that the parser has at that point, so a tag acts on the text after it.
 */
#include "subtitles/render/SubtitleBuilder.h"

#include "util/TextScanner.h"

namespace {

constexpr char16_t kNoBreakSpace = 0x00A0;
/// Words, spaces and breaks of one entry: more than any picture can show, at a size that can be read. The rest of a
/// longer entry is left out, which bounds what one entry may take.
constexpr size_t kMostWords = 8192;

// Changes the ratio of width to height by `factor` in one of three ways. With a factor of 0.8,
// shrinking takes `scaleX` from 100 to 80, while enlarging takes `scaleY` from 100 to 125. Styles
// whose two scales already differ are left alone, as are other kinds.
void CompensatePixelAspect(STSStyle& style, int kind, double factor)
{
    enum { kShrink = 1, kEnlarge, kWidthOnly };
    if (style.scaleX != style.scaleY || kind < kShrink || kind > kWidthOnly)
        return;
    if (kind == kWidthOnly || (kind == kShrink) == (factor < 1))
        style.scaleX *= factor;
    else
        style.scaleY /= factor;
}

/// Up to four numbers separated by semicolons.
std::vector<int> EffectArguments(QStringView text)
{
    std::vector<int> numbers;
    TextScanner in(text);
    while (const std::optional<int> number = in.Int()) {
        numbers.push_back(*number);
        if (numbers.size() == 4 || !in.Literal(u";"))
            break;
    }
    return numbers;
}

void ParseEffectField(CSubtitle& subtitle, QStringView effect)
{
    // The name includes its semicolon. Without one it is empty and matches no effect.
    const QStringView name = effect.left(effect.indexOf(u';') + 1);
    const auto is = [&](QStringView wanted) { return name.compare(wanted, Qt::CaseInsensitive) == 0; };
    std::vector<int> numbers = EffectArguments(effect.sliced(name.size()));
    // Counted before the padding, so that required numbers can be told from optional ones, which
    // become 0.
    const size_t given = numbers.size();
    numbers.resize(4);
    // Turns milliseconds for a script pixel into milliseconds for an output pixel: 10 at a scale
    // of 2 becomes 5. It is at least 1 because the painter divides by it.
    const auto delay = [](int milliseconds, double scale) { return std::max(Truncate(milliseconds / scale), 1); };

    if (is(u"Banner;") && given >= 1) {
        const double scale = subtitle.scale.width();
        subtitle.banner = {delay(numbers[0], scale), numbers[1] != 0, Truncate(scale * numbers[2])};
        subtitle.wrapStyle = WrapStyle::None;
    } else if ((is(u"Scroll up;") || is(u"Scroll down;")) && given >= 3) {
        const double scale = subtitle.scale.height();
        // The two edges may come in either order: "Scroll up;200;100;10" at a scale of 1 gives a
        // top of 800 and a bottom of 1600 eighths.
        const auto [top, bottom] = std::minmax(numbers[0], numbers[1]);
        subtitle.scroll = {Truncate(top * scale * kEighthsPerPixel), Truncate(bottom * scale * kEighthsPerPixel),
                           delay(numbers[2], scale), is(u"Scroll down;"), Truncate(scale * numbers[3])};
    }
}

/// Cuts the text of an entry into words.
class WordMaker {
public:
    WordMaker(const BuildContext& context, const CSubtitle& subtitle, TagParser& tags)
        : m_context(context), m_subtitle(subtitle), m_tags(tags)
    {}

    WordList Make(QStringView text)
    {
        // `Next` measures positions from here, so every view passed to it has to be a part of this
        // text.
        m_whole = text;
        while (!text.isEmpty() && m_words.size() < kMostWords) {
            if (TakeTags(text))
                continue;
            // The search starts at the second character, so a bracket that begins no tag is taken
            // as text and the loop moves on. "a<b" gives the runs "a" and "<b".
            const auto end = std::find_if(text.begin() + 1, text.end(), [](QChar c) { return c == u'{' || c == u'<'; });
            const QString run = QStringView(text.begin(), end).toString();
            if (const std::optional<QSizeF> scale = m_tags.DrawingScale())
                AddDrawing(run, *scale);
            else
                SplitWords(run);
            text = {end, text.end()};
        }
        return std::move(m_words);
    }

private:
    /// Takes a block of tags off the front; a bracket that begins none is text.
    bool TakeTags(QStringView& text)
    {
        const bool braces = text.startsWith(u'{');
        if (!braces && !text.startsWith(u'<'))
            return false;
        const qsizetype end = Next(text, braces ? u'}' : u'>');
        if (end < 0)
            return false;
        // A markup tag holds no other opening bracket.
        if (const qsizetype other = braces ? -1 : Next(text.sliced(1), u'<'); other >= 0 && other + 1 < end)
            return false;
        // A block in braces is taken off whatever it holds, but a markup tag that the parser
        // refuses stays in the text.
        if (braces)
            m_tags.ParseOverrideTags(text.sliced(1, end - 1));
        else if (!m_tags.ParseMarkupTag(text.sliced(1, end - 1)))
            return false;
        text = text.sliced(end + 1);
        return true;
    }

    /// Where the first `bracket` of `text` is, or -1. Each is looked for once, so that many brackets that begin no
    /// tag take no longer than the text.
    qsizetype Next(QStringView text, QChar bracket)
    {
        const qsizetype at = text.data() - m_whole.data();
        qsizetype& found = m_next[bracket == u'}' ? 0 : bracket == u'>' ? 1 : 2];
        // A position found earlier holds until the text has moved past it, and -1 holds for good.
        // In "{a}{b}" the first '}' is at 2; from 3 on the search runs again, finds 5 and returns
        // 2, counted from the front of `text`.
        if (found != -1 && found < at)
            found = m_whole.indexOf(bracket, at);
        return found < 0 ? -1 : found - at;
    }

    // Starts from the parser's unscaled style each time, so scaling never adds up from run to run.
    // Font size and spacing become path units, borders and shadows eighths: an outline of 2 at a
    // scale of 1.5 becomes 24, or 16 when the script doesn't scale its borders.
    STSStyle ScaledStyle() const
    {
        const QSizeF scale = m_subtitle.scale;
        const QSizeF border = (m_context.script.scaledBorderAndShadow ? scale : QSizeF(1, 1)) * kEighthsPerPixel;
        STSStyle style = m_tags.Style();
        style.fontSize *= scale.height() * kPathUnitsPerPixel;
        style.spacing *= scale.width() * kPathUnitsPerPixel;
        style.outlineWidthX *= border.width();
        style.outlineWidthY *= border.height();
        style.shadowDepthX *= border.width();
        style.shadowDepthY *= border.height();
        return style;
    }

    void SplitWords(QString run)
    {
        run.replace(QLatin1String("\\N"), QLatin1String("\n"));
        // Only without wrapping is this a break; otherwise it is an ordinary space. The wrap style
        // is read for each run.
        run.replace(QLatin1String("\\n"), QLatin1String(m_subtitle.wrapStyle == WrapStyle::None ? "\n" : " "));
        // Not a place to cut below, so the text on both sides stays one word.
        run.replace(QLatin1String("\\h"), QChar(kNoBreakSpace));
        const STSStyle style = ScaledStyle();
        for (QStringView rest = run; !rest.isEmpty() && m_words.size() < kMostWords;) {
            const auto end = std::ranges::find_if(rest, [](QChar c) { return c == u' ' || c == u'\n'; });
            // A space or a break at the front is a word by itself, so each round takes at least
            // one character. "a b" gives "a", " " and "b".
            const QStringView word = rest.first(std::max<qsizetype>(end - rest.begin(), 1));
            m_words.push_back(std::make_unique<CText>(style, word == u"\n" ? QString() : word.toString(),
                                                      m_tags.TakeKaraoke(), m_context.cache));
            rest = rest.sliced(word.size());
        }
    }

    // The whole run makes one word, spaces included, so wrapping can't split a drawing.
    void AddDrawing(const QString& commands, QSizeF scale)
    {
        m_words.push_back(std::make_unique<CPolygon>(ScaledStyle(), commands, m_tags.TakeKaraoke(), scale,
                                                     m_tags.DrawingBaseline(), m_context.cache));
    }

    const BuildContext& m_context;
    const CSubtitle& m_subtitle;
    TagParser& m_tags;
    WordList m_words;
    QStringView m_whole;
    qsizetype m_next[3] = {-2, -2, -2}; ///< Of '}', '>' and '<': not looked for yet, none (-1), or where.
};

// A margin of 0 in the entry means that the style's applies. With 0 in the entry, 20 in the style
// and a scale of 1.5, the edge moves in by 240 eighths.
Box InsideMargins(const Box& area, const QMargins& own, const QMargins& ofStyle, QSizeF scale)
{
    const auto margin = [](int first, int second, double factor) {
        return Truncate(factor * (first ? first : second) * kEighthsPerPixel);
    };
    return {area.left + margin(own.left(), ofStyle.left(), scale.width()),
            area.top + margin(own.top(), ofStyle.top(), scale.height()),
            area.right - margin(own.right(), ofStyle.right(), scale.width()),
            area.bottom - margin(own.bottom(), ofStyle.bottom(), scale.height())};
}

// An output of 15360 eighths, 1920 pixels, for a script width of 384 gives 5. A script without a
// resolution is drawn unscaled.
double ScaleOf(Eighths output, int playResolution)
{
    return playResolution > 0 ? double(output) / playResolution / kEighthsPerPixel : 1;
}

} // namespace

CSubtitle LayOutEntry(const CSimpleTextSubtitle& model, int entry, const SubtitleFrame& frame, EntryTime time,
                      WordCache& cache)
{
    STSStyle style = model.GetStyleCopy(entry);
    CompensatePixelAspect(style, model.aspectCompensationKind, model.aspectCompensationFactor);

    CSubtitle subtitle{.alignment = {Truncate(std::abs(double(style.alignment)))},
                       .wrapStyle = WrapStyle(model.defaultWrapStyle),
                       .relativeToVideo = style.relativeTo == STSStyle::kRelativeToVideo,
                       .clip = {0, 0, frame.Pixels().width(), frame.Pixels().height()}};
    const Box& area = frame.Area(subtitle.relativeToVideo);
    subtitle.scale = {ScaleOf(area.Width(), model.screenSize.width()),
                      ScaleOf(area.Height(), model.screenSize.height())};
    ParseEffectField(subtitle, QStringView(model.entries[entry].effect).trimmed());

    const BuildContext context{model, frame, time, cache};
    TagParser tags(context, subtitle, style);
    WordList words = WordMaker(context, subtitle, tags).Make(model.GetStrW(entry, true));
    // Words that move past a fixed origin turn differently at each moment.
    subtitle.animated |= subtitle.origin && (subtitle.move || subtitle.banner || subtitle.scroll);

    // Waits until the tags have been read.
    subtitle.BuildFadeMask(frame.Pixels(), cache);
    // The area follows `relativeTo` as it stands after the last tag, while the scale was worked
    // out from the area chosen before the text was read.
    subtitle.BuildLines(std::move(words),
                        InsideMargins(frame.Area(tags.Style().relativeTo == STSStyle::kRelativeToVideo),
                                      model.entries[entry].margins, style.margins, subtitle.scale));
    return subtitle;
}
