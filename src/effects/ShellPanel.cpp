/*
 * Shows a folder tree above a list of files, each on its own file system model, since one is
 * filtered to folders and the other to files. Choosing a folder leads through `ShowFolder`, which
 * remembers it and points the file list at it. `RebuildFolderTree` has to be called for the tree
 * to open at a folder.
 */
#include "effects/ShellPanel.h"

#include "effects/PlaylistBarInterface.h"

#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QListView>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

QuelvoFolderControl::QuelvoFolderControl(QWidget* parent, IRightbarHost* host)
    : QWidget(parent),
      m_host(host),
      m_folderModel(new QFileSystemModel(this)),
      m_fileModel(new QFileSystemModel(this)),
      m_tree(new QTreeView(this)),
      m_files(new QListView(this))
{
    setObjectName(QStringLiteral("folderControl"));
    m_folderModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    m_fileModel->setFilter(QDir::Files);
    m_tree->setObjectName(QStringLiteral("folderTree"));
    m_tree->setModel(m_folderModel);
    m_tree->setHeaderHidden(true);
    // Leaves only the name column; the model's others hold size, type and date.
    for (int column = 1; column < m_folderModel->columnCount(); ++column)
        m_tree->hideColumn(column);
    m_files->setObjectName(QStringLiteral("folderFiles"));
    m_files->setModel(m_fileModel);
    m_files->setUniformItemSizes(true);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(m_tree);
    splitter->addWidget(m_files);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    // Connected after `setModel`, which gives the view a new selection model.
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { ShowFolder(m_folderModel->filePath(current)); });
    connect(m_files, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
        const QString path = m_fileModel->filePath(index);
        Q_EMIT FileOpened(path);
        // The host may be null; the signal is sent either way.
        if (m_host)
            m_host->OpenPath(path);
    });
}

void QuelvoFolderControl::RebuildFolderTree()
{
    // Falls back to the home folder when none was chosen or the chosen one is gone.
    const QString kept = m_folder.isEmpty() || !QDir(m_folder).exists() ? QDir::homePath() : m_folder;
    m_folderModel->setRootPath(QString());
    const QModelIndex chosen = m_folderModel->index(kept);
    m_tree->setCurrentIndex(chosen);
    m_tree->scrollTo(chosen);
    // Called outright, because setting the same index as before sends no `currentChanged`.
    ShowFolder(kept);
}

void QuelvoFolderControl::ShowFolder(const QString& folder)
{
    // An invalid index has an empty path, and then the folder shown before stays.
    if (folder.isEmpty())
        return;
    m_folder = folder;
    m_files->setRootIndex(m_fileModel->setRootPath(folder));
}

mdrToolRightbarViewListShell::mdrToolRightbarViewListShell(QWidget* parent, IRightbarHost* host)
    : QWidget(parent), m_browser(this, host)
{
    setObjectName(QStringLiteral("shellPanel"));
    m_browser.show();
}

void mdrToolRightbarViewListShell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_browser.setGeometry(rect());
}
