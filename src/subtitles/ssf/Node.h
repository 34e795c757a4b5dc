#pragma once

// The ssf document model: definitions, the braced blocks that hold them, and their values. docs/ssf.md gives the
// syntax.

#include "subtitles/ssf/Stream.h"

#include <map>
#include <memory>
#include <vector>

namespace ssf {

enum class ValueKind {
    Any = 0, ///< For `IsValue`: a value of whatever kind.
    String = 1,
    Number = 2,
    Word = 3, ///< A bare name, such as the id of another definition.
    Block = 4,
    None = 5, ///< A definition made by `operator[]` that nothing was given to.
};

/// When a subtitle shows, in seconds.
struct Time {
    float start = 0;
    float stop = 0;
};

/// Earlier times by their id, so that a start can follow the time that the id names.
using TimeOffsets = std::map<QString, float>;

class Node {
public:
    Node() = default;
    Node(Node&&) = default;
    Node& operator=(Node&&) = default;
    virtual ~Node() = default;

    /// Its text form, indented by `level` tabs. `last` leaves out the line feed after it.
    virtual void Dump(OutputStream& out, int level = 0, bool last = false) const = 0;
};

class Definition;

/// A braced block: definitions in the order written.
class Reference final : public Node {
public:
    void Dump(OutputStream& out, int level = 0, bool last = false) const override;

    /// The first of that name, or null.
    const Definition* Find(QStringView name) const;
    Definition* Find(QStringView name);
    Definition& Add(std::unique_ptr<Definition> definition);

    std::vector<std::unique_ptr<Definition>> nodes;
};

/// `name [#id] = value;`. Its type is its name.
class Definition final : public Node {
public:
    explicit Definition(QString name, QString id = {}) : m_name(std::move(name)), m_id(std::move(id)) {}

    void Dump(OutputStream& out, int level = 0, bool last = false) const override;

    const QString& Type() const { return m_name; }
    const QString& Id() const { return m_id; }
    ValueKind Kind() const { return m_kind; }
    bool IsValue(ValueKind kind = ValueKind::Any) const;

    /// The child of that name in its block; one is made, empty, when there is none. A definition with another value
    /// is turned into a block for it.
    Definition& operator[](QStringView name);
    const Definition* Find(QStringView name) const { return m_block ? m_block->Find(name) : nullptr; }
    Reference* Block() { return m_block.get(); }
    const Reference* Block() const { return m_block.get(); }

    /// Throws unless the value is of that kind.
    const QString& GetAsString() const;
    double GetAsNumber() const;
    /// Reads the `time` child: false when there is none; throws when it is malformed. Records the time under its
    /// id.
    bool GetAsTime(Time& time, TimeOffsets& offsets) const;

    void SetString(QString text);
    void SetWord(QString word);
    /// `text` as written; empty for the shortest form of the number.
    void SetNumber(double number, QString text = {});
    Reference& SetBlock();

private:
    QString ValueText() const;

    QString m_name;
    QString m_id;
    ValueKind m_kind = ValueKind::None;
    QString m_text; ///< A string's contents, a word, or a number as written.
    double m_number = 0;
    std::unique_ptr<Reference> m_block;
};

/// Owns a document's nodes.
class NodeFactory {
public:
    /// The top-level definitions in the order read.
    Reference& GetRootRef() { return m_root; }
    const Reference& GetRootRef() const { return m_root; }

    /// Every top-level definition as ssf text.
    void Dump(OutputStream& out) const;

private:
    Reference m_root;
};

/// Reads definitions up to the end of the text into `into`. Throws `Exception` on a syntax error; what was read
/// before it stays.
void ParseDefinitions(InputStream& in, Reference& into);

} // namespace ssf
