#include "apps/orvid/frame/CommandLineMessage.h"

#include <QtEndian>

QStringList TakeProductLinks(QStringList& arguments)
{
    QStringList links;
    for (auto it = arguments.begin(); it != arguments.end();) {
        if (it->startsWith(QLatin1String("mdrlink://"), Qt::CaseInsensitive)) {
            links.append(*it);
            it = arguments.erase(it);
        } else {
            ++it;
        }
    }
    return links;
}

QString DecodeControllerParameter(QByteArrayView data)
{
    QString text;
    for (qsizetype at = 0; at + 1 < data.size(); at += 2) {
        char16_t unit = qFromLittleEndian<char16_t>(data.data() + at);
        if (unit == 0)
            break;
        text.append(QChar(unit));
    }
    return text;
}
