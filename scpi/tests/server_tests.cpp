#include "scpi/ScpiServer.h"

#include <gtest/gtest.h>

TEST(ScpiPeer, PlaceholderUntilServerTests) {
    EXPECT_TRUE(ParseScpiAllow("10.0.0.0/8, 192.168.1.7", nullptr).has_value());
}
