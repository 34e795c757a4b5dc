#pragma once

class CSkin;
class QStyle;

/// Gives the whole program the skin's dark look: the palette and the style sheet that every widget inherits, the
/// program's own file dialogs in place of the desktop's, and tips in the skin's colours. Call it once the skin is
/// known, before the first window shows, and again when the skin changes. UI thread.
void ApplySkinLook(const CSkin& skin);

/// A new instance of the skin's style, as `ApplySkinLook` gives the program, to be the base of a widget's own style
/// that changes a measure or two: a style made without a base would draw with the plain style, not the skin's.
QStyle* NewSkinStyle();
