/*
 * Gives the rest of the program small services over the toolkit and the system: screens and their
 * modes, child processes, files, stored values, and icons and names for file types. The functions
 * keep no state between calls, and report failure by an empty value, false, a `Failure` or an
 * untouched output rather than a message. The icon and type-name look-ups share one path: a name
 * is reduced to a key, and the key is matched against the MIME database, so the file itself is
 * never opened.
 */
#include "apps/orvid/app/AppHelpers.h"

#include "platform/base/KeyStore.h"
#include "platform/base/Paths.h"
#include "platform/desktop/Handover.h"
#include "platform/desktop/ScreenModes.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QMimeDatabase>
#include <QProcess>
#include <QScreen>
#include <QStyle>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kComboListMargin = 22;

/// The look-up key of a name: its scheme, or its extension with the dot.
QString TypeKey(const QString& name)
{
    const qsizetype scheme = name.indexOf(u"://");
    if (scheme >= 0 && name.left(scheme).compare("file", Qt::CaseInsensitive) != 0)
        return name.left(scheme).toLower();
    const QString last = name.section(u'/', -1);
    return u'.' + last.section(u'.', -1);
}

QMimeType MimeTypeOf(const QString& key)
{
    const QMimeDatabase database;
    if (!key.startsWith(u'.'))
        return database.mimeTypeForName("x-scheme-handler/" + key);
    // The "x" makes a whole file name of the extension, ".gz" becoming "x.gz", for the database's
    // name patterns. An unmatched name gives an empty list, hence the invalid type below.
    const QList<QMimeType> types = database.mimeTypesForFileName(u'x' + key);
    return types.isEmpty() ? QMimeType() : types.front();
}

QIcon StyleIcon(QStyle::StandardPixmap pixmap)
{
    return qApp ? QApplication::style()->standardIcon(pixmap) : QIcon();
}

} // namespace

bool CMonitor::IsMonitor() const
{
    // A screen that has been unplugged is no longer in the toolkit's list, so a monitor kept from
    // earlier can turn false.
    return m_screen && QGuiApplication::screens().contains(m_screen.data());
}

QString CMonitor::GetName() const
{
    return m_screen ? m_screen->name() : QString();
}

CMonitors::CMonitors()
{
    for (QScreen* screen : QGuiApplication::screens())
        m_monitors.emplace_back(screen);
}

// Leaves `mode` as it was when there is neither a current mode nor a primary screen.
void GetCurDispMode(DisplayMode& mode)
{
    if (const std::optional<ScreenMode> current = CurrentScreenMode()) {
        mode = {1, current->width, current->height, current->bitsPerPixel, current->refreshRate};
        return;
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The toolkit's size is in logical pixels: 1280x720 at a ratio of 1.5 is a mode of 1920x1080.
    const QSize size = screen->size() * screen->devicePixelRatio();
    mode = {1, size.width(), size.height(), screen->depth(), int(std::lround(screen->refreshRate()))};
}

// Modes count from 0, and false leaves `mode` untouched, so a caller can count up until the first
// false.
bool GetDispMode(int number, DisplayMode& mode)
{
    const std::vector<ScreenMode> modes = ListScreenModes();
    if (modes.empty()) {
        // Without the resize extension the window system offers the current mode alone.
        if (number != 0 || !QGuiApplication::primaryScreen())
            return false;
        GetCurDispMode(mode);
        return true;
    }
    if (number < 0 || size_t(number) >= modes.size())
        return false;
    const ScreenMode& listed = modes[size_t(number)];
    mode = {1, listed.width, listed.height, listed.bitsPerPixel, listed.refreshRate};
    return true;
}

void ExecuteAndWait(const QString& program, const QStringList& arguments, bool wait)
{
    if (!wait) {
        QProcess::startDetached(program, arguments);
        return;
    }
    QProcess process;
    process.start(program, arguments);
    // -1 lifts the default time limit: the calling thread blocks until the program ends. Without
    // the wait, `process` would be destroyed here and kill it.
    process.waitForFinished(-1);
}

// The file's path, or an empty string on failure. The name must be a bare file name, so that the
// file cannot land outside the private folder.
QString WriteTempFile(const QString& name, ByteSpan data)
{
    const QString folder = PrivateSocketFolder();
    if (folder.isEmpty() || name.isEmpty() || name.contains(u'/') || name == "." || name == "..")
        return {};
    const QString path = folder + u'/' + name;
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL refuses a name that exists, so an earlier file of this name has to go first.
    unlink(native.constData());
    const int file = open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file < 0)
        return {};
    size_t written = 0;
    // One write may take only part of the data; the loop goes on from where it stopped.
    while (written < data.size()) {
        const ssize_t done = write(file, data.data() + written, data.size() - written);
        if (done <= 0)
            break;
        written += size_t(done);
    }
    // `close` stands first so that the descriptor is released after a short write too.
    const bool complete = close(file) == 0 && written == data.size();
    return complete ? path : QString();
}

