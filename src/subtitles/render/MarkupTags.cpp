/*
 * Applies one HTML-like tag to the parser's current style. An opening tag changes `m_style`, and a
 * closing one puts back the values of `m_entryStyle`, so no stack of open tags is kept. Attributes
 * are cut into normalized pairs, which set font properties or start a karaoke syllable. The result
 * tells whether the tag was recognized.
 */
#include "subtitles/render/TagParser.h"
#include "subtitles/text/HtmlColors.h"
#include "util/TextScanner.h"

namespace {

struct Attribute {
    QString name;
    QString value;
};

/// The text before the first `end`, which is taken off with it; all of it when there is none.
QStringView TakeUntil(QStringView& text, QChar end)
{
    const QStringView taken(text.begin(), std::ranges::find(text, end));
    // `mid` accepts a start past the end and gives an empty view, which covers the case where
    // `end` was not found.
    text = text.mid(taken.size() + 1);
    return taken;
}

QString Normalized(QStringView word)
{
    return word.trimmed().toString().toLower();
}

std::vector<Attribute> ParseAttributes(QStringView text)
{
    std::vector<Attribute> attributes;
    // An `=` at the very start has no name before it and ends the parsing. Each round takes off at
    // least a name and its `=`, so the loop ends.
    while (text.indexOf(u'=') > 0) {
        const QStringView name = TakeUntil(text, u'=');
        // Otherwise a space after the `=` would end an unquoted value before it began.
        text = text.trimmed();
        const bool quoted = text.startsWith(u'"');
        text = text.sliced(quoted ? 1 : 0);
        // A quoted value may hold spaces: `face="Arial Black" size=20` gives `arial black` and
        // then `20`.
        attributes.push_back({Normalized(name), Normalized(TakeUntil(text, quoted ? u'"' : u' '))});
    }
    return attributes;
}

} // namespace

bool TagParser::ParseMarkupTag(QStringView tag)
{
    if (tag.startsWith(u"!--"))
        return true;
    // Must be read before the slashes are stripped.
    const bool closing = tag.startsWith(u'/');
    while (tag.startsWith(u'/') || tag.startsWith(u' '))
        tag = tag.sliced(1);
    while (tag.endsWith(u'/') || tag.endsWith(u' '))
        tag.chop(1);
    // Also cuts the name off `tag`, which leaves the attributes for the lambda below.
    const QString name = Normalized(TakeUntil(tag, u' '));
    const auto attributes = [&] { return ParseAttributes(tag.trimmed()); };

    if (name == u"b" || name == u"strong") {
        // Closing returns to the entry's weight, not to that of an enclosing tag: after
        // `<b><b>x</b>` the text is no longer bold unless the entry is.
        m_style.weight = closing ? m_entryStyle.weight : STSStyle::kBoldWeight;
    } else if (name == u"i" || name == u"em") {
        m_style.italic = !closing || m_entryStyle.italic;
    } else if (name == u"u") {
        m_style.underline = !closing || m_entryStyle.underline;
    } else if (name == u"s" || name == u"strike" || name == u"del") {
        m_style.strikeOut = !closing || m_entryStyle.strikeOut;
    } else if (name == u"font" && closing) {
        m_style.fontName = m_entryStyle.fontName;
        m_style.fontSize = m_entryStyle.fontSize;
        m_style.colors = m_entryStyle.colors;
    } else if (name == u"font") {
        for (const Attribute& attribute : attributes())
            ApplyFontAttribute(attribute.name, attribute.value);
    } else if (name == u"k") {
        // Takes exactly one attribute, `t`, in milliseconds; an unreadable number counts as 0.
        const std::vector<Attribute> given = attributes();
        if (given.size() != 1 || given[0].name != u"t")
            return false;
        StartSyllable(KaraokeKind::Fill, TextScanner(given[0].value).Int().value_or(0));
    } else {
        // `text` is accepted without any effect.
        return name == u"text";
    }
    return true;
}

void TagParser::ApplyFontAttribute(const QString& name, const QString& value)
{
    if (value.isEmpty())
        return;
    // Read ahead for the numeric attributes; the others ignore it.
    const int number = TextScanner(value).Int().value_or(0);
    // A signed size is relative to the current one and an unsigned one replaces it: on size 20,
    // `-4` gives 16 and `30` gives 30.
    if (name == u"face")
        m_style.fontName = value;
    else if (name == u"size")
        m_style.fontSize = (value.startsWith(u'+') || value.startsWith(u'-') ? m_style.fontSize : 0) + number;
    else if (name == u"color")
        m_style.colors[STSStyle::kPrimary] = ParseHtmlColor(value);
    else if (name == u"outline-color")
        m_style.colors[STSStyle::kOutline] = ParseHtmlColor(value);
    else if (name == u"shadow-color")
        m_style.colors[STSStyle::kShadow] = ParseHtmlColor(value);
    else if (name == u"outline-level")
        m_style.outlineWidthX = m_style.outlineWidthY = number;
    else if (name == u"shadow-level")
        m_style.shadowDepthX = m_style.shadowDepthY = number;
}
