/*
 * Runs a dialog that collects media files in a graph, shows their streams, resources and chapters
 * as a tree, and writes them through the graph's multiplexer to one output file. The graph owns
 * the ConvertTreeItem objects; the tree rows hold only raw pointers to them, so a row has to go
 * before the item it shows. Edits change the item first, and Refresh then derives the row's text,
 * icon and tip from it. StartOutput locks the tree while a conversion runs, and the Stop button,
 * the graph's end or abort event, or closing the dialog unlocks it. A one-second timer brings the
 * buttons and the progress in the title up to date, while graph events reach DrainGraphEvents
 * through the dialog's own event loop.
 */
#include "apps/orvid/dialogs/ConvertDlg.h"

#include "apps/orvid/app/AppHelpers.h"
#include "apps/orvid/dialogs/ConvertEditors.h"
#include "engine/ConvertGraph.h"
#include "engine/GraphBuilder2.h"
#include "platform/base/Paths.h"
#include "platform/graph/MediaGuids.h"
#include "platform/graph/Seeking.h"
#include "platform/ui/UiString.h"
#include "util/DSMPropertyBag.h"
#include "util/DemuxExtension.h"
#include "util/GraphHelpers.h"
#include "util/MediaTypeDesc.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Kept in m_title as well as in the window title, so it is also the caption of the message boxes.
constexpr UiString kCaptionText{"DSM Converter - Right click the empty area to add media files",
                                "DSM 转换器 - 在空白处单击右键添加媒体文件", "DSM 轉換器 - 在空白處按右鍵加入媒體檔案"};
// The ampersand marks the keyboard mnemonic. It is removed where the text serves as an accessible
// name or as the caption of the file dialog.
constexpr UiString kSaveAsText{"Save &As...", "另存为(&A)...", "另存新檔(&A)..."};
constexpr UiString kStartText{"Start", "开始", "開始"};
constexpr UiString kPauseText{"Pause", "暂停", "暫停"};
constexpr UiString kStopText{"Stop", "停止", "停止"};
constexpr UiString kOutputText{"Output file", "输出文件", "輸出檔案"};
constexpr UiString kStreamsText{"Media files", "媒体文件", "媒體檔案"};
constexpr UiString kResourcesText{"Resources", "资源", "資源"};
constexpr UiString kChaptersText{"Chapters", "章节", "章節"};
// %1 is the number of resources and %2 their total size with two decimals. Refresh chooses between
// this text and the megabyte one.
constexpr UiString kKilobytesTipText{"%1 file(s), %2 KB", "%1 个文件, %2 KB", "%1 個檔案, %2 KB"};
constexpr UiString kMegabytesTipText{"%1 file(s), %2 MB", "%1 个文件, %2 MB", "%1 個檔案, %2 MB"};
constexpr UiString kMediaFilesFilterText{"Media files (*)", "媒体文件 (*)", "媒體檔案 (*)"};
constexpr UiString kAllFilesFilterText{"All files (*)", "所有文件 (*)", "所有檔案 (*)"};
constexpr UiString kDsmFilterText{"DirectShow Media file (*.dsm)", "DirectShow 媒体文件 (*.dsm)",
                                  "DirectShow 媒體檔案 (*.dsm)"};
constexpr UiString kStartFailedText{"Failed to start conversion", "无法开始转换", "無法開始轉換"};
constexpr UiString kReconnectFailedText{"Reconnection attempt failed!", "重新连接失败!", "重新連接失敗!"};
constexpr UiString kCannotOpenText{"Cannot open file!", "无法打开文件!", "無法開啟檔案!"};
// %1 receives the error code as eight hexadecimal digits; the 0x before it is part of the text.
constexpr UiString kAbortText{
    "Could not complete conversion, the output file is most likely unusable.\n\nError code: 0x%1",
    "无法完成转换, 输出文件很可能无法使用。\n\n错误代码: 0x%1",
    "無法完成轉換, 輸出檔案很可能無法使用。\n\n錯誤代碼: 0x%1"};
constexpr UiString kConvertingText{"Converting - ", "正在转换 - ", "正在轉換 - "};
constexpr UiString kLiveText{"Live", "直播", "直播"};
constexpr UiString kPleaseWaitText{"Please Wait", "请稍候", "請稍候"};
constexpr UiString kAddFileText{"Add File...", "添加文件...", "加入檔案..."};
constexpr UiString kPropertiesText{"Properties...", "属性...", "內容..."};
constexpr UiString kRemoveText{"Remove", "移除", "移除"};
constexpr UiString kEnableStreamText{"Enable Stream", "启用流", "啟用串流"};
constexpr UiString kDisableStreamText{"Disable Stream", "禁用流", "停用串流"};
constexpr UiString kPinPropertiesText{"Pin Properties...", "针脚属性...", "針腳內容..."};
constexpr UiString kAddResourceText{"Add Resource...", "添加资源...", "加入資源..."};
constexpr UiString kRemoveAllText{"Remove All", "全部移除", "全部移除"};
constexpr UiString kSaveResourceText{"Save As...", "另存为...", "另存新檔..."};
constexpr UiString kResourcePropertiesText{"Resource Properties...", "资源属性...", "資源內容..."};
constexpr UiString kLaunchInBrowserText{"Launch in Browser...", "在浏览器中打开...", "在瀏覽器中開啟..."};
constexpr UiString kAddChapterText{"Add Chapter...", "添加章节...", "加入章節..."};
constexpr UiString kChapterPropertiesText{"Chapter Properties...", "章节属性...", "章節內容..."};
constexpr UiString kDemuxText{"Demux...", "分离...", "分離..."};
constexpr UiString kReplaceText{"%1 already exists.\nDo you want to replace it?", "%1 已存在。\n要替换它吗?",
                                "%1 已存在。\n要取代它嗎?"};
