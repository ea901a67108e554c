/*
 * Sends termination signals either to the event loop or straight to an exit. install() gives
 * SIGINT, SIGTERM and SIGHUP one handler and makes a non-blocking pipe once. While an
 * InterruptWatch exists, the handler records the first signal and writes a byte to the pipe, and
 * the notifier turns that byte into interrupted(). With no watch, or for any later signal, the
 * handler exits at once.
 */
#include "InterruptWatch.h"

#include "ExitStatus.h"

#include <QSocketNotifier>

#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The handler hands the first signal to the event loop through this pipe.
int Pipe[2] = {-1, -1};
volatile sig_atomic_t Watching = 0;
volatile sig_atomic_t Seen = 0;

void onInterrupt(int signal)
{
    // Only write and _exit are called in the handler, and both are async-signal-safe.
    if (Watching && !Seen) {
        Seen = signal;
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = write(Pipe[1], &byte, 1);
        return;
    }
    // Leaves a progress line that was being redrawn.
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, "\n", 1);
    _exit(ExitStatus::SignalBase + signal);
}

} // namespace

void InterruptWatch::install()
{
    if (Pipe[0] < 0 && pipe2(Pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        Pipe[0] = Pipe[1] = -1;
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

int InterruptWatch::status()
{
    return ExitStatus::SignalBase + (Seen ? int(Seen) : SIGINT);
}

InterruptWatch::InterruptWatch(QObject *parent)
    : QObject(parent), m_notifier(new QSocketNotifier(Pipe[0], QSocketNotifier::Read, this))
{
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        while (read(Pipe[0], &byte, 1) > 0) {
        }
        Q_EMIT interrupted();
    });
    // Stays 0 when the pipe could not be made, so every signal then ends the process at once.
    Watching = Pipe[0] >= 0 ? 1 : 0;
}

InterruptWatch::~InterruptWatch()
{
    Watching = 0;
}
