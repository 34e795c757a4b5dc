#include "apps/orvid/frame/CommandLineMessage.h"

#include <QtEndian>

#include <cstring>

QByteArray EncodeCommandLineMessage(const QStringList& arguments)
{
    QByteArray data(4, '\0');
    qToLittleEndian(uint32_t(arguments.size()), data.data());
    for (const QString& argument : arguments) {
        data.append(reinterpret_cast<const char*>(argument.utf16()), argument.size() * 2);
        data.append(2, '\0');
    }
    return data;
}

std::optional<QStringList> DecodeCommandLineMessage(QByteArrayView data)
{
    if (data.size() < 4)
        return std::nullopt;
    uint32_t count = qFromLittleEndian<uint32_t>(data.data());
    QStringList arguments;
    qsizetype at = 4;
    while (uint32_t(arguments.size()) < count && at < data.size()) {
        QString argument;
        while (at + 1 < data.size()) {
            char16_t unit = qFromLittleEndian<char16_t>(data.data() + at);
            at += 2;
            if (unit == 0)
                break;
            argument.append(QChar(unit));
        }
        if (at + 1 >= data.size() && at < data.size())
            at = data.size();
        arguments.append(argument);
    }
    return arguments;
}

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