constexpr UiString kIsSourceText{"%1 is one of the files being converted; choose another output file.",
                                 "%1 是正在转换的文件之一, 请另选输出文件。",
                                 "%1 是正在轉換的檔案之一, 請另選輸出檔案。"};

/// What the system says of the codes that a write ends with.
struct SystemText {
    // Compared for equality with the first parameter of an EC_ERRORABORT event.
    HRESULT code;
    UiString text;
};
// A code without a row here is still reported, but only by its number.
const SystemText kSystemTexts[] = {
    {E_ACCESSDENIED, {"Access is denied.", "拒绝访问。", "存取被拒。"}},
    {STG_E_MEDIUMFULL, {"There is not enough space on the disk.", "磁盘空间不足。", "磁碟空間不足。"}},
    {STG_E_WRITEFAULT,
     {"The system cannot write to the specified device.", "系统无法写入指定的设备。", "系統無法寫入指定的裝置。"}},
    {STG_E_FILENOTFOUND,
     {"The system cannot find the file specified.", "系统找不到指定的文件。", "系統找不到指定的檔案。"}},
};

// Names for the drawings that ImageOf can make; Refresh picks one for each row, and kFilterImage
// is its starting value for kinds that choose no other.
enum Image {
    kFilterImage,
    kVideoImage,
    kAudioImage,
    kTextImage,
    kFontImage,
    kDocumentImage,
    kDataImage,
    kChapterImage
};

/// The tree's images, 16 x 18, drawn in the palette's text colour on a clear ground.
QIcon ImageOf(Image image, const QPalette& palette)
{
    QPixmap pixmap(16, 18);
    // A new pixmap has undefined contents, so it has to be cleared before anything is painted on
    // it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = palette.color(QPalette::Text);
    const QColor accent = palette.color(QPalette::Highlight);
    painter.setPen(QPen(ink, 1.2));
    switch (image) {
    case kFilterImage:
        painter.drawRect(QRectF(2.5, 4.5, 11, 9));
        painter.drawLine(QPointF(0, 9), QPointF(2.5, 9));
        painter.drawLine(QPointF(13.5, 9), QPointF(16, 9));
        break;
    case kVideoImage:
        painter.setBrush(accent);
        painter.drawRect(QRectF(1.5, 4.5, 10, 9));
        painter.drawPolygon(QPolygonF({QPointF(11.5, 9), QPointF(15, 5.5), QPointF(15, 12.5)}));
        break;
    case kAudioImage:
        painter.setBrush(accent);
        painter.drawEllipse(QRectF(2.5, 10.5, 5, 4));
        painter.drawLine(QPointF(7.5, 12.5), QPointF(7.5, 3));
        painter.drawLine(QPointF(7.5, 3), QPointF(13, 5));
        break;
    case kTextImage:
        painter.drawRect(QRectF(1.5, 4.5, 13, 9));
        painter.drawLine(QPointF(4, 8), QPointF(12, 8));
        painter.drawLine(QPointF(4, 11), QPointF(10, 11));
        break;
    case kFontImage: {
        QFont font = painter.font();
        font.setPixelSize(13);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(QRect(0, 1, 16, 17), Qt::AlignCenter, "F");
        break;
    }
    // Both kinds share the outline of a page with a cut corner; the inside tells them apart, three
    // lines of writing for a document and a filled block for other data.
    case kDocumentImage:
    case kDataImage:
        painter.drawPolygon(QPolygonF(
            {QPointF(3.5, 1.5), QPointF(10, 1.5), QPointF(12.5, 4), QPointF(12.5, 16.5), QPointF(3.5, 16.5)}));
        if (image == kDocumentImage) {
            for (double y : {6.5, 9.5, 12.5})
                painter.drawLine(QPointF(5.5, y), QPointF(10.5, y));
        } else {
            painter.setBrush(accent);
            painter.drawRect(QRectF(5.5, 7.5, 5, 6));
        }
        break;
    case kChapterImage:
        painter.setBrush(accent);
        painter.drawPolygon(
            QPolygonF({QPointF(4, 1.5), QPointF(12, 1.5), QPointF(12, 16), QPointF(8, 12.5), QPointF(4, 16)}));
        break;
    }
    return QIcon(pixmap);
}

// Chooses the icon of a connected pin by its major type. Text and subtitle types share one image,
// and a type that is none of these falls back to the filter image.
Image ImageOfType(const GUID& major)
{
    if (major == MEDIATYPE_Video)
        return kVideoImage;
    if (major == MEDIATYPE_Audio)
        return kAudioImage;
    if (major == MEDIATYPE_Text || major == MEDIATYPE_Subtitle)
        return kTextImage;
    return kFilterImage;
}

// The comparison ignores case, so "Text/HTML" gives the document image. An empty or unknown MIME
// type gives the data image.
Image ImageOfMime(const QString& mime)
{
    const QString lower = mime.toLower();
    if (lower == u"application/x-truetype-font")
        return kFontImage;
    return lower.startsWith(u"text/") ? kDocumentImage : kDataImage;
}

// Reads back the pointer that AddBranch or AddLeaf stored as an integer under Qt::UserRole. The
// row does not own the item, so the result is valid only while the item stays in the graph's tree.
// A null row gives null, and so does a row without the data, because its value converts to 0.
ConvertTreeItem* ItemOf(const QTreeWidgetItem* item)
{
    return item ? reinterpret_cast<ConvertTreeItem*>(item->data(0, Qt::UserRole).value<quintptr>()) : nullptr;
}

/// The name of the file, or of the address, whose extension becomes this one.
QString WithExtension(const QString& name, const QString& extension)
{
    // Only the last suffix is replaced: "/a/film.one.dsm" with "aac" becomes "/a/film.one.aac",
    // and "/a/film", which has no suffix, becomes "/a/film.aac". The folder is added only when the
    // name contains a slash, since QFileInfo gives "." as the path of a bare name.
    const QFileInfo info(name);
    const QString folder = name.contains(u'/') ? info.path() + u'/' : QString();
    return folder + (info.suffix().isEmpty() ? info.fileName() : info.completeBaseName()) + u'.' + extension;
}

} // namespace

