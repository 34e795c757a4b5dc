#pragma once

// The picture-in-picture panel's two lists of files: the channel bitmaps that shape the picture, from the "alpha"
// folder, and the films of the "video" and "mask" folders that play behind it.

#include "effects/ListThumbnailRefresher.h"

#include <QListWidget>

#include <functional>

/// A list of files as thumbnails, each item holding its full path.
class PipFileList : public QListWidget {
    Q_OBJECT

public:
    static constexpr int kPathRole = Qt::UserRole + 1;

    explicit PipFileList(QWidget* parent);

    /// Appends a row for each file of the folder that is not empty, in name order, skipping the names given.
    void AddFolder(const QString& folder, const QStringList& patterns, const QStringList& skipped = {});
    /// Runs `fill` as the list first shows, or now when it shows already: the rows' pictures are dear to make, and
    /// a start seldom shows the list.
    void FillWhenFirstShown(std::function<void()> fill);
    static QString PathOf(const QListWidgetItem& item);

protected:
    /// A thumbnail of the list's own for the file; a null one leaves it to the refresher.
    virtual QIcon IconFor(const QString& path) const;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

    CListThumbnailRefresher m_refresher;

private:
    std::function<void()> m_fill;
};

class mdrToolRightbarViewEffectPIPCtrlChannel final : public PipFileList {
    Q_OBJECT

public:
    /// `apply` takes the path of each row that becomes selected.
    mdrToolRightbarViewEffectPIPCtrlChannel(QWidget* parent, std::function<void(const QString&)> apply);

protected:
    /// The shape's outline on the bar's dark ground: a grey mask shown as it is would be a white patch in the dark
    /// pane.
    QIcon IconFor(const QString& path) const override;
};

class mdrToolRightbarViewEffectPIPCtrlMovie final : public PipFileList {
    Q_OBJECT

public:
    /// `play` takes the path of a row that is double-clicked, when its file is not empty.
    mdrToolRightbarViewEffectPIPCtrlMovie(QWidget* parent, std::function<void(const QString&)> play);
};

/// Holds both lists, of which the task list shows one at a time.
class mdrToolRightbarViewEffectPIPTab final : public QWidget {
    Q_OBJECT

public:
    mdrToolRightbarViewEffectPIPTab(QWidget* parent, std::function<void(const QString&)> apply,
                                    std::function<void(const QString&)> play);

    mdrToolRightbarViewEffectPIPCtrlChannel& Channels() { return *m_channels; }
    mdrToolRightbarViewEffectPIPCtrlMovie& Movies() { return *m_movies; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    mdrToolRightbarViewEffectPIPCtrlChannel* m_channels;
    mdrToolRightbarViewEffectPIPCtrlMovie* m_movies;
};
