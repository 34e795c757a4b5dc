/*
 * Turns ssf text into a tree of definitions and writes such a tree back as text. The parser
 * descends recursively: a list of definitions reads each name, optional id and value, and a braced
 * value enters the list reader again one level deeper. It decides what comes next by the single
 * unit it can peek at in the stream. Syntax errors leave through the stream, which adds the place;
 * asking the finished tree for the wrong kind of value throws without one.
 */
#include "subtitles/ssf/Node.h"

#include <cmath>

namespace ssf {

namespace {

/// Deeper blocks are refused, so that hostile text cannot exhaust the stack.
constexpr int kDeepestBlock = 64;

void Indent(OutputStream& out, int level)
{
    out.Put(QString(level, u'\t'));
}

// Escapes the three characters whose escapes the parser's `String` knows: the quote, the backslash
// and the line feed. Another escape has to be added in both places.
QString Quoted(const QString& text)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == u'"' || c == u'\\')
            quoted += u'\\';
        if (c == u'\n')
            quoted += QStringLiteral("\\n");
        else
            quoted += c;
    }
    return quoted + u'"';
}

// `c` is a UTF-16 unit or -1. Units above 0x7F pass unless they are spaces, which lets both halves
// of a surrogate pair into a name. -1 fails every test, so a loop over a word stops at the end of
// the text.
bool IsWordStart(int c)
{
    return c == '_' || c == '@' || (c > 0x7F && !QChar(c).isSpace()) || QChar::isLetter(char32_t(c));
}

bool IsWordPart(int c)
{
    return IsWordStart(c) || QChar::isDigit(char32_t(c)) || c == '-' || c == '.';
}

class Parser {
public:
    explicit Parser(InputStream& in) : m_in(in) {}

    // One loop serves the whole document and a single block: `inBlock` tells whether the end of
    // the text or a '}' is the proper end, and the other one is an error.
    void Definitions(Reference& into, int depth, bool inBlock)
    {
        // The top level has depth 0, so 64 nested blocks are read and the 65th is refused.
        if (depth > kDeepestBlock)
            m_in.ThrowError(QStringLiteral("blocks nested too deeply"));
        for (;;) {
            SkipSpace();
            const int next = m_in.PeekChar();
            if (next < 0) {
                if (inBlock)
                    m_in.ThrowError(QStringLiteral("a block without its '}'"));
                return;
            }
            if (next == '}') {
                if (!inBlock)
                    m_in.ThrowError(QStringLiteral("a '}' without its block"));
                m_in.GetChar();
                return;
            }
            // A definition joins the list only when it is complete up to its ';'. An error inside
            // a nested block therefore loses the whole outer definition, while the siblings
            // finished before it stay.
            into.Add(OneDefinition(depth));
        }
    }

private:
    std::unique_ptr<Definition> OneDefinition(int depth)
    {
        QString name = Word();
        if (name.isEmpty())
            m_in.ThrowError(QStringLiteral("a definition without a name"));
        QString id;
        SkipSpace();
        if (m_in.PeekChar() == '#') {
            m_in.GetChar();
            id = Word();
            if (id.isEmpty())
                m_in.ThrowError(QStringLiteral("a '#' without an id"));
        }
        auto definition = std::make_unique<Definition>(std::move(name), std::move(id));
        Expect('=');
        Value(*definition, depth);
        // Required after a block too: `a = { b = 1; };`.
        Expect(';');
        return definition;
    }

    // The first unit alone picks the kind: `12` is a number and `a12` a word, while `-a` takes the
    // number branch and fails in `NumberOf`, as no digits follow the sign.
    void Value(Definition& definition, int depth)
    {
        SkipSpace();
        const int next = m_in.PeekChar();
        if (next == '{') {
            m_in.GetChar();
            Definitions(definition.SetBlock(), depth + 1, true);
        } else if (next == '"') {
            definition.SetString(String());
        } else if (next == '-' || next == '+' || QChar::isDigit(char32_t(next))) {
            const QString text = NumberText();
            definition.SetNumber(NumberOf(text), text);
        } else if (IsWordStart(next)) {
            definition.SetWord(Word());
        } else {
            m_in.ThrowError(QStringLiteral("a definition without a value"));
        }
    }

    // Returns an empty text, not an error, when no word starts here; `OneDefinition` turns that
    // into a message that fits the place.
    QString Word()
    {
        SkipSpace();
        QString word;
        if (!IsWordStart(m_in.PeekChar()))
            return word;
        while (IsWordPart(m_in.PeekChar()))
            word += QChar(m_in.GetChar());
        return word;
    }

