// Every simulator test publishes its links in a private runtime folder, never the user's.
#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

class PrivateRuntimeDir : public ::testing::Environment {
public:
    void SetUp() override {
        dir_ = std::make_unique<QTemporaryDir>();  // created mode 0700
        ASSERT_TRUE(dir_->isValid());
        qputenv("XDG_RUNTIME_DIR", dir_->path().toLocal8Bit());
    }
    void TearDown() override { dir_.reset(); }

private:
    std::unique_ptr<QTemporaryDir> dir_;
};

const auto* const kRuntimeDir = ::testing::AddGlobalTestEnvironment(new PrivateRuntimeDir);

}  // namespace
