/*
 * Searches, splits, converts and strips subtitle text that carries override blocks in braces. Such
 * text is either Unicode or byte text, where a unit holds one byte of a code page and two units
 * can form one character. `CharacterFinder` walks over both kinds without taking a second byte for
 * a character of its own, and its code page follows the \fe switches inside blocks. The piece
 * walker, the converters and the tag stripper build on it, so they agree on where blocks begin and
 * end.
 */
#include "subtitles/text/EntryText.h"

#include "util/Text.h"
#include "util/TextScanner.h"

namespace {

constexpr QStringView kCharSetTag = u"\\fe";

CodePage CodePageFor(int charSet)
{
    // Scripts say 0 ("ANSI") whatever their language is.
    return charSet == 0 ? AnsiCodePage() : CodePageOfCharset(charSet).value_or(AnsiCodePage());
}

bool IsLeadByte(QChar unit, CodePage page)
{
    constexpr CodePage kShiftJis{932};
    constexpr CodePage kKorean{949};
    constexpr CodePage kJohab{1361};
    const auto within = [&](uint8_t first, uint8_t last) { return unit.cell() >= first && unit.cell() <= last; };
    if (page == kShiftJis)
        return within(0x81, 0x9F) || within(0xE0, 0xFC);
    if (page == kJohab)
        return within(0x84, 0xD3) || within(0xD8, 0xDE) || within(0xE0, 0xF9);
    return (page == CodePage::Gbk || page == CodePage::Big5 || page == kKorean) && within(0x81, 0xFE);
}

/// The character set that the text after "\fe" names.
int SwitchedCharSet(QStringView argument, int baseCharSet)
{
    // Without a number the tag returns to the base character set, not to the one before.
    return !argument.empty() && argument[0].isDigit() ? TextScanner(argument).Int().value_or(baseCharSet) : baseCharSet;
}

/// Walks over the characters of a text once, following its character-set switches.
class CharacterFinder {
public:
    CharacterFinder(QStringView text, bool unicode, int charSet)
        : m_text(text), m_unicode(unicode), m_baseCharSet(charSet), m_page(CodePageFor(charSet))
    {}

    /// Goes on to just after the next `character` and gives its index, or -1.
    qsizetype Next(char16_t character)
    {
        while (m_position < m_text.size()) {
            const qsizetype at = m_position++;
            if (!m_unicode && IsLeadByte(m_text[at], m_page)) {
                // Skips the second byte, which may look like a brace or backslash: in Shift-JIS
                // 0x83 0x5C is one character, though 0x5C alone is a backslash. After a lead byte
                // at the very end the position is one past the size, which the loop test allows
                // for.
                ++m_position;
                continue;
            }
            if (!m_unicode)
                FollowOverrides(at);
            if (m_text[at] == character)
                return at;
        }
        return -1;
    }

private:
    // A \fe outside a block is plain text and switches nothing; a switch inside one outlasts the
    // closing brace.
    void FollowOverrides(qsizetype at)
    {
        if (m_text[at] == u'{')
            ++m_depth;
        else if (m_depth > 0 && m_text[at] == u'}')
            --m_depth;
        else if (m_depth > 0 && m_text.sliced(at).startsWith(kCharSetTag))
            m_page = CodePageFor(SwitchedCharSet(m_text.sliced(at + kCharSetTag.size()), m_baseCharSet));
    }

    QStringView m_text;
    bool m_unicode;
    int m_baseCharSet;
    CodePage m_page;
    qsizetype m_position = 0;
    int m_depth = 0;
};

/// Calls `onText` and `onBlock` for the pieces of a text in turn. A block that is never closed is text.
void ForEachPiece(QStringView text, bool unicode, int charSet, const auto& onText, const auto& onBlock)
{
    CharacterFinder finder(text, unicode, charSet);
    for (qsizetype done = 0;;) {
        const qsizetype open = finder.Next(u'{');
        const qsizetype close = finder.Next(u'}');
        // Without an opening brace the first search has used up the text and the second fails too,
        // so one test covers both. "a{b}c" gives the text a, the block {b} and the text c.
        if (close < 0)
            return onText(text.sliced(done));
        onText(text.sliced(done, open - done));
        onBlock(text.sliced(open, close + 1 - open));
        done = close + 1;
    }
}

QString ConvertTagged(QStringView text, bool unicode, int charSet, QString (*convert)(QStringView, int))
{
    QString result;
    int current = charSet;
    const auto onText = [&](QStringView piece) { result += convert(piece, current); };
    const auto onBlock = [&](QStringView block) {
        if (const qsizetype tag = block.indexOf(kCharSetTag); tag >= 0)
            current = SwitchedCharSet(block.sliced(tag + kCharSetTag.size()), charSet);
        // A switch applies to the text after the block; the block itself is converted with the
        // base set.
        result += convert(block, charSet);
    };
    ForEachPiece(text, unicode, charSet, onText, onBlock);
    return result;
}

bool IsAscii(QStringView text)
{
    return std::ranges::all_of(text, [](QChar unit) { return unit.unicode() < 0x80; });
}

std::optional<QString> DecodeExactly(QStringView byteText, CodePage page)
{
    const QString text = DecodeText(AsBytes(byteText.toLatin1()), page);
    return text.contains(QChar::ReplacementCharacter) ? std::nullopt : std::optional(text);
}

} // namespace