    QString String()
    {
        // The opening quote, which `Value` has only peeked at.
        m_in.GetChar();
        QString text;
        for (;;) {
            int c = m_in.GetChar();
            if (c < 0)
                m_in.ThrowError(QStringLiteral("a string without its closing quote"));
            if (c == '"')
                return text;
            if (c == '\\') {
                // At the end of the text this gives -1, which is reported as an unknown escape.
                c = m_in.GetChar();
                if (c == 'n')
                    c = '\n';
                else if (c != '"' && c != '\\')
                    m_in.ThrowError(QStringLiteral("an unknown escape in a string"));
            }
            text += QChar(c);
        }
    }

    /// Digits with a sign, a fraction and colons between hours, minutes and seconds.
    QString NumberText()
    {
        QString text;
        if (const int sign = m_in.PeekChar(); sign == '-' || sign == '+')
            text += QChar(m_in.GetChar());
        while (QChar::isDigit(char32_t(m_in.PeekChar())) || m_in.PeekChar() == ':' || m_in.PeekChar() == '.')
            text += QChar(m_in.GetChar());
        return text;
    }

    // Works in base 60 from the left: `1:02:03.5` gives 1, then 1 * 60 + 2 = 62, then 62 * 60 +
    // 3.5 = 3723.5 seconds. The first part has no upper limit, so `90:00` is 5400; those after it
    // must stay below 60.
    double NumberOf(const QString& text)
    {
        const bool negative = text.startsWith(u'-');
        const QStringView digits = QStringView(text).mid(text.startsWith(u'-') || text.startsWith(u'+') ? 1 : 0);
        const QList<QStringView> parts = digits.split(u':');
        if (parts.size() > 3)
            m_in.ThrowError(QStringLiteral("a time with too many colons"));
        double value = 0;
        for (qsizetype i = 0; i < parts.size(); ++i) {
            bool ok = false;
            const bool isLast = i + 1 == parts.size();
            // Only the last part may have a fraction. `toUInt` fails on `1.5:00` and on the empty
            // part of `1::2`.
            const double part = isLast ? parts[i].toDouble(&ok) : double(parts[i].toUInt(&ok));
            if (!ok || parts[i].startsWith(u'.') || parts[i].endsWith(u'.') || (i > 0 && part >= 60))
                m_in.ThrowError(QStringLiteral("a malformed number"));
            value = value * 60 + part;
        }
        return negative ? -value : value;
    }

    // The unit is consumed before it is compared, so the reported place is just past it.
    void Expect(char c)
    {
        SkipSpace();
        if (m_in.GetChar() != c)
            m_in.ThrowError(QStringLiteral("'%1' expected").arg(QChar(c)));
    }

    /// White space, `// line` and `/* block */` comments.
    void SkipSpace()
    {
        for (;;) {
            while (QChar::isSpace(char32_t(std::max(m_in.PeekChar(), 0))) && m_in.PeekChar() > 0)
                m_in.GetChar();
            if (m_in.PeekChar() != '/')
                return;
            m_in.GetChar();
            const int kind = m_in.GetChar();
            if (kind == '/') {
                while (m_in.PeekChar() >= 0 && m_in.PeekChar() != '\n')
                    m_in.GetChar();
            } else if (kind == '*') {
                for (int previous = 0, c; (c = m_in.GetChar()) != '/' || previous != '*'; previous = c) {
                    if (c < 0)
                        m_in.ThrowError(QStringLiteral("a comment without its end"));
                }
            } else {
                m_in.ThrowError(QStringLiteral("a lone '/'"));
            }
        }
    }

    InputStream& m_in;
};

} // namespace

void ParseDefinitions(InputStream& in, Reference& into)
{
    Parser(in).Definitions(into, 0, false);
}

// Reference

void Reference::Dump(OutputStream& out, int level, bool last) const
{
    // The brace is not indented because it follows `name = ` on the same line; the closing one
    // lines up with that name.
    out.Put(u"{\n");
    for (const auto& node : nodes)
        node->Dump(out, level + 1);
    Indent(out, level);
    out.Put(u"}");
    if (!last)
        out.Put(u"\n");
}

const Definition* Reference::Find(QStringView name) const
{
    for (const auto& node : nodes) {
        if (node->Type() == name)
            return node.get();
    }
    return nullptr;
}

Definition* Reference::Find(QStringView name)
{
    // Shares the const search; the cast only takes off the const that `as_const` put on.
    return const_cast<Definition*>(std::as_const(*this).Find(name));
}

Definition& Reference::Add(std::unique_ptr<Definition> definition)
{
    // Each definition has its own allocation, so its address holds while `nodes` grows. The
    // returned reference and the pointers kept in segments depend on that.
    return *nodes.emplace_back(std::move(definition));
}

// Definition

