/*
 * Decides from the address alone whether a URL or connection is refused. isRefusedAddress checks
 * the scheme, then gives the host to isRefusedHost. That function normalizes the host, then either
 * parses it as a number for isRefusedConnection or matches localhost names. isRefusedConnection
 * picks the IPv4 or IPv6 ranges by protocol, and an IPv6 address that carries an IPv4 one is
 * judged by the IPv4 ranges.
 */
#include "AddressCheck.h"

#include <QHostAddress>

namespace AddressCheck {

namespace {

bool inRange(quint32 address, quint32 network, int prefixLength)
{
    const quint32 mask = prefixLength == 0 ? 0 : ~quint32(0) << (32 - prefixLength);
    return (address & mask) == network;
}

bool isRefusedIpv4(quint32 address)
{
    return inRange(address, 0x00000000, 8) ||  // unspecified, "this network"
           inRange(address, 0x7F000000, 8) ||  // loopback
           inRange(address, 0x0A000000, 8) ||  // private
           inRange(address, 0x64400000, 10) || // shared by a carrier's NAT
           inRange(address, 0xA9FE0000, 16) || // link-local
           inRange(address, 0xAC100000, 12) || // private
           inRange(address, 0xC0A80000, 16) || // private
           inRange(address, 0xE0000000, 4) ||  // multicast
           inRange(address, 0xF0000000, 4);    // reserved, broadcast
}

quint32 lastFourBytes(const Q_IPV6ADDR &address)
{
    return quint32(address[12]) << 24 | quint32(address[13]) << 16 | quint32(address[14]) << 8 |
           address[15];
}

bool startsWith(const Q_IPV6ADDR &address, std::initializer_list<quint8> bytes)
{
    int i = 0;
    for (const quint8 byte : bytes) {
        if (address[i++] != byte)
            return false;
    }
    return true;
}

bool isRefusedIpv6(const Q_IPV6ADDR &address)
{
    // ::ffff:a.b.c.d (mapped) and ::a.b.c.d (compatible) stand for an IPv4 address; :: and
    // ::1 fall among the compatible ones as 0.0.0.0 and 0.0.0.1. 64:ff9b::a.b.c.d reaches
    // the IPv4 address through a translator.
    const bool mapped = startsWith(address, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF});
    const bool compatible = startsWith(address, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    const bool translated = startsWith(address, {0, 0x64, 0xFF, 0x9B, 0, 0, 0, 0, 0, 0, 0, 0});
    if (mapped || compatible || translated) {
        const quint32 ipv4 = lastFourBytes(address);
        return (compatible && ipv4 == 1) || isRefusedIpv4(ipv4);
    }
    // fe80::/10 fixes the top two bits of the second byte to 10 and fec0::/10 fixes them to 11;
    // masking the first byte with 0xFE matches both FC and FD.
    return (address[0] == 0xFE && (address[1] & 0xC0) == 0x80) || // link-local
           (address[0] == 0xFE && (address[1] & 0xC0) == 0xC0) || // site-local
           (address[0] & 0xFE) == 0xFC ||                         // unique local
           address[0] == 0xFF;                                    // multicast
}

} // namespace

bool isRefusedAddress(const QUrl &address)
{
    return !isFetchedScheme(address.scheme()) || isRefusedHost(address.host());
}

bool isFetchedScheme(const QString &scheme)
{
    const QString name = scheme.toLower();
    return name == u"http" || name == u"https";
}

bool isRefusedHost(const QString &host)
{
    // Normalizes first, so "[::1]", "LOCALHOST." and "localhost" are judged alike.
    QString name = host.toLower();
    if (name.startsWith(u'[') && name.endsWith(u']'))
        name = name.sliced(1, name.size() - 2);
    while (name.endsWith(u'.'))
        name.chop(1);
    if (name.isEmpty())
        return true;
    QHostAddress address;
    if (address.setAddress(name))
        return isRefusedConnection(address);
    // A name is not resolved here; only localhost names are refused before connecting.
    return name == u"localhost" || name.endsWith(u".localhost");
}

bool isRefusedConnection(const QHostAddress &address)
{
    switch (address.protocol()) {
    case QAbstractSocket::IPv4Protocol:
        return isRefusedIpv4(address.toIPv4Address());
    case QAbstractSocket::IPv6Protocol:
        return isRefusedIpv6(address.toIPv6Address());
    default:
        // Any other protocol, such as an address that failed to parse, is refused.
        return true;
    }
}

} // namespace AddressCheck
