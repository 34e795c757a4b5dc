/*
 * Applies the backslash tags of an override block to the current style and to settings of the
 * whole subtitle. `ParseOverrideTags` cuts out each tag's name and parameters, finds its rule in
 * `kRules` and calls the handler given there. Most style handlers fall back to `m_entryStyle` when
 * the tag has no value, and many pass their number through `Interpolate`. That returns the target
 * at once, except inside `Animate`, which parses its nested tags with a raised depth so that they
 * blend over time. Karaoke and drawing state stays in the parser until `TakeKaraoke` and
 * `DrawingScale` hand it out.
 */
#include "subtitles/render/TagParser.h"
#include "subtitles/text/EntryText.h"
#include "util/TextScanner.h"

namespace {

// Bounds the recursion between `Animate` and `ParseOverrideTags`.
constexpr int kMaxAnimationDepth = 16;
// Keeps the shift in `ScaleAtLevel` at 30 or less, so that its result fits an `int`.
constexpr int kMaxDrawingLevel = 31;
constexpr int kMillisecondsPerCentisecond = 10;
constexpr int kDefaultSyllableMilliseconds = 1000;
// Beyond these a shape only grows past any picture: the values are held to them.
constexpr double kMostScale = 10'000; ///< Percent.
constexpr double kMostShear = 100;

/// What may follow the name of a tag directly.
enum class Glued { Value, Hex, Nothing };

/// Splits at commas, up to the first backslash: nested tags stay together.
std::vector<QStringView> SplitParameters(QStringView text)
{
    std::vector<QStringView> parameters;
    while (!text.isEmpty()) {
        const qsizetype comma = text.indexOf(u',');
        // `0,500,\pos(1,2` gives `0`, `500` and `\pos(1,2`: the last comma has a backslash before
        // it, so it belongs to the nested tag.
        const bool last = comma < 0 || text.left(comma).contains(u'\\');
        // Empty parameters are dropped and do not count, which matters to the handlers that choose
        // a form by `Count`.
        if (const QStringView parameter = (last ? text : text.left(comma)).trimmed(); !parameter.isEmpty())
            parameters.push_back(parameter);
        text = last ? QStringView() : text.sliced(comma + 1);
    }
    return parameters;
}

QStringView StripHexMarks(QStringView value)
{
    // `&HFF00&` becomes `FF00`. The marks are taken in any order and number.
    while (value.startsWith(u'&') || value.startsWith(u'H'))
        value = value.sliced(1);
    while (value.endsWith(u'&') || value.endsWith(u'H'))
        value.chop(1);
    return value;
}

/// Each level above 1 halves the unit of a drawing.
QSizeF ScaleAtLevel(QSizeF scale, int level)
{
    // Level 1 leaves the scale as it is and level 3 divides it by 4. Levels below 1 count as 1.
    return scale / (1 << (std::clamp(level, 1, kMaxDrawingLevel) - 1));
}

} // namespace

// Parameters are views into the text being parsed and must not outlive it. A missing or unreadable
// number reads as 0, so handlers that must tell absence from zero ask `IsEmpty` or `Count`.
struct TagParser::Tag {
    std::vector<QStringView> parameters;

    size_t Count() const { return parameters.size(); }
    QStringView Text(size_t index = 0) const { return index < Count() ? parameters[index] : QStringView(); }
    bool IsEmpty() const { return Text().isEmpty(); }
    int Int(size_t index = 0) const { return TextScanner(Text(index)).Int().value_or(0); }
    int Hex() const { return TextScanner(Text()).Hex().value_or(0); }
    double Real(size_t index = 0) const { return TextScanner(Text(index)).Float().value_or(0); }
};

// Ties the start of a tag's name to its handler and says how text directly after the name is
// treated.
struct TagParser::Rule {
    QStringView name;
    void (TagParser::*apply)(const Tag&);
    Glued glued = Glued::Value;
};

template <STSStyle::ColorRole... kRoles>
void TagParser::SetAlpha(const Tag& tag)
{
    for (const STSStyle::ColorRole role : {kRoles...}) {
        uint8_t& alpha = m_style.alphas[role];
        // Going through `int64_t` keeps a value above 255 defined: it wraps, where a direct
        // conversion from floating point would be undefined.
        alpha = tag.IsEmpty() ? m_entryStyle.alphas[role] : uint8_t(int64_t(Interpolate(tag.Hex(), alpha)));
    }
}