// Builds the controls first and the graph after them. The widgets start without a parent and get
// this dialog as theirs when their layouts are installed. The signal connections and button
// conditions come after the check of the graph, because their handlers use m_graph without testing
// it.
CConvertDlg::CConvertDlg(WebServer webServer, QWidget* parent)
    : CCmdUIDialog(parent),
      m_webServer(webServer),
      m_tree(new QTreeWidget),
      m_output(new QLineEdit),
      m_saveAs(new QPushButton),
      m_start(new QPushButton),
      m_pause(new QPushButton),
      m_stop(new QPushButton)
{
    setObjectName("CConvertDlg");
    setSizeGripEnabled(true);
    setMinimumSize(400, 200);
    setAcceptDrops(true);
    m_tree->setHeaderHidden(true);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tree->setIconSize(QSize(16, 18));
    m_texts.Set(*m_tree, &QWidget::setAccessibleName, kStreamsText);
    m_tree->setObjectName("convertTree");
    m_texts.Set(*m_output, &QWidget::setAccessibleName, kOutputText);
    m_output->setObjectName("convertOutput");
    for (const auto& [button, text] : {std::pair{m_saveAs, kSaveAsText}, std::pair{m_start, kStartText},
                                       std::pair{m_pause, kPauseText}, std::pair{m_stop, kStopText}}) {
        // Push buttons in a QDialog are auto-default unless told otherwise; turning this off keeps
        // Enter from pressing one of them.
        button->setAutoDefault(false);
        m_texts.Set([button, text] {
            button->setText(Tr(text));
            button->setAccessibleName(Tr(text).remove(u'&'));
        });
    }
    m_saveAs->setObjectName("convertSaveAs");
    m_start->setObjectName("convertStart");
    m_pause->setObjectName("convertPause");
    m_stop->setObjectName("convertStop");

    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    auto* output = new QHBoxLayout;
    output->addWidget(m_output, 1);
    output->addWidget(m_saveAs);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_start);
    buttons->addWidget(m_pause);
    buttons->addWidget(m_stop);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tree, 1);
    layout->addLayout(output);
    layout->addWidget(line);
    layout->addLayout(buttons);
    resize(560, 420);

    // A conversion under way says its progress in the title at the next tick.
    m_texts.Set([this] {
        // The title is kept apart from the window title because OnTimer overwrites the latter with
        // the progress and needs the plain text to restore it. The rows are refreshed too, since
        // the names and size tips of the folders are translated texts.
        m_title = Tr(kCaptionText);
        setWindowTitle(m_title);
        for (QTreeWidgetItemIterator row(m_tree); *row; ++row)
            Refresh(**row);
    });
    // The timer may start before the graph exists: until then State() gives None and OnTimer
    // returns after updating the controls.
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &CConvertDlg::OnTimer);
    m_timer.start();

    // The name only serves to choose the multiplexer; the real output name is given to StartOutput
    // later.
    auto made = CConvertGraph::Create(CConvertGraph::MakeMuxerFor("output.dsm"));
    if (!made) {
        // The close is queued so that it runs from the event loop, after the constructor has
        // returned.
        QMetaObject::invokeMethod(this, &QDialog::close, Qt::QueuedConnection);
        return;
    }
    m_graph = std::move(*made);
    if (const auto events = ComQuery<IMediaEventEx>(&m_graph->Graph())) {
        // The callback does no work itself but posts a call to the dialog, so that events are
        // handled in the dialog's event loop and may touch widgets. The QPointer becomes null when
        // the dialog is destroyed, and is tested again when the posted call runs.
        events->SetNotifyCallback([self = QPointer<CConvertDlg>(this)] {
            QMetaObject::invokeMethod(
                self,
                [self] {
                    if (self)
                        self->DrainGraphEvents();
                },
                Qt::QueuedConnection);
        });
    }

    connect(m_tree, &QTreeWidget::customContextMenuRequested, this, &CConvertDlg::OnContextMenu);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, &CConvertDlg::OnDoubleClick);
    connect(m_saveAs, &QPushButton::clicked, this, &CConvertDlg::OnSaveAs);
    connect(m_start, &QPushButton::clicked, this, &CConvertDlg::OnStart);
    connect(m_pause, &QPushButton::clicked, this, [this] {
        if (const auto control = ComQuery<IMediaControl>(&m_graph->Graph()))
            control->Pause();
    });
    connect(m_stop, &QPushButton::clicked, this, [this] {
        // Stopping by hand has to unlock the tree here, as StartOutput disabled it.
        m_graph->Stop();
        m_tree->setEnabled(true);
    });
    // Each condition tells when its button can be used. Start is offered in the paused state too,
    // because OnStart then resumes; in both states it needs at least one connected multiplexer
    // input and an output name.
    Commands().Watch(*m_saveAs, [this] { return State() == GraphState::Stopped; });
    Commands().Watch(*m_start, [this] {
        const GraphState state = State();
        return state != GraphState::None && state != GraphState::Running &&
               TallyPins(&m_graph->Muxer()).connectedInputs > 0 && !m_output->text().isEmpty();
    });
    Commands().Watch(*m_pause, [this] { return State() == GraphState::Running; });
    Commands().Watch(*m_stop, [this] {
        const GraphState state = State();
        return state == GraphState::Running || state == GraphState::Paused;
    });
}

// The order matters. The callback is removed first so that stopping the graph posts nothing to a
// dialog being destroyed. The rows are cleared while the graph still lives: the tree widget is a
// child that QWidget's destructor deletes only after the members of this class are gone, and its
// rows point to items of the graph.
CConvertDlg::~CConvertDlg()
{
    if (!m_graph)
        return;
    if (const auto events = ComQuery<IMediaEventEx>(&m_graph->Graph()))
        events->SetNotifyCallback({});
    m_graph->Stop();
    m_tree->clear();
}

