#pragma once

#include <string>

#include <termios.h>

namespace vexmoor::tui {

// While it lives, SIGTERM, SIGHUP, SIGINT and SIGQUIT no longer end the
// process with the terminal left in raw mode on the alternate screen: once
// armed, the handler puts the terminal modes back, writes the restore
// sequence and the log lines held meanwhile, and then ends the process as
// the signal would have (default action, raised again). Install it before the screen library starts, so
// that the library keeps its own handlers off these signals. A signal that
// was ignored when it was made stays ignored. One at a time.
class SignalRestore {
public:
    SignalRestore();
    ~SignalRestore();
    SignalRestore(const SignalRestore&) = delete;
    SignalRestore& operator=(const SignalRestore&) = delete;

    // What the handler restores: the modes of the terminal at `fd` as they were
    // before, and `sequence` written to `fd` (what the normal restore writes:
    // plain attributes, cursor shown, normal screen, keypad transmit off).
    void arm(int fd, const termios& modes, const std::string& sequence);
    // From here on a signal ends the process without touching the terminal.
    void disarm();
};

}  // namespace vexmoor::tui