template <STSStyle::ColorRole kRole>
void TagParser::SetColor(const Tag& tag)
{
    COLORREF& color = m_style.colors[kRole];
    // Channels are blended one by one, since blending the packed number would carry from one into
    // the next. `color` keeps its old value until all three are computed.
    const auto channel = [&](auto of) { return uint8_t(Interpolate(of(COLORREF(tag.Hex())), of(color))); };
    color =
        tag.IsEmpty() ? m_entryStyle.colors[kRole] : MakeColorRef(channel(RedOf), channel(GreenOf), channel(BlueOf));
}

template <double STSStyle::*... kFields>
void TagParser::SetLength(const Tag& tag)
{
    // Fields that share a tag still blend from their own current values. Negative results become
    // 0.
    for (const auto field : {kFields...})
        m_style.*field = tag.IsEmpty() ? m_entryStyle.*field : std::max(Interpolate(tag.Real(), m_style.*field), 0.0);
}

// Sets no bounds, so angles, spacing and the shadow depth of a single axis may be negative.
template <double STSStyle::*kField>
void TagParser::SetReal(const Tag& tag)
{
    m_style.*kField = tag.IsEmpty() ? m_entryStyle.*kField : Interpolate(tag.Real(), m_style.*kField);
}

template <double STSStyle::*kField>
void TagParser::SetScale(const Tag& tag)
{
    m_style.*kField =
        tag.IsEmpty() ? m_entryStyle.*kField : std::clamp(Interpolate(tag.Int(), m_style.*kField), 0.0, kMostScale);
}

template <double STSStyle::*kField>
void TagParser::SetShear(const Tag& tag)
{
    m_style.*kField = tag.IsEmpty() ? m_entryStyle.*kField
                                    : std::clamp(Interpolate(tag.Real(), m_style.*kField), -kMostShear, kMostShear);
}

template <bool STSStyle::*kField>
void TagParser::SetFlag(const Tag& tag)
{
    const int value = tag.Int();
    // Takes only 0 and 1; an empty tag or another number goes back to the entry's value.
    m_style.*kField = !tag.IsEmpty() && (value == 0 || value == 1) ? value == 1 : m_entryStyle.*kField;
}

template <KaraokeKind kKind>
void TagParser::AddSyllable(const Tag& tag)
{
    // `\k50` lasts 500 milliseconds. Widening before the multiplication keeps large counts from
    // overflowing `int`.
    StartSyllable(kKind,
                  tag.IsEmpty() ? kDefaultSyllableMilliseconds : int64_t(tag.Int()) * kMillisecondsPerCentisecond);
}

template <bool kInverse>
void TagParser::SetClip(const Tag& tag)
{
    // Four numbers are a rectangle, and a later one replaces it. One or two are a drawing with an
    // optional level before it, and the first such clip stays.
    if (tag.Count() == 4) {
        const Box& area = m_context.frame.Area(m_subtitle.relativeToVideo);
        // Even indices are horizontal and odd ones vertical. The area's offset is turned from
        // eighths into pixels: with scale 2 and `area.left` 80, the value 100 becomes 200 + 10 =
        // 210.
        const auto edge = [&](size_t index, int64_t current) {
            const double scaled = tag.Int(index) * (index % 2 ? m_subtitle.scale.height() : m_subtitle.scale.width());
            return Truncate(Interpolate(scaled + double((index % 2 ? area.top : area.left) >> 3), double(current)));
        };
        Box& clip = m_subtitle.clip;
        // All four edges are computed from the old clip before it is overwritten, so an animated
        // clip blends from the rectangle set before.
        clip = {edge(0, clip.left), edge(1, clip.top), edge(2, clip.right), edge(3, clip.bottom)};
        m_subtitle.inverseClip = kInverse;
    } else if ((tag.Count() == 1 || tag.Count() == 2) && !m_subtitle.clipper) {
        // With two parameters the first is the level; the drawing is the last in either form.
        const QSizeF scale = ScaleAtLevel(m_subtitle.scale, tag.Count() == 2 ? tag.Int() : 1);
        m_subtitle.clipper = std::make_unique<CClipper>(tag.parameters.back().toString(), m_context.frame.Pixels(),
                                                        scale, kInverse, m_context.cache);
    }
}

