#pragma once

#include <QWidget>

class IRightbarHost;
class QFileSystemModel;
class QListView;
class QTreeView;

/// The product's folder browser: a tree of the disk's folders over a list of the chosen folder's files. A double click
/// on a file opens it in the main player.
class QuelvoFolderControl : public QWidget {
    Q_OBJECT

public:
    QuelvoFolderControl(QWidget* parent, IRightbarHost* host);

    /// Builds the tree again from the file system's root, keeping the chosen folder when it is still there.
    void RebuildFolderTree();
    /// Chooses a folder, and shows its files.
    void ShowFolder(const QString& folder);
    QTreeView& Tree() const { return *m_tree; }
    QListView& Files() const { return *m_files; }

Q_SIGNALS:
    /// A file was double-clicked.
    void FileOpened(const QString& path);

private:
    IRightbarHost* m_host;
    QFileSystemModel* m_folderModel;
    QFileSystemModel* m_fileModel;
    QTreeView* m_tree;
    QListView* m_files;
    QString m_folder;
};

/// The task view's folder panel: a frame round the folder browser.
class mdrToolRightbarViewListShell : public QWidget {
    Q_OBJECT

public:
    mdrToolRightbarViewListShell(QWidget* parent, IRightbarHost* host);

    QuelvoFolderControl& Browser() { return m_browser; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QuelvoFolderControl m_browser;
};
