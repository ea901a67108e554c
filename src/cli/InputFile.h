#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The accounts of `copy --input-file`: one line each, the account and then the albums
// named as on the command line ("Kestrel 1 \"Trip to Kyoto\""), blank lines and lines
// that begin with "#" left out. Quotes group words as a shell's do. The file is read
// within BoundedFile's limits.
namespace InputFile {

struct Line {
    QString account;
    QStringList albums; // empty: every album
};

// The lines of the file; nullopt with *error saying what is wrong and where (the file
// cannot be read or is past a limit, a quote is not closed, an account is not one the
// command line takes, or there is no account at all).
std::optional<QList<Line>> read(const QString &path, QString *error);

} // namespace InputFile
