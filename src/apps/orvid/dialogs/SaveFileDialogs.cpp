/*
 * Extends Qt's own save dialog with rows of extra choices below the file name. The base class sets
 * up the offered name, keeps the default suffix in step with the filter and gives AddRow to the
 * derived constructors. Each derived accept copies its widgets' values into members and then calls
 * the base accept, which settles the suffix before Qt checks the name. If Qt keeps the dialog
 * open, the next accept reads the widgets again.
 */
#include "apps/orvid/dialogs/SaveFileDialogs.h"

#include "skin/Skin.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QSpinBox>

CSaveFileDialogBase::CSaveFileDialogBase(const QString& defaultExtension, const QString& fileName,
                                         const QStringList& filters, QWidget* parent)
    : QFileDialog(parent)
{
    // The file dialog of the desktop has no room for further choices.
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    // Takes the extension with or without its dot: ".srt" and "srt" both give "srt".
    setDefaultSuffix(defaultExtension.startsWith('.') ? defaultExtension.mid(1) : defaultExtension);
    setNameFilters(filters);
    if (!fileName.isEmpty()) {
        // In the name's own folder, so that the name box holds the bare name and it is saved where it was offered.
        const QFileInfo offered(fileName);
        // A relative name, or one whose folder is gone, is handed over unchanged and leaves the
        // dialog's directory alone.
        const bool inItsFolder = offered.isAbsolute() && offered.dir().exists();
        if (inItsFolder)
            setDirectory(offered.absolutePath());
        selectFile(inItsFolder ? offered.fileName() : fileName);
    }
    setSizeGripEnabled(true);
    connect(this, &QFileDialog::filterSelected, this, &CSaveFileDialogBase::FollowFilter);
}

// Takes the first extension of the filter: "Jpeg (*.jpg *.jpeg)" gives "jpg". "All (*.*)" has no
// match, because the pattern excludes an asterisk after the dot, and the previous suffix stays in
// force.
void CSaveFileDialogBase::FollowFilter(const QString& filter)
{
    // A name typed without an extension takes the chosen kind's, so that the name says what the file holds.
    static const QRegularExpression kFirstPattern(QStringLiteral("\\*\\.([^\\s;)*]+)"));
    if (const QRegularExpressionMatch match = kFirstPattern.match(filter); match.hasMatch())
        setDefaultSuffix(match.captured(1));
}

void CSaveFileDialogBase::accept()
{
    // The filter may have been chosen by the program rather than by the user, which sends no signal.
    FollowFilter(selectedNameFilter());
    QFileDialog::accept();
}

// The label goes in the first column and the widgets share one holder beside it. Adding them to
// the holder's layout makes the holder their parent, whatever parent they had before.
void CSaveFileDialogBase::AddRow(const QString& label, std::initializer_list<QWidget*> widgets)
{
    auto* grid = qobject_cast<QGridLayout*>(layout());
    auto* row = new QWidget(this);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    for (QWidget* widget : widgets)
        line->addWidget(widget);
    line->addStretch();
    auto* caption = new QLabel(label, this);
    if (grid) {
        // Read once, before anything is added: placing the caption makes the row count grow, and a
        // second reading would put the widgets one row lower.
        const int at = grid->rowCount();
        grid->addWidget(caption, at, 0);
        // A column span of -1 stretches the row to the right edge of the grid.
        grid->addWidget(row, at, 1, 1, -1);
    } else {
        layout()->addWidget(caption);
        layout()->addWidget(row);
    }
}

CSaveTextFileDialog::CSaveTextFileDialog(int encoding, const QString& defaultExtension, const QString& fileName,
                                         const QStringList& filters, QWidget* parent)
    : CSaveFileDialogBase(defaultExtension, fileName, filters, parent),
      m_encodings(new QComboBox(this)),
      m_encoding(encoding)
{
    // The order shown differs from the numeric order of the codes, so each item carries its code
    // as data and the index is never used as the code.
    const std::pair<const char*, int> choices[] = {
        {"ANSI", 0}, {"Unicode 16-LE", 2}, {"Unicode 16-BE", 3}, {"UTF-8", 1}};
    for (const auto& [name, code] : choices)
        m_encodings->addItem(name, code);
    // Code 1 is found at index 3, "UTF-8". An unknown code gives -1 and selects "ANSI", though
    // Encoding() still returns the code passed in until the dialog is accepted.
    const int index = m_encodings->findData(encoding);
    m_encodings->setCurrentIndex(index < 0 ? 0 : index);
    AddRow(Tr(kEncodingLabelText), {m_encodings});
}

void CSaveTextFileDialog::accept()
{
    m_encoding = m_encodings->currentData().toInt();
    CSaveFileDialogBase::accept();
}

namespace {

QSpinBox* MakeSpin(QWidget* parent, int minimum, int maximum, int value)
{
    auto* spin = new QSpinBox(parent);
    // The range comes first because a new spin box allows only 0 to 99 and would cut a width of
    // 1024 to 99. A value outside the new range is moved to its nearest end.
    spin->setRange(minimum, maximum);
    spin->setValue(value);
    return spin;
}

} // namespace

// The numbers are read back from the boxes, so the getters give values in range even before
// accept: 12 rows become 8. This relies on the box members being declared before the number
// members.
CSaveThumbnailsDialog::CSaveThumbnailsDialog(int rows, int columns, int width, const QString& defaultExtension,
                                             const QString& fileName, const QStringList& filters, QWidget* parent)
    : CSaveFileDialogBase(defaultExtension, fileName, filters, parent),
      m_rowsBox(MakeSpin(this, 1, 8, rows)),
      m_columnsBox(MakeSpin(this, 1, 8, columns)),
      m_widthBox(MakeSpin(this, 256, 2048, width)),
      m_rows(m_rowsBox->value()),
      m_columns(m_columnsBox->value()),
      m_width(m_widthBox->value())
{
    // The step governs only the arrows, as from 256 to 272; a typed width such as 300 is kept.
    m_widthBox->setSingleStep(16);
    AddRow(Tr(kThumbnailsLabelText),
           {m_rowsBox, new QLabel(Tr(kRowsText), this), m_columnsBox, new QLabel(Tr(kColumnsText), this)});
    AddRow(Tr(kImageWidthText), {m_widthBox, new QLabel(Tr(kPixelsText), this)});
}

void CSaveThumbnailsDialog::accept()
{
    m_rows = m_rowsBox->value();
    m_columns = m_columnsBox->value();
    m_width = m_widthBox->value();
    CSaveFileDialogBase::accept();
}
