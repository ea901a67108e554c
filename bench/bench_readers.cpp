// How long the page readers take on an album of 2,000 photos and on hostile pages of
// growing size (1, 2, 5 and 10 MB unless told otherwise).
//
// The inputs are written to a folder as UTF-8 files, so that bench/readers_re.py can time
// the named peer, Python's `re` with the same patterns, on the very same texts;
// bench/readers.sh runs both and prints the ratios.
//
//   bench_readers [--inputs FOLDER] [--sizes MB,MB,...] [--timeout SECONDS] [--only READER]
//
// Prints one line per reader and input: reader, input, megabytes, seconds per reading
// (the best of several), tab-separated; "timeout" when one reading took longer than the
// time-out. Each reading runs in a child process, so a reader that never ends is cut off.

#include "site/AlbumListReader.h"
#include "site/AlbumPages.h"
#include "site/FriendListReader.h"
#include "site/PhotoPageReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

struct Reader {
    const char *name;
    std::function<qsizetype(const QString &)> read; // returns something that depends on the result
};

const QList<Reader> &readers()
{
    static const QList<Reader> readers = {
        {"ParseAlbumList",
         [](const QString &text) {
             int stride = 0;
             return AlbumFun::ParseAlbumList(text, stride).size();
         }},
        {"ParsePhotoLinks",
         [](const QString &text) { return AlbumFun::ParsePhotoLinks(text).size(); }},
        {"ParsePhotoCaptions",
         [](const QString &text) { return AlbumFun::ParsePhotoCaptions(text).size(); }},
        {"ParseFriendList",
         [](const QString &text) { return AlbumFun::ParseFriendList(text).size(); }},
        {"FindFileAddress",
         [](const QString &text) {
             return AlbumFun::FindFileAddress(u"http://x/"_s,
                                              [&text](const QString &) { return text; })
                 .size();
         }},
        {"LastLinkedPage",
         [](const QString &text) { return qsizetype(AlbumPages::lastLinkedPage(text, 1)); }},
    };
    return readers;
}

// One page of an album as the site writes it: 20 photos with their thumbnails and
// captions, every seventh photo a marked one, a friends list, a player with a file
// address and the links to the other pages.
QString albumPage(int page, int pages)
{
    QString text = u"<html><head><title>Kestrel - 海邊</title></head><body>\n"
                   u"<div class=\"path\"><a href=\"/album/Kestrel\">Kestrel</a> &gt; 海邊</div>\n"
                   u"<select name=\"id\">\n<option value=\"\">好友的相簿</option>\n"
                   u"<option value=heron>Heron</option>\n<option value=tern>燕鷗</option>\n"
                   u"</select>\n<table class=\"photos\" cellspacing=\"8\">\n<tr>\n"_s;
    for (int i = 0; i < 20; ++i) {
        const int id = page * 20 + i;
        if (i % 4 == 0 && i > 0)
            text += u"</tr>\n<tr>\n"_s;
        text += u"<td align=\"center\" valign=\"top\" width=\"25%\">\n<a href=\"./show.php?i=%1"
                u"&amp;id=Kestrel&amp;book=3\"%2><img src=\"http://s%3.pic.photoalbum.test/"
                u"Kestrel/3/thumbs/t%1.jpg\" width=\"160\" height=\"120\" border=\"0\" "
                u"alt=\"\"></a>\n"_s.arg(id)
                    .arg(i == 0 ? u" id=\"FirstPic\""_s : QString())
                    .arg(id % 9 + 1);
        if (id % 7 == 3)
            text += u"<br><span class=\"kind\"><a href='/album/media.php'><img src='http://"
                    u"pic.photoalbum.test/photos/icon/icon_v-1.gif'></a></span>\n"_s;
        else
            text += u"<br>\n"_s;
        text += u"<b>\n<font class=\"small-e\">夕陽 Sunset %1</font></b>\n</td>\n"_s.arg(id);
    }
    text += u"</tr>\n</table>\n<embed src=\"player.swf\" flashvars=\"file=http://s1.pic."
            u"photoalbum.test/Kestrel/3/clip%1.flv\" />\n<div class=\"pages\">\n"_s.arg(page);
    for (int other = 1; other <= pages; ++other)
        text += u"<a href=\"./album.php?id=Kestrel&amp;book=3&page=%1\">%1</a>\n"_s.arg(other);
    return text + u"</div>\n</body></html>\n"_s;
}

QString albumText()
{
    QString text;
    for (int page = 0; page < 100; ++page)
        text += albumPage(page, 100);
    return text;
}

// A hostile page: `unit` repeated to `megabytes` (all of it ASCII, one byte a character).
QString repeated(const QString &unit, double megabytes)
{
    const qsizetype size = qsizetype(megabytes * 1024 * 1024);
    QString text = unit.repeated(size / unit.size() + 1);
    text.truncate(size);
    return text;
}

struct Input {
    QString name;
    double megabytes;
    QString text;
};