qsizetype FindCharInText(QStringView text, char16_t character, qsizetype start, bool unicode, int charSet)
{
    // Starts at 0 even for a later `start`: what a unit is depends on the lead bytes and switches
    // before it.
    CharacterFinder finder(text, unicode, charSet);
    qsizetype found = finder.Next(character);
    while (found >= 0 && found < start)
        found = finder.Next(character);
    return found;
}

QList<QStringView> SplitEntryText(QStringView text, char16_t separator, bool unicode, int charSet)
{
    QList<QStringView> pieces;
    CharacterFinder finder(text, unicode, charSet);
    qsizetype start = 0;
    for (qsizetype end = finder.Next(separator); end >= 0; end = finder.Next(separator)) {
        pieces << text.sliced(start, end - start);
        start = end + 1;
    }
    // The rest is added even when empty: "a|b|" split at | gives a, b and an empty piece. The
    // pieces are views, so the text must outlive them.
    return pieces << text.sliced(start);
}

QString TextToCodePage(QStringView text, int charSet)
{
    // Each encoded byte becomes one unit from 0 to 0xFF, the byte text that the functions here
    // take with `unicode` false.
    return IsAscii(text) ? text.toString() : QString::fromLatin1(EncodeText(text.toString(), CodePageFor(charSet)));
}

QString TextFromCodePage(QStringView byteText, int charSet)
{
    if (IsAscii(byteText))
        return byteText.toString();
    const CodePage page = CodePageFor(charSet);
    if (const auto whole = DecodeExactly(byteText, page))
        return *whole;

    // Some bytes did not decode, so it goes on character by character; the bad ones keep their raw
    // units and do not spoil the rest.
    QString text;
    while (!byteText.empty()) {
        const QStringView character = byteText.left(IsLeadByte(byteText[0], page) ? 2 : 1);
        text += DecodeExactly(character, page).value_or(character.toString());
        byteText = byteText.sliced(character.size());
    }
    return text;
}

QString TaggedTextToCodePage(QStringView text, int charSet)
{
    return ConvertTagged(text, true, charSet, TextToCodePage);
}

QString TaggedTextFromCodePage(QStringView byteText, int charSet)
{
    return ConvertTagged(byteText, false, charSet, TextFromCodePage);
}

QString StripOverrideTags(QStringView text, bool unicode, int charSet)
{
    QString result;
    CharacterFinder backslashes(text, unicode, charSet);
    // The next backslash not yet dealt with, carried from piece to piece because the finder cannot
    // go back.
    qsizetype backslash = backslashes.Next(u'\\');
    const auto onText = [&](QStringView piece) {
        const qsizetype end = piece.end() - text.begin();
        qsizetype done = piece.begin() - text.begin();
        for (; backslash >= 0 && backslash + 1 < end; backslash = backslashes.Next(u'\\')) {
            const QChar letter = text[backslash + 1];
            // Backslashes before `done` belong to what is already passed, such as a block. Escapes
            // other than \N, \n and \h stay in the text.
            if (backslash < done || !QStringView(u"Nnh").contains(letter))
                continue;
            result += text.sliced(done, backslash - done);
            result += letter == u'h' ? u' ' : u'\n';
            done = backslash + 2;
        }
        result += text.sliced(done, end - done);
    };
    const auto onBlock = [&](QStringView block) {
        // A block counts when it is exactly an italic switch; {\i1\b1} vanishes like the other
        // blocks.
        if (block == u"{\\i1}")
            result += u"<i>";
        else if (block == u"{\\i}" || block == u"{\\i0}")
            result += u"</i>";
    };
    ForEachPiece(text, unicode, charSet, onText, onBlock);
    return result;
}

QString HtmlTagsToOverrides(QString text)
{
    if (!text.contains(u'<'))
        return text;
    for (const QChar letter : QStringView(u"ibu")) {
        // The "1}" is appended after `arg`, since %11 in the pattern would be read as placeholder
        // 11.
        text.replace(QString("<%1>").arg(letter), QString("{\\%1").arg(letter) + "1}");
        text.replace(QString("</%1>").arg(letter), QString("{\\%1}").arg(letter));
    }
    return text;
}

QStringView TrimEntryText(QStringView text, bool unicode)
{
    // In byte text a unit such as 0xA0 is a space to Qt but may be half of a character, so
    // trimming stops at units above 0x20.
    const auto isSpace = [&](QChar unit) { return unit.isSpace() && (unicode || unit.unicode() <= u' '); };
    while (!text.empty() && isSpace(text.front()))
        text = text.sliced(1);
    while (!text.empty() && isSpace(text.back()))
        text.chop(1);
    return text;
}

QString WithoutLeadingAsterisks(QStringView styleName)
{
    while (styleName.startsWith(u'*'))
        styleName = styleName.sliced(1);
    return styleName.toString();
}
