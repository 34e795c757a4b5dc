/*
 * Edits the web server's settings and, when given a control, starts, stops or restarts the running
 * server on apply. OnInitDialog splits the stored root into a check box and a path, and OnApply
 * joins them again through RootOf. The port is parsed by ReadPort both for applying and for the
 * browser link, which refuses to open while an enabled server's shown port differs from the stored
 * one. OnApply checks the port before it stores anything and works out whether to restart before
 * it overwrites the old values. Deploy is separate: it writes pages to a chosen folder and touches
 * no setting.
 */
#include "apps/orvid/dialogs/PPageWebServer.h"

#include "apps/orvid/dialogs/NumericEdit.h"
#include "apps/orvid/dialogs/PPageGeneral.h"
#include "apps/orvid/dialogs/StaticLink.h"
#include "platform/base/Paths.h"
#include "settings/Settings.h"
#include "webserver/WebServer.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr UiString kListenText{"Listen on port:", "监听端口：", "監聽連接埠："};
constexpr UiString kLaunchText{"Launch in web browser...", "在网页浏览器中打开...", "在網頁瀏覽器中開啟..."};
constexpr UiString kCompressionText{"Enable compression", "启用压缩", "啟用壓縮"};
constexpr UiString kLocalOnlyText{"Allow access from localhost only", "仅允许从本机访问", "僅允許從本機存取"};
constexpr UiString kDebugText{"Print debug info", "输出调试信息", "輸出偵錯資訊"};
constexpr UiString kServeFromText{"Serve pages from:", "网页来自：", "網頁來自："};
constexpr UiString kBrowseText{"Browse...", "浏览...", "瀏覽..."};
constexpr UiString kDeployText{"Deploy...", "部署...", "部署..."};
constexpr UiString kDefaultPageText{"Default page:", "默认页面：", "預設頁面："};
constexpr UiString kCgiText{"CGI handlers: (.ext1=path1;.ext2=path2;...)",
                            "CGI 处理程序：(.ext1=path1;.ext2=path2;...)",
                            "CGI 處理常式：(.ext1=path1;.ext2=path2;...)"};
constexpr UiString kApplyFirstText{"Press apply first, before testing the new settings!",
                                   "请先按“应用”，再测试新设置！", "請先按「套用」，再測試新設定！"};
constexpr UiString kSelectFolderText{"Select the directory", "选择文件夹", "選擇資料夾"};
constexpr UiString kBadPortText{"The port must be a number from 1 to 65535.", "端口必须是 1 到 65535 之间的数字。",
                                "連接埠必須是 1 到 65535 之間的數字。"};
constexpr UiString kNotWrittenText{"These files could not be written:", "无法写入以下文件：", "無法寫入下列檔案："};

// The range ends are inclusive. Port 0 is left out, so a box that reads as 0 is refused by
// ReadPort.
constexpr int kLowestPort = 1;
constexpr int kHighestPort = 65535;

QString LinkTarget(int port)
{
    return QStringLiteral("http://localhost:%1/").arg(port);
}

} // namespace

