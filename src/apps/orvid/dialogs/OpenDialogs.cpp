#include "apps/orvid/dialogs/OpenDialogs.h"

#include "platform/ui/StockTexts.h"
#include "platform/ui/UiString.h"
#include "settings/Settings.h"
#include "skin/Skin.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStyle>

namespace {

inline constexpr UiString kOpenTitleText{"Open", "打开", "開啟"};
inline constexpr UiString kOpenLabelText{
    "Type the address of a movie or audio file (on the Internet or your computer) and the player will open it for you.",
    "输入影片或音频文件的地址（网络上或您电脑中的），播放器将为您打开它。",
    "輸入影片或音訊檔案的位址（網路上或您電腦中的），播放器將為您開啟它。"};
inline constexpr UiString kOpenBoxText{"Open:", "打开：", "開啟："};
inline constexpr UiString kDubBoxText{"Dub:", "配音：", "配音："};
inline constexpr UiString kBrowseText{"Browse...", "浏览...", "瀏覽..."};
inline constexpr UiString kAppendText{"Add to playlist without opening", "添加到播放列表但不打开",
                                      "加入播放清單但不開啟"};

constexpr int kWidestDialog = 1000;

/// Lists the files whose extension the chosen filter's mask holds.
class MaskFilter : public QSortFilterProxyModel {
public:
    MaskFilter(QObject* parent, QStringList masks, const QFileDialog& dialog)
        : QSortFilterProxyModel(parent), m_masks(std::move(masks)), m_dialog(dialog)
    {}

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (!files)
            return true;
        const QModelIndex index = files->index(row, 0, parent);
        if (files->isDir(index))
            return true;
        const qsizetype filter = m_dialog.nameFilters().indexOf(m_dialog.selectedNameFilter());
        return OpenFileMaskAccepts(m_masks.value(std::max<qsizetype>(filter, 0), QStringLiteral("*.*")),
                                   files->fileName(index));
    }

public:
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (QString date = FileListDateText(*this, index, role); !date.isEmpty())
            return date;
        return QSortFilterProxyModel::data(index, role);
    }

private:
    QStringList m_masks;
    const QFileDialog& m_dialog;
};

void FillRecent(QComboBox& box, const QStringList& names)
{
    for (const QString& name : names)
        if (!name.isEmpty())
            box.addItem(name);
    // The list is as wide as its widest entry.
    int widest = box.width();
    for (int i = 0; i < box.count(); ++i)
        widest = std::max(widest, box.fontMetrics().horizontalAdvance(box.itemText(i)) + 24);
    box.view()->setMinimumWidth(widest);
}

} // namespace

bool OpenFileMaskAccepts(const QString& mask, const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0 || fileName.indexOf(u'/', dot) >= 0)
        return true;
    const QString masks = mask.toLower() + u';';
    return masks.contains(u"*.*") || masks.contains(u'*' + fileName.mid(dot).toLower() + u';');
}

COpenFileDlg::COpenFileDlg(const std::vector<FileTypeFilter>& filters, bool allowFolder, const QString& initialFolder,
                           bool multiple, QWidget* parent)
    : QFileDialog(parent), m_allowFolder(allowFolder)
{
    setOption(QFileDialog::DontUseNativeDialog);
    setOption(QFileDialog::ReadOnly);
    setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    setAcceptMode(QFileDialog::AcceptOpen);
    if (!initialFolder.isEmpty())
        setDirectory(QFileInfo(initialFolder).isDir() ? initialFolder : QFileInfo(initialFolder).absolutePath());
    QStringList names;
    QStringList masks;
    for (const FileTypeFilter& filter : filters) {
        names.append(filter.label + QStringLiteral(" (*)"));
        masks.append(filter.mask);
    }
    setNameFilters(names);
    setProxyModel(new MaskFilter(this, masks, *this));
    connect(this, &QFileDialog::filterSelected, this, [this] {
        if (auto* proxy = qobject_cast<QSortFilterProxyModel*>(proxyModel()))
            proxy->invalidate();
    });
}

void COpenFileDlg::accept()
{
    const auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    // An empty name chooses the folder that is shown.
    if (m_allowFolder && name && name->text().trimmed().isEmpty()) {
        QString folder = directory().absolutePath();
        if (!folder.endsWith(u'/'))
            folder += u'/';
        m_selected = {folder};
        QDialog::accept();
        return;
    }
    QFileDialog::accept();
    m_selected = selectedFiles();
}

