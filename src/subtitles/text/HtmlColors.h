#pragma once

#include "platform/base/Color.h"

#include <QStringView>

/// A colour given by name or in hexadecimal, with or without '#'. White when it is neither.
COLORREF ParseHtmlColor(QStringView value);
