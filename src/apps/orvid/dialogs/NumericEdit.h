#pragma once

#include <QLineEdit>

/// A field that takes only the characters of one kind of number; others are dropped as they are typed.
class CNumericEdit : public QLineEdit {
    Q_OBJECT

public:
    using QLineEdit::QLineEdit;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    /// Whether the character may go in, given the whole text and the selection as they are now.
    virtual bool Accepts(QChar c) const = 0;
    /// Backspace goes in only when the selection starts after the first character.
    bool AcceptsBackspace() const;
    int SelectionStart() const { return hasSelectedText() ? selectionStart() : cursorPosition(); }
};

/// Digits and one ".", never first.
class CFloatEdit : public CNumericEdit {
    Q_OBJECT

public:
    using CNumericEdit::CNumericEdit;

    /// The text as a number; 0 when it is none.
    double GetFloat() const;
    /// Shows the value with four decimals, and gives it back.
    double SetFloat(double value);

protected:
    bool Accepts(QChar c) const override;
};

/// Digits, and "-" at the start.
class CIntEdit : public CNumericEdit {
    Q_OBJECT

public:
    using CNumericEdit::CNumericEdit;

protected:
    bool Accepts(QChar c) const override;
};

/// Up to eight hexadecimal digits.
class CHexEdit : public CNumericEdit {
    Q_OBJECT

public:
    using CNumericEdit::CNumericEdit;

    /// False when the text holds no hexadecimal number.
    bool GetDWORD(uint32_t& value) const;
    /// Shows the value as eight hexadecimal digits.
    void SetDWORD(uint32_t value);

protected:
    bool Accepts(QChar c) const override;
};
