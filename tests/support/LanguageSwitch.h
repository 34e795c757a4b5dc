#pragma once

#include "platform/ui/UiString.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

/// Sets the interface's language and tells `widget` of the change, as a change in the running program does.
inline void SwitchLanguage(QObject& widget, UiLanguage language)
{
    SetUiLanguage(language);
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(&widget, &change);
}

/// What `read` gives of `widget` in `language`; the interface and the widget are in English again afterwards.
template <class Read>
auto ReadInLanguage(QObject& widget, UiLanguage language, Read read)
{
    SwitchLanguage(widget, language);
    auto shown = read();
    SwitchLanguage(widget, UiLanguage::English);
    return shown;
}
