#pragma once

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/log.hpp"

namespace vexmoor::testing {

// Installs a log filter and collects what the logger writes to standard error.
class LogCapture {
public:
    explicit LogCapture(std::string_view filter) {
        platform::log::install(*platform::log::Filter::parse(filter), platform::log::Colour::Plain);
        ::testing::internal::CaptureStderr();
    }
    ~LogCapture() {
        if (!taken_) ::testing::internal::GetCapturedStderr();
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string text() {
        taken_ = true;
        return ::testing::internal::GetCapturedStderr();
    }

private:
    bool taken_ = false;
};

}  // namespace vexmoor::testing
