#pragma once

#include <QString>

/// The interface languages, numbered as the setting "InterfaceLanguage" stores them.
enum class UiLanguage {
    English = 0,
    SimplifiedChinese = 13,
    TraditionalChinese = 14,
};

/// One text of the interface in every language, as UTF-8. Each is a named constant in the header of its subject:
///
///     inline constexpr UiString kOpenFileText{"Open File", "打开文件", "開啟檔案"};
///
/// A language that is left out shows the English text. Arguments are written %1, %2... and filled with `QString::arg`.
struct UiString {
    const char* english = "";
    const char* simplified = nullptr;
    const char* traditional = nullptr;
};

/// The text in the interface language. Callable from any thread.
QString Tr(const UiString& text);
QString Tr(const UiString& text, UiLanguage language);

UiLanguage CurrentUiLanguage();
/// Sets the ANSI code page too, and gives the language now in force: English for a number that names no language.
UiLanguage SetUiLanguage(UiLanguage language);
