#include "ProxyChoice.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QRegularExpression>

namespace ProxyChoice {

namespace {

// The proxy the user named, as libcurl takes it: with its scheme (http unless named) and
// its port (8080 unless named); empty when the value names no host.
QByteArray fromVariable(QString value)
{
    if (!value.contains(u"://"))
        value.prepend(u"http://");
    QUrl url(value);
    if (url.host().isEmpty())
        return {};
    // A SOCKS proxy is asked to look the names up itself, as an HTTP proxy does.
    const QString scheme = url.scheme().toLower();
    url.setScheme(scheme == u"socks5"   ? QStringLiteral("socks5h")
                  : scheme == u"socks4" ? QStringLiteral("socks4a")
                                        : scheme);
    url.setPort(url.port(8080));
    url.setPath(QString());
    return url.toEncoded();
}

// The proxy that the system's configuration gives for the address; empty for none.
QByteArray fromSystem(const QUrl &address)
{
    const QList<QNetworkProxy> proxies =
        QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(address));
    if (proxies.isEmpty())
        return {};
    const QNetworkProxy &proxy = proxies.constFirst();
    QUrl url;
    switch (proxy.type()) {
    case QNetworkProxy::HttpProxy:
    case QNetworkProxy::HttpCachingProxy:
        url.setScheme(QStringLiteral("http"));
        break;
    case QNetworkProxy::Socks5Proxy:
        url.setScheme(QStringLiteral("socks5h"));
        break;
    default:
        return {};
    }
    url.setHost(proxy.hostName());
    url.setPort(proxy.port());
    url.setUserName(proxy.user());
    url.setPassword(proxy.password());
    return url.toEncoded();
}

QString normalized(QString name)
{
    name = name.toLower();
    if (name.startsWith(u'[') && name.endsWith(u']'))
        name = name.sliced(1, name.size() - 2);
    while (name.endsWith(u'.'))
        name.chop(1);
    return name;
}

// An entry without the port it may name ("host:80", "[::1]:80"); an IPv6 address or
// network is left whole.
QString withoutPort(const QString &entry)
{
    if (entry.startsWith(u'[')) {
        const qsizetype end = entry.indexOf(u']');
        return end < 0 ? entry : entry.first(end + 1);
    }
    return entry.count(u':') == 1 ? entry.section(u':', 0, 0) : entry;
}

bool matches(const QString &host, const QHostAddress &hostAddress, QString entry)
{
    entry = normalized(withoutPort(entry));
    while (entry.startsWith(u'.'))
        entry.remove(0, 1);
    if (entry.isEmpty())
        return false;
    if (entry == u"*")
        return true;
    if (!hostAddress.isNull()) {
        if (entry.contains(u'/')) {
            const auto subnet = QHostAddress::parseSubnet(entry);
            return subnet.second >= 0 && hostAddress.isInSubnet(subnet);
        }
        const QHostAddress listed(entry);
        return !listed.isNull() && listed.isEqual(hostAddress, QHostAddress::StrictConversion);
    }
    return host == entry || host.endsWith(u'.' + entry);
}

} // namespace

QByteArray proxyFor(const QUrl &address)
{
    const QString named = qEnvironmentVariable("http_proxy");
    const QByteArray proxy = named.isEmpty() ? fromSystem(address) : fromVariable(named);
    if (proxy.isEmpty())
        return {};
    const QString noProxy = qEnvironmentVariableIsSet("no_proxy")
                                ? qEnvironmentVariable("no_proxy")
                                : qEnvironmentVariable("NO_PROXY");
    return bypasses(address.host(), noProxy) ? QByteArray() : proxy;
}

bool bypasses(const QString &host, const QString &noProxy)
{
    static const QRegularExpression Separators(QStringLiteral("[,\\s]+"));
    const QString name = normalized(host);
    const QHostAddress address(name);
    for (const QString &entry : noProxy.split(Separators, Qt::SkipEmptyParts)) {
        if (matches(name, address, entry))
            return true;
    }
    return false;
}

} // namespace ProxyChoice
