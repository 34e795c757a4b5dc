#pragma once

class CSkin;

/// Gives the whole program the skin's dark look: the palette and the style sheet that every widget inherits, the
/// program's own file dialogs in place of the desktop's, and tips in the skin's colours. Call it once the skin is
/// known, before the first window shows, and again when the skin changes. UI thread.
void ApplySkinLook(const CSkin& skin);
