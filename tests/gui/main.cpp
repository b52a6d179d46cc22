/*
 * Runs the GUI tests, offscreen unless a platform is already set, with private configuration
 * installed before the first test.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include "support/private_config.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    kt83::test::PrivateConfig::install();
    return RUN_ALL_TESTS();
}
