// One application object for the whole run: fonts and painting need one, and Qt allows no second beside it.

#include "support/OffscreenApplication.h"

#include <QGuiApplication>

namespace {

const testing::Environment* const kApplication =
    testing::AddGlobalTestEnvironment(new OffscreenApplication<QGuiApplication>);

} // namespace
