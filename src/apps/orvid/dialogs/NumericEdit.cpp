#include "apps/orvid/dialogs/NumericEdit.h"

#include <QKeyEvent>

#include <cstdio>

namespace {

/// A hexadecimal word has eight digits at most.
constexpr int kHexDigits = 8;

bool IsHexDigit(QChar c)
{
    return c.isDigit() || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

} // namespace

void CNumericEdit::keyPressEvent(QKeyEvent* event)
{
    const QString typed = event->text();
    if (event->key() == Qt::Key_Backspace) {
        if (AcceptsBackspace())
            QLineEdit::keyPressEvent(event);
        return;
    }
    // Keys that type nothing (the arrows, Home, a shortcut) keep their meaning.
    if (typed.size() != 1 || !typed[0].isPrint() || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (Accepts(typed[0]))
        QLineEdit::keyPressEvent(event);
}

bool CNumericEdit::AcceptsBackspace() const
{
    return SelectionStart() > 0 || (hasSelectedText() && selectionStart() > 0);
}

bool CFloatEdit::Accepts(QChar c) const
{
    if (c.isDigit())
        return true;
    return c == u'.' && !text().isEmpty() && !text().contains(u'.');
}

double CFloatEdit::GetFloat() const
{
    float value = 0;
    return std::sscanf(text().toLatin1().constData(), "%f", &value) == 1 ? double(value) : 0;
}

double CFloatEdit::SetFloat(double value)
{
    setText(QString::asprintf("%.4f", value));
    return value;
}

bool CIntEdit::Accepts(QChar c) const
{
    if (c.isDigit())
        return true;
    return c == u'-' && !text().startsWith(u'-') && !hasSelectedText() && cursorPosition() == 0;
}

bool CHexEdit::Accepts(QChar c) const
{
    return IsHexDigit(c) && (hasSelectedText() || text().size() < kHexDigits);
}

bool CHexEdit::GetDWORD(uint32_t& value) const
{
    unsigned int read = 0;
    if (std::sscanf(text().toLatin1().constData(), "%x", &read) != 1)
        return false;
    value = read;
    return true;
}

void CHexEdit::SetDWORD(uint32_t value)
{
    setText(QString::asprintf("%08x", value));
}