// Asks the graph for its state with a zero timeout, so the dialog does not wait for a state change
// to finish. None stands for a missing graph or one without IMediaControl, and callers treat it as
// a state in which nothing can be started or stopped.
CConvertDlg::GraphState CConvertDlg::State() const
{
    const auto control = m_graph ? ComQuery<IMediaControl>(&m_graph->Graph()) : nullptr;
    if (!control)
        return GraphState::None;
    switch (control->GetState(std::chrono::milliseconds(0)).state) {
    case FilterState::Stopped:
        return GraphState::Stopped;
    case FilterState::Paused:
        return GraphState::Paused;
    case FilterState::Running:
        return GraphState::Running;
    }
    return GraphState::None;
}

// Adds the file to the graph, then shows it as the last top-level row. Returns false and leaves
// the tree and the output name alone if the graph does not take the file.
bool CConvertDlg::AppendSourceFile(const QString& name)
{
    // Has to be read before the file is added, as the list is not empty afterwards. Only the first
    // file proposes an output name, so later ones do not overwrite what the user has chosen.
    const bool first = m_graph->Files().empty();
    if (!m_graph->AppendSourceFile(name))
        return false;
    if (first)
        m_output->setText(m_graph->ProposedOutputName());
    QTreeWidgetItem* root = m_tree->invisibleRootItem();
    AddBranch(root, *m_graph->Files().back());
    QTreeWidgetItem* file = root->child(root->childCount() - 1);
    file->setExpanded(true);
    m_tree->scrollToItem(file);
    Commands().UpdateControls();
    return true;
}

// Builds the rows for an item and everything below it, depth first. The stored address stays good
// when a list of children grows, because the children are held by unique_ptr and only the pointers
// move. Filters and the two folders open at once; a file's own row is opened by AppendSourceFile.
void CConvertDlg::AddBranch(QTreeWidgetItem* parent, ConvertTreeItem& item)
{
    auto* row = new QTreeWidgetItem(parent);
    row->setData(0, Qt::UserRole, quintptr(&item));
    for (const auto& child : item.children)
        AddBranch(row, *child);
    Refresh(*row);
    const bool folder = item.kind == ConvertTreeItem::Kind::Resources || item.kind == ConvertTreeItem::Kind::Chapters;
    row->setExpanded(folder || item.kind == ConvertTreeItem::Kind::Filter);
}

// Computes everything a row shows from its item, so it can be called again after any change of the
// item. It does not touch child rows or the parent: a change in a resource's size needs a second
// call for the folder, whose tip holds the sum.
void CConvertDlg::Refresh(QTreeWidgetItem& row)
{
    const ConvertTreeItem* item = ItemOf(&row);
    if (!item)
        return;
    const QPalette colours = palette();
    QString text;
    QString tip;
    Image image = kFilterImage;
    switch (item->kind) {
    case ConvertTreeItem::Kind::File:
        text = QFileInfo(item->fileName).fileName();
        tip = item->fileName;
        break;
    case ConvertTreeItem::Kind::Filter:
        text = QueryFilterName(item->filter.Get());
        break;
    case ConvertTreeItem::Kind::Pin: {
        const auto type = item->pin->ConnectionMediaType();
        // A pin without a connection type is a disabled stream and is marked in front of its name:
        // a pin called "Audio" shows as "[D] Audio", with the filter image and no tip.
        text = (type ? QString() : QStringLiteral("[D] ")) + QueryPinName(item->pin.Get());
        if (type) {
            image = ImageOfType(type->majortype);
            tip = CMediaTypeDesc::ToString(*type);
        }
        break;
    }
    case ConvertTreeItem::Kind::Resources: {
        text = Tr(kResourcesText);
        double kilobytes = 0;
        // The sum is in kilobytes and turns to megabytes from 1024 on. Two files of 1,310,720
        // bytes each are 1280 KB apiece, 2560 KB together, and show as 2.50 MB. An empty folder
        // gets no tip.
        for (const auto& child : item->children)
            kilobytes += float(child->resource->data.size()) / 1024;
        const int count = int(item->children.size());
        if (count > 0) {
            tip = kilobytes < 1024 ? Tr(kKilobytesTipText).arg(count).arg(kilobytes, 0, 'f', 2)
                                   : Tr(kMegabytesTipText).arg(count).arg(kilobytes / 1024, 0, 'f', 2);
        }
        break;
    }
    case ConvertTreeItem::Kind::Resource: {
        const CDSMResource& resource = *item->resource;
        text = resource.name;
        image = ImageOfMime(resource.mime);
        // The MIME type and the description are parted by a blank line. Trimming removes that gap
        // again when the description is empty.
        tip =
            (resource.mime + (resource.mime.isEmpty() ? QString() : QStringLiteral("\n\n")) + resource.desc).trimmed();
        break;
    }
    case ConvertTreeItem::Kind::Chapters:
        text = Tr(kChaptersText);
        break;
    case ConvertTreeItem::Kind::Chapter:
        text = convert_edit::ChapterTimeText(item->chapter->start) + QStringLiteral(" - ") + item->chapter->name;
        image = kChapterImage;
        break;
    }
    row.setText(0, text);
    row.setIcon(0, ImageOf(image, colours));
    row.setToolTip(0, tip);
}

// Hands the item over to the folder's item and adds a row for it at the end. The folder is
// refreshed as well because its tip counts the children. The folder row must carry an item, since
// its pointer is used unchecked.
QTreeWidgetItem* CConvertDlg::AddLeaf(QTreeWidgetItem& folder, std::unique_ptr<ConvertTreeItem> item)
{
    ConvertTreeItem* parent = ItemOf(&folder);
    // Taken before the move, after which the unique_ptr is empty; the object itself stays where it
    // is.
    ConvertTreeItem& added = *item;
    parent->children.push_back(std::move(item));
    auto* row = new QTreeWidgetItem(&folder);
    row->setData(0, Qt::UserRole, quintptr(&added));
    Refresh(*row);
    Refresh(folder);
    folder.setExpanded(true);
    return row;
}

