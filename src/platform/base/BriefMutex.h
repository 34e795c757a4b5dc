#pragma once

#include <mutex>

/// A mutex that two busy threads take many thousand times a second, each for a moment, such as a queue between a
/// producer and its consumer: a thread that finds it held spins a little before it sleeps. With a plain mutex nearly
/// every such meeting costs two system calls, one to sleep and one to wake, which cost far more than the work that the
/// mutex guards. It is a `std::mutex` to `std::condition_variable` and the standard locks.
class BriefMutex : public std::mutex {
public:
    BriefMutex();
};
