#pragma once

// The interface languages that the end-to-end tests run in, by the number that the language setting stores.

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
