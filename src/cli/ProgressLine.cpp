#include "ProgressLine.h"

#include "Console.h"
#include "RunTally.h"

#include "base/AlbumFun.h"
#include "run/CopyRun.h"

#include <QStringList>

namespace {

constexpr int RedrawMs = 200;
// How far back the speed is measured.
constexpr qint64 SpeedWindowMs = 5000;

const QString ClearLine = QStringLiteral("\r\033[K");

// The text cut so that it fits in the columns (a full line would wrap and break the
// redraw), and the columns it then takes.
QString fitColumns(const QString &text, int columns, int *used)
{
    *used = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int next = *used + Console::charColumns(text[i]);
        if (next > columns)
            return text.left(i);
        *used = next;
    }
    return text;
}

} // namespace

ProgressLine::ProgressLine(const CopyRun &run, QObject *parent)
    : QObject(parent), m_progress(run.progress())
{
    m_clock.start();
    m_samples = {{0, 0}};
    connect(&run, &CopyRun::progressed, this,
            [this](const RunProgress &progress) { m_progress = progress; });
    connect(&m_timer, &QTimer::timeout, this, &ProgressLine::redraw);
    m_timer.start(RedrawMs);
    redraw();
}

void ProgressLine::print(const QString &line)
{
    Console::noteRaw(clearing() + line + u'\n');
    if (!m_stopped)
        redraw();
}

void ProgressLine::stop()
{
    m_timer.stop();
    m_stopped = true;
    Console::noteRaw(clearing());
}

// A terminal made narrower than the line drawn last may have wrapped it onto several
// rows: the cursor goes up to its first row, and everything from there is cleared.
QString ProgressLine::clearing()
{
    const int columns = Console::terminalColumns();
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
    const QString line = fitColumns(text(), Console::terminalColumns() - 1, &used);
    Console::noteRaw(clear + line);
    m_drawnColumns = used;
}

QString ProgressLine::text()
{
    const RunProgress &p = m_progress;
    QStringList parts;
    if (!p.allFound)
        parts << QStringLiteral("相簿 %1/%2").arg(p.albumsRead).arg(p.albums);
    const double bytesPerSecond = speed();
    if (p.allFound || p.photos > 0) {
        parts << QStringLiteral("相片 %1/%2").arg(p.done).arg(p.photos);
        if (p.allFound)
            parts << QStringLiteral("%1%").arg(int(p.fraction() * 100));
        parts << RunFigures::bytes(p.received);
        if (bytesPerSecond >= 0)
            parts << QStringLiteral("%1/s").arg(RunFigures::bytes(qint64(bytesPerSecond)));
        if (p.allFound && p.done + p.givenUp < p.photos)
            parts << QStringLiteral("剩餘 ") + timeLeft(bytesPerSecond);
        if (p.inFlightLimit > 0 && p.done + p.givenUp < p.photos)
            parts << QStringLiteral("同時 %1").arg(p.inFlightLimit);
    }
    if (p.retrying > 0)
        parts << QStringLiteral("等待重試 %1").arg(p.retrying);
    if (p.givenUp > 0)
        parts << QStringLiteral("失敗 %1").arg(p.givenUp);
    return parts.join(QStringLiteral("  "));
}

// While a photo waits for its retry the wait, not the bytes, decides: nothing is
// promised then, nor before a size or a speed is known.
QString ProgressLine::timeLeft(double bytesPerSecond) const
{
    const qint64 bytesLeft = m_progress.bytesLeft();
    if (m_progress.retrying > 0 || bytesPerSecond <= 0 || bytesLeft < 0)
        return QStringLiteral("--:--");
    return AlbumFun::ClockDuration(qint64(double(bytesLeft) / bytesPerSecond * 1000) + 999);
}

double ProgressLine::speed()
{
    const qint64 now = m_clock.elapsed();
    m_samples.append({now, m_progress.received});
    while (m_samples.size() > 2 && now - m_samples[1].ms >= SpeedWindowMs)
        m_samples.removeFirst();
    const Sample &first = m_samples.first();
    if (now - first.ms < RedrawMs)
        return -1;
    return double(m_samples.last().bytes - first.bytes) * 1000 / double(now - first.ms);
}
