#pragma once

// The values of the script data of a Flash video file, each of which writes and reads its own serialised form.

#include "platform/base/ByteReader.h"
#include "platform/base/ByteWriter.h"

#include <QString>

#include <memory>
#include <vector>

namespace Flash {

enum class Marker : int32_t {
    None = -1,
    Number = 0,
    Boolean = 1,
    String = 2,
    Object = 3,
    MovieClip = 4,
    Null = 5,
    Reference = 7,
    EcmaArray = 8,
    ObjectEnd = 9,
    StrictArray = 10,
    Date = 11,
    LongString = 12,
};

class AS_Value;
using ValuePtr = std::unique_ptr<AS_Value>;

/// Names and strings are stored in the interface's code page; sizes count those bytes. A text longer than `mostBytes`
/// in it is cut after its last whole character that fits.
QByteArray StoredText(const QString& text, size_t mostBytes);
/// The length of the start of `text` that is stored in at most `mostBytes`, in whole characters.
qsizetype FittingCharacters(const QString& text, size_t mostBytes);

class AS_Value {
public:
    explicit AS_Value(Marker marker = Marker::None) : m_marker(marker) {}
    virtual ~AS_Value() = default;

    Marker Type() const { return m_marker; }
    /// Appends the marker and the form. False for a value that has no form.
    virtual bool Write(ByteWriter& out) const;
    /// Reads the marker and the form. False when they are not there or not this value's.
    virtual bool Read(ByteReader& in);
    /// Of the serialised form, marker included.
    virtual size_t Size() const { return 0; }

    virtual QString ToString() const { return {}; }
    virtual double ToDouble() const { return 0; }
    virtual bool ToBool() const { return false; }
    virtual int ToInt() const { return 0; }

    /// An empty value of the marker's class; null for a marker without one.
    static ValuePtr CreateValue(Marker marker);

protected:
    bool ReadMarker(ByteReader& in) const;

private:
    Marker m_marker;
};

class AS_Double final : public AS_Value {
public:
    explicit AS_Double(double value = 0) : AS_Value(Marker::Number), m_value(value) {}
    bool Write(ByteWriter& out) const override;
    bool Read(ByteReader& in) override;
    size_t Size() const override { return 9; }
    double ToDouble() const override { return m_value; }

private:
    double m_value;
};

class AS_UInt8 final : public AS_Value {
public:
    explicit AS_UInt8(uint8_t value = 0) : AS_Value(Marker::Boolean), m_value(value) {}
    bool Write(ByteWriter& out) const override;
    bool Read(ByteReader& in) override;
    size_t Size() const override { return 2; }
    bool ToBool() const override { return m_value != 0; }
    int ToInt() const override { return m_value; }

private:
    uint8_t m_value;
};

class AS_UInt16 final : public AS_Value {
public:
    explicit AS_UInt16(uint16_t value = 0) : AS_Value(Marker::Reference), m_value(value) {}
    bool Write(ByteWriter& out) const override;
    bool Read(ByteReader& in) override;
    size_t Size() const override { return 3; }
    int ToInt() const override { return m_value; }

private:
    uint16_t m_value;
};

/// A short or a long string, by its marker.
class AS_String : public AS_Value {
public:
    /// The text is stored as it is given, in the code page of that moment, cut to what its length can count: its
    /// size stays the same whatever changes later.
    explicit AS_String(QString text = {}, Marker marker = Marker::String);
    bool Write(ByteWriter& out) const override;
    bool Read(ByteReader& in) override;
    size_t Size() const override;
    QString ToString() const override { return m_text; }

private:
    int LengthBytes() const { return Type() == Marker::LongString ? 4 : 2; }

    QString m_text;
    QByteArray m_stored;
};

class AS_LongString final : public AS_String {
public:
    explicit AS_LongString(QString text = {}) : AS_String(std::move(text), Marker::LongString) {}
};

class AS_NullType final : public AS_Value {
public:
    AS_NullType() : AS_Value(Marker::Null) {}
    bool Write(ByteWriter& out) const override;
    bool Read(ByteReader& in) override { return ReadMarker(in); }
    size_t Size() const override { return 1; }
};

class AS_Date final : public AS_Value {
public:
    explicit AS_Date(double milliseconds = 0, int16_t zoneOffset = 0)
        : AS_Value(Marker::Date), m_milliseconds(milliseconds), m_zoneOffset(zoneOffset)
    {}
    bool Write(ByteWriter& out) const override;
    bool Read(ByteReader& in) override;
    size_t Size() const override { return 11; }
    double ToDouble() const override { return m_milliseconds; }

private:
    double m_milliseconds;
    int16_t m_zoneOffset;
};

/// A member of an object or an array: a name, unless it belongs to a strict array, and its value.
class AS_Variable final : public AS_Value {
public:
    AS_Variable() = default;
    AS_Variable(QString name, ValuePtr value) : m_name(std::move(name)), m_named(true), m_value(std::move(value)) {}

    void SetNamed(bool named) { m_named = named; }
    const QString& Name() const { return m_name; }
    const AS_Value* Value() const { return m_value.get(); }

    bool Write(ByteWriter& out) const override;
    bool Read(ByteReader& in) override;
    size_t Size() const override;
    QString ToString() const override { return m_value ? m_value->ToString() : QString(); }
    double ToDouble() const override { return m_value ? m_value->ToDouble() : 0; }
    bool ToBool() const override { return m_value && m_value->ToBool(); }
    int ToInt() const override { return m_value ? m_value->ToInt() : 0; }

private:
    QString m_name;
    bool m_named = false;
    ValuePtr m_value;
};

/// An object, an ECMA array or a strict array, by its marker.
class AS_Container : public AS_Value {
public:
    using AS_Value::AS_Value;

    void Add(QString name, ValuePtr value);
    const std::vector<std::unique_ptr<AS_Variable>>& Members() const { return m_members; }
    /// The member of that name, or null.
    const AS_Variable* Find(const QString& name) const;

    bool Write(ByteWriter& out) const override;
    /// Fails for objects and arrays nested deeper than `kDeepestNesting` in one another.
    bool Read(ByteReader& in) override;
    size_t Size() const override;

    static constexpr int kDeepestNesting = 64;

private:
    bool HasCount() const { return Type() != Marker::Object; }
    bool HasEnd() const { return Type() != Marker::StrictArray; }
    bool ReadMembersToEnd(ByteReader& in);

    std::vector<std::unique_ptr<AS_Variable>> m_members;
};

class AS_Object final : public AS_Container {
public:
    AS_Object() : AS_Container(Marker::Object) {}
};

class AS_ECMA_Array final : public AS_Container {
public:
    AS_ECMA_Array() : AS_Container(Marker::EcmaArray) {}
};

class AS_Strict_Array final : public AS_Container {
public:
    AS_Strict_Array() : AS_Container(Marker::StrictArray) {}
};

} // namespace Flash
