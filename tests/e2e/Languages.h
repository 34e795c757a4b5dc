#pragma once

// The interface languages that the end-to-end tests run in, by the number that the language setting stores.

#include "e2e/Player.h"
#include "platform/base/Paths.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <string>

inline QString LanguageName(int language)
{
    return language == 0 ? "English" : language == 13 ? "Simplified" : "Traditional";
}

/// Names a test that takes the language as its parameter.
inline std::string LanguageTestName(const testing::TestParamInfo<int>& info)
{
    return LanguageName(info.param).toStdString();
}

/// Forgets what the program stored, and gives the programs started from now on that interface language.
inline void StartInLanguage(int language)
{
    ForgetStoredState();
    QFile ini(UserDataFolder() + "/Melodra.ini");
    if (!ini.open(QIODevice::WriteOnly) ||
        ini.write(QString("[Settings]\nInterfaceLanguage=%1\n").arg(language).toUtf8()) < 0)
        throw std::runtime_error("Cannot write the settings");
}
