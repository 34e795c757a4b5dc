#include "platform/base/BriefMutex.h"

#include <pthread.h>

#include <type_traits>

BriefMutex::BriefMutex()
{
    // The C library's adaptive kind spins a bounded while on a held lock, then sleeps as the default kind does.
    static_assert(std::is_same_v<native_handle_type, pthread_mutex_t*>);
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ADAPTIVE_NP);
    pthread_mutex_init(native_handle(), &attributes);
    pthread_mutexattr_destroy(&attributes);
}
