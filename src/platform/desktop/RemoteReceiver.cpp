#include "platform/desktop/RemoteReceiver.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

constexpr RemoteKey kKeys[] = {
    {0, "K_POWER", {0x04, 0x02, 0, 0, 0, 0, 0, 0}},       {1, "K_MEDIAPLAYER", {0x03, 0x00, 0x01, 0, 0, 0, 0, 0}},
    {2, "K_IEXPLORE", {0x03, 0x00, 0x04, 0, 0, 0, 0, 0}}, {3, "K_EMAIL", {0x03, 0x00, 0x02, 0, 0, 0, 0, 0}},
    {4, "K_EXPLORER", {0x03, 0x80, 0x00, 0, 0, 0, 0, 0}}, {5, "K_FAVORITE", {0x03, 0x00, 0x08, 0, 0, 0, 0, 0}},
    {6, "K_PREVIOUS", {0x03, 0x10, 0x00, 0, 0, 0, 0, 0}}, {7, "K_NEXT", {0x03, 0x00, 0x10, 0, 0, 0, 0, 0}},
    {8, "K_REWIND", {0x03, 0x20, 0x00, 0, 0, 0, 0, 0}},   {9, "K_PLAYPAUSE", {0x03, 0x08, 0x00, 0, 0, 0, 0, 0}},
    {10, "K_FORWARD", {0x03, 0x40, 0x00, 0, 0, 0, 0, 0}}, {11, "K_MAXWIN", {0x01, 0x04, 0x00, 0x28, 0, 0, 0, 0}},
    {12, "K_STOP", {0x01, 0x01, 0x00, 0x16, 0, 0, 0, 0}}, {13, "K_MUTE", {0x03, 0x01, 0x00, 0, 0, 0, 0, 0}},
    {14, "K_VOLUP", {0x03, 0x02, 0x00, 0, 0, 0, 0, 0}},   {15, "K_VOLDOWN", {0x03, 0x04, 0x00, 0, 0, 0, 0, 0}},
    {16, "K_WINDOWS", {0x01, 0, 0, 0xe3, 0, 0, 0, 0}},    {17, "K_PGUP", {0x01, 0, 0, 0x4b, 0, 0, 0, 0}},
    {18, "K_PGDOWN", {0x01, 0, 0, 0x4e, 0, 0, 0, 0}},     {19, "K_ESC", {0x01, 0, 0, 0x29, 0, 0, 0, 0}},
    {20, "K_TAB", {0x01, 0, 0, 0x2b, 0, 0, 0, 0}},        {21, "K_DEL", {0x01, 0, 0, 0x2a, 0, 0, 0, 0}},
    {22, "K_1", {0x01, 0, 0, 0x1e, 0, 0, 0, 0}},          {23, "K_2", {0x01, 0, 0, 0x1f, 0, 0, 0, 0}},
    {24, "K_3", {0x01, 0, 0, 0x20, 0, 0, 0, 0}},          {25, "K_4", {0x01, 0, 0, 0x21, 0, 0, 0, 0}},
    {26, "K_5", {0x01, 0, 0, 0x22, 0, 0, 0, 0}},          {27, "K_6", {0x01, 0, 0, 0x23, 0, 0, 0, 0}},
    {28, "K_7", {0x01, 0, 0, 0x24, 0, 0, 0, 0}},          {29, "K_8", {0x01, 0, 0, 0x25, 0, 0, 0, 0}},
    {30, "K_9", {0x01, 0, 0, 0x26, 0, 0, 0, 0}},          {31, "K_0", {0x01, 0, 0, 0x27, 0, 0, 0, 0}},
    {32, "K_DOT", {0x01, 0, 0, 0x37, 0, 0, 0, 0}},        {33, "K_RETURN", {0x01, 0, 0, 0x28, 0, 0, 0, 0}},
};

/// The command of each code, 0 for none.
constexpr uint16_t kKeyCommands[] = {
    0,     0,     32784, 32769, 32778, 32770, 32780, 32781, 894, 889, 895, 0, 890, 0, 0, 0, 0,
    32783, 32782, 923,   951,   953,   0,     930,   0,     928, 0,   929, 0, 931, 0, 0, 0, 932,
};
static_assert(std::size(kKeyCommands) == std::size(kKeys));

QString TestFolder()
{
    return qEnvironmentVariable("MELODRA_HIDRAW_DEVICES");
}

} // namespace

std::span<const RemoteKey> RemoteKeys()
{
    return kKeys;
}

const RemoteKey* FindRemoteKey(std::span<const uint8_t> report)
{
    if (report.size() != kRemoteReportBytes)
        return nullptr;
    const auto found =
        std::ranges::find_if(kKeys, [&](const RemoteKey& key) { return std::ranges::equal(key.report, report); });
    return found == std::end(kKeys) ? nullptr : &*found;
}

uint16_t RemoteKeyCommand(int code)
{
    return code >= 0 && size_t(code) < std::size(kKeyCommands) ? kKeyCommands[code] : 0;
}

