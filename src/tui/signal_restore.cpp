#include "tui/signal_restore.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstring>
#include <string>

#include <unistd.h>

#include "platform/log.hpp"

namespace vexmoor::tui {

namespace {

// SIGQUIT too: its default action would leave raw mode, the alternate screen
// and a hidden cursor behind just the same.
constexpr std::array<int, 4> restored_signals{SIGTERM, SIGHUP, SIGINT, SIGQUIT};

// Written before the handler may read it, then published through `armed`.
struct RestoreData {
    int fd = -1;
    termios modes{};
    std::array<char, 256> sequence{};
    std::size_t sequence_length = 0;
};

RestoreData restore_data;
std::atomic<bool> armed{false};
std::array<struct sigaction, restored_signals.size()> previous_actions{};

void restore_then_die(int signal_number) {
    if (armed.load()) {
        ::tcsetattr(restore_data.fd, TCSAFLUSH, &restore_data.modes);
        [[maybe_unused]] const auto written =
            ::write(restore_data.fd, restore_data.sequence.data(), restore_data.sequence_length);
        platform::log::write_held_lines_from_signal_handler();
    }
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

}  // namespace

SignalRestore::SignalRestore() {
    struct sigaction action {};
    action.sa_handler = restore_then_die;
    sigemptyset(&action.sa_mask);
    for (const int signal_number : restored_signals) sigaddset(&action.sa_mask, signal_number);
    for (std::size_t i = 0; i < restored_signals.size(); ++i) {
        ::sigaction(restored_signals[i], nullptr, &previous_actions[i]);
        // A signal ignored from the start (as under nohup) stays ignored.
        if (previous_actions[i].sa_handler != SIG_IGN) ::sigaction(restored_signals[i], &action, nullptr);
    }
}

SignalRestore::~SignalRestore() {
    disarm();
    for (std::size_t i = 0; i < restored_signals.size(); ++i)
        ::sigaction(restored_signals[i], &previous_actions[i], nullptr);
}

void SignalRestore::arm(int fd, const termios& modes, const std::string& sequence) {
    disarm();
    restore_data.fd = fd;
    restore_data.modes = modes;
    // CAN first: it ends an escape sequence the signal may have cut in two.
    std::string full = "\x18" + sequence;
    restore_data.sequence_length = std::min(full.size(), restore_data.sequence.size());
    std::memcpy(restore_data.sequence.data(), full.data(), restore_data.sequence_length);
    armed.store(true);
}

void SignalRestore::disarm() { armed.store(false); }

}  // namespace vexmoor::tui
