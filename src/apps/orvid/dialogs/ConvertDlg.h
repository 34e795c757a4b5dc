#pragma once

// The converter: media files whose streams go into one DSM multiplexer, shown as a tree of their filters, streams,
// properties, resources and chapters, written to one file, or one stream alone.

#include "platform/ui/CmdUIDialog.h"
#include "platform/ui/LanguageTexts.h"

#include <QTimer>

#include <memory>
#include <optional>

/// The time format of the multiplexer's positions.
enum class ConvertTimeFormat { MediaTime, Bytes, Other };

/// How far the writing has come, for the window's title: the share of the duration, "Live" for a duration of 0, and
/// where the duration cannot be read, the position in kilobytes, as a time of day, or "Please Wait" by the format.
QString ConversionProgressText(ConvertTimeFormat format, std::optional<int64_t> duration, int64_t position);

class CConvertGraph;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
struct ConvertTreeItem;
struct IDSMPropertyBag;
struct IPin;

class CConvertDlg final : public CCmdUIDialog {
    Q_OBJECT

public:
    struct WebServer {
        bool enabled = false;
        int port = 0;
    };

    explicit CConvertDlg(WebServer webServer, QWidget* parent = nullptr);
    ~CConvertDlg() override;

    /// False when the dialog could not make its graph and closes itself.
    bool IsReady() const { return m_graph != nullptr; }

    /// Adds a source and its branch; false when none of its streams connects.
    bool AppendSourceFile(const QString& name);
    /// Writes the output, or with an input of the multiplexer that stream alone. True when writing started.
    bool StartOutput(const QString& fileName, IPin* muxerInput = nullptr);
    /// Whether the file may be written: it is none of the sources, and the user agrees to replace it if it exists.
    /// Tells the user why not.
    bool ConfirmOutput(const QString& fileName);

    bool RunPropertyEditor(IDSMPropertyBag& bag);
    bool RunResourceEditor(QTreeWidgetItem& item);
    bool RunChapterEditor(QTreeWidgetItem& item);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    enum class GraphState { None, Stopped, Paused, Running };
    GraphState State() const;

    void AddBranch(QTreeWidgetItem* parent, ConvertTreeItem& item);
    void Refresh(QTreeWidgetItem& item);
    void RemoveTreeItem(QTreeWidgetItem* item);
    void RemoveChildItems(QTreeWidgetItem& item);
    QTreeWidgetItem* AddLeaf(QTreeWidgetItem& folder, std::unique_ptr<ConvertTreeItem> item);

    void OnContextMenu(const QPoint& at);
    void OnDoubleClick(QTreeWidgetItem* item);
    void BackgroundMenu(const QPoint& at);
    void PinMenu(QTreeWidgetItem& item, const QPoint& at);
    void ResourceMenu(QTreeWidgetItem& item, const QPoint& at);
    void AddResource(QTreeWidgetItem& folder);
    void AddChapter(QTreeWidgetItem& folder);
    void Demux(IPin& pin);

    void OnSaveAs();
    void OnStart();
    void OnTimer();
    void DrainGraphEvents();
    void Failed(const QString& text);

    WebServer m_webServer;
    std::unique_ptr<CConvertGraph> m_graph;
    QString m_title;
    QTimer m_timer;
    QTreeWidget* m_tree;
    QLineEdit* m_output;
    QPushButton* m_saveAs;
    QPushButton* m_start;
    QPushButton* m_pause;
    QPushButton* m_stop;
    /// The name that the save dialog has already asked to replace.
    QString m_confirmedName;
    LanguageTexts m_texts{*this};
};
