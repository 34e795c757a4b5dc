#pragma once

// The converter's three small editors: the properties of the output file or of one of its streams, an attached
// resource, and a chapter.

#include "platform/base/Time.h"
#include "platform/ui/CmdUIDialog.h"
#include "platform/ui/LanguageTexts.h"

#include <QMap>

#include <optional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace convert_edit {

/// A description as it is stored: its line breaks, of whatever kind, as line feeds; trimmed.
QString StoredDescription(const QString& edited);
/// "hh:mm:ss.mmm" of a time in 100 ns units.
QString ChapterTimeText(REFERENCE_TIME start);
/// The time of "h:m:s.ms" (four numbers, any one character between them), in 100 ns units; empty unless all four
/// are there.
std::optional<REFERENCE_TIME> ParseChapterTime(const QString& text);
/// Whether a property key, trimmed, has the four characters that the file format stores.
bool IsPropertyKey(const QString& key);

} // namespace convert_edit

/// The DSM properties of the output file or of one of its streams.
class CConvertPropsDlg final : public CCmdUIDialog {
    Q_OBJECT

public:
    /// `forStream` offers the keys of a stream's properties, else those of the file's.
    CConvertPropsDlg(bool forStream, QWidget* parent = nullptr);

    /// Before the dialog shows, the properties it starts with; after OK, the edited ones.
    QMap<QString, QString> m_properties;

    /// Stores the row of that key, trimmed; an empty value, or a LANG that is no three-letter code, removes it.
    void StoreRow(QString key, QString value);
    /// The rows, as the list shows them.
    QMap<QString, QString> Rows() const;
    /// What "Set" does with the key box's and the value's text.
    void SetFromControls();
    QComboBox& KeyBox() const { return *m_key; }
    QLineEdit& ValueEdit() const { return *m_value; }

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int FindRow(const QString& key) const;
    void ShowValueOfKey();

    bool m_forStream;
    bool m_filled = false;
    QComboBox* m_key;
    QLineEdit* m_value;
    QPushButton* m_set;
    QTreeWidget* m_list;
    LanguageTexts m_texts{*this};
};

/// The name, MIME type and description of an attached file.
class CConvertResDlg final : public CCmdUIDialog {
    Q_OBJECT

public:
    explicit CConvertResDlg(QWidget* parent = nullptr);

    /// Given before the dialog shows; read back after OK.
    QString m_name;
    QString m_mime;
    QString m_desc;

    QLineEdit& NameEdit() const { return *m_nameEdit; }
    QComboBox& MimeBox() const { return *m_mimeBox; }
    QPlainTextEdit& DescEdit() const { return *m_descEdit; }

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_nameEdit;
    QComboBox* m_mimeBox;
    QPlainTextEdit* m_descEdit;
    LanguageTexts m_texts{*this};
};

/// A chapter's start time and name. OK is enabled only for a time that the converter then takes.
class CConvertChapDlg final : public CCmdUIDialog {
    Q_OBJECT

public:
    explicit CConvertChapDlg(QWidget* parent = nullptr);

    QString m_time;
    QString m_name;

    QLineEdit& TimeEdit() const { return *m_timeEdit; }
    QLineEdit& NameEdit() const { return *m_nameEdit; }
    QPushButton& OkButton() const { return *m_ok; }

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_timeEdit;
    QLineEdit* m_nameEdit;
    QPushButton* m_ok;
    bool m_sized = false;
    LanguageTexts m_texts{*this};
};
