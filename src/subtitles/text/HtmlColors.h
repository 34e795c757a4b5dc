#pragma once

#include "platform/base/Color.h"

#include <QHash>
#include <QString>

/// The HTML colour names, in lower case, and their values as 0xRRGGBB.
class CHtmlColorMap : public QHash<QString, uint32_t> {
public:
    static const CHtmlColorMap& Shared();

private:
    CHtmlColorMap();
};

/// A colour given by name or in hexadecimal, with or without '#'. White when it is neither.
COLORREF ParseHtmlColor(QStringView value);
