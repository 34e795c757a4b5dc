/*
 * Builds, packs and sends the notices for a controlling program. A list is escaped and cut at
 * whole items, and packing cuts any text at the same length limit, so a list from here passes
 * through packing unshortened. An empty socket name means that there is no controller.
 */
#include "apps/orvid/frame/ControllerNotices.h"

#include "platform/desktop/Handover.h"

QString EscapeNoticeText(QString text)
{
    return text.replace('|', "\\|");
}

QString NoticeList(const QStringList& items, int current)
{
    if (items.isEmpty())
        return "-1";
    const QString index = "|" + QString::number(current);
    QString list;
    int taken = 0;
    for (const QString& item : items) {
        const QString piece = (taken == 0 ? QString() : QString("|")) + EscapeNoticeText(item);
        // The index is counted with each item: when it reads "|3", the items and their separators
        // may take 797 of the 799 characters.
        if (list.size() + piece.size() + index.size() > kMaxNoticeLength)
            break;
        list += piece;
        ++taken;
    }
    // Not even the first item fits: no list rather than one empty item.
    return taken == 0 ? QStringLiteral("-1") : list + index;
}

QByteArray PackNotice(ControllerNotice code, const QString& text)
{
    QString bounded = text.left(kMaxNoticeLength);
    // Never half a character.
    if (bounded.size() < text.size() && !bounded.isEmpty() && bounded.back().isHighSurrogate())
        bounded.chop(1);
    return FrameMessage(uint32_t(code), PackUtf16(bounded));
}

void SendControllerNotice(const QString& controllerSocket, ControllerNotice code, const QString& text)
{
    if (!controllerSocket.isEmpty())
        SendWithoutWaiting(controllerSocket, PackNotice(code, text));
}

int64_t ControllerProcess(const QString& controllerSocket)
{
    return controllerSocket.isEmpty() ? 0 : ListenerProcess(controllerSocket);
}