// Removes a row together with its item, so the caller must not use either afterwards. The row is
// deleted first, so that no row is left pointing to a destroyed item. A file is removed through
// the graph, which owns the top-level items; anything else is erased from its parent's list of
// children.
void CConvertDlg::RemoveTreeItem(QTreeWidgetItem* row)
{
    ConvertTreeItem* item = ItemOf(row);
    if (!item)
        return;
    if (item->kind == ConvertTreeItem::Kind::File) {
        delete row;
        m_graph->RemoveFile(*item);
        Commands().UpdateControls();
        return;
    }
    QTreeWidgetItem* folder = row->parent();
    ConvertTreeItem* parent = ItemOf(folder);
    delete row;
    if (parent) {
        // The pointer is only compared here; the erasure itself destroys the item.
        std::erase_if(parent->children,
                      [item](const std::unique_ptr<ConvertTreeItem>& child) { return child.get() == item; });
        Refresh(*folder);
    }
}

// Each removal deletes the first child row, so the count falls until none is left. Walking by a
// rising index would skip every second row.
void CConvertDlg::RemoveChildItems(QTreeWidgetItem& row)
{
    while (row.childCount() > 0)
        RemoveTreeItem(row.child(0));
}

// Decides whether the name may be written to. A name that is one of the sources is refused
// outright, before any question of replacing, because writing would destroy the input being read.
// Otherwise the user is asked only if the file exists and was not already confirmed in the Save As
// dialog; the default answer is No.
bool CConvertDlg::ConfirmOutput(const QString& fileName)
{
    for (const auto& file : m_graph->Files()) {
        if (IsSameFile(fileName, file->fileName)) {
            QMessageBox::warning(this, m_title, Tr(kIsSourceText).arg(fileName));
            return false;
        }
    }
    // Typing another name into the output field after Save As makes this comparison fail, so the
    // question is asked again for the new name.
    const bool confirmed = !m_confirmedName.isEmpty() && IsSameFile(fileName, m_confirmedName);
    return !QFileInfo::exists(fileName) || confirmed ||
           QMessageBox::question(this, m_title, Tr(kReplaceText).arg(fileName), QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

// Starts writing and locks the tree, so that streams and items cannot be edited while they are
// read. Demux passes the multiplexer input of one stream, while OnStart passes no pin. On failure
// the tree stays usable and the caller reports the error.
bool CConvertDlg::StartOutput(const QString& fileName, IPin* muxerInput)
{
    // The scope operator is needed: the member Failed, which shows a message, hides the global
    // test of a result code.
    if (::Failed(m_graph->StartOutput(fileName, muxerInput)))
        return false;
    m_tree->setEnabled(false);
    Commands().UpdateControls();
    return true;
}

void CConvertDlg::OnSaveAs()
{
    QFileDialog dialog(this, Tr(kSaveAsText).remove(u'&'), m_output->text(),
                       Tr(kDsmFilterText) + QStringLiteral(";;") + Tr(kAllFilesFilterText));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("dsm");
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    m_output->setText(dialog.selectedFiles().front());
    // The file dialog has already asked about replacing an existing file, so the name is
    // remembered and ConfirmOutput does not ask a second time.
    m_confirmedName = m_output->text();
    Commands().UpdateControls();
}

// Serves as both Start and Resume. A paused conversion simply runs on with its output file,
// without a new confirmation; a stopped one needs a name that ConfirmOutput accepts. If the user
// declines, nothing further is shown.
void CConvertDlg::OnStart()
{
    if (State() == GraphState::Paused) {
        if (const auto control = ComQuery<IMediaControl>(&m_graph->Graph()))
            control->Run();
        return;
    }
    const QString name = m_output->text();
    if (name.isEmpty() || State() != GraphState::Stopped || !ConfirmOutput(name))
        return;
    if (!StartOutput(name))
        Failed(Tr(kStartFailedText));
}

void CConvertDlg::Failed(const QString& text)
{
    QMessageBox::warning(this, m_title, text);
}

// Updates the buttons on every tick, since the graph can change state without a click. While
// stopped it puts back the plain title; while paused or running it shows the progress that the
// multiplexer reports.
void CConvertDlg::OnTimer()
{
    Commands().UpdateControls();
    const GraphState state = State();
    if (state == GraphState::None)
        return;
    if (state == GraphState::Stopped) {
        setWindowTitle(m_title);
        return;
    }
    const auto seeking = ComQuery<IMediaSeeking>(&m_graph->Muxer());
    if (!seeking)
        return;
    const auto duration = seeking->GetDuration();
    // A position that cannot be read counts as 0.
    const REFERENCE_TIME position = seeking->GetCurrentPosition().ValueOr(0);
    // The multiplexer's positions are media time, as every seeking interface's of the graph.
    setWindowTitle(Tr(kConvertingText) +
                   ConversionProgressText(ConvertTimeFormat::MediaTime,
                                          duration ? std::optional<int64_t>(*duration) : std::nullopt, position));
}

// With a known duration the result is a percentage: position 50 of 200 gives "25.00%". A duration
// of zero means a live source, and is tested first so that nothing is divided by zero. With no
// duration the position itself is shown, in the unit of its format.
QString ConversionProgressText(ConvertTimeFormat format, std::optional<int64_t> duration, int64_t position)
{
    if (duration)
        return *duration != 0 ? QString::asprintf("%.2f%%", double(position) * 100 / double(*duration)) : Tr(kLiveText);
    switch (format) {
    case ConvertTimeFormat::Bytes:
        // For example, 1536 bytes give "1.50KB".
        return QString::asprintf("%.2fKB", double(position) / 1024);
    case ConvertTimeFormat::MediaTime: {
        // Media time counts units of 100 nanoseconds, ten million to the second. A position of
        // 37,250,000,000 is 3725 seconds and shows as "01:02:05".
        const long long seconds = position / 10'000'000;
        return QString::asprintf("%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    }
    case ConvertTimeFormat::Other:
        break;
    }
    return Tr(kPleaseWaitText);
}

// Takes events until the queue is empty, without waiting, so one call can deal with several
// notifications. Codes other than completion and abort are dropped. Both of those stop the graph
// and unlock the tree; an abort also tells the user why.
void CConvertDlg::DrainGraphEvents()
{
    const auto events = m_graph ? ComQuery<IMediaEventEx>(&m_graph->Graph()) : nullptr;
    if (!events)
        return;
    while (const std::optional<GraphEvent> event = events->GetEvent(std::chrono::milliseconds(0))) {
        if (event->code != EC_COMPLETE && event->code != EC_ERRORABORT)
            continue;
        if (event->code == EC_ERRORABORT) {
            const auto code = HRESULT(event->param1);
            // The cast to unsigned keeps a failure code, which is negative as an HRESULT, from
            // being printed with a sign. E_ACCESSDENIED gives 0x80070005, followed by its text
            // from the table in brackets.
            QString text = Tr(kAbortText).arg(uint32_t(code), 8, 16, QChar('0'));
            for (const SystemText& row : kSystemTexts) {
                if (row.code == code)
                    text += QStringLiteral(" (") + Tr(row.text) + u')';
            }
            // The graph is stopped and the title restored before the message box opens, because
            // the box runs an event loop of its own in which the timer goes on ticking.
            m_graph->Stop();
            m_tree->setEnabled(true);
            setWindowTitle(m_title);
            QMessageBox::warning(this, m_title, text);
        } else {
            m_graph->Stop();
            m_tree->setEnabled(true);
        }
        Commands().UpdateControls();
    }
}

// Shows the menu that fits the row under the pointer, or the background menu where there is no
// row. The position is in the coordinates of the tree's viewport and has to be mapped to the
// screen for the menu. Filter rows have no menu.
void CConvertDlg::OnContextMenu(const QPoint& at)
{
    QTreeWidgetItem* row = m_tree->itemAt(at);
    if (!row) {
        BackgroundMenu(at);
        return;
    }
    m_tree->setCurrentItem(row);
    const ConvertTreeItem* item = ItemOf(row);
    const QPoint global = m_tree->viewport()->mapToGlobal(at);
    QMenu menu(this);
    switch (item->kind) {
    case ConvertTreeItem::Kind::File: {
        const QAction* remove = menu.addAction(Tr(kRemoveText));
        if (menu.exec(global) == remove)
            RemoveTreeItem(row);
        break;
    }
    case ConvertTreeItem::Kind::Filter:
        break;
    case ConvertTreeItem::Kind::Pin:
        PinMenu(*row, global);
        break;
    case ConvertTreeItem::Kind::Resources:
    case ConvertTreeItem::Kind::Chapters: {
        const bool resources = item->kind == ConvertTreeItem::Kind::Resources;
        const QAction* add = menu.addAction(Tr(resources ? kAddResourceText : kAddChapterText));
        // Stays null for an empty folder. A dismissed menu returns null too, which is why the
        // choice is tested for null before it is compared with this pointer.
        const QAction* removeAll = nullptr;
        if (row->childCount() > 0) {
            menu.addSeparator();
            removeAll = menu.addAction(Tr(kRemoveAllText));
        }
        const QAction* chosen = menu.exec(global);
        if (chosen == add)
            resources ? AddResource(*row) : AddChapter(*row);
        else if (chosen && chosen == removeAll)
            RemoveChildItems(*row);
        break;
    }
    case ConvertTreeItem::Kind::Resource:
        ResourceMenu(*row, global);
        break;
    case ConvertTreeItem::Kind::Chapter: {
        const QAction* remove = menu.addAction(Tr(kRemoveText));
        menu.addSeparator();
        const QAction* edit = menu.addAction(Tr(kChapterPropertiesText));
        const QAction* chosen = menu.exec(global);
        if (chosen == remove)
            RemoveTreeItem(row);
        else if (chosen == edit)
            RunChapterEditor(*row);
        break;
    }
    }
}

// Adds a file to the conversion or edits the properties of the output as a whole, which the
// multiplexer itself holds, unlike those of a single stream, which its input pin holds.
void CConvertDlg::BackgroundMenu(const QPoint& at)
{
    QMenu menu(this);
    const QAction* add = menu.addAction(Tr(kAddFileText));
    menu.addSeparator();
    const QAction* properties = menu.addAction(Tr(kPropertiesText));
    const QAction* chosen = menu.exec(m_tree->viewport()->mapToGlobal(at));
    if (chosen == add) {
        QFileDialog dialog(this, Tr(kAddFileText), m_output->text(), Tr(kMediaFilesFilterText));
        // AnyFile also accepts a typed name that is not an existing file; AppendSourceFile then
        // decides by whether the graph takes it.
        dialog.setFileMode(QFileDialog::AnyFile);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            AppendSourceFile(dialog.selectedFiles().front());
    } else if (chosen == properties) {
        if (const auto bag = ComQuery<IDSMPropertyBag>(&m_graph->Muxer()))
            RunPropertyEditor(*bag);
    }
}

// Offers to switch a stream on or off, to extract it, to edit its properties or to connect it with
// another media type. The peer is the connected input pin, and a null peer means that the stream
// is disabled. The row is refreshed after any choice, so it shows the connection as it really is,
// even after a failure.
void CConvertDlg::PinMenu(QTreeWidgetItem& row, const QPoint& global)
{
    IPin& pin = *ItemOf(&row)->pin;
    const ComPtr<IPin> peer = pin.ConnectedTo();
    // Read before anything is disconnected, as it is needed to go back to the old type if the new
    // one is refused.
    const std::optional<CMediaType> current = pin.ConnectionMediaType();
    std::vector<CMediaType> types;
    // Drops repeated types but keeps the pin's order. The menu entries are added in the same
    // order, so the index of the chosen entry is also the index of its type.
    for (CMediaType& type : pin.EnumMediaTypes()) {
        if (std::ranges::find(types, type) == types.end())
            types.push_back(std::move(type));
    }

    QMenu menu(this);
    const QAction* toggle = menu.addAction(Tr(peer ? kDisableStreamText : kEnableStreamText));
    QAction* demux = menu.addAction(Tr(kDemuxText));
    demux->setEnabled(bool(peer));
    std::vector<const QAction*> typeItems;
    // A single type leaves nothing to choose, so it is not listed.
    if (types.size() > 1) {
        menu.addSeparator();
        for (const CMediaType& type : types) {
            QAction* item = menu.addAction(CMediaTypeDesc::ToString(type));
            item->setCheckable(true);
            item->setChecked(current && *current == type);
            typeItems.push_back(item);
        }
    }
    menu.addSeparator();
    QAction* properties = menu.addAction(Tr(kPinPropertiesText));
    properties->setEnabled(bool(peer));
    const QAction* chosen = menu.exec(global);
    if (!chosen)
        return;

    if (chosen == toggle) {
        m_graph->EnableStream(*ItemOf(&row), !peer);
    } else if (chosen == demux) {
        Demux(pin);
    } else if (chosen == properties) {
        // The stream's properties belong to the input pin at the other end of the connection, not
        // to the source's pin.
        if (const auto bag = ComQuery<IDSMPropertyBag>(peer.Get()))
            RunPropertyEditor(*bag);
    } else if (const auto found = std::ranges::find(typeItems, chosen); found != typeItems.end()) {
        IGraphBuilder2& graph = m_graph->Graph();
        ComPtr<IPin> input = peer;
        // Both ends have to be disconnected before they can be joined with another type, and the
        // same input is then used again. A disabled stream has no input yet and takes a free one
        // of the multiplexer, if there is one.
        if (peer) {
            graph.Disconnect(*peer);
            graph.Disconnect(pin);
        } else {
            input = FindFreePin(&m_graph->Muxer(), PinDirection::Input);
        }
        const CMediaType& chosenType = types[size_t(found - typeItems.begin())];
        if (!input || ::Failed(graph.ConnectDirect(pin, *input, &chosenType))) {
            Failed(Tr(kReconnectFailedText));
            // Tries to restore the former connection after a refusal. A stream that was disabled
            // has no former type and stays disabled.
            if (input && current && !current->majortype.IsNull())
                graph.ConnectDirect(pin, *input, &*current);
        }
    }
    Refresh(row);
    Commands().UpdateControls();
}

// Writes one connected stream to a file of its own, through the same path as a full conversion but
// with that stream's multiplexer input given to StartOutput. The proposed name is the output name
// with an extension chosen by media type. An unconnected pin is ignored.
void CConvertDlg::Demux(IPin& pin)
{
    const ComPtr<IPin> peer = pin.ConnectedTo();
    const std::optional<CMediaType> type = pin.ConnectionMediaType();
    if (!peer || !type)
        return;
    const QString proposed = WithExtension(m_output->text(), DemuxExtension(*type));
    QFileDialog dialog(this, Tr(kDemuxText), proposed, Tr(kMediaFilesFilterText));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The question of replacing a file is asked after the test against the sources.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString name = dialog.selectedFiles().front();
    // A refusal in ConfirmOutput ends quietly, since the user has just answered or been told; only
    // a failed start is reported here.
    if (ConfirmOutput(name) && !StartOutput(name, peer.Get()))
        Failed(Tr(kStartFailedText));
}

void CConvertDlg::ResourceMenu(QTreeWidgetItem& row, const QPoint& global)
{
    QMenu menu(this);
    const QAction* remove = menu.addAction(Tr(kRemoveText));
    const QAction* save = menu.addAction(Tr(kSaveResourceText));
    // Null when the web server is off. The early return on a dismissed menu keeps a null choice
    // from matching it below.
    const QAction* browse = m_webServer.enabled ? menu.addAction(Tr(kLaunchInBrowserText)) : nullptr;
    menu.addSeparator();
    const QAction* edit = menu.addAction(Tr(kResourcePropertiesText));
    const QAction* chosen = menu.exec(global);
    // Refers into the item, so it must not be used after RemoveTreeItem has destroyed that item.
    const CDSMResource& resource = *ItemOf(&row)->resource;
    if (!chosen) {
        return;
    } else if (chosen == remove) {
        RemoveTreeItem(&row);
    } else if (chosen == save) {
        QFileDialog dialog(this, Tr(kSaveResourceText), resource.name, Tr(kAllFilesFilterText));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        QFile file(dialog.selectedFiles().front());
        // Wraps the resource's bytes without copying them, so they must stay unchanged until the
        // write is over.
        const auto bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data.data()),
                                                   qsizetype(resource.data.size()));
        // QFile buffers its writes, so a full disk may show only on flushing. A short write counts
        // as a failure as well.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() ||
            !file.flush())
            Failed(file.errorString());
    } else if (chosen == browse) {
        // The resource is named in the address by its identity in hexadecimal, without leading
        // zeros.
        OpenInBrowser(QStringLiteral("http://localhost:%1/convres.html?id=%2")
                          .arg(m_webServer.port)
                          .arg(quint64(resource.Identity()), 0, 16));
    } else if (chosen == edit) {
        RunResourceEditor(row);
    }
}

// Adds a file's contents as a resource. The file is opened first, so one that cannot be read
// leaves the tree untouched. The row comes next because the editor works on a row, and it is
// removed again if the user cancels; the contents are read only after the user accepts.
void CConvertDlg::AddResource(QTreeWidgetItem& folder)
{
    QFileDialog dialog(this, Tr(kAddResourceText), QString(), Tr(kAllFilesFilterText));
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().front();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Failed(Tr(kCannotOpenText));
        return;
    }
    auto item = std::make_unique<ConvertTreeItem>();
    item->kind = ConvertTreeItem::Kind::Resource;
    item->resource.emplace();
    item->resource->name = QFileInfo(path).fileName();
    // Goes by the file name's extension alone, without looking at the contents. The default type,
    // which Qt gives when it knows no better, is left out, so the editor starts with an empty MIME
    // field.
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    if (mime.isValid() && !mime.isDefault())
        item->resource->mime = mime.name();
    QTreeWidgetItem* row = AddLeaf(folder, std::move(item));
    if (!RunResourceEditor(*row)) {
        RemoveTreeItem(row);
        return;
    }
    const QByteArray bytes = file.readAll();
    ItemOf(row)->resource->data.assign(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                       reinterpret_cast<const uint8_t*>(bytes.constData()) + bytes.size());
    // The row was added with no data, so the folder's tip has to be computed again now that the
    // size is known.
    Refresh(*row);
    Refresh(folder);
}

