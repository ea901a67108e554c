#include "ProgressLine.h"

#include "Console.h"
#include "RunTally.h"

#include "run/CopyRun.h"

#include <algorithm>

namespace {

constexpr int RedrawMs = 200;
// How far back the speed is measured.
constexpr qint64 SpeedWindowMs = 5000;

const QString ClearLine = QStringLiteral("\r\033[K");

// The text cut so that it fits in the columns (a full line would wrap and break the
// redraw), and the columns it then takes.
QString FitColumns(const QString &text, int columns, int *used)
{
    *used = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int next = *used + Console::CharColumns(text[i]);
        if (next > columns)
            return text.left(i);
        *used = next;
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
    Console::NoteRaw(clearing() + line + u'\n');
    if (!m_stopped)
        redraw();
}

void ProgressLine::stop()
{
    m_timer.stop();
    m_stopped = true;
    Console::NoteRaw(clearing());
}

// A terminal made narrower than the line drawn last may have wrapped it onto several
// rows: the cursor goes up to its first row, and everything from there is cleared.
QString ProgressLine::clearing()
{
    const int columns = Console::TerminalColumns();
    const int rows = m_drawnColumns > 0 ? (m_drawnColumns - 1) / columns : 0;
    m_drawnColumns = 0;
    if (rows == 0)
        return ClearLine;
    return QStringLiteral("\r\033[%1A\033[J").arg(rows);
}

void ProgressLine::redraw()
{
    const QString clear = clearing();
    int used = 0;
    const QString line = FitColumns(text(), Console::TerminalColumns() - 1, &used);
    Console::NoteRaw(clear + line);
    m_drawnColumns = used;
}

QString ProgressLine::text()
{
    if (!m_downloading) {
        QString line = QStringLiteral("讀取相簿中…已找到 %1 張相片").arg(m_run.entries().size());
        // The photos of the albums read so far are on their way already.
        if (const int done = m_run.doneCount(); done > 0)
            line += QStringLiteral("，完成 %1 張").arg(done);
        return line;
    }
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
    // The photos left are reckoned at the average size of those fetched so far; while a
    // photo waits for its retry the wait, not the bytes, decides, and nothing is promised.
    const int fetched = done + givenUp;
    const qsizetype left = all - fetched;
    if (left > 0 && bytesPerSecond > 0 && fetched > 0 && !retrying()) {
        const double leftBytes = double(m_run.bytesReceived()) / fetched * double(left);
        line += QStringLiteral("  剩餘 %1")
                    .arg(RunFigures::Duration(qint64(leftBytes / bytesPerSecond * 1000) + 999));
    } else if (left > 0) {
        line += QStringLiteral("  剩餘 --:--");
    }
    if (givenUp > 0)
        line += QStringLiteral("  失敗 %1").arg(givenUp);
    return line;
}

bool ProgressLine::retrying() const
{
    const QList<CopyEntry> &entries = m_run.entries();
    return std::any_of(entries.cbegin(), entries.cend(), [](const CopyEntry &entry) {
        return entry.tries > 0 && entry.state != CopyEntry::State::Done &&
               entry.state != CopyEntry::State::GivenUp;
    });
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
