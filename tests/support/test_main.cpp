// main() of the test programs that start servers and processes: GoogleTest
// with the hang guard around every test.
#include <gtest/gtest.h>

#include "hang_guard.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    test_support::InstallHangGuard();
    return RUN_ALL_TESTS();
}
