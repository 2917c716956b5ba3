// A test that never ends, for the hang guard's own test.
#include <gtest/gtest.h>
#include <unistd.h>

#include "hang_guard.h"

TEST(Hanging, WaitsForGodot) {
    test_support::Step step("waiting for Godot");
    pause();
}
