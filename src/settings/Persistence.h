#pragma once

// Where the settings live, and how the record is loaded from and saved into them.
//
// The store is `Melodra.ini` in the user's data folder when that file exists and is not empty, else the key store
// below "Software\Quelvo System,Ltd.\Melodra". A few values always live in the key store, whatever the store in use:
// see `ForcedProfile`. Each save is written in one step, so a process killed at any moment leaves the former or the
// new settings behind, never a mixture.

#include "platform/base/Profile.h"

struct AppSettings;

/// The section of the store that holds the settings record, and that the features' own values share unless they name
/// one of their own.
inline const QString kSettingsSection = QStringLiteral("Settings");

QString IniPath();
/// True when the .ini file exists and is not empty.
bool IsIniValid();
bool IsUsingIni();

/// Chooses the store as start-up does: an empty .ini file is deleted and the key store used.
void ChooseSettingsStore();
/// Switch the store while the program runs. What the old store holds is copied into the new one first; leaving the
/// .ini file then deletes it. A failed copy keeps the old store and reports why.
HRESULT StoreSettingsToIni();
HRESULT StoreSettingsToRegistry();

/// The store in use.
Profile& SettingsProfile();
/// The key of the key store whose values are read and written there in both modes: "AutoRunThisApp",
/// "AskRunThisAppNoMores", "VcamSelfDefineName" and those of the virtual camera.
inline const QString kForcedSettingsKey = kProgramKey + QStringLiteral("\\Settings");

/// `AppSettings::UpdateData` on a store of the caller's choice, for tests and tools.
void LoadSettings(AppSettings& settings, Profile& store);
HRESULT SaveSettings(AppSettings& settings, Profile& store);

/// What a save of the record would write, by section and name.
KeyTree StoredValues(AppSettings& settings);
/// A save for a process that loaded the settings while another one ran, which may have saved its own since: only the
/// values that differ from `loaded`, what `StoredValues` gave then, are written, and those gone since are deleted.
/// The others keep what the store holds. A numbered list (the recent files and dubs, the presets, the changed commands,
/// the filter overrides) counts as one value: changed in any entry, it is written whole, as `SaveSettings` does.
HRESULT SaveChangedSettings(AppSettings& settings, Profile& store, const KeyTree& loaded);

/// The stored text of a changed command, such as `889 b 20 "Play Pause" 5 1 14`.
struct wmcmd;
QString CommandModText(const wmcmd& command);
/// Applies such a text to the table; false when it has fewer than five fields. An unknown command id is skipped.
bool ApplyCommandModText(std::vector<wmcmd>& table, const QString& text);