// Adds an empty chapter and opens its editor at once. Cancelling takes the row away again, and so
// does a time that cannot be parsed, because RunChapterEditor returns false for both.
void CConvertDlg::AddChapter(QTreeWidgetItem& folder)
{
    auto item = std::make_unique<ConvertTreeItem>();
    item->kind = ConvertTreeItem::Kind::Chapter;
    item->chapter.emplace();
    QTreeWidgetItem* row = AddLeaf(folder, std::move(item));
    if (!RunChapterEditor(*row))
        RemoveTreeItem(row);
}

// Opens the editor for a stream, resource or chapter directly; the other kinds keep the tree's
// usual behaviour on a double click.
void CConvertDlg::OnDoubleClick(QTreeWidgetItem* row)
{
    const ConvertTreeItem* item = ItemOf(row);
    if (!item)
        return;
    switch (item->kind) {
    case ConvertTreeItem::Kind::Pin:
        if (const auto bag = ComQuery<IDSMPropertyBag>(item->pin->ConnectedTo().Get()))
            RunPropertyEditor(*bag);
        break;
    case ConvertTreeItem::Kind::Resource:
        RunResourceEditor(*row);
        break;
    case ConvertTreeItem::Kind::Chapter:
        RunChapterEditor(*row);
        break;
    default:
        break;
    }
}

