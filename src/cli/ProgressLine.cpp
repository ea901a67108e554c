#include "ProgressLine.h"

#include "Console.h"
#include "RunTally.h"

#include "run/CopyRun.h"

namespace {

constexpr int RedrawMs = 200;
// How far back the speed is measured.
constexpr qint64 SpeedWindowMs = 5000;

const QString ClearLine = QStringLiteral("\r\033[K");

// Columns the character takes on a terminal: two for the wide East Asian ranges.
int Columns(QChar character)
{
    const char16_t c = character.unicode();
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                      (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                      (c >= 0xFFE0 && c <= 0xFFE6);
    return wide ? 2 : 1;
}

// The text cut so that it fits in the columns (a full line would wrap and break the
// redraw).
QString FitColumns(const QString &text, int columns)
{
    int used = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        used += Columns(text[i]);
        if (used > columns)
            return text.left(i);
    }
    return text;
}

} // namespace

ProgressLine::ProgressLine(const CopyRun &run, QObject *parent) : QObject(parent), m_run(run)
{
    m_clock.start();
    connect(&run, &CopyRun::downloadStarted, this, [this] {
        m_downloading = true;
        m_samples = {{m_clock.elapsed(), 0}};
    });
    connect(&m_timer, &QTimer::timeout, this, &ProgressLine::redraw);
    m_timer.start(RedrawMs);
    redraw();
}

void ProgressLine::print(const QString &line)
{
    Console::OutRaw(ClearLine + line + u'\n');
    if (!m_stopped)
        redraw();
}

void ProgressLine::stop()
{
    m_timer.stop();
    m_stopped = true;
    Console::OutRaw(ClearLine);
}

void ProgressLine::redraw()
{
    Console::OutRaw(ClearLine + FitColumns(text(), Console::TerminalColumns() - 1));
}

QString ProgressLine::text()
{
    if (!m_downloading)
        return QStringLiteral("讀取相簿中…已找到 %1 張相片").arg(m_run.entries().size());
    return downloadText();
}

QString ProgressLine::downloadText()
{
    const qsizetype all = m_run.entries().size();
    const int done = m_run.doneCount();
    const int givenUp = m_run.givenUpCount();
    const double bytesPerSecond = speed();
    QString line = QStringLiteral("相片 %1/%2  %3")
                       .arg(done)
                       .arg(all)
                       .arg(RunFigures::Bytes(m_run.bytesReceived()));
    if (bytesPerSecond >= 0)
        line += QStringLiteral("  %1/s").arg(RunFigures::Bytes(qint64(bytesPerSecond)));
    // The photos left are reckoned at the average size of those fetched so far.
    const int fetched = done + givenUp;
    const qsizetype left = all - fetched;
    if (bytesPerSecond > 0 && fetched > 0 && left > 0) {
        const double leftBytes = double(m_run.bytesReceived()) / fetched * double(left);
        line += QStringLiteral("  剩餘 %1")
                    .arg(RunFigures::Duration(qint64(leftBytes / bytesPerSecond * 1000)));
    } else if (left > 0) {
        line += QStringLiteral("  剩餘 --:--");
    }
    if (givenUp > 0)
        line += QStringLiteral("  失敗 %1").arg(givenUp);
    return line;
}

double ProgressLine::speed()
{
    const qint64 now = m_clock.elapsed();
    m_samples.append({now, m_run.bytesReceived()});
    while (m_samples.size() > 2 && now - m_samples[1].ms >= SpeedWindowMs)
        m_samples.removeFirst();
    const Sample &first = m_samples.first();
    if (now - first.ms < RedrawMs)
        return -1;
    return double(m_samples.last().bytes - first.bytes) * 1000 / double(now - first.ms);
}