QList<Input> makeInputs(const QList<double> &sizes)
{
    QList<Input> inputs;
    const QString album = albumText();
    inputs.append({u"album2000"_s, album.toUtf8().size() / 1048576.0, album});
    // Links never closed; blanks; heads of every pattern whose values run on with tabs;
    // captions never closed, all on one line.
    const QList<std::pair<QString, QString>> hostile = {
        {u"unclosed-links"_s, u"<a href=x>"_s},
        {u"blanks"_s, u" "_s},
        {u"tabbed-heads"_s, u"<a\thref=<img\tsrc=<option\tvalue=file=http://&page=9"_s},
        {u"unclosed-captions"_s, u" <b> <font class=\"small-e\">x"_s},
    };
    for (const auto &[kind, unit] : hostile) {
        for (const double size : sizes)
            inputs.append(
                {kind + u'-' + QString::number(size) + u"MB"_s, size, repeated(unit, size)});
    }
    return inputs;
}

// The best time of one reading, over at least three readings and half a second;
// `first` is called with the time of the first reading as soon as it is known.
double bestSeconds(const Reader &reader, const QString &text,
                   const std::function<void(double)> &first)
{
    double best = 1e9;
    QElapsedTimer total;
    total.start();
    for (int run = 0; run < 3 || total.elapsed() < 500; ++run) {
        QElapsedTimer timer;
        timer.start();
        if (reader.read(text) < 0)
            std::abort();
        const double seconds = timer.nsecsElapsed() / 1e9;
        if (run == 0)
            first(seconds);
        best = qMin(best, seconds);
    }
    return best;
}

bool sendSeconds(int channel, double seconds)
{
    return write(channel, &seconds, sizeof seconds) == sizeof seconds;
}

// Waits at most `timeout` seconds (forever when negative) for the child's next figure.
std::optional<double> receiveSeconds(int channel, double timeout)
{
    pollfd wait{channel, POLLIN, 0};
    double seconds = 0;
    if (poll(&wait, 1, timeout < 0 ? -1 : int(timeout * 1000)) != 1 ||
        read(channel, &seconds, sizeof seconds) != sizeof seconds)
        return std::nullopt;
    return seconds;
}

// Runs the measurement in a child process; nullopt when the first reading takes longer
// than `timeout`.
std::optional<double> measureWithTimeout(const Reader &reader, const QString &text, double timeout)
{
    int channel[2];
    if (pipe(channel) != 0)
        return std::nullopt;
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const double best =
            bestSeconds(reader, text, [&](double first) { sendSeconds(channel[1], first); });
        _exit(sendSeconds(channel[1], best) ? 0 : 1);
    }
    close(channel[1]);
    std::optional<double> seconds = receiveSeconds(channel[0], timeout);
    if (seconds && *seconds <= timeout)
        seconds = receiveSeconds(channel[0], -1);
    else
        seconds.reset();
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(channel[0]);
    return seconds;
}

void usage()
{
    std::fprintf(stderr, "usage: bench_readers [--inputs FOLDER] [--sizes MB,MB,...] "
                         "[--timeout SECONDS] [--only READER]\n");
    std::exit(2);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QString folder;
    QList<double> sizes = {1, 2, 5, 10};
    double timeout = 10;
    QString only;
    const QStringList arguments = application.arguments().mid(1);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (i + 1 >= arguments.size())
            usage();
        const QString value = arguments[++i];
        if (arguments[i - 1] == u"--inputs") {
            folder = value;
        } else if (arguments[i - 1] == u"--sizes") {
            sizes.clear();
            for (const QString &size : value.split(u',', Qt::SkipEmptyParts))
                sizes << size.toDouble();
        } else if (arguments[i - 1] == u"--timeout") {
            timeout = value.toDouble();
        } else if (arguments[i - 1] == u"--only") {
            only = value;
        } else {
            usage();
        }
    }
    QTemporaryDir temporary;
    if (folder.isEmpty())
        folder = temporary.path();
    QDir().mkpath(folder);

    const QList<Input> inputs = makeInputs(sizes);
    for (const Input &input : inputs) {
        QFile file(QDir(folder).filePath(input.name + u".txt"_s));
        if (!file.open(QIODevice::WriteOnly) || file.write(input.text.toUtf8()) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
    }
    // A reader that ran out of time on an input is not tried on larger ones of its kind.
    QSet<QString> timedOut;
    for (const Input &input : inputs) {
        const QString kind = input.name.section(u'-', 0, -2);
        for (const Reader &reader : readers()) {
            if (!only.isEmpty() && only != QLatin1String(reader.name))
                continue;
            const QString key = QLatin1String(reader.name) + u'/' + kind;
            std::optional<double> seconds;
            if (!timedOut.contains(key))
                seconds = measureWithTimeout(reader, input.text, timeout);
            if (!seconds)
                timedOut.insert(key);
            std::printf("%s\t%s\t%.3f\t%s\n", reader.name, qPrintable(input.name), input.megabytes,
                        seconds ? qPrintable(QString::number(*seconds, 'g', 4)) : "timeout");
            std::fflush(stdout);
        }
    }
    return 0;
}