// Lets the user edit a copy of the bag's properties, and writes it back only on OK. Returns false
// if cancelled, with the bag unchanged.
bool CConvertDlg::RunPropertyEditor(IDSMPropertyBag& bag)
{
    // The flag tells the dialog whether the bag belongs to a pin, thus to one stream, or to the
    // multiplexer and so to the whole file.
    CConvertPropsDlg dialog(bool(ComQuery<IPin>(&bag)), this);
    for (const QString& key : bag.GetPropertyInfo(0, bag.CountProperties())) {
        if (const auto value = bag.GetProperty(key))
            dialog.m_properties.insert(key, *value);
    }
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The bag is emptied first, as otherwise a property that the user deleted in the dialog would
    // survive.
    bag.RemoveAllProperties();
    for (auto entry = dialog.m_properties.cbegin(); entry != dialog.m_properties.cend(); ++entry)
        bag.SetProperty(entry.key(), entry.value());
    return true;
}

// The dialog works on copies of the three texts, so cancelling leaves the resource as it was. The
// data is not touched. AddResource relies on the result to know whether to keep the new row.
bool CConvertDlg::RunResourceEditor(QTreeWidgetItem& row)
{
    CDSMResource& resource = *ItemOf(&row)->resource;
    CConvertResDlg dialog(this);
    dialog.m_name = resource.name;
    dialog.m_mime = resource.mime;
    dialog.m_desc = resource.desc;
    if (dialog.exec() != QDialog::Accepted)
        return false;
    resource.name = dialog.m_name;
    resource.mime = dialog.m_mime;
    resource.desc = dialog.m_desc;
    Refresh(row);
    return true;
}

