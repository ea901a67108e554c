/*
 * Answers the maker site's requests by splitting the requested path at the first '?' into a route
 * and a query, then dispatching on both. The update, version and signature replies each read the
 * update file anew through readUpdate, so they agree only while the file stays unchanged between
 * requests. The list page is drawn from the shared DemoWorld, and the fresh database is built on
 * the main thread through MainThread::run. Anything unmatched gets a 404 error page naming what
 * was asked for.
 */
#include "MakerService.h"

#include "DemoWorld.h"
#include "MainThread.h"
#include "SitePages.h"
#include "UpdateSigning.h"

#include "db/DBFun.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// The trailer that ends a program file: its build identity.
constexpr qsizetype TrailerLength = 8;

// The program's screenshots (docs/*.png, built into the site) under the address that its
// AppStream metadata names.
const QString ScreenshotsRoute = u"/screenshots/"_s;

SiteReply notFound(const QString &what)
{
    return SiteReply::page(SitePages::errorPage(404, what), 404);
}

} // namespace

MakerService::MakerService(QStringList updateFiles, std::optional<QByteArray> secretKey)
    : m_updateFiles(std::move(updateFiles)), m_secretKey(std::move(secretKey))
{
}

SiteReply MakerService::answer(const QString &path) const
{
    const qsizetype mark = path.indexOf(u'?');
    // With no '?', left(-1) yields the whole path as the route, and the query stays empty.
    const QString route = path.left(mark);
    const QString query = mark < 0 ? QString() : path.mid(mark + 1);
    if (route == u"/Pixhaven/")
        return firstListPage(QUrl::fromPercentEncoding(query.toLatin1()));
    if (route.startsWith(ScreenshotsRoute))
        return screenshot(route.mid(ScreenshotsRoute.size()));
    if (route != u"/")
        return notFound(path);
    if (query.isEmpty())
        return SiteReply::page(SitePages::makerHomePage());
    if (query == u"VerCheck")
        return versionCheck();
    if (query == u"Pixhaven")
        return update();
    if (query == u"PixhavenSig")
        return signature();
    if (query == u"PixhavenDB")
        return freshDatabase();
    return notFound(path);
}

// The first list page as the album site itself would show it.
SiteReply MakerService::firstListPage(const QString &account) const
{
    const DemoWorld::Account *owner = DemoWorld::World::instance().findAccount(account);
    if (owner == nullptr)
        return SiteReply::page(SitePages::unknownAccountPage(account));
    return SiteReply::page(SitePages::albumListPage(*owner, 1, QString()));
}

// Only plain file names: nothing else of the site's built-in files is reachable this way.
SiteReply MakerService::screenshot(const QString &name) const
{
    static const QRegularExpression plainName(u"^[A-Za-z0-9_-]+\\.png$"_s);
    QFile file(u":/screenshots/"_s + name);
    // The name must pass the pattern before it can be used, so a name such as "../x.png" fails and
    // no resource outside the folder is opened.
    if (!plainName.match(name).hasMatch() || !file.open(QIODevice::ReadOnly))
        return notFound(ScreenshotsRoute + name);
    return SiteReply::File(file.readAll(), "image/png");
}

std::optional<QByteArray> MakerService::readUpdate() const
{
    for (const QString &path : m_updateFiles) {
        QFile file(path);
        // Directories and unreadable paths are skipped, so the next candidate gets its turn.
        if (QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly))
            return file.readAll();
    }
    return std::nullopt;
}

SiteReply MakerService::versionCheck() const
{
    const std::optional<QByteArray> program = readUpdate();
    // A file shorter than the trailer has no build identity to report.
    if (!program || program->size() < TrailerLength)
        return notFound(u"no update file"_s);
    return SiteReply::File(program->right(TrailerLength), "text/plain");
}

SiteReply MakerService::update() const
{
    const std::optional<QByteArray> program = readUpdate();
    if (!program)
        return notFound(u"no update file"_s);
    return SiteReply::File(*program, "application/octet-stream");
}

SiteReply MakerService::signature() const
{
    const std::optional<QByteArray> program = readUpdate();
    if (!program || program->size() < TrailerLength || !m_secretKey)
        return notFound(u"no signed update"_s);
    // The signature covers only the program image, without its trailing build identity.
    const QByteArray image = program->chopped(TrailerLength);
    return SiteReply::File(UpdateSigning::sign(image, *m_secretKey), "application/octet-stream");
}

// A new, empty database with the program's own schema, made for every request.
SiteReply MakerService::freshDatabase() const
{
    QByteArray bytes;
    MainThread::run([&bytes] {
        QTemporaryDir folder;
        const QString path = folder.filePath(u"UserDB.dat"_s);
        QFile file(path);
        // The order matters: the file is opened only after CreateSchema has written it, and it is
        // read before the temporary folder is removed at the end of the lambda.
        if (folder.isValid() && DBFun::CreateSchema(path) && file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
    });
    // Empty bytes mean one of the steps failed; this is reported as a server error rather than as
    // an empty file.
    if (bytes.isEmpty()) {
        SiteReply reply = SiteReply::page(SitePages::errorPage(500, u"?PixhavenDB"_s), 500);
        return reply;
    }
    return SiteReply::File(bytes, "application/octet-stream");
}
