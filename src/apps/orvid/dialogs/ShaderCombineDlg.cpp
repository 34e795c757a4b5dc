/*
 * Lets the user put together an ordered list of shader labels. The list widget holds the working
 * copy, filled from the saved setting and changed by OnAdd, OnRemove and OnMove. Only accept
 * writes the result, to both the caller's list and the setting, so Cancel leaves both as they
 * were.
 */
#include "apps/orvid/dialogs/ShaderCombineDlg.h"

#include "settings/Settings.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QListWidget>
#include <QPushButton>

namespace {

constexpr QSize kInitialSize{450, 300};

} // namespace

CShaderCombineDlg::CShaderCombineDlg(QStringList& labels, QWidget* parent) : QDialog(parent), m_labels(labels)
{
    m_texts.Set(*this, &QWidget::setWindowTitle, kShaderCombinerTitleText);
    m_list = new QListWidget(this);
    // Skipping empty parts makes an empty setting an empty list, not one blank row. The "|"
    // separates labels, so a label containing it would come back as two.
    const QStringList combined = CurrentSettings().ShadersCombine.split('|', Qt::SkipEmptyParts);
    m_list->addItems(combined);
    m_choices = new QComboBox(this);
    for (const PixelShaderSource& shader : CurrentSettings().Shaders)
        m_choices->addItem(shader.label);
    if (m_choices->count() > 0)
        m_choices->setCurrentIndex(0);

    auto* ok = m_texts.With(new QPushButton(this), &QAbstractButton::setText, kShaderCombineOkText);
    auto* cancel = m_texts.With(new QPushButton(this), &QAbstractButton::setText, kShaderCombineCancelText);
    auto* up = m_texts.With(new QPushButton(this), &QAbstractButton::setText, kShaderMoveUpText);
    auto* down = m_texts.With(new QPushButton(this), &QAbstractButton::setText, kShaderMoveDownText);
    auto* remove = m_texts.With(new QPushButton(this), &QAbstractButton::setText, kShaderRemoveText);
    auto* add = m_texts.With(new QPushButton(this), &QAbstractButton::setText, kShaderAddText);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    ok->setDefault(true);

    auto* layout = new QGridLayout(this);
    layout->addWidget(m_list, 0, 0, 6, 1);
    layout->addWidget(ok, 0, 1);
    layout->addWidget(cancel, 1, 1);
    layout->addWidget(up, 2, 1);
    layout->addWidget(down, 3, 1);
    layout->addWidget(remove, 4, 1);
    layout->setRowStretch(5, 1);
    layout->addWidget(line, 6, 0, 1, 2);
    layout->addWidget(m_choices, 7, 0);
    layout->addWidget(add, 7, 1);
    layout->setColumnStretch(0, 1);
    resize(kInitialSize);

    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(add, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(remove, &QPushButton::clicked, this, [this] { OnRemove(); });
    connect(up, &QPushButton::clicked, this, [this] { OnMove(-1); });
    connect(down, &QPushButton::clicked, this, [this] { OnMove(1); });
}

void CShaderCombineDlg::OnAdd()
{
    const QString label = m_choices->currentText();
    // The text is empty when there are no shaders to choose from. The same label may be added more
    // than once.
    if (label.isEmpty())
        return;
    m_list->addItem(label);
    m_list->setCurrentRow(m_list->count() - 1);
}

void CShaderCombineDlg::OnRemove()
{
    const int row = m_list->currentRow();
    if (row < 0)
        return;
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete m_list->takeItem(row);
    // The selection stays at the same row or moves to the new last one: removing row 2 of three
    // gives min(2, 1) = 1.
    if (m_list->count() > 0)
        m_list->setCurrentRow(std::min(row, m_list->count() - 1));
}

void CShaderCombineDlg::OnMove(int step)
{
    const int row = m_list->currentRow();
    const int to = row + step;
    if (row < 0 || to < 0 || to >= m_list->count())
        return;
    // `to` is also right for the shortened list: moving row 1 of three down inserts at 2, which is
    // then the end.
    QListWidgetItem* item = m_list->takeItem(row);
    m_list->insertItem(to, item);
    m_list->setCurrentRow(to);
}

void CShaderCombineDlg::accept()
{
    m_labels.clear();
    for (int row = 0; row < m_list->count(); ++row)
        m_labels.append(m_list->item(row)->text());
    CurrentSettings().ShadersCombine = m_labels.join('|');
    QDialog::accept();
}
