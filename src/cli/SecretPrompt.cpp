/*
 * Reads a secret from the controlling terminal without echo. ask opens /dev/tty, a QuietTerminal
 * switches it to raw, silent input for the length of one inner scope, and readLine collects bytes
 * with simple line editing. The terminal's settings are put back before the descriptor is closed.
 * Ctrl+C is read as a byte rather than a signal, so the read can restore the terminal itself and
 * end the process.
 */
#include "SecretPrompt.h"

#include "ExitStatus.h"

#include <QByteArray>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace SecretPrompt {

namespace {

constexpr char Interrupt = 0x03;
constexpr char EndOfInput = 0x04;
constexpr char EraseLine = 0x15;
constexpr char Backspace = 0x08;
constexpr char Delete = 0x7f;

// Drops the last character, with every continuation byte of its UTF-8 form.
void eraseLastCharacter(QByteArray &typed)
{
    // UTF-8 continuation bytes have the top bits 10, so they are stripped first and then one more
    // byte goes; for "é" (C3 A9), A9 is dropped and then C3. On an empty buffer nothing changes.
    while (!typed.isEmpty() && (typed.back() & 0xC0) == 0x80)
        typed.chop(1);
    typed.chop(1);
}

// The terminal in its own mode for the length of the object: no echo, bytes as they
// come, Ctrl+C read as a byte.
class QuietTerminal {
public:
    explicit QuietTerminal(int fd) : m_fd(fd)
    {
        // tcgetattr fails on a descriptor that is not a terminal; m_saved then stays false,
        // nothing is changed, and isTerminal reports false.
        m_saved = tcgetattr(fd, &m_before) == 0;
        if (!m_saved)
            return;
        termios quiet = m_before;
        // With ISIG off, Ctrl+C arrives as byte 0x03 instead of a signal. With ICANON off and VMIN
        // 1 / VTIME 0, each read returns after a single byte.
        quiet.c_lflag &= ~tcflag_t(ECHO | ICANON | ISIG);
        quiet.c_cc[VMIN] = 1;
        quiet.c_cc[VTIME] = 0;
        // TCSAFLUSH discards input typed before the prompt, so it cannot become part of the
        // secret.
        tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    ~QuietTerminal() { restore(); }
    QuietTerminal(const QuietTerminal &) = delete;
    QuietTerminal &operator=(const QuietTerminal &) = delete;

    bool isTerminal() const { return m_saved; }
    // Clearing m_saved makes a second call, the destructor after an interrupt, do nothing.
    void restore()
    {
        if (m_saved)
            tcsetattr(m_fd, TCSAFLUSH, &m_before);
        m_saved = false;
    }

private:
    int m_fd;
    termios m_before{};
    bool m_saved = false;
};

void writeTerminal(int fd, const QByteArray &bytes)
{
    [[maybe_unused]] const ssize_t written = ::write(fd, bytes.constData(), size_t(bytes.size()));
}

QByteArray readLine(int fd, QuietTerminal &terminal)
{
    QByteArray typed;
    char byte = 0;
    // A read that returns 0 or fails ends the line with what was typed so far.
    while (read(fd, &byte, 1) == 1) {
        if (byte == '\n' || byte == '\r' || (byte == EndOfInput && typed.isEmpty()))
            break;
        if (byte == Interrupt) {
            terminal.restore();
            writeTerminal(fd, "\n");
            // _exit runs no destructors, so the terminal was restored by hand just above.
            _exit(ExitStatus::Interrupted);
        }
        if (byte == Backspace || byte == Delete)
            eraseLastCharacter(typed);
        else if (byte == EraseLine)
            typed.clear();
        else
            typed.append(byte);
    }
    return typed;
}

} // namespace

std::optional<QString> ask(const QString &prompt)
{
    // /dev/tty reaches the terminal even when standard input and output are redirected; O_NOCTTY
    // keeps it from becoming the controlling terminal.
    const int fd = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    std::optional<QString> secret;
    {
        QuietTerminal terminal(fd);
        if (terminal.isTerminal()) {
            writeTerminal(fd, prompt.toUtf8());
            secret = QString::fromUtf8(readLine(fd, terminal));
            // Echo was off, so the user's Enter did not move to a new line.
            writeTerminal(fd, "\n");
        }
    }
    close(fd);
    return secret;
}

} // namespace SecretPrompt
