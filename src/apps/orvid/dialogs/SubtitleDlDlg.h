#pragma once

#include "platform/ui/LanguageTexts.h"

#include "apps/orvid/dialogs/SubtitleDb.h"

#include <QDialog>

class QCheckBox;
class QPushButton;
class QTreeWidget;

/// The subtitles that the database offers for the current file; the user ticks the ones to download.
class CSubtitleDlDlg : public QDialog {
    Q_OBJECT

public:
    CSubtitleDlDlg(std::vector<isdb_movie> movies, QWidget* parent = nullptr);

    /// After OK: the ticked subtitles in list order, and whether they replace the loaded ones.
    const std::vector<isdb_subtitle>& Chosen() const { return m_chosen; }
    bool Replace() const { return m_replace; }

    QTreeWidget& List() const { return *m_list; }
    QCheckBox& ReplaceBox() const { return *m_replaceBox; }
    QPushButton& DownloadButton() const { return *m_download; }

    void accept() override;

private:
    void UpdateEnabled();

    std::vector<isdb_movie> m_movies;
    std::vector<const isdb_subtitle*> m_rows;
    std::vector<isdb_subtitle> m_chosen;
    bool m_replace = false;
    QTreeWidget* m_list;
    QCheckBox* m_replaceBox;
    QPushButton* m_download;
    LanguageTexts m_texts{*this};
};
