/*
 * Gathers what can be learnt of a media file from its filter graph, its name and the disk, and
 * shows it in a tabbed dialog. The Collect functions turn those sources into plain structs of
 * finished texts, in which an empty string means that nothing was found. The page builders then
 * swap empty texts for a fallback in the interface's language. The graph may be null and is read
 * during construction only, while the resources are kept in the sheet because they are saved and
 * opened later.
 */
#include "apps/orvid/dialogs/FileInfoSheet.h"

#include "apps/orvid/app/AppHelpers.h"
#include "engine/GraphBuilder2.h"
#include "filters/splitters/base/SplitterInterfaces.h"
#include "platform/graph/GraphInterfaces.h"
#include "platform/graph/MediaGuids.h"
#include "platform/graph/Seeking.h"
#include "platform/graph/Topology.h"
#include "platform/ui/MessageBoxes.h"
#include "platform/ui/StockTexts.h"
#include "platform/ui/UiString.h"
#include "subtitles/subpic/SubPicInterfaces.h"
#include "util/DSMPropertyBag.h"
#include "util/MediaTypeDesc.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

// Each text is given in English, Simplified Chinese and Traditional Chinese, in that order.
constexpr UiString kPropertiesCaption{"Properties", "属性", "內容"};
constexpr UiString kDetailsCaption{"Details", "详细信息", "詳細資料"};
constexpr UiString kClipCaption{"Clip", "剪辑", "剪輯"};
constexpr UiString kResourcesCaption{"Resources", "资源", "資源"};
constexpr UiString kNotKnownText{"Not known", "未知", "未知"};
constexpr UiString kNoneText{"None", "无", "無"};
constexpr UiString kCloseText{"Close", "关闭", "關閉"};
constexpr UiString kTypeLabel{"Type:", "类型：", "類型："};
constexpr UiString kSizeLabel{"Size:", "大小：", "大小："};
constexpr UiString kMediaLengthLabel{"Media length:", "媒体长度：", "媒體長度："};
constexpr UiString kVideoSizeLabel{"Video size:", "视频尺寸：", "視訊尺寸："};
constexpr UiString kCreatedLabel{"Created:", "创建时间：", "建立時間："};
constexpr UiString kStreamsLabel{"Streams:", "流：", "串流："};
constexpr UiString kClipLabel{"Clip:", "剪辑：", "剪輯："};
constexpr UiString kAuthorLabel{"Author:", "作者：", "作者："};
constexpr UiString kCopyrightLabel{"Copyright:", "版权：", "版權："};
constexpr UiString kRatingLabel{"Rating:", "分级：", "分級："};
constexpr UiString kLocationLabel{"Location:", "位置：", "位置："};
constexpr UiString kDescriptionLabel{"Description:", "描述：", "描述："};
constexpr UiString kNameColumn{"Name", "名称", "名稱"};
constexpr UiString kMimeTypeColumn{"Mime Type", "MIME 类型", "MIME 類型"};
constexpr UiString kSaveAsButton{"Save As...", "另存为...", "另存新檔..."};
constexpr UiString kAllFilesFilter{"All files (*)", "所有文件 (*)", "所有檔案 (*)"};
constexpr UiString kCannotSaveResourceText{"The resource could not be saved as %1: %2", "无法将资源保存为 %1：%2",
                                           "無法將資源儲存為 %1：%2"};

/// The filter of the file readers, whose own outputs and those of the filter it feeds are not decoded streams.
constexpr GUID kFileReaderClsid = "6B6D0800-9ADA-11D0-A520-00A0D10129C0"_guid;

// The largest number shown before moving to the next unit, used for bytes and again for the larger
// units.
constexpr int64_t kBytesShownWhole = 10240;

/// The name without its folder, for a path or an address.
QString BareName(QString name)
{
    while (name.endsWith('/'))
        name.chop(1);
    name.replace('\\', '/');
    return name.section('/', -1);
}