void Definition::Dump(OutputStream& out, int level, bool last) const
{
    // A child that `operator[]` made but nobody gave a value leaves no trace in the text.
    if (m_kind == ValueKind::None)
        return;
    Indent(out, level);
    out.Put(m_name);
    if (!m_id.isEmpty())
        out.Put(QString(u'#') + m_id);
    out.Put(u" = ");
    // Passes `last` as true so that the ';' lands right behind the closing brace.
    if (m_kind == ValueKind::Block)
        m_block->Dump(out, level, true);
    else
        out.Put(ValueText());
    out.Put(last ? u";" : u";\n");
}

QString Definition::ValueText() const
{
    return m_kind == ValueKind::String ? Quoted(m_text) : m_text;
}

// A definition without a value matches nothing, not even `ValueKind::None`.
bool Definition::IsValue(ValueKind kind) const
{
    if (m_kind == ValueKind::None)
        return false;
    return kind == ValueKind::Any || kind == m_kind;
}

Definition& Definition::operator[](QStringView name)
{
    // The setters keep `m_block` non-null exactly while the kind is Block. `SetBlock` here drops a
    // string, word or number that the definition held.
    Reference& block = m_kind == ValueKind::Block ? *m_block : SetBlock();
    if (Definition* child = block.Find(name))
        return *child;
    return block.Add(std::make_unique<Definition>(name.toString()));
}

const QString& Definition::GetAsString() const
{
    if (m_kind != ValueKind::String && m_kind != ValueKind::Word)
        throw Exception(QStringLiteral("'%1' is not a text").arg(m_name));
    return m_text;
}

double Definition::GetAsNumber() const
{
    if (m_kind != ValueKind::Number)
        throw Exception(QStringLiteral("'%1' is not a number").arg(m_name));
    return m_number;
}

// A word as `start` or `stop` stands for the stop of an earlier time with that id: after `id = a;
// start = 1; stop = 3;`, a later `start = a;` reads 3. `offsets` must be the same map for the
// whole document, filled in document order.
bool Definition::GetAsTime(Time& time, TimeOffsets& offsets) const
{
    const Definition* record = Find(u"time");
    if (!record || !record->IsValue())
        return false;
    if (!record->IsValue(ValueKind::Block))
        throw Exception(QStringLiteral("a time that is not a block"));
    const auto read = [&](QStringView name) -> double {
        const Definition* field = record->Find(name);
        if (!field || !field->IsValue())
            throw Exception(QStringLiteral("a time without '%1'").arg(name));
        if (field->IsValue(ValueKind::Word)) {
            const auto earlier = offsets.find(field->m_text);
            if (earlier == offsets.end())
                throw Exception(QStringLiteral("a time after the unknown time '%1'").arg(field->m_text));
            return earlier->second;
        }
        return field->GetAsNumber();
    };
    const Definition* scaleField = record->Find(u"scale");
    const double scale = scaleField && scaleField->IsValue() ? scaleField->GetAsNumber() : 1.0;
    const double start = read(u"start") * scale;
    const double stop = read(u"stop") * scale;
    // Equal start and stop pass here; `SubtitleFile::BuildSegments` drops such an empty stretch,
    // though its id is recorded first.
    if (!std::isfinite(start) || !std::isfinite(stop) || stop < start || scale <= 0)
        throw Exception(QStringLiteral("a time that ends before it starts"));
    time = {float(start), float(stop)};
    // Comes after the checks, so a refused time leaves no id behind. The id may be a word or a
    // string; a number throws.
    if (const Definition* id = record->Find(u"id"); id && id->IsValue())
        offsets[id->GetAsString()] = time.stop;
    return true;
}

void Definition::SetString(QString text)
{
    m_block.reset();
    m_kind = ValueKind::String;
    m_text = std::move(text);
}

void Definition::SetWord(QString word)
{
    m_block.reset();
    m_kind = ValueKind::Word;
    m_text = std::move(word);
}

// Keeping the text as written lets a dump give back `1:30` instead of 90. Without it, ten
// significant digits are formatted.
void Definition::SetNumber(double number, QString text)
{
    m_block.reset();
    m_kind = ValueKind::Number;
    m_number = number;
    m_text = text.isEmpty() ? QString::number(number, 'g', 10) : std::move(text);
}

// Starts an empty block even when there was one already, which destroys the old children and
// leaves references to them dangling.
Reference& Definition::SetBlock()
{
    m_kind = ValueKind::Block;
    m_text.clear();
    m_block = std::make_unique<Reference>();
    return *m_block;
}

// NodeFactory

void NodeFactory::Dump(OutputStream& out) const
{
    for (const auto& node : m_root.nodes)
        node->Dump(out);
}

} // namespace ssf
