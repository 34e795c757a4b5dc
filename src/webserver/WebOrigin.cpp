/*
 * Works out which names and addresses lead to this server and checks request headers against them.
 * OwnHostNames gathers a sorted list without duplicates. IsOwnHost compares a host, with or
 * without a port, to that list. IsOwnPage reduces a page address to its host and hands that to
 * IsOwnHost. Callers pass the list in, so one request can use the same list for each check.
 */
#include "webserver/WebOrigin.h"

#include <QUrl>

#include <algorithm>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

namespace {

constexpr int kDefaultHttpPort = 80;

void AddInterfaceAddresses(std::vector<QByteArray>& names)
{
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
        return;
    for (const ifaddrs* entry = interfaces; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr)
            continue;
        char text[INET6_ADDRSTRLEN] = {};
        if (entry->ifa_addr->sa_family == AF_INET) {
            const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
            if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text))
                names.emplace_back(text);
        } else if (entry->ifa_addr->sa_family == AF_INET6) {
            const auto* address = reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr);
            if (inet_ntop(AF_INET6, &address->sin6_addr, text, sizeof text))
                names.push_back("[" + QByteArray(text).toLower() + "]");
        }
    }
    freeifaddrs(interfaces);
}

} // namespace

std::vector<QByteArray> OwnHostNames()
{
    std::vector<QByteArray> names = {"127.0.0.1", "localhost", "[::1]"};
    AddInterfaceAddresses(names);
    char host[256] = {};
    // One byte is held back so that the zeroed buffer still ends the text when a long name fills
    // it.
    if (gethostname(host, sizeof host - 1) == 0 && host[0]) {
        const QByteArray name = QByteArray(host).toLower();
        names.push_back(name);
        // Both forms are listed: "box.local" also gives "box", and "box" also gives "box.local".
        names.push_back(name.endsWith(".local") ? name.chopped(6) : name + ".local");
    }
    // Sorting puts equal names side by side, which unique needs; the loopback interface usually
    // repeats 127.0.0.1.
    std::ranges::sort(names);
    names.erase(std::ranges::unique(names).begin(), names.end());
    return names;
}

bool IsOwnHost(const QByteArray& host, int port, const std::vector<QByteArray>& names)
{
    QByteArray name = host.trimmed().toLower();
    // The port follows the last colon outside an IPv6 address's brackets.
    const qsizetype colon = name.lastIndexOf(':');
    // In "[::1]:8080" the last colon is at 5, after the bracket at 4, so a port follows; in
    // "[::1]" it is at 2, so none does.
    if (colon >= 0 && colon > name.lastIndexOf(']')) {
        if (name.mid(colon + 1) != QByteArray::number(port))
            return false;
        name.truncate(colon);
    }
    return !name.isEmpty() && std::ranges::find(names, name) != names.end();
}

bool IsOwnPage(const QByteArray& address, int port, const std::vector<QByteArray>& names)
{
    const QUrl url(QString::fromLatin1(address.trimmed()), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != "http" || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    if (url.port(kDefaultHttpPort) != port)
        return false;
    const QString host = url.host(QUrl::FullyEncoded);
    // QUrl gives an IPv6 host without its brackets, while the list holds it with them.
    const QByteArray named = (host.contains(':') ? "[" + host + "]" : host).toLatin1();
    return IsOwnHost(named, port, names);
}
