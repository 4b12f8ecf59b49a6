// Gives a test program its own XDG_RUNTIME_DIR for its whole run, so that the
// system-wide named mutexes of test programs running side by side never meet
// and nothing is left in the user's own runtime directory. Register it once
// per program:
//
//     static auto* const kRuntimeDir = ::testing::AddGlobalTestEnvironment(new wfdtest::PrivateRuntimeDir);
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

namespace wfdtest {

class PrivateRuntimeDir : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;

private:
    std::filesystem::path m_dir;
};

}  // namespace wfdtest
