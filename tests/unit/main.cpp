#include <gtest/gtest.h>

#include <QCoreApplication>

#include "support/private_config.h"
#include "support/pty_pair.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // ctest runs the test programs side by side: each has its own port map and configuration.
    kt83::test::PrivateRuntimeDir runtime;
    kt83::test::PrivateConfig::install();
    return RUN_ALL_TESTS();
}
