#pragma once

class KeyStore;

/// Clears the program's settings and thumbnails in the key store, keeping the work folder and the user's account
/// ("WorkFolder", "UserName", "UserPass", "UserData"), which are written back as strings, empty where missing.
/// False when the store could not be written.
bool ResetStoredSettings(KeyStore& keys);
