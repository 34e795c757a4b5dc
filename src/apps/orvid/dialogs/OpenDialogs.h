#pragma once

#include "platform/ui/LanguageTexts.h"

#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QStringList>

class QCheckBox;
class QLabel;
class QPushButton;
struct FileTypeFilter;

/// Whether the open dialog lists a file under a filter mask such as "*.avi;*.mpg": by its extension in lower case,
/// or for "*.*" always. Names without an extension are listed.
bool OpenFileMaskAccepts(const QString& mask, const QString& fileName);

/// The open-file dialog of the player: many names at once, a whole folder by an empty name, and files listed by the
/// masks of the media formats.
class COpenFileDlg : public QFileDialog {
    Q_OBJECT

public:
    COpenFileDlg(const std::vector<FileTypeFilter>& filters, bool allowFolder, const QString& initialFolder,
                 bool multiple, QWidget* parent = nullptr);

    /// A chosen folder ends in '/'.
    QStringList SelectedNames() const { return m_selected; }

    void accept() override;

private:
    bool m_allowFolder;
    QStringList m_selected;
};

/// "Open": a media file or address, a sound file to dub over it, and whether only to add the choice to the playlist.
class COpenDlg : public QDialog {
    Q_OBJECT

public:
    explicit COpenDlg(QWidget* parent = nullptr);

    /// After OK: the media, then the dub when it applies; or all that the browse dialog chose.
    const QStringList& FileNames() const { return m_fileNames; }
    bool IsMultipleFiles() const { return m_multipleFiles; }
    bool IsAppendPlaylist() const;

    QComboBox& MediaBox() { return *m_media; }
    QComboBox& DubBox() { return *m_dub; }
    QPushButton& MediaBrowse() { return *m_browseMedia; }
    /// Ends with OK as though browsing had chosen these names.
    void ChooseMedia(const QStringList& names);
    void accept() override;

    /// Runs a file dialog; the tests replace it.
    std::function<std::optional<QStringList>(COpenFileDlg&)> runFileDialog;

private:
    void UpdateDubControls();
    void BrowseMedia();
    void BrowseDub();

    QLabel* m_label;
    QComboBox* m_media;
    QComboBox* m_dub;
    QPushButton* m_browseMedia;
    QPushButton* m_browseDub;
    QCheckBox* m_append;
    QStringList m_fileNames;
    bool m_multipleFiles = false;
    LanguageTexts m_texts{*this};
};
