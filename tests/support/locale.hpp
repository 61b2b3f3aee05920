#pragma once

#include <clocale>
#include <string>

namespace vexmoor::testing {

// While it lives, the C library classifies characters as UTF-8, as the
// program does under a UTF-8 locale.
class Utf8Characters {
public:
    Utf8Characters() : before_(std::setlocale(LC_CTYPE, nullptr)) {
        for (const char* name : {"C.UTF-8", "en_US.UTF-8"})
            if (std::setlocale(LC_CTYPE, name) != nullptr) {
                available_ = true;
                return;
            }
    }
    ~Utf8Characters() { std::setlocale(LC_CTYPE, before_.c_str()); }
    Utf8Characters(const Utf8Characters&) = delete;
    Utf8Characters& operator=(const Utf8Characters&) = delete;

    bool available() const { return available_; }

private:
    std::string before_;
    bool available_ = false;
};

}  // namespace vexmoor::testing
