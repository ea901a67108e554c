#pragma once

#include "run/AccountListing.h"

#include <QList>
#include <QString>
#include <QStringList>

// The passwords of locked albums as the command line gives them: "ALBUM=PASSWORD", split
// at the first "=" (so a password may hold "=", a title may not and is then given by its
// number), from the lines of --password-file first and then from every --password, a
// later one for the same album taking the place of an earlier one.
class AlbumPasswords {
public:
    // Reads the file (when one is named) and the values. False on a file that cannot be
    // read or on a value or line without "=", with *error saying which.
    bool read(const QString &file, const QStringList &values, QString *error);

    // The password for each listed album (empty where none was given). False when a
    // password names no listed album, with *error saying which.
    bool assign(const QList<AccountListing::Album> &albums, QStringList *passwords,
                QString *error) const;

private:
    struct Given {
        QString album;
        QString password;
    };

    bool add(const QString &text, QString *error, const QString &where);

    QList<Given> m_given;
};