bool CConvertDlg::RunChapterEditor(QTreeWidgetItem& row)
{
    DSMChapterItem& chapter = *ItemOf(&row)->chapter;
    CConvertChapDlg dialog(this);
    dialog.m_name = chapter.name;
    dialog.m_time = convert_edit::ChapterTimeText(chapter.start);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The time is parsed before anything is stored, so a time that cannot be read changes neither
    // the start nor the name.
    const std::optional<REFERENCE_TIME> start = convert_edit::ParseChapterTime(dialog.m_time);
    if (!start)
        return false;
    chapter.start = *start;
    chapter.name = dialog.m_name;
    Refresh(row);
    return true;
}

void CConvertDlg::keyPressEvent(QKeyEvent* event)
{
    // Enter and Escape do not close the converter: only its close box does.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    CCmdUIDialog::keyPressEvent(event);
}

// Closing ends a running conversion without asking. The timer is stopped first, so no further tick
// changes the title or the buttons.
void CConvertDlg::closeEvent(QCloseEvent* event)
{
    m_timer.stop();
    if (m_graph) {
        m_graph->Stop();
        m_tree->setEnabled(true);
    }
    CCmdUIDialog::closeEvent(event);
}

void CConvertDlg::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt delivers the drop only if the drag was accepted here, so dropEvent can count on having
    // addresses.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

// Adds the dropped items in their order, so the first may set the output name. Local files are
// passed as paths and anything else as its full address. One that the graph refuses is passed
// over, and the rest are still added.
void CConvertDlg::dropEvent(QDropEvent* event)
{
    for (const QUrl& url : event->mimeData()->urls())
        AppendSourceFile(url.isLocalFile() ? url.toLocalFile() : url.toString());
    event->acceptProposedAction();
}
