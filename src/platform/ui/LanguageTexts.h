#pragma once

#include "platform/ui/UiString.h"

#include <QEvent>

#include <functional>
#include <vector>

/// Texts that follow the interface's language: each is set at once, and again at every change of the language.
class LanguageTexts {
public:
    void Set(std::function<void(const QString&)> apply, const UiString& text)
    {
        apply(Tr(text));
        m_texts.push_back({std::move(apply), text});
    }

    /// Sets each text again when the event is a change of the language.
    void Follow(const QEvent& event) const
    {
        if (event.type() != QEvent::LanguageChange)
            return;
        for (const auto& [apply, text] : m_texts)
            apply(Tr(text));
    }

private:
    std::vector<std::pair<std::function<void(const QString&)>, UiString>> m_texts;
};
