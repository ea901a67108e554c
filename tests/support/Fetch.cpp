/*
 * Blocking helpers for tests. Each one starts an asynchronous Transfer, AccountReader or CopyRun
 * and waits up to two minutes through QSignalSpy::wait, which runs a local event loop meanwhile.
 * The post helpers only build a Transfer from DefaultSite's forms, and the caller can then pass it
 * to fetch.
 */
#include "Fetch.h"

#include "run/AccountReader.h"
#include "site/DefaultSite.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <utility>

Transfer::Result fetch(Transfer *transfer)
{
    // fetch takes ownership: the transfer is deleted on return, after its result has been copied
    // out.
    const std::unique_ptr<Transfer> owned(transfer);
    QSignalSpy finished(transfer, &Transfer::finished);
    // On timeout this only warns and returns the result as it stands.
    if (!finished.wait(120 * 1000))
        qWarning("a transfer did not end within two minutes");
    return transfer->result();
}

AccountListing::Listing listAccount(const QString &account, const QString &historyPath,
                                    std::shared_ptr<const AlbumSite> site)
{
    AccountReader reader(std::move(site));
    AccountListing::Listing listing;
    // The lambda copies the listing out; if listed never fires, an empty listing is returned.
    QObject::connect(&reader, &AccountReader::listed,
                     [&listing](const AccountListing::Listing &read) { listing = read; });
    QSignalSpy listed(&reader, &AccountReader::listed);
    reader.listAlbums(account, historyPath);
    if (!listed.wait(120 * 1000))
        qWarning("a listing did not end within two minutes");
    return listing;
}

QByteArray fetchBytes(const QString &address)
{
    return fetch(Transfer::get(address, Transfer::Kind::Page)).body;
}

Transfer *postAlbumPassword(const QString &address, const QString &password)
{
    const AlbumSite::Form form = DefaultSite().albumPasswordForm(address, password);
    // The Transfer is returned without waiting; the caller owns it.
    return Transfer::post(form.address, form.referer, form.body);
}

Transfer *postLogin(const QString &userName, const QString &password)
{
    const AlbumSite::Form form = DefaultSite().loginForm(userName, password);
    return Transfer::post(form.address, form.referer, form.body);
}

CopyRun::Outcome runToEnd(CopyRun &run)
{
    QSignalSpy finished(&run, &CopyRun::finished);
    run.start();
    // A run that does not finish in time is reported as Cancelled.
    if (!finished.wait(120 * 1000))
        return CopyRun::Outcome::Cancelled;
    // The outcome is the first argument of the first finished signal.
    return finished.first().at(0).value<CopyRun::Outcome>();
}

QList<CopyAlbum> albumsToCopy(const QString &account, const QMap<QString, QString> &titles)
{
    const AccountListing::Listing listing = listAccount(account);
    QList<CopyAlbum> found;
    // Albums keep listing order. The last field is the 1-based position in the whole listing, so
    // the third album listed gets "3" even when it is the only one chosen.
    for (qsizetype i = 0; i < listing.albums.size(); ++i) {
        const AccountListing::Album &album = listing.albums[i];
        if (titles.contains(album.title))
            found.append({album.title, album.address, titles[album.title], QString::number(i + 1)});
    }
    return found;
}
