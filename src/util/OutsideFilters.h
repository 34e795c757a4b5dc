#pragma once

// The class ids of filters that are neither ours nor stocked, whose habits the program knows and works with.

#include "platform/base/Guid.h"

/// A splitter for many formats. It runs a thread for each stream, chooses its streams by the words of their names
/// through `IAMStreamSelect`, and puts chapters in comments on its pins: "CHAPTER01" (a time "hh:mm:ss.mmm") and
/// "CHAPTER01NAME".
inline constexpr CLSID kOutsideSplitterClsid = "F07E245F-5A1F-4D1E-8BFF-DC31D84A55AB"_guid;

/// The splitter that the codec folder registers; its streams are chosen through `IAMStreamSelect`.
inline constexpr CLSID kCodecFolderSplitterClsid = "55DA30FC-F16B-49FC-BAA5-AE59FC65F82D"_guid;

/// A source preferred to our own wherever the user has registered it; its streams are chosen through
/// `IAMStreamSelect`.
inline constexpr CLSID kOutsideSourceClsid = "B98D13E7-55DB-4385-A33D-09FD1BA26338"_guid;

/// Runs the script commands of a stream; it claims streams that it then fails to play.
inline constexpr CLSID kScriptRendererClsid = "48025243-2D39-11CE-875D-00608CB78066"_guid;

/// Loads subtitles by itself; it claims streams that it then fails to play.
inline constexpr CLSID kAutoLoadingSubtitleFilterClsid = "9852A670-F845-491B-9BE6-EBD841B8A613"_guid;

/// A decoder that can show disc menus, and that would otherwise connect itself to the sound recorder.
inline constexpr CLSID kGreedyDecoderClsid = "04FE9017-F873-410E-871E-AB91661A4EF7"_guid;