Result<QString> GetRegistryDefaultValue(const QString& key)
{
    KeyStore& store = KeyStore::Current();
    if (!store.HasKey(key))
        return Failure{STG_E_FILENOTFOUND};
    const std::optional<KeyValue> value = store.Value(key, {});
    if (!value)
        return Failure{STG_E_FILENOTFOUND};
    if (!std::holds_alternative<QString>(*value))
        return Failure{E_INVALIDARG};
    return std::get<QString>(*value).left(260);
}

// Only ever widens the list: with a widest text of 180 pixels the minimum becomes 202, unless the
// list or its minimum is already wider.
void CorrectComboListWidth(QComboBox& box, const QFont& font)
{
    if (box.count() == 0)
        return;
    const QFontMetrics metrics(font);
    int widest = 0;
    for (int i = 0; i < box.count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(box.itemText(i)));
    QWidget* list = box.view();
    list->setMinimumWidth(std::max(list->minimumWidth(), std::max(list->width(), widest + kComboListMargin)));
}

// An empty resource counts as a missing one.
std::optional<Bytes> LoadBinaryResource(const QString& path)
{
    QFile resource(path);
    if (!resource.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = resource.readAll();
    if (bytes.isEmpty())
        return std::nullopt;
    return ToBytes(AsBytes(bytes));
}

QIcon LoadFileIcon(const QString& name, bool small)
{
    if (name.isEmpty())
        return {};
    const QString key = TypeKey(name);
    const int size = small ? 16 : 32;
    QIcon icon;
    if (key == ".ifo")
        icon = QIcon::fromTheme("media-optical-dvd", StyleIcon(QStyle::SP_DriveDVDIcon));
    else if (key == ".cda")
        icon = QIcon::fromTheme("media-optical-audio", StyleIcon(QStyle::SP_DriveCDIcon));
    else if (const QMimeType type = MimeTypeOf(key); type.isValid())
        icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
    // Reached with a null icon when the type is unknown or the theme has no icon for it.
    if (icon.isNull())
        icon = StyleIcon(QStyle::SP_FileIcon);
    return icon.isNull() ? icon : QIcon(icon.pixmap(size, size));
}

std::optional<QString> LoadFileTypeName(const QString& name)
{
    if (name.isEmpty())
        return std::nullopt;
    const QMimeType type = MimeTypeOf(TypeKey(name));
    // The database's default type says only that the data is unknown, so it gives no name.
    if (!type.isValid() || type.isDefault() || type.comment().isEmpty())
        return std::nullopt;
    return type.comment();
}

QString GetPlaylistFolder()
{
    return UserDataFolder() + "/Playlist";
}

void OpenInBrowser(const QString& target)
{
    const QFileInfo file(target);
    // An existing file is made absolute, since the opener needs a full address; other text is
    // completed as a user's typing would be.
    const QUrl url = !target.contains(u"://") && file.exists() ? QUrl::fromLocalFile(file.absoluteFilePath())
                                                               : QUrl::fromUserInput(target);
    if (!url.isValid() || url.scheme().isEmpty())
        return;
    // An address begins with its scheme, so the opener cannot take it for an option.
    QProcess::startDetached("xdg-open", {url.toString(QUrl::FullyEncoded)});
}
