#pragma once

// The Properties sheet of what plays: its file and streams ("Details"), what the file says of itself ("Clip"), and
// the files attached to it ("Resources", only when a filter holds some).

#include "platform/base/Com.h"
#include "platform/ui/LanguageTexts.h"
#include "util/DSMResourceBag.h"

#include <QDialog>
#include <QSize>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

struct IGraphBuilder2;
struct ISubPicAllocatorPresenter;
class QLabel;
class QPlainTextEdit;
class QTreeWidget;

/// The greatest common divisor of the values' magnitudes; 1 when either is 0.
int ComputeGcd(int a, int b);

/// "10240B (10240 bytes)", "10KB (10241 bytes)", "117MB (123456789 bytes)".
QString FormatFileSize(int64_t bytes);
/// Whole seconds as "02:05:09", the hours not limited to two digits; empty for no length.
QString FormatMediaLength(int64_t duration100ns);
/// "720 x 576 (AR 16:9)", without the ratio when it is that of the size; empty without a size.
QString FormatVideoSize(QSize size, QSize aspectRatio);
/// What names the file's type: ".ext" for a file, the scheme for an address.
QString FileTypeExtension(const QString& name);
/// The folder and the name of a path, split at its last "/" or "\"; a drive ("C:") keeps its "\".
std::pair<QString, QString> SplitClipLocation(const QString& name);

struct FileDetails {
    QString name;
    QString type;
    QString size;
    QString length;
    QString videoSize;
    QString created;
    QStringList streams; ///< "description [pin]", one for each output of a decoding filter.
};

struct ClipDetails {
    QString name;
    QString title;
    QString author;
    QString copyright;
    QString rating;
    QString location;
    QString description;
};

/// What the pages show; a field whose source fails keeps its default text.
FileDetails CollectFileDetails(const QString& fileName, IGraphBuilder2* graph, ISubPicAllocatorPresenter* presenter);
ClipDetails CollectClipDetails(const QString& fileName, IGraphBuilder2* graph);
/// The resources of every filter that holds some, in the graph's order.
std::vector<CDSMResource> CollectResources(IGraphBuilder2* graph);

class CPPageFileInfoSheet : public QDialog {
    Q_OBJECT

public:
    /// `webServerPort` is where the web server shows a resource.
    CPPageFileInfoSheet(const QString& fileName, IGraphBuilder2* graph, ISubPicAllocatorPresenter* presenter,
                        int webServerPort, QWidget* parent = nullptr);

    int PageCount() const;

private:
    QWidget* MakeDetailsPage(const FileDetails& details);
    QWidget* MakeClipPage(const ClipDetails& details);
    QWidget* MakeResourcesPage(const QString& fileName);
    void AddPage(QWidget* page, const UiString& caption);
    /// A label whose text follows the interface's language.
    QLabel* Caption(const UiString& text);
    /// A read-only value, or `fallback` in the interface's language where it is empty.
    QLabel* Value(const QString& text, const UiString& fallback);
    QPlainTextEdit* ReadOnlyEdit(const QString& text, const UiString& name);
    void SaveResource();

    std::vector<CDSMResource> m_resources;
    QTreeWidget* m_resourceList = nullptr;
    int m_webServerPort;
    class QTabWidget* m_pages;
    LanguageTexts m_texts{*this};
};