// The first rule whose name begins the tag is taken.
const TagParser::Rule TagParser::kRules[] = {
    {u"1c", &TagParser::SetColor<STSStyle::kPrimary>, Glued::Hex},
    {u"2c", &TagParser::SetColor<STSStyle::kSecondary>, Glued::Hex},
    {u"3c", &TagParser::SetColor<STSStyle::kOutline>, Glued::Hex},
    {u"4c", &TagParser::SetColor<STSStyle::kShadow>, Glued::Hex},
    {u"1a", &TagParser::SetAlpha<STSStyle::kPrimary>, Glued::Hex},
    {u"2a", &TagParser::SetAlpha<STSStyle::kSecondary>, Glued::Hex},
    {u"3a", &TagParser::SetAlpha<STSStyle::kOutline>, Glued::Hex},
    {u"4a", &TagParser::SetAlpha<STSStyle::kShadow>, Glued::Hex},
    {u"alpha", &TagParser::SetAlpha<STSStyle::kPrimary, STSStyle::kSecondary, STSStyle::kOutline, STSStyle::kShadow>,
     Glued::Hex},
    {u"an", &TagParser::SetAlignment},
    {u"a", &TagParser::SetLegacyAlignment},
    {u"blur", &TagParser::SetLength<&STSStyle::gaussianBlur>},
    {u"bord", &TagParser::SetLength<&STSStyle::outlineWidthX, &STSStyle::outlineWidthY>},
    {u"be", &TagParser::SetEdgeBlur},
    {u"b", &TagParser::SetWeight},
    {u"clip", &TagParser::SetClip<false>, Glued::Nothing},
    {u"c", &TagParser::SetColor<STSStyle::kPrimary>, Glued::Hex},
    {u"fade", &TagParser::SetFade, Glued::Nothing},
    {u"fad", &TagParser::SetFade, Glued::Nothing},
    {u"fe", &TagParser::SetCharSet},
    {u"fn", &TagParser::SetFontName},
    {u"frx", &TagParser::SetReal<&STSStyle::angleX>},
    {u"fry", &TagParser::SetReal<&STSStyle::angleY>},
    {u"frz", &TagParser::SetReal<&STSStyle::angleZ>},
    {u"fax", &TagParser::SetShear<&STSStyle::shearX>},
    {u"fay", &TagParser::SetShear<&STSStyle::shearY>},
    {u"fr", &TagParser::SetReal<&STSStyle::angleZ>},
    {u"fscx", &TagParser::SetScale<&STSStyle::scaleX>},
    {u"fscy", &TagParser::SetScale<&STSStyle::scaleY>},
    {u"fsc", &TagParser::ResetScale},
    {u"fsp", &TagParser::SetReal<&STSStyle::spacing>},
    {u"fs", &TagParser::SetFontSize},
    {u"iclip", &TagParser::SetClip<true>, Glued::Nothing},
    {u"i", &TagParser::SetFlag<&STSStyle::italic>},
    {u"kt", &TagParser::SetKaraokeTime},
    {u"kf", &TagParser::AddSyllable<KaraokeKind::Fill>},
    {u"ko", &TagParser::AddSyllable<KaraokeKind::Outline>},
    {u"k", &TagParser::AddSyllable<KaraokeKind::Plain>},
    {u"K", &TagParser::AddSyllable<KaraokeKind::Fill>},
    {u"move", &TagParser::SetMove, Glued::Nothing},
    {u"org", &TagParser::SetOrigin, Glued::Nothing},
    {u"pbo", &TagParser::SetDrawingBaseline},
    {u"pos", &TagParser::SetPosition, Glued::Nothing},
    {u"p", &TagParser::SetDrawingLevel},
    {u"q", &TagParser::SetWrapStyle},
    {u"r", &TagParser::ResetStyle},
    {u"shad", &TagParser::SetLength<&STSStyle::shadowDepthX, &STSStyle::shadowDepthY>},
    {u"s", &TagParser::SetFlag<&STSStyle::strikeOut>},
    {u"t", &TagParser::Animate, Glued::Nothing},
    {u"u", &TagParser::SetFlag<&STSStyle::underline>},
    {u"xbord", &TagParser::SetLength<&STSStyle::outlineWidthX>},
    {u"xshad", &TagParser::SetReal<&STSStyle::shadowDepthX>},
    {u"ybord", &TagParser::SetLength<&STSStyle::outlineWidthY>},
    {u"yshad", &TagParser::SetReal<&STSStyle::shadowDepthY>},
};

