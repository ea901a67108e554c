// A copy run's use of the history, reduced to the file steps, that the history's crash
// test kills. For each photo i: its bytes go to <folder>/p<i>.part, the history notes
// it as pending, the file is renamed to <folder>/p<i>.jpg, and the history adds its row.
//
//   runhistory_child <database> <folder> <photos> <stop>
//
// Saves <photos> photos whole, each full batch committed before the next photo, then takes
// one more photo up to <stop> and kills itself:
//   noted    the note is written, the file not yet renamed
//   renamed  the file is renamed, its row not yet added
//   added    the row is added to the batch, not committed
//   dropped  the rename failed and the note was dropped; later another file took the
//            name the photo had reserved
//   loop     never stops: one photo per turn of the event loop, a turn every <photos>
//            milliseconds, until the test kills it
//
// Prints "ready" once the history is open.

#include "db/RunHistory.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <csignal>
#include <cstdio>

namespace {

QString address(int photo)
{
    return QStringLiteral("http://s1.pic.photoalbum.test/kill/%1.jpg").arg(photo);
}

const QString AlbumKey = QStringLiteral("7");

class Photo {
public:
    Photo(const QString &folder, int number)
        : m_number(number), m_temp(QDir(folder).filePath(QStringLiteral("p%1.part").arg(number))),
          m_final(QDir(folder).filePath(QStringLiteral("p%1.jpg").arg(number)))
    {
    }

    void write() const
    {
        QFile file(m_temp);
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(512, 'x')) != 512)
            std::exit(2);
    }
    void note(RunHistory &history) const
    {
        if (!history.notePending(address(m_number), AlbumKey, m_final, m_temp))
            std::exit(3);
    }
    void rename() const
    {
        if (!QFile::rename(m_temp, m_final))
            std::exit(4);
    }
    void add(RunHistory &history) const { history.addPhoto(address(m_number), AlbumKey, m_final); }

    void save(RunHistory &history) const
    {
        write();
        note(history);
        rename();
        add(history);
    }

    // The rename failed: the temporary file is removed and the note dropped; later
    // something else writes a file under the photo's name.
    void drop(RunHistory &history) const
    {
        QFile::remove(m_temp);
        history.dropPending(address(m_number));
        QFile file(m_final);
        if (!file.open(QIODevice::WriteOnly) || file.write("other") != 5)
            std::exit(5);
    }

private:
    int m_number;
    QString m_temp;
    QString m_final;
};

[[noreturn]] void kill()
{
    std::raise(SIGKILL);
    std::abort();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 5)
        return 1;
    const QString folder = arguments[2];
    const int photos = arguments[3].toInt();
    const QString stop = arguments[4];

    RunHistory history(arguments[1]);
    if (history.state() != RunHistory::State::ReadWrite)
        return 6;
    std::printf("ready\n");
    std::fflush(stdout);

    if (stop == QLatin1String("loop")) {
        int next = 0;
        QTimer turn;
        QObject::connect(&turn, &QTimer::timeout, [&] { Photo(folder, next++).save(history); });
        turn.start(photos);
        return application.exec();
    }

    // The writer's batches, as they are committed.
    QEventLoop batch;
    QObject::connect(&history, &RunHistory::committed, &batch, &QEventLoop::quit);
    QTimer::singleShot(30000, [] { std::exit(7); });
    for (int i = 0; i < photos; ++i) {
        Photo(folder, i).save(history);
        if ((i + 1) % 100 == 0)
            batch.exec();
    }
    const Photo last(folder, photos);
    last.write();
    last.note(history);
    if (stop == QLatin1String("dropped"))
        last.drop(history);
    if (stop == QLatin1String("renamed") || stop == QLatin1String("added"))
        last.rename();
    if (stop == QLatin1String("added"))
        last.add(history);
    kill();
}
