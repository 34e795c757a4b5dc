#pragma once

// What the clients of the sound server share: the name they give, and when a connection or a stream has settled.

#include <pulse/context.h>
#include <pulse/stream.h>

inline constexpr char kSoundServerClientName[] = "Melodra";

inline bool ContextSettled(pa_context_state_t state)
{
    return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
}

inline bool StreamSettled(pa_stream_state_t state)
{
    return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
}
