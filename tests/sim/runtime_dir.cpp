// Every simulator test publishes its links in a private runtime folder, never the user's.
#include <gtest/gtest.h>

#include <memory>

#include "support/pty_pair.h"

namespace {

class PrivateRuntimeEnvironment : public ::testing::Environment {
public:
    void SetUp() override { dir_ = std::make_unique<kt83::test::PrivateRuntimeDir>(); }
    void TearDown() override { dir_.reset(); }

private:
    std::unique_ptr<kt83::test::PrivateRuntimeDir> dir_;
};

const auto* const kRuntimeDir = ::testing::AddGlobalTestEnvironment(new PrivateRuntimeEnvironment);

}  // namespace
