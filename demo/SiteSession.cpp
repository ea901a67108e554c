/*
 * Builds and checks the cookies through which the demo site remembers unlocked albums and logins,
 * and reads form fields. Each cookie value is a truncated hash of the account, book and password
 * it stands for. A check recomputes that value from the world's data and compares it with the
 * Cookie header, so nothing is stored between requests.
 */
#include "SiteSession.h"

#include "base/AlbumFun.h"

#include <QCryptographicHash>
#include <QList>

namespace SiteSession {

namespace {

const QByteArray SessionName = "session";

// SHA-256 over a fixed prefix, then each part after a "|", so {"ab","c"} and {"a","bc"} hash
// differently; the first 32 hex characters are kept.
QByteArray keyedHash(const QList<QByteArray> &parts)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData("pixhaven-demo-site");
    for (const QByteArray &part : parts) {
        hash.addData("|");
        hash.addData(part);
    }
    return hash.result().toHex().left(32);
}

QByteArray unlockName(const DemoWorld::Album &album)
{
    // Hex keeps any account name within cookie-name characters: account "amy", book 3 gives
    // "album_616d79_3".
    return "album_" + album.account.toUtf8().toHex() + '_' + QByteArray::number(album.book);
}

QByteArray unlockValue(const DemoWorld::Album &album)
{
    return keyedHash({"unlock", album.account.toUtf8(), QByteArray::number(album.book),
                      album.password.toUtf8()});
}

QByteArray sessionValue(const DemoWorld::Account &account)
{
    // The hex name before the dot lets visitor() find the account again before it recomputes the
    // whole value.
    return account.name.toUtf8().toHex() + '.' +
           keyedHash({"session", account.name.toUtf8(), account.loginPassword.toUtf8()});
}

QByteArray cookieValue(const QByteArray &cookieHeader, const QByteArray &name)
{
    // The first pair whose name matches wins; a pair starting with '=' has no name and is skipped.
    for (const QByteArray &pair : cookieHeader.split(';')) {
        const QByteArray trimmed = pair.trimmed();
        const qsizetype equals = trimmed.indexOf('=');
        if (equals > 0 && trimmed.left(equals) == name)
            return trimmed.mid(equals + 1);
    }
    return QByteArray();
}

} // namespace

QByteArray unlockCookie(const DemoWorld::Album &album)
{
    return unlockName(album) + '=' + unlockValue(album) + "; Path=/album/";
}

bool isUnlocked(const DemoWorld::Album &album, const QByteArray &cookieHeader)
{
    // A missing cookie reads as empty, which never equals a 32-character hash.
    return cookieValue(cookieHeader, unlockName(album)) == unlockValue(album);
}

QByteArray sessionCookie(const DemoWorld::Account &account)
{
    return SessionName + '=' + sessionValue(account) + "; Path=/";
}

QByteArray endSessionCookie()
{
    return SessionName + "=; Path=/; Max-Age=0";
}

QString visitor(const QByteArray &cookieHeader)
{
    const QByteArray value = cookieValue(cookieHeader, SessionName);
    // The part before the dot is hex-decoded to an account name; a wrong name or hash then fails
    // the full comparison below.
    const QString name = QString::fromUtf8(QByteArray::fromHex(value.left(value.indexOf('.'))));
    const DemoWorld::Account *account = DemoWorld::World::instance().findAccount(name);
    // An account with an empty login password can never have a session.
    if (account == nullptr || account->loginPassword.isEmpty() || value != sessionValue(*account))
        return QString();
    return account->name;
}

QByteArray FormValue(const QByteArray &body, const QByteArray &field)
{
    for (const QByteArray &pair : body.split('&')) {
        const qsizetype equals = pair.indexOf('=');
        const QByteArray name = equals < 0 ? pair : pair.left(equals);
        if (name == field) {
            QByteArray value = equals < 0 ? QByteArray() : pair.mid(equals + 1);
            // '+' becomes a space before percent-decoding, so "b+c%2B" gives "b c+".
            return QByteArray::fromPercentEncoding(value.replace('+', ' '));
        }
    }
    return QByteArray();
}

bool isTyped(const QByteArray &bytes, const QString &text)
{
    return bytes == AlbumFun::ToAnsi(text) || bytes == text.toUtf8();
}

} // namespace SiteSession