void TagParser::ParseOverrideTags(QStringView block)
{
    // Text before a backslash is skipped, so plain words in a block have no effect.
    for (qsizetype slash; (slash = block.indexOf(u'\\')) >= 0;) {
        block = block.sliced(slash + 1);
        // The name still includes a value glued to it, as in `fs20`; it is split off once the rule
        // is known.
        const auto nameEnd = std::ranges::find_if(block, [](QChar c) { return c == u'(' || c == u'\\'; });
        const QStringView name = QStringView(block.begin(), nameEnd).trimmed();
        block = {nameEnd, block.end()};
        Tag tag;
        if (!name.isEmpty() && block.startsWith(u'(')) {
            // Without a closing parenthesis the parameters reach to the end of the block.
            const auto close = std::ranges::find(block, u')');
            tag.parameters = SplitParameters({block.begin() + 1, close});
            block = {close, block.end()};
        }

        // The order of the table matters: `fscx` must stand before `fsc`, and that before `fs`, or
        // the shorter name would take the tag. A new rule belongs before every rule whose name is
        // a prefix of its own. Case counts, so `k` and `K` are separate rules.
        const Rule* rule = std::ranges::find_if(kRules, [&](const Rule& r) { return name.startsWith(r.name); });
        if (rule == std::end(kRules))
            continue;
        const QStringView glued = name.sliced(rule->name.size());
        // The glued text is added even when empty, so a bare `\b` has one empty parameter. It
        // comes after those in parentheses, which therefore win in `Text()`. Tags that take
        // nothing glued are skipped if something follows the name.
        if (rule->glued != Glued::Nothing)
            tag.parameters.push_back(rule->glued == Glued::Hex ? StripHexMarks(glued) : glued);
        else if (!glued.isEmpty())
            continue;
        (this->*rule->apply)(tag);
    }
}

Karaoke TagParser::TakeKaraoke()
{
    // What is left is an empty syllable of the same kind at the old end: after {Fill, 0, 500} is
    // taken, {Fill, 500, 500} remains, and the next syllable goes on from there.
    return std::exchange(m_karaoke, {m_karaoke.kind, m_karaoke.end, m_karaoke.end});
}

std::optional<QSizeF> TagParser::DrawingScale() const
{
    // No value means that what follows is text and not a drawing.
    return m_drawingLevel > 0 ? std::optional(ScaleAtLevel(m_subtitle.scale, m_drawingLevel)) : std::nullopt;
}

// Gives the value to use now on the way from `current` to `target`. Style handlers pass the
// field's present value, so tags that precede an animation set its starting point.
double TagParser::Interpolate(double target, double current) const
{
    constexpr double kSmallestChange = 0.0001;
    const int64_t time = m_context.time.elapsed;
    // An end of 0 stands for the whole duration, as in an animation given without times.
    const int64_t end = m_animation.end ? m_animation.end : m_context.time.duration;
    if (m_animationDepth == 0 || std::abs(target - current) < kSmallestChange)
        return target;
    // Past this test `start <= time < end` holds, so the divisor below is positive.
    if (time < m_animation.start || time >= end)
        return time < m_animation.start ? current : target;
    // For size 20 to 40, halfway through, acceleration 1 gives 30; acceleration 2 gives a share of
    // 0.25 and size 25.
    const double elapsed = double(time - m_animation.start) / double(end - m_animation.start);
    // A negative acceleration would overshoot without bound.
    const double share = std::min(std::pow(elapsed, m_animation.acceleration), 1.0);
    return (1 - share) * current + share * target;
}

