/*
 * The dialog lists the offered subtitles with a check box each, one row per subtitle under its
 * movie's titles, and copies the checked ones to m_chosen when it is accepted. Rows and m_rows are
 * filled in step, so a row's index leads to its subtitle. The download button is enabled only
 * while at least one row is checked.
 */
#include "apps/orvid/dialogs/SubtitleDlDlg.h"

#include "settings/Language.h"
#include "util/Text.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr UiString kCaption{"Subtitles available online", "在线可用的字幕", "線上可用的字幕"};
constexpr UiString kReplaceText{"Replace currently loaded subtitles", "替换当前加载的字幕", "取代目前載入的字幕"};
// A single ampersand would mark a shortcut key; the doubled one is shown as "&".
constexpr UiString kDownloadText{"Download && Open", "下载并打开", "下載並開啟"};
constexpr UiString kColumns[] = {{"File", "文件", "檔案"},
                                 {"Language", "语言", "語言"},
                                 {"Format", "格式", "格式"},
                                 {"Disc", "光盘", "光碟"},
                                 {"Title(s)", "标题", "標題"}};
constexpr int kWidths[] = {160, 80, 50, 50};

} // namespace

CSubtitleDlDlg::CSubtitleDlDlg(std::vector<isdb_movie> movies, QWidget* parent)
    : QDialog(parent), m_movies(std::move(movies))
{
    m_texts.Set(*this, &QWidget::setWindowTitle, kCaption);
    setMinimumSize(200, 150);
    auto* layout = new QVBoxLayout(this);
    m_list = new QTreeWidget(this);
    m_list->setRootIsDecorated(false);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_texts.Set(*m_list, &QWidget::setAccessibleName, kCaption);
    m_texts.Set([this] {
        QStringList headers;
        for (const UiString& column : kColumns)
            headers << Tr(column);
        m_list->setHeaderLabels(headers);
    });
    // The titles take what is left: a width of their own would pass the list's edge and bring a scroll bar.
    for (int c = 0; c < 4; ++c)
        m_list->setColumnWidth(c, kWidths[c]);
    for (int c = 1; c < 4; ++c)
        m_list->headerItem()->setTextAlignment(c, Qt::AlignCenter);
    layout->addWidget(m_list, 1);
    auto* row = new QHBoxLayout;
    m_replaceBox = m_texts.With(new QCheckBox(this), &QAbstractButton::setText, kReplaceText);
    row->addWidget(m_replaceBox);
    row->addStretch();
    m_download = m_texts.With(new QPushButton(this), &QAbstractButton::setText, kDownloadText);
    m_download->setDefault(true);
    row->addWidget(m_download);
    layout->addLayout(row);
    resize(660, 300);

    for (const isdb_movie& movie : m_movies) {
        // The titles are joined, decoded and then separated by commas for display, so "A" and "B"
        // appear as "A, B".
        const QString titles = DecodeUtf8(JoinStringsA(movie.titles, '|')).replace(u'|', QStringLiteral(", "));
        for (const isdb_subtitle& sub : movie.subs) {
            // Giving the list as the parent appends the row to it. The disc column reads "1/2" for
            // the first of two discs.
            auto* item = new QTreeWidgetItem(m_list, {DecodeUtf8(sub.name), QString::fromUtf8(sub.language),
                                                      QString::fromUtf8(sub.format),
                                                      QStringLiteral("%1/%2").arg(sub.disc_no).arg(sub.discs), titles});
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(0, Qt::Unchecked);
            for (int c = 1; c < 4; ++c)
                item->setTextAlignment(c, Qt::AlignCenter);
            // The pointer goes into m_movies, which is why both loops run by reference and why
            // m_movies must not change while the rows are in use.
            m_rows.push_back(&sub);
        }
    }
    // The connection is made after the rows are filled, so setting their check states does not run
    // UpdateEnabled for each one; the single call below sets the button's first state.
    connect(m_list, &QTreeWidget::itemChanged, this, [this] { UpdateEnabled(); });
    // accept is virtual, so this reaches the override below although it names QDialog's.
    connect(m_download, &QPushButton::clicked, this, &QDialog::accept);
    UpdateEnabled();
}

void CSubtitleDlDlg::UpdateEnabled()
{
    bool any = false;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        any = any || m_list->topLevelItem(i)->checkState(0) == Qt::Checked;
    m_download->setEnabled(any);
}

void CSubtitleDlDlg::accept()
{
    // The choice is built afresh on each call. m_rows is read by row index, so the list has to
    // keep the order in which it was filled.
    m_chosen.clear();
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        if (m_list->topLevelItem(i)->checkState(0) == Qt::Checked)
            m_chosen.push_back(*m_rows[size_t(i)]);
    // With nothing checked the dialog stays open, even if accept is called by a way other than the
    // button.
    if (m_chosen.empty())
        return;
    m_replace = m_replaceBox->isChecked();
    QDialog::accept();
}
