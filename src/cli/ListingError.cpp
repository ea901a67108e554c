/*
 * Builds the one-line messages that say why an account's listing gave no album. message() chooses
 * by the listing's failure; unreachable() also names the proxy taken from http_proxy, read at the
 * moment of the call.
 */
#include "ListingError.h"

namespace ListingError {

QString unreachable(const QString &cause)
{
    const QString proxy = qEnvironmentVariable("http_proxy");
    const QString route =
        proxy.isEmpty()
            ? QStringLiteral("沒有使用代理伺服器；請檢查網路連線，或以 --proxy 指定代理伺服器")
            : QStringLiteral("經由代理伺服器 %1；請檢查網路連線與 --proxy 或 http_proxy 的設定")
                  .arg(proxy);
    return QStringLiteral("無法連線到相簿網站：%1（%2）").arg(cause, route);
}

QString noSuchAccount(const QString &account)
{
    return QStringLiteral("查無此帳號：%1（相簿網站沒有這個帳號，請檢查拼法）").arg(account);
}

QString message(const AccountListing::Listing &listing)
{
    switch (listing.failure) {
    case AccountListing::Failure::Unreachable:
        return unreachable(listing.cause);
    case AccountListing::Failure::NoSuchAccount:
        return noSuchAccount(listing.account);
    // NoAlbums and None share the last message, and so does any value outside the cases.
    case AccountListing::Failure::NoAlbums:
    case AccountListing::Failure::None:
        break;
    }
    return QStringLiteral("找不到任何相簿：%1（這個帳號沒有相簿）").arg(listing.account);
}

} // namespace ListingError
