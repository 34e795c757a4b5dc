/*
 * Lets the user type the subtitle database's address, without its scheme, and try it before it is
 * stored. OnInitDialog fills the box from the settings record, edits mark the page modified, and
 * OnApply writes the address back. Test works on the text in the box rather than the stored
 * address, and trims it as OnApply does, so what is tried is what would be stored. JudgeIsdbTest
 * and TrimIsdbAddress touch neither the page nor the network.
 */
#include "apps/orvid/dialogs/PPageSubDB.h"

#include "apps/orvid/dialogs/PPageGeneral.h"
#include "settings/Settings.h"

#include <QComboBox>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr UiString kBaseUrlText{"Base URL of the online subtitle database:", "在线字幕数据库的基本网址：",
                                "線上字幕資料庫的基本網址："};
constexpr UiString kTestText{"Test", "测试", "測試"};
constexpr UiString kCorrectText{"The URL appears to be correct!", "网址似乎是正确的！", "網址似乎是正確的！"};
constexpr UiString kMismatchText{"Protocol version mismatch, please upgrade your player or choose a different address!",
                                 "协议版本不符，请升级播放器或选择其他地址！",
                                 "通訊協定版本不符，請升級播放器或選擇其他位址！"};
constexpr UiString kBadUrlText{"Bad URL, could not locate subtitle database there!",
                               "网址错误，在那里找不到字幕数据库！", "網址錯誤，在那裡找不到字幕資料庫！"};
constexpr UiString kNoneText{
    "No subtitle database is set, so subtitles cannot be searched for or sent. Type the address of one to use it.",
    "尚未设置字幕数据库，因此无法搜索或上传字幕。输入一个数据库的地址即可使用。",
    "尚未設定字幕資料庫，因此無法搜尋或上傳字幕。輸入一個資料庫的位址即可使用。"};

constexpr int kProtocolVersion = 1;
/// The test page is read as a text file of at most this size.
constexpr qint64 kTestAnswerLimit = 1 << 20;
// Used twice by Test: as the request's own time-out and as the limit on the whole wait.
constexpr int kTestTimeOutMs = 10000;

} // namespace

// The whole line is compared, so with version 1 "ISDb v1" is correct while "ISDb v2" and "ISDb
// v10" are mismatches. An empty line ends as BadUrl.
IsdbTestResult JudgeIsdbTest(const QByteArray& firstLine)
{
    if (firstLine == QByteArray("ISDb v") + QByteArray::number(kProtocolVersion))
        return IsdbTestResult::Correct;
    if (firstLine.startsWith("ISDb v"))
        return IsdbTestResult::VersionMismatch;
    return IsdbTestResult::BadUrl;
}

// "host/db//" becomes "host/db", and "//" becomes empty, which ends the loop.
QString TrimIsdbAddress(QString address)
{
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    return address;
}

CPPageSubDB::CPPageSubDB() : CPPageBase(kPageSubDb, {"Subtitles::Database", "字幕::数据库", "字幕::資料庫"})
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_texts.With(new QLabel(this), &QLabel::setText, kBaseUrlText));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("http://"), this));
    m_address = new QComboBox(this);
    m_address->setEditable(true);
    m_address->setInsertPolicy(QComboBox::InsertAlphabetically);
    m_texts.Set(*m_address, &QWidget::setAccessibleName, kBaseUrlText);
    row->addWidget(m_address, 1);
    m_test = m_texts.With(new QPushButton(this), &QAbstractButton::setText, kTestText);
    row->addWidget(m_test);
    layout->addLayout(row);
    m_none = m_texts.With(new QLabel(this), &QLabel::setText, kNoneText);
    m_none->setWordWrap(true);
    layout->addWidget(m_none);
    layout->addStretch();
    connect(m_address, &QComboBox::editTextChanged, this, [this] {
        UpdateEnabled();
        SetModified();
    });
    connect(m_test, &QPushButton::clicked, this, [this] {
        // Indexed by the result, so the order must match IsdbTestResult.
        constexpr const UiString* kMessages[] = {&kCorrectText, &kMismatchText, &kBadUrlText};
        const IsdbTestResult result = Test();
        QMessageBox::information(this, window()->windowTitle(), Tr(*kMessages[int(result)]));
    });
}

void CPPageSubDB::OnInitDialog()
{
    const QString stored = CurrentSettings().ISDb;
    // Filling the box would otherwise emit editTextChanged and mark the page modified;
    // UpdateEnabled is therefore called by hand below.
    const QSignalBlocker block(m_address);
    m_address->clear();
    // The built-in default is no address, so the list holds only the stored one.
    if (!stored.isEmpty())
        m_address->addItem(stored);
    m_address->setEditText(stored);
    UpdateEnabled();
}

void CPPageSubDB::UpdateEnabled()
{
    const bool empty = m_address->currentText().isEmpty();
    m_test->setEnabled(!empty);
    m_none->setVisible(empty);
}

IsdbTestResult CPPageSubDB::Test()
{
    const QString address = TrimIsdbAddress(m_address->currentText());
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(QStringLiteral("http://") + address + QStringLiteral("/test.php")));
    request.setTransferTimeout(kTestTimeOutMs);
    // Declared after the manager, so the reply is destroyed first.
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    QByteArray answer;
    QEventLoop wait;
    connect(reply.get(), &QNetworkReply::readyRead, &wait, [&] {
        answer += reply->read(kTestAnswerLimit - answer.size());
        // The first line is all the test needs, and more than the limit is no test page.
        if (answer.contains('\n') || answer.size() >= kTestAnswerLimit)
            wait.quit();
    });
    connect(reply.get(), &QNetworkReply::finished, &wait, &QEventLoop::quit);
    // A server that trickles its answer is cut off as one that says nothing.
    QTimer::singleShot(kTestTimeOutMs, &wait, &QEventLoop::quit);
    m_test->setEnabled(false);
    // Clicks and keys wait until the loop ends, so the address cannot be edited during the test.
    wait.exec(QEventLoop::ExcludeUserInputEvents);
    m_test->setEnabled(true);
    // An error after a full first line has arrived does not matter here; the status is still
    // checked below.
    if (reply->error() != QNetworkReply::NoError && !answer.contains('\n'))
        return IsdbTestResult::BadUrl;
    // Without an HTTP status the value is 0, and the judgement rests on the text received.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 0 && status != 200)
        return IsdbTestResult::BadUrl;
    const qsizetype end = answer.indexOf('\n');
    // Without a line break all that arrived is judged. Trimming drops the '\r' of a CRLF ending,
    // so "ISDb v1\r\n" still matches.
    return JudgeIsdbTest(answer.left(end < 0 ? answer.size() : end).trimmed());
}

bool CPPageSubDB::OnApply()
{
    // The address is stored whether or not it was tested; an empty one means no database.
    CurrentSettings().ISDb = TrimIsdbAddress(m_address->currentText());
    return true;
}