// The control is kept for the page's lifetime and used by the link's check and by OnApply. A
// control that sets start must set stop as well, since OnApply tests only start and calling an
// empty std::function throws.
CPPageWebServer::CPPageWebServer(WebServerControl control)
    : CPPageBase(kPageWebServer, {"Player::Web Interface", "播放器::网页界面", "播放器::網頁介面"}),
      m_control(std::move(control))
{
    auto* layout = new QVBoxLayout(this);
    auto* listenRow = new QHBoxLayout;
    m_enable = m_texts.With(new QCheckBox(this), &QAbstractButton::setText, kListenText);
    m_port = new CIntEdit(this);
    m_texts.Set(*m_port, &QWidget::setAccessibleName, kListenText);
    m_port->setMaximumWidth(90);
    m_link = m_texts.With(new CStaticLink(QString(), this), &QLabel::setText, kLaunchText);
    listenRow->addWidget(KeepRoomBeyondText(m_texts, m_enable));
    listenRow->addWidget(m_port);
    listenRow->addWidget(m_link);
    listenRow->addStretch();
    layout->addLayout(listenRow);
    m_compression = m_texts.With(new QCheckBox(this), &QAbstractButton::setText, kCompressionText);
    m_localOnly = m_texts.With(new QCheckBox(this), &QAbstractButton::setText, kLocalOnlyText);
    m_debug = m_texts.With(new QCheckBox(this), &QAbstractButton::setText, kDebugText);
    for (QCheckBox* box : {m_compression, m_localOnly, m_debug})
        layout->addWidget(box);
    auto* rootRow = new QHBoxLayout;
    m_serveFrom = m_texts.With(new QCheckBox(this), &QAbstractButton::setText, kServeFromText);
    m_root = new QLineEdit(this);
    m_texts.Set(*m_root, &QWidget::setAccessibleName, kServeFromText);
    m_browse = m_texts.With(new QPushButton(this), &QAbstractButton::setText, kBrowseText);
    auto* deploy = m_texts.With(new QPushButton(this), &QAbstractButton::setText, kDeployText);
    rootRow->addWidget(KeepRoomBeyondText(m_texts, m_serveFrom));
    rootRow->addWidget(m_root, 1);
    rootRow->addWidget(m_browse);
    rootRow->addWidget(deploy);
    layout->addLayout(rootRow);
    auto* form = new QFormLayout;
    m_defIndex = new QLineEdit(this);
    m_texts.Set(*m_defIndex, &QWidget::setAccessibleName, kDefaultPageText);
    form->addRow(m_texts.With(new QLabel(this), &QLabel::setText, kDefaultPageText), m_defIndex);
    layout->addLayout(form);
    layout->addWidget(m_texts.With(new QLabel(this), &QLabel::setText, kCgiText));
    m_cgi = new QLineEdit(this);
    m_texts.Set(*m_cgi, &QWidget::setAccessibleName, kCgiText);
    layout->addWidget(m_cgi);
    layout->addStretch();

    for (QCheckBox* box : {m_enable, m_compression, m_localOnly, m_debug, m_serveFrom})
        connect(box, &QCheckBox::clicked, this, [this] { SetModified(); });
    for (QLineEdit* edit : {m_root, m_defIndex, m_cgi})
        connect(edit, &QLineEdit::textEdited, this, [this] { SetModified(); });
    // textChanged also fires for setText, so the button follows a path filled in by OnInitDialog
    // as well as one that is typed.
    connect(m_root, &QLineEdit::textChanged, this, [this] { UpdateEnabled(); });
    // The link follows the box while the user types. Text that is no number makes toInt give 0,
    // which only affects the target, because the check below refuses such a port while the server
    // is enabled.
    connect(m_port, &QLineEdit::textChanged, this, [this] {
        m_link->SetTarget(LinkTarget(m_port->text().toInt()));
        SetModified();
    });
    // Returning false keeps the link from opening. An unreadable port is an empty optional, which
    // compares unequal to any number, so it too brings up the message. Without a control, or with
    // the server's box unticked, the comparison is skipped. ReadPort gets false here so that the
    // user does not see two messages.
    m_link->beforeOpen = [this] {
        const std::optional<int> port = ReadPort(false);
        if (m_control.start && m_enable->isChecked() && port != CurrentSettings().WebServerPort) {
            QMessageBox::information(this, window()->windowTitle(), Tr(kApplyFirstText));
            return false;
        }
        return true;
    };
    connect(m_browse, &QPushButton::clicked, this, [this] {
        // A relative root counts from the user data folder, while an absolute one passes through
        // absoluteFilePath as it is. Backslashes become '/', the separator Qt's paths use. If the
        // resulting folder does not exist, the dialog gets no starting folder.
        const QDir data(UserDataFolder());
        const QString start = data.absoluteFilePath(QString(m_root->text()).replace('\\', '/'));
        const QString folder =
            QFileDialog::getExistingDirectory(this, Tr(kSelectFolderText), QDir(start).exists() ? start : QString(),
                                              QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
        if (folder.isEmpty())
            return;
        // A folder inside the user data folder is kept relative: with data in /d, choosing /d/web
        // shows "web". Choosing /other would give "../other", so the full path is shown instead.
        const QString relative = data.relativeFilePath(folder);
        m_root->setText(relative.startsWith(QLatin1String("..")) ? folder : relative);
    });
    connect(deploy, &QPushButton::clicked, this, [this] {
        const QString folder = QFileDialog::getExistingDirectory(
            this, Tr(kSelectFolderText), {}, QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
        if (folder.isEmpty())
            return;
        // An empty text means that all pages were written, so success passes without a message.
        if (const QString failed = Deploy(folder); !failed.isEmpty())
            QMessageBox::warning(this, window()->windowTitle(), failed);
    });
}

// The on/off state has no setting of its own; it travels as a leading '*' in the root. "web" is
// stored as "web" when on and "*web" when off, so the path survives being switched off.
QString CPPageWebServer::RootOf(bool enabled, const QString& shown)
{
    return enabled ? shown : QLatin1Char('*') + shown;
}

// Needs no page object and shows nothing itself; the click handler displays the result. Each
// failed file goes on its own line with the folder in front of its name.
QString CPPageWebServer::Deploy(const QString& folder)
{
    const QStringList failed = CWebServer::WritePagesToFolder(folder + QLatin1Char('/'));
    if (failed.isEmpty())
        return {};
    QString told = Tr(kNotWrittenText);
    for (const QString& name : failed)
        told += QLatin1Char('\n') + QDir(folder).filePath(name);
    return told;
}

void CPPageWebServer::OnInitDialog()
{
    const AppSettings& s = CurrentSettings();
    m_enable->setChecked(s.EnableWebServer);
    m_port->setText(QString::number(s.WebServerPort));
    // Set directly as well, because textChanged stays silent when the box already held this port.
    m_link->SetTarget(LinkTarget(s.WebServerPort));
    m_compression->setChecked(s.WebServerUseCompression);
    m_localOnly->setChecked(s.WebServerLocalhostOnly);
    m_debug->setChecked(s.WebServerPrintDebugIfo);
    m_serveFrom->setChecked(!s.WebRoot.contains(QLatin1Char('*')));
    QString shown = s.WebRoot;
    // All leading stars go, not just one: "**web" shows "web". Applied while off it becomes
    // "*web", which differs from the stored root and counts as a change.
    while (shown.startsWith(QLatin1Char('*')))
        shown.remove(0, 1);
    m_root->setText(shown);
    m_defIndex->setText(s.WebDefIndex);
    m_cgi->setText(s.WebServerCGI);
    UpdateEnabled();
    // Comes last because filling the port box runs the handler that marks the page as modified.
    SetModified(false);
}

void CPPageWebServer::UpdateEnabled()
{
    m_browse->setEnabled(!m_root->text().isEmpty());
}

// Spaces around the number are ignored, so " 8080 " gives 8080, while 0, 65536, an empty box or a
// number too large for int give nothing. With tell set, the user gets a warning and the box is
// focused with its text selected, ready to be retyped.
std::optional<int> CPPageWebServer::ReadPort(bool tell)
{
    bool ok = false;
    const int port = m_port->text().trimmed().toInt(&ok);
    if (ok && port >= kLowestPort && port <= kHighestPort)
        return port;
    if (tell) {
        QMessageBox::warning(this, window()->windowTitle(), Tr(kBadPortText));
        m_port->setFocus();
        m_port->selectAll();
    }
    return std::nullopt;
}

bool CPPageWebServer::OnApply()
{
    // A port the server cannot take is refused here, where the server would fail without a word.
    const std::optional<int> port = ReadPort(true);
    // Leaves before the first assignment, so a refused port changes no setting. This holds even
    // when the server is switched off.
    if (!port)
        return false;
    AppSettings& s = CurrentSettings();
    const QString root = RootOf(m_serveFrom->isChecked(), m_root->text());
    // Must be worked out before the assignments below, after which old and new would be equal.
    // Compression, local access, debug output and the default page do not cause a restart.
    const bool restart = *port != s.WebServerPort || root != s.WebRoot || m_cgi->text() != s.WebServerCGI;
    s.EnableWebServer = m_enable->isChecked();
    s.WebServerPort = *port;
    s.WebServerPrintDebugIfo = m_debug->isChecked();
    s.WebServerLocalhostOnly = m_localOnly->isChecked();
    s.WebServerUseCompression = m_compression->isChecked();
    s.WebRoot = root;
    s.WebDefIndex = m_defIndex->text();
    s.WebServerCGI = m_cgi->text();
    // Without a control the settings are stored and the work ends here.
    if (!m_control.start)
        return true;
    if (s.EnableWebServer) {
        // start does nothing while a server runs, so a new port, root or handler list takes effect
        // only if the old server is stopped first. Without a restart, start merely brings up a
        // server that was not yet running.
        if (restart)
            m_control.stop();
        m_control.start(s.WebServerPort);
    } else {
        m_control.stop();
    }
    return true;
}
