/*
 * Runs the integration tests under one QCoreApplication, calling PrivateConfig::install before the
 * first of them.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "support/private_config.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    kt83::test::PrivateConfig::install();
    return RUN_ALL_TESTS();
}
