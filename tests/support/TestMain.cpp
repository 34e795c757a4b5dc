/*
 * Runs the linked tests under GoogleMock, calling IsolateProcess before any starts.
 */
#include "support/Fixtures.h"

#include <gmock/gmock.h>

int main(int argc, char** argv)
{
    testing::InitGoogleMock(&argc, argv);
    IsolateProcess();
    return RUN_ALL_TESTS();
}