/// The first filter's answer for a property of its bag.
std::optional<QVariant> ReadGraphFilterProperty(IGraphBuilder2& graph, const QString& name)
{
    // A filter without a property bag, or whose bag fails to read the name, is passed over, so the
    // answer may come from a later filter.
    for (const ComPtr<IBaseFilter>& filter : graph.EnumFilters())
        if (const auto bag = ComQuery<IPropertyBag>(filter.Get()))
            if (Result<QVariant> value = bag->Read(name))
                return *value;
    return std::nullopt;
}

/// A Windows file time: 100 ns units since 1601.
QString FormatFileTimeLong(uint64_t fileTime)
{
    // The file time of the start of 1970. Taking it off rebases the value to Unix time, and
    // dividing by 10,000 turns 100 ns units into milliseconds: 10,000,000 units past that moment
    // become 1000 ms.
    constexpr int64_t kUnixEpochIn100ns = 116'444'736'000'000'000;
    return LongDateText(QDateTime::fromMSecsSinceEpoch((int64_t(fileTime) - kUnixEpochIn100ns) / 10'000));
}

// The first connected input pin decides, and null means that nothing feeds the filter. The bare
// pointer holds no reference of its own, so it is for use while the graph still keeps that filter.
IBaseFilter* UpstreamOf(IBaseFilter& filter)
{
    for (const ComPtr<IPin>& pin : PinsOf(filter, PinDirection::Input))
        if (const ComPtr<IPin> peer = pin->ConnectedTo())
            return &peer->Filter();
    return nullptr;
}

bool IsStreamType(const ComPtr<IPin>& pin)
{
    const std::optional<CMediaType> type = pin ? pin->ConnectionMediaType() : std::nullopt;
    return type && type->majortype == MEDIATYPE_Stream;
}

// The file reader itself is left out, and a filter it feeds directly is taken whatever its pins
// carry. Another filter is taken when its first input is connected with a byte stream, or it has
// no inputs, and its first output does not carry a byte stream. A decoder fed with video is
// therefore left out, while a source that splits its own file is taken.
bool ListsItsStreams(IBaseFilter& filter)
{
    if (filter.GetClassID() == kFileReaderClsid)
        return false;
    if (IBaseFilter* upstream = UpstreamOf(filter); upstream && upstream->GetClassID() == kFileReaderClsid)
        return true;
    const std::vector<ComPtr<IPin>> inputs = PinsOf(filter, PinDirection::Input);
    if (!inputs.empty() && !IsStreamType(inputs.front()))
        return false;
    const std::vector<ComPtr<IPin>> outputs = PinsOf(filter, PinDirection::Output);
    return outputs.empty() || !IsStreamType(outputs.front());
}

QStringList StreamLines(IGraphBuilder2& graph)
{
    QStringList lines;
    for (const ComPtr<IBaseFilter>& filter : graph.EnumFilters()) {
        if (!ListsItsStreams(*filter))
            continue;
        for (const ComPtr<IPin>& pin : PinsOf(*filter, PinDirection::Output)) {
            const std::optional<CMediaType> type = pin->ConnectionMediaType();
            // An unconnected pin has no agreed type and adds no line; a type without a description
            // is dropped below as well.
            if (!type)
                continue;
            if (const QString line = CMediaTypeDesc::ToString(*type, pin.Get()); !line.isEmpty())
                lines.append(line + QStringLiteral(" [") + pin->Name() + ']');
        }
    }
    return lines;
}

// Returns the size and then the aspect ratio. A presenter's answer is final even when it is empty;
// without a presenter the graph is asked, then its filters in turn until one gives a usable size.
std::pair<QSize, QSize> VideoSizeOf(IGraphBuilder2& graph, ISubPicAllocatorPresenter* presenter)
{
    if (presenter)
        return {presenter->GetVideoSize(false), presenter->GetVideoSize(true)};
    const auto fromBasicVideo = [](IUnknown* object) -> std::pair<QSize, QSize> {
        const auto video = ComQuery<IBasicVideo>(object);
        if (!video)
            return {};
        return {video->GetVideoSize().ValueOr({}), video->GetPreferredAspectRatio().ValueOr({})};
    };
    // QSize counts 0 x 0 as valid, hence the second test for an empty size.
    if (auto found = fromBasicVideo(&graph); found.first.isValid() && !found.first.isEmpty())
        return found;
    for (const ComPtr<IBaseFilter>& filter : graph.EnumFilters())
        if (auto found = fromBasicVideo(filter.Get()); found.first.isValid() && !found.first.isEmpty())
            return found;
    return {};
}

QLabel* ReadOnlyText(const QString& text)
{
    auto* label = new QLabel(text);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    return label;
}

QWidget* PageHeader(const QString& fileName, QLabel* shownName)
{
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel;
    if (const QIcon fileIcon = LoadFileIcon(fileName, false); !fileIcon.isNull())
        icon->setPixmap(fileIcon.pixmap(32, 32));
    row->addWidget(icon);
    row->addWidget(shownName, 1);
    return header;
}

} // namespace

// FormatVideoSize divides by the result, so it must not be 0. For 768 and 576 the pair (x, y) runs
// (768, 576), (576, 192), (192, 0) and gives 192. The 64-bit values can hold the magnitude of the
// smallest int, which an int cannot.
int ComputeGcd(int a, int b)
{
    // Euclid's rule on the magnitudes: subtraction never ends on a negative value.
    int64_t x = std::llabs(int64_t(a));
    int64_t y = std::llabs(int64_t(b));
    if (x == 0 || y == 0)
        return 1;
    while (y != 0)
        x = std::exchange(y, x % y);
    return int(x);
}

QString FormatFileSize(int64_t bytes)
{
    static const char* const kUnits[] = {"B", "KB", "MB", "GB"};
    int64_t shown = bytes;
    int unit = 0;
    if (bytes > kBytesShownWhole) {
        shown /= 1024;
        unit = 1;
        // Each division drops its remainder: 123456789 bytes become 120563 KB and then 117 MB,
        // which is within the limit. The unit stops at 3, the last index of kUnits, so larger
        // sizes stay in GB however big the number.
        while (shown > kBytesShownWhole && unit < 3) {
            shown /= 1024;
            ++unit;
        }
    }
    return QStringLiteral("%1%2 (%3 bytes)").arg(shown).arg(kUnits[unit]).arg(bytes);
}

QString FormatMediaLength(int64_t duration100ns)
{
    if (duration100ns <= 0)
        return {};
    const int64_t seconds = duration100ns / 10'000'000;
    // 75,090,000,000 units are 7509 seconds: 2 hours, 125 % 60 = 5 minutes and 9 seconds. A length
    // above 0 but under a second shows as 00:00:00.
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString FormatVideoSize(QSize size, QSize aspectRatio)
{
    if (size.width() <= 0 || size.height() <= 0)
        return {};
    QString text = QStringLiteral("%1 x %2").arg(size.width()).arg(size.height());
    const int gcd = ComputeGcd(aspectRatio.width(), aspectRatio.height());
    const int x = aspectRatio.width() / gcd;
    const int y = aspectRatio.height() / gcd;
    // Cross multiplication compares the two ratios without rounding, in 64 bits so that the
    // products do not overflow. For 720 x 576 and 16:9, 16 * 576 = 9216 differs from 9 * 720 =
    // 6480 and the ratio is added; 1920 x 1080 with 16:9 gives 17280 on both sides and stays
    // plain. A ratio of 0, or the -1 x -1 of a default QSize, fails the tests of x and y.
    if (x > 0 && y > 0 && int64_t(x) * size.height() != int64_t(y) * size.width())
        text += QStringLiteral(" (AR %1:%2)").arg(x).arg(y);
    return text;
}

QString FileTypeExtension(const QString& name)
{
    QString protocol;
    if (const qsizetype scheme = name.indexOf(QStringLiteral("://")); scheme >= 0) {
        protocol = name.left(scheme);
        while (protocol.endsWith(':'))
            protocol.chop(1);
    }
    // A file goes by what follows its last dot, so "a.tar.gz" gives ".gz", and a "file" address is
    // handled the same way. Other addresses are typed by their scheme, such as "http".
    if (protocol.isEmpty() || protocol.compare(QStringLiteral("file"), Qt::CaseInsensitive) == 0)
        return '.' + name.section('.', -1);
    return protocol;
}

std::pair<QString, QString> SplitClipLocation(const QString& name)
{
    QString path = name;
    while (path.endsWith('/'))
        path.chop(1);
    // Whichever separator comes last splits the name, so a path may mix both kinds. A name without
    // one is returned whole, with no folder.
    const qsizetype split = std::max(path.lastIndexOf('\\'), path.lastIndexOf('/'));
    if (split < 0 || split == path.size() - 1)
        return {QString(), path};
    QString folder = path.left(split);
    // "C:" alone would mean the drive's current folder and not its root, so "C:\a.avi" gives "C:\"
    // and "a.avi".
    if (folder.size() == 2 && folder.endsWith(':'))
        folder += '\\';
    return {folder, path.mid(split + 1)};
}

// A creation time reported by a filter comes first, then the birth time on disk, then the last
// change where no birth time is recorded. Without a graph the length, video size and streams stay
// empty.
FileDetails CollectFileDetails(const QString& fileName, IGraphBuilder2* graph, ISubPicAllocatorPresenter* presenter)
{
    FileDetails details;
    details.name = BareName(fileName);
    details.type = LoadFileTypeName(FileTypeExtension(fileName)).value_or(QString());
    std::optional<QVariant> created;
    if (graph)
        created = ReadGraphFilterProperty(*graph, QStringLiteral("CurFile.TimeCreated"));
    // Only an unsigned 64-bit value is read as a file time; one of another type is ignored and the
    // disk is asked.
    if (created && created->typeId() == QMetaType::ULongLong)
        details.created = FormatFileTimeLong(created->toULongLong());
    const QFileInfo file(fileName);
    if (!fileName.contains(QStringLiteral("://")) && file.isFile()) {
        details.size = FormatFileSize(file.size());
        if (details.created.isEmpty()) {
            QDateTime born = file.birthTime();
            if (!born.isValid())
                born = file.lastModified();
            details.created = LongDateText(born);
        }
    }
    if (!graph)
        return details;
    if (const auto seeking = ComQuery<IMediaSeeking>(graph))
        details.length = FormatMediaLength(seeking->GetDuration().ValueOr(0));
    const auto [size, ratio] = VideoSizeOf(*graph, presenter);
    details.videoSize = FormatVideoSize(size, ratio);
    details.streams = StreamLines(*graph);
    return details;
}

ClipDetails CollectClipDetails(const QString& fileName, IGraphBuilder2* graph)
{
    ClipDetails details;
    std::tie(details.location, details.name) = SplitClipLocation(fileName);
    if (!graph)
        return details;
    // Fields are not mixed from several filters: the search ends at the first filter that fills at
    // least one, and a filter whose texts are all empty is passed over.
    for (const ComPtr<IBaseFilter>& filter : graph->EnumFilters()) {
        const auto content = ComQuery<IAMMediaContent>(filter.Get());
        if (!content)
            continue;
        bool any = false;
        const auto take = [&any](QString& field, std::optional<QString> value) {
            if (value && !value->isEmpty()) {
                field = *value;
                any = true;
            }
        };
        take(details.title, content->Title());
        take(details.author, content->AuthorName());
        take(details.copyright, content->Copyright());
        take(details.rating, content->Rating());
        if (const std::optional<QString> description = content->Description(); description && !description->isEmpty()) {
            details.description = *description;
            break;
        }
        if (any)
            break;
    }
    return details;
}

// An entry that its bag fails to give is left out, so positions in this list can differ from those
// in the bag.
std::vector<CDSMResource> CollectResources(IGraphBuilder2* graph)
{
    std::vector<CDSMResource> resources;
    if (!graph)
        return resources;
    for (const ComPtr<IBaseFilter>& filter : graph->EnumFilters())
        if (const auto bag = ComQuery<IDSMResourceBag>(filter.Get()))
            for (int i = 0; i < bag->GetResourceCount(); ++i)
                if (Result<CDSMResource> resource = bag->GetResource(i))
                    resources.push_back(*resource);
    return resources;
}

CPPageFileInfoSheet::CPPageFileInfoSheet(const QString& fileName, IGraphBuilder2* graph,
                                         ISubPicAllocatorPresenter* presenter, int webServerPort, QWidget* parent)
    : QDialog(parent), m_webServerPort(webServerPort), m_pages(new QTabWidget)
{
    m_texts.Set(*this, &QWidget::setWindowTitle, kPropertiesCaption);
    AddPage(MakeDetailsPage(CollectFileDetails(fileName, graph, presenter)), kDetailsCaption);
    AddPage(MakeClipPage(CollectClipDetails(fileName, graph)), kClipCaption);
    // Must be filled before the page is built, because the rows keep indexes into this vector. Its
    // contents and order have to stay as they are while the sheet is open.
    m_resources = CollectResources(graph);
    if (!m_resources.empty())
        AddPage(MakeResourcesPage(fileName), kResourcesCaption);
    // A button of its own: the box gives its standard ones the toolkit's English texts again at a language change.
    auto* buttons = new QDialogButtonBox;
    QPushButton* close = m_texts.With(buttons->addButton(QString(), QDialogButtonBox::AcceptRole),
                                      &QAbstractButton::setText, kCloseText);
    close->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    layout->addWidget(buttons);
    resize(460, 480);
}

// The tab starts blank and gets its caption from the setter, which follows the interface's
// language. The setter finds its tab by the index taken here, so pages may be added at the end but
// not removed or moved.
void CPPageFileInfoSheet::AddPage(QWidget* page, const UiString& caption)
{
    const int index = m_pages->addTab(page, QString());
    m_texts.Set([this, index, caption] { m_pages->setTabText(index, Tr(caption)); });
}

QLabel* CPPageFileInfoSheet::Caption(const UiString& text)
{
    return m_texts.With(new QLabel, &QLabel::setText, text);
}

// Only the fallback is tied to the language; a real value keeps the text it was made with.
QLabel* CPPageFileInfoSheet::Value(const QString& text, const UiString& fallback)
{
    QLabel* value = ReadOnlyText(text);
    if (text.isEmpty())
        m_texts.Set(*value, &QLabel::setText, fallback);
    return value;
}

QPlainTextEdit* CPPageFileInfoSheet::ReadOnlyEdit(const QString& text, const UiString& name)
{
    auto* edit = new QPlainTextEdit(text);
    edit->setReadOnly(true);
    m_texts.Set(*edit, &QWidget::setAccessibleName, name);
    return edit;
}

int CPPageFileInfoSheet::PageCount() const
{
    return m_pages->count();
}

// The widgets are made without a parent; the layouts hand them to the page, and the tab widget
// takes the page. The stream list has the stretch and so gets the spare height.
QWidget* CPPageFileInfoSheet::MakeDetailsPage(const FileDetails& details)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(PageHeader(details.name, Value(details.name, kNotKnownText)));
    auto* form = new QFormLayout;
    form->addRow(Caption(kTypeLabel), Value(details.type, kNotKnownText));
    form->addRow(Caption(kSizeLabel), Value(details.size, kNotKnownText));
    form->addRow(Caption(kMediaLengthLabel), Value(details.length, kNotKnownText));
    form->addRow(Caption(kVideoSizeLabel), Value(details.videoSize, kNotKnownText));
    form->addRow(Caption(kCreatedLabel), Value(details.created, kNotKnownText));
    layout->addLayout(form);
    layout->addWidget(Caption(kStreamsLabel));
    layout->addWidget(ReadOnlyEdit(details.streams.join('\n'), kStreamsLabel), 1);
    return page;
}

QWidget* CPPageFileInfoSheet::MakeClipPage(const ClipDetails& details)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(PageHeader(details.name, Value(details.name, kNoneText)));
    auto* form = new QFormLayout;
    form->addRow(Caption(kClipLabel), Value(details.title, kNoneText));
    form->addRow(Caption(kAuthorLabel), Value(details.author, kNoneText));
    form->addRow(Caption(kCopyrightLabel), Value(details.copyright, kNoneText));
    form->addRow(Caption(kRatingLabel), Value(details.rating, kNoneText));
    form->addRow(Caption(kLocationLabel), Value(details.location, kNoneText));
    layout->addLayout(form);
    layout->addWidget(Caption(kDescriptionLabel));
    layout->addWidget(ReadOnlyEdit(details.description, kDescriptionLabel), 1);
    return page;
}