QPoint TagParser::ScaledPoint(const Tag& tag, size_t first) const
{
    // Converts script coordinates to eighths of a pixel: 100 at scale 2 becomes 1600.
    return {Truncate(tag.Real(first) * m_subtitle.scale.width() * kEighthsPerPixel),
            Truncate(tag.Real(first + 1) * m_subtitle.scale.height() * kEighthsPerPixel)};
}

void TagParser::StartSyllable(KaraokeKind kind, int64_t milliseconds)
{
    // Each syllable begins where the one before ended: `\k50\k30` gives 0 to 500 and then 500 to
    // 800 milliseconds.
    m_karaoke = {kind, m_karaoke.end, m_karaoke.end + milliseconds};
}

void TagParser::Align(int key)
{
    // The first alignment tag settles the matter even if its key is out of range, since the flag
    // is set before the key is tested.
    if (!std::exchange(m_aligned, true) && key >= 1 && key <= 9)
        m_subtitle.alignment = {key};
}

void TagParser::SetAlignment(const Tag& tag)
{
    Align(tag.Int());
}

void TagParser::SetLegacyAlignment(const Tag& tag)
{
    constexpr int kTop = 4;
    constexpr int kMiddle = 8;
    const int value = tag.Int();
    // Converts to number pad positions: the low two bits choose the column, 4 adds the top row and
    // 8 the middle one. So 2 stays 2, 5 becomes 0 + 1 + 6 = 7 and 10 becomes 1 + 1 + 3 = 5. Values
    // out of range pass 0, which still uses up the one alignment.
    Align(value >= 1 && value <= 11 ? ((value - 1) & 3) + 1 + (value & kTop ? 6 : 0) + (value & kMiddle ? 3 : 0) : 0);
}

void TagParser::SetEdgeBlur(const Tag& tag)
{
    m_style.edgeBlur = tag.IsEmpty() ? m_entryStyle.edgeBlur : RoundHalfUp(Interpolate(tag.Int(), m_style.edgeBlur));
}

void TagParser::SetWeight(const Tag& tag)
{
    constexpr int kLightestWeight = 100;
    const int value = tag.Int();
    // 0 and 1 switch between normal and bold, and numbers from 100 are weights themselves.
    // Anything else, such as `\b50` or a bare `\b`, restores the entry's weight.
    if (!tag.IsEmpty() && (value == 0 || value == 1))
        m_style.weight = value ? STSStyle::kBoldWeight : STSStyle::kNormalWeight;
    else
        m_style.weight = value >= kLightestWeight ? value : m_entryStyle.weight;
}

void TagParser::SetCharSet(const Tag& tag)
{
    m_style.charSet = tag.IsEmpty() ? m_entryStyle.charSet : tag.Int();
}

void TagParser::SetFontName(const Tag& tag)
{
    // The name `0` restores the entry's font, as an empty tag does.
    m_style.fontName = tag.IsEmpty() || tag.Text() == u"0" ? m_entryStyle.fontName : tag.Text().trimmed().toString();
}

void TagParser::SetFontSize(const Tag& tag)
{
    const bool inTenths = tag.Text().startsWith(u'+') || tag.Text().startsWith(u'-');
    const double size = m_style.fontSize;
    // A signed number changes the size by tenths of itself: on size 20, `\fs+5` gives 30 and
    // `\fs-3` gives 14.
    const double wanted = Interpolate(inTenths ? size + size * tag.Int() / 10 : tag.Int(), size);
    // A size of zero or less is never stored; the entry's size takes its place.
    m_style.fontSize = !tag.IsEmpty() && wanted > 0 ? wanted : m_entryStyle.fontSize;
}

// Restores both axes, whatever value follows the name.
void TagParser::ResetScale(const Tag&)
{
    m_style.scaleX = m_entryStyle.scaleX;
    m_style.scaleY = m_entryStyle.scaleY;
}