COpenDlg::COpenDlg(QWidget* parent)
    : QDialog(parent),
      m_label(new QLabel(this)),
      m_media(new QComboBox(this)),
      m_dub(new QComboBox(this)),
      m_browseMedia(new QPushButton(this)),
      m_browseDub(new QPushButton(this)),
      m_append(new QCheckBox(this))
{
    m_texts.Set(*m_label, &QLabel::setText, kOpenLabelText);
    m_texts.Set(*m_browseMedia, &QAbstractButton::setText, kBrowseText);
    m_texts.Set(*m_browseDub, &QAbstractButton::setText, kBrowseText);
    m_texts.Set(*m_append, &QAbstractButton::setText, kAppendText);
    m_texts.Set(*this, &QWidget::setWindowTitle, kOpenTitleText);
    setObjectName(QStringLiteral("openDialog"));
    // In the skin's colours, like the window it opens over.
    m_media->setObjectName(QStringLiteral("openBox"));
    m_dub->setObjectName(QStringLiteral("dubBox"));
    m_append->setObjectName(QStringLiteral("appendBox"));
    m_label->setWordWrap(true);
    for (QComboBox* box : {m_media, m_dub}) {
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        box->setMinimumWidth(320);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_DialogOpenButton).pixmap(32, 32));

    auto* layout = new QGridLayout(this);
    layout->addWidget(icon, 0, 0, Qt::AlignTop);
    layout->addWidget(m_label, 0, 1, 1, 2);
    layout->addWidget(m_texts.With(new QLabel(this), &QLabel::setText, kOpenBoxText), 1, 0);
    layout->addWidget(m_media, 1, 1);
    layout->addWidget(m_browseMedia, 1, 2);
    layout->addWidget(m_texts.With(new QLabel(this), &QLabel::setText, kDubBoxText), 2, 0);
    layout->addWidget(m_dub, 2, 1);
    layout->addWidget(m_browseDub, 2, 2);
    layout->addWidget(m_append, 3, 1);
    layout->addWidget(buttons, 3, 2, Qt::AlignRight);
    layout->setColumnStretch(1, 1);

    const AppSettings& settings = CurrentSettings();
    FillRecent(*m_media, settings.RecentFiles.names);
    FillRecent(*m_dub, settings.RecentDubs.names);
    m_media->setCurrentIndex(m_media->count() > 0 ? 0 : -1);
    m_dub->setCurrentIndex(-1);
    m_dub->setEditText(QString());

    connect(buttons, &QDialogButtonBox::accepted, this, &COpenDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &COpenDlg::reject);
    connect(m_browseMedia, &QPushButton::clicked, this, &COpenDlg::BrowseMedia);
    connect(m_browseDub, &QPushButton::clicked, this, &COpenDlg::BrowseDub);
    connect(m_media, &QComboBox::editTextChanged, this, &COpenDlg::UpdateDubControls);
    UpdateDubControls();

    // It grows in width only.
    adjustSize();
    setMinimumSize(size());
    setMaximumSize(kWidestDialog, size().height());

    runFileDialog = [](COpenFileDlg& dialog) -> std::optional<QStringList> {
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.SelectedNames();
    };
}

bool COpenDlg::IsAppendPlaylist() const
{
    return m_append->isChecked();
}

void COpenDlg::UpdateDubControls()
{
    const bool directShow =
        CurrentSettings().MediaFormats.GetEngine(m_media->currentText().trimmed()) == PlaybackEngine::DirectShow;
    for (QWidget* control : std::initializer_list<QWidget*>{m_label, m_dub, m_browseDub})
        control->setEnabled(directShow);
}

void COpenDlg::BrowseMedia()
{
    COpenFileDlg dialog(CurrentSettings().MediaFormats.GetFilter(), true, m_media->currentText(), true, this);
    const std::optional<QStringList> chosen = runFileDialog(dialog);
    if (chosen && !chosen->isEmpty())
        ChooseMedia(*chosen);
}

void COpenDlg::ChooseMedia(const QStringList& names)
{
    m_fileNames = names;
    if (names.size() >= 2 || names.first().endsWith(u'/') || names.first().endsWith(u'*')) {
        m_multipleFiles = true;
        QDialog::accept();
        return;
    }
    m_media->setEditText(names.first());
}

void COpenDlg::BrowseDub()
{
    COpenFileDlg dialog(CurrentSettings().MediaFormats.GetAudioFilter(), false, m_dub->currentText(), false, this);
    const std::optional<QStringList> chosen = runFileDialog(dialog);
    if (chosen && !chosen->isEmpty())
        m_dub->setEditText(chosen->first());
}

void COpenDlg::accept()
{
    m_fileNames = {m_media->currentText()};
    if (m_dub->isEnabled())
        m_fileNames.append(m_dub->currentText());
    m_multipleFiles = false;
    QDialog::accept();
}