QWidget* CPPageFileInfoSheet::MakeResourcesPage(const QString& fileName)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(PageHeader(fileName, ReadOnlyText(BareName(fileName))));
    m_resourceList = new QTreeWidget;
    m_resourceList->setRootIsDecorated(false);
    m_texts.Set([this] { m_resourceList->setHeaderLabels({Tr(kNameColumn), Tr(kMimeTypeColumn)}); });
    m_texts.Set(*m_resourceList, &QWidget::setAccessibleName, kResourcesCaption);
    m_resourceList->header()->resizeSection(0, 187);
    for (size_t i = 0; i < m_resources.size(); ++i) {
        auto* row = new QTreeWidgetItem(m_resourceList, {m_resources[i].name, m_resources[i].mime});
        // The row remembers its index in m_resources, so the handlers find the resource from the
        // row itself and not from its place in the tree.
        row->setData(0, Qt::UserRole, qulonglong(i));
    }
    layout->addWidget(m_resourceList, 1);
    auto* save = m_texts.With(new QPushButton, &QAbstractButton::setText, kSaveAsButton);
    save->setEnabled(false);
    connect(m_resourceList, &QTreeWidget::itemSelectionChanged, save,
            [this, save] { save->setEnabled(!m_resourceList->selectedItems().isEmpty()); });
    connect(save, &QPushButton::clicked, this, &CPPageFileInfoSheet::SaveResource);
    // The web server finds the resource by the identity of this page's copy.
    connect(m_resourceList, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* row) {
        // The index comes back from the row's user data. The identity goes into the address in
        // base 16, so 255 is sent as id=ff.
        const CDSMResource& resource = m_resources[row->data(0, Qt::UserRole).toULongLong()];
        OpenInBrowser(QStringLiteral("http://127.0.0.1:%1/convres.html?id=%2")
                          .arg(m_webServerPort)
                          .arg(qulonglong(resource.Identity()), 0, 16));
    });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(save);
    layout->addLayout(buttons);
    return page;
}

void CPPageFileInfoSheet::SaveResource()
{
    const QList<QTreeWidgetItem*> selected = m_resourceList->selectedItems();
    if (selected.isEmpty())
        return;
    // The reference stays valid while the file dialog runs its own event loop, since m_resources
    // is not changed after construction.
    const CDSMResource& resource = m_resources[selected.front()->data(0, Qt::UserRole).toULongLong()];
    // The button's caption serves as the title, less its dots, and the resource's own name is
    // proposed for the file.
    QFileDialog dialog(this, Tr(kSaveAsButton).remove(QStringLiteral("...")), resource.name, Tr(kAllFilesFilter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().front();
    QFile file(path);
    const auto bytes = reinterpret_cast<const char*>(resource.data.data());
    // A failed open and a short write lead to the same notice, and the order of the tests keeps
    // write from running on a file that did not open.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(bytes, qint64(resource.data.size())) != qint64(resource.data.size()))
        ShowNotice(*this, Tr(kPropertiesCaption), Tr(kCannotSaveResourceText).arg(path, file.errorString()),
                   QStringLiteral("resourceNotSaved"));
}