void TagParser::ResetStyle(const Tag& tag)
{
    const CSTSStyleMap& styles = m_context.script.styles;
    auto named = styles.find(tag.Text().toString());
    // The tag has been decoded with its entry, but the styles of a code-page script are still named in bytes.
    if (named == styles.end() && m_context.script.encoding == TextEncoding::Plain)
        named = styles.find(TextToCodePage(tag.Text(), m_entryStyle.charSet));
    // Replaces the whole style and with it the effect of earlier style tags. `m_entryStyle` stays,
    // so a later empty tag goes back to the entry's values and not to those of the named style.
    m_style = named != styles.end() ? named->second : m_entryStyle;
}

void TagParser::SetKaraokeTime(const Tag& tag)
{
    // Moves the clock to an absolute time with an empty syllable: `\kt100\k50` runs from 1000 to
    // 1500 milliseconds.
    m_karaoke.start = m_karaoke.end = int64_t(tag.Int()) * kMillisecondsPerCentisecond;
}

void TagParser::SetFade(const Tag& tag)
{
    // The first valid fade holds for the whole subtitle.
    if (m_subtitle.fade)
        return;
    // Seven numbers are three alphas and four times. Two give only the middle times, for a fade
    // from invisible to opaque and back, with `kFromTheEnds` in the outer places. Other counts are
    // ignored.
    if (tag.Count() == 7)
        m_subtitle.fade = {{tag.Int(0), tag.Int(1), tag.Int(2)}, {tag.Int(3), tag.Int(4), tag.Int(5), tag.Int(6)}};
    else if (tag.Count() == 2)
        m_subtitle.fade = {{255, 0, 255}, {EffectFade::kFromTheEnds, tag.Int(0), tag.Int(1), EffectFade::kFromTheEnds}};
}

void TagParser::SetMove(const Tag& tag)
{
    // The form with four numbers has no times, and both then read as 0.
    if (!m_subtitle.move && (tag.Count() == 4 || tag.Count() == 6))
        m_subtitle.move = {ScaledPoint(tag, 0), ScaledPoint(tag, 2), tag.Int(4), tag.Int(5)};
}

void TagParser::SetPosition(const Tag& tag)
{
    // A position is kept as a move that stays in place, so the first of `\pos` and `\move` wins
    // over all later ones.
    if (!m_subtitle.move && tag.Count() == 2)
        m_subtitle.move = {ScaledPoint(tag, 0), ScaledPoint(tag, 0)};
}

void TagParser::SetOrigin(const Tag& tag)
{
    if (!m_subtitle.origin && tag.Count() == 2)
        m_subtitle.origin = ScaledPoint(tag, 0);
}

void TagParser::SetDrawingLevel(const Tag& tag)
{
    m_drawingLevel = tag.Int();
}

void TagParser::SetDrawingBaseline(const Tag& tag)
{
    m_drawingBaseline = tag.Int();
}

void TagParser::SetWrapStyle(const Tag& tag)
{
    // Out of range or empty values fall back to the script's default, so the cast below gets a
    // checked number whenever it comes from the tag.
    const bool valid = !tag.IsEmpty() && tag.Int() >= 0 && tag.Int() <= int(WrapStyle::BalancedWiderBelow);
    m_subtitle.wrapStyle = WrapStyle(valid ? tag.Int() : m_context.script.defaultWrapStyle);
}

void TagParser::Animate(const Tag& tag)
{
    m_subtitle.animated = true;
    // Clears the times and acceleration of an earlier animation, since the shorter forms set only
    // some of them.
    m_animation = {};
    // The count selects the form. The nested tags are always last, after nothing, an acceleration,
    // a start and end, or all three.
    if (tag.Count() == 2)
        m_animation.acceleration = tag.Real(0);
    else if (tag.Count() == 3)
        m_animation = {Truncate(tag.Real(0)), Truncate(tag.Real(1))};
    else if (tag.Count() == 4)
        m_animation = {tag.Int(0), tag.Int(1), tag.Real(2)};
    else if (tag.Count() != 1)
        return;

    // The raised depth is what makes `Interpolate` blend. It is lowered again afterwards, so tags
    // behind the animation take effect at once. Beyond the limit nested tags are dropped.
    if (m_animationDepth < kMaxAnimationDepth) {
        ++m_animationDepth;
        ParseOverrideTags(tag.parameters.back());
        --m_animationDepth;
    }
}
