#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The accounts of `copy --input-file`: one line each, the account and then the albums
// named as on the command line ("Kestrel 1 \"Trip to Kyoto\""), blank lines and lines
// that begin with "#" left out. Quotes group words as a shell's do.
namespace InputFile {

struct Line {
    QString account;
    QStringList albums; // empty: every album
};

// The lines of the file; nullopt with *error saying what is wrong (the file cannot be
// read, a quote is not closed, an account is shorter than `shortestAccount`, or there is
// no account at all).
std::optional<QList<Line>> Read(const QString &path, int shortestAccount, QString *error);

} // namespace InputFile
