#pragma once

#include "SiteReply.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The maker's web service: the first album list page of an account ("/Pixhaven/?" +
// account), the version check ("/?VerCheck": the update file's last 8 bytes), the
// update itself ("/?Pixhaven"), its Ed25519 signature ("/?PixhavenSig": of the file
// without its last 8 bytes), a fresh history database ("/?PixhavenDB"), the program's
// screenshots ("/screenshots/NAME.png", the files of docs/) and the home page ("/").
class MakerService {
public:
    // `updateFiles`: where the update may be, first existing one wins; read anew for
    // every request, so a test may change it while the site runs. `secretKey`: the
    // signing key, or nullopt (then "?PixhavenSig" answers 404).
    MakerService(QStringList updateFiles, std::optional<QByteArray> secretKey);

    // `path` holds the path and the query as requested.
    SiteReply answer(const QString &path) const;

private:
    std::optional<QByteArray> readUpdate() const;
    SiteReply firstListPage(const QString &account) const;
    SiteReply screenshot(const QString &name) const;
    SiteReply versionCheck() const;
    SiteReply update() const;
    SiteReply signature() const;
    SiteReply freshDatabase() const;

    QStringList m_updateFiles;
    std::optional<QByteArray> m_secretKey;
};
