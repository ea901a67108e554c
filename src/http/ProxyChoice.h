#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// Which proxy a request goes through, the same for every request of the program: the
// one the http_proxy variable names ("http://host:port", "socks5://host:port"; the
// scheme and the port optional), read at every request so that a change counts from
// the next one; without it, the system's configuration. A host that no_proxy (or, when
// that is not set, NO_PROXY) lists is reached directly.
namespace ProxyChoice {

// The proxy for the address as libcurl takes it ("http://host:port"; a SOCKS proxy as
// "socks5h://" or "socks4a://", so that it looks the names up); empty for none.
QByteArray proxyFor(const QUrl &address);

// Whether the host is listed in a no_proxy value: entries separated by commas or
// blanks, each a name that also covers the names under it (a leading '.' makes no
// difference), an IP address, a network in CIDR form ("10.0.0.0/8", "fd00::/8"), or
// "*" for every host. Letter case, trailing dots and a ":port" on an entry make no
// difference.
bool bypasses(const QString &host, const QString &noProxy);

} // namespace ProxyChoice
