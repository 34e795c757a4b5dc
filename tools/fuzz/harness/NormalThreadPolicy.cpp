// Part of each target that plays its input through a graph, and of no other: a definition here would otherwise be
// linked into every target whose libraries set a thread's policy.
//
// A splitter's delivery threads take the batch policy while its queues run short, which is all the time with inputs
// this small. A woken thread of that policy waits for the scheduler's next slice on a machine whose processors are
// all busy, as they are while fuzzers run side by side: several waits of some 4 ms each for every input, which say
// nothing about the parsers. Here the policy stays normal; the call is made all the same.

#include <dlfcn.h>
#include <pthread.h>

extern "C" int pthread_setschedparam(pthread_t thread, int policy, const sched_param* parameters)
{
    using Set = int (*)(pthread_t, int, const sched_param*);
    static const auto set = reinterpret_cast<Set>(dlsym(RTLD_NEXT, "pthread_setschedparam"));
    return set(thread, policy == SCHED_BATCH ? SCHED_OTHER : policy, parameters);
}
