#pragma once

// A plug-in with two filters and a page, for tests that load libraries.

#include "platform/base/Guid.h"

inline constexpr char kSamplePluginFile[] = "libsample_plugin.so";
inline constexpr CLSID kFirstSampleFilter = "5B1B4F0C-6F0E-4B7B-9A53-0C7D6E3A9201"_guid;
inline constexpr CLSID kSecondSampleFilter = "5B1B4F0C-6F0E-4B7B-9A53-0C7D6E3A9202"_guid;
inline constexpr CLSID kSamplePage = "5B1B4F0C-6F0E-4B7B-9A53-0C7D6E3A9203"_guid;