bool IsRemoteReceiverUevent(const QByteArray& uevent)
{
    for (const QByteArray& line : uevent.split('\n')) {
        if (!line.startsWith("HID_ID="))
            continue;
        const QList<QByteArray> parts = line.mid(7).trimmed().split(':');
        bool vendorOk = false, productOk = false;
        return parts.size() == 3 && parts[1].toUInt(&vendorOk, 16) == kRemoteReceiverVendor && vendorOk &&
               parts[2].toUInt(&productOk, 16) == kRemoteReceiverProduct && productOk;
    }
    return false;
}

bool IsRemoteReceiverId(const QByteArray& id)
{
    const QList<QByteArray> parts = id.trimmed().split(':');
    bool vendorOk = false, productOk = false;
    return parts.size() == 2 && parts[0].toUInt(&vendorOk, 16) == kRemoteReceiverVendor && vendorOk &&
           parts[1].toUInt(&productOk, 16) == kRemoteReceiverProduct && productOk;
}

QStringList RemoteReceiverReader::FindReceivers()
{
    QStringList nodes;
    if (const QString folder = TestFolder(); !folder.isEmpty()) {
        const QDir dir(folder);
        for (const QString& idFile : dir.entryList({QStringLiteral("*.id")}, QDir::Files, QDir::Name)) {
            QFile id(dir.filePath(idFile));
            const QString node = dir.filePath(idFile.chopped(3));
            if (id.open(QIODevice::ReadOnly) && IsRemoteReceiverId(id.read(64)) && QFileInfo::exists(node))
                nodes << node;
        }
        return nodes;
    }
    const QDir classes(QStringLiteral("/sys/class/hidraw"));
    for (const QString& name : classes.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        QFile uevent(classes.filePath(name + QStringLiteral("/device/uevent")));
        if (uevent.open(QIODevice::ReadOnly) && IsRemoteReceiverUevent(uevent.read(4096)))
            nodes << QStringLiteral("/dev/") + name;
    }
    return nodes;
}

/// The reader's thread: it waits on the open nodes, on the folder where nodes appear, and on the stop event.
struct RemoteReceiverReader::Thread {
    explicit Thread(std::function<void(int)> key) : key(std::move(key)) {}
    ~Thread()
    {
        const uint64_t one = 1;
        if (stop >= 0 && write(stop, &one, sizeof one) < 0)
            std::fprintf(stderr, "Melodra: the remote's reader could not be woken\n");
        if (thread.joinable())
            thread.join();
        for (const auto& [node, fd] : open)
            close(fd);
        if (watch >= 0)
            close(watch);
        if (stop >= 0)
            close(stop);
    }

    void Start()
    {
        stop = eventfd(0, EFD_CLOEXEC);
        watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        const QString folder = TestFolder().isEmpty() ? QStringLiteral("/dev") : TestFolder();
        if (watch >= 0)
            inotify_add_watch(watch, QFile::encodeName(folder).constData(),
                              IN_CREATE | IN_MOVED_TO | IN_ATTRIB | IN_CLOSE_WRITE);
        if (stop >= 0)
            thread = std::thread([this] { Run(); });
    }

    void OpenReceivers()
    {
        for (const QString& node : FindReceivers()) {
            if (open.count(node))
                continue;
            const int fd = ::open(QFile::encodeName(node).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                open[node] = fd;
        }
    }

    void Run()
    {
        OpenReceivers();
        for (;;) {
            std::vector<pollfd> waits = {{stop, POLLIN, 0}};
            if (watch >= 0)
                waits.push_back({watch, POLLIN, 0});
            std::vector<QString> nodes;
            for (const auto& [node, fd] : open) {
                waits.push_back({fd, POLLIN, 0});
                nodes.push_back(node);
            }
            if (poll(waits.data(), waits.size(), -1) < 0 && errno != EINTR)
                return;
            if (waits[0].revents)
                return;
            size_t first = 1;
            if (watch >= 0) {
                first = 2;
                if (waits[1].revents & POLLIN) {
                    char events[4096];
                    while (read(watch, events, sizeof events) > 0) {
                    }
                    OpenReceivers();
                }
            }
            for (size_t n = first; n < waits.size(); ++n)
                if (waits[n].revents)
                    ReadFrom(nodes[n - first]);
        }
    }

    /// One read is one report; a read of another length is dropped whole. A node that ends (unplugged, or the FIFO
    /// standing for it closed by its writer) is closed, and opened again while it is there.
    void ReadFrom(const QString& node)
    {
        const int fd = open[node];
        uint8_t report[kLargestRemoteRead + 1];
        const ssize_t got = read(fd, report, sizeof report);
        if (got > 0) {
            if (const RemoteKey* found = FindRemoteKey(std::span(report, size_t(got))))
                key(found->code);
            return;
        }
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        close(fd);
        open.erase(node);
        OpenReceivers();
    }

    std::function<void(int)> key;
    int stop = -1;
    int watch = -1;
    std::map<QString, int> open;
    std::thread thread;
};

RemoteReceiverReader::RemoteReceiverReader(std::function<void(int code)> key)
    : m_thread(std::make_unique<Thread>(std::move(key)))
{
    m_thread->Start();
}

RemoteReceiverReader::~RemoteReceiverReader() = default;
