#include "AddressCheck.h"

#include <QHostAddress>

namespace AddressCheck {

namespace {

bool InRange(quint32 address, quint32 network, int prefixLength)
{
    const quint32 mask = prefixLength == 0 ? 0 : ~quint32(0) << (32 - prefixLength);
    return (address & mask) == network;
}

bool IsRefusedIpv4(quint32 address)
{
    return InRange(address, 0x00000000, 8) ||  // unspecified, "this network"
           InRange(address, 0x7F000000, 8) ||  // loopback
           InRange(address, 0x0A000000, 8) ||  // private
           InRange(address, 0x64400000, 10) || // shared by a carrier's NAT
           InRange(address, 0xA9FE0000, 16) || // link-local
           InRange(address, 0xAC100000, 12) || // private
           InRange(address, 0xC0A80000, 16) || // private
           InRange(address, 0xE0000000, 4) ||  // multicast
           InRange(address, 0xF0000000, 4);    // reserved, broadcast
}

quint32 LastFourBytes(const Q_IPV6ADDR &address)
{
    return quint32(address[12]) << 24 | quint32(address[13]) << 16 | quint32(address[14]) << 8 |
           address[15];
}

bool StartsWith(const Q_IPV6ADDR &address, std::initializer_list<quint8> bytes)
{
    int i = 0;
    for (const quint8 byte : bytes) {
        if (address[i++] != byte)
            return false;
    }
    return true;
}

bool IsRefusedIpv6(const Q_IPV6ADDR &address)
{
    // ::ffff:a.b.c.d (mapped) and ::a.b.c.d (compatible) stand for an IPv4 address; :: and
    // ::1 fall among the compatible ones as 0.0.0.0 and 0.0.0.1. 64:ff9b::a.b.c.d reaches
    // the IPv4 address through a translator.
    const bool mapped = StartsWith(address, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF});
    const bool compatible = StartsWith(address, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    const bool translated = StartsWith(address, {0, 0x64, 0xFF, 0x9B, 0, 0, 0, 0, 0, 0, 0, 0});
    if (mapped || compatible || translated) {
        const quint32 ipv4 = LastFourBytes(address);
        return (compatible && ipv4 == 1) || IsRefusedIpv4(ipv4);
    }
    return (address[0] == 0xFE && (address[1] & 0xC0) == 0x80) || // link-local
           (address[0] == 0xFE && (address[1] & 0xC0) == 0xC0) || // site-local
           (address[0] & 0xFE) == 0xFC ||                         // unique local
           address[0] == 0xFF;                                    // multicast
}

} // namespace

bool IsRefusedAddress(const QUrl &address)
{
    return !IsFetchedScheme(address.scheme()) || IsRefusedHost(address.host());
}

bool IsFetchedScheme(const QString &scheme)
{
    const QString name = scheme.toLower();
    return name == u"http" || name == u"https";
}

bool IsRefusedHost(const QString &host)
{
    QString name = host.toLower();
    if (name.startsWith(u'[') && name.endsWith(u']'))
        name = name.sliced(1, name.size() - 2);
    while (name.endsWith(u'.'))
        name.chop(1);
    if (name.isEmpty())
        return true;
    QHostAddress address;
    if (address.setAddress(name))
        return IsRefusedConnection(address);
    return name == u"localhost" || name.endsWith(u".localhost");
}

bool IsRefusedConnection(const QHostAddress &address)
{
    switch (address.protocol()) {
    case QAbstractSocket::IPv4Protocol:
        return IsRefusedIpv4(address.toIPv4Address());
    case QAbstractSocket::IPv6Protocol:
        return IsRefusedIpv6(address.toIPv6Address());
    default:
        return true;
    }
}

} // namespace AddressCheck
