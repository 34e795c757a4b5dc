#pragma once

#include <functional>

struct AVCodecContext;

/// Opens libavcodec's encoder of that name once `configure` has set its context up. Null when there is no such
/// encoder or it does not open.
AVCodecContext* OpenAvEncoder(const char* name, const std::function<void(AVCodecContext&)>& configure);
