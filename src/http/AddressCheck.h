#pragma once

#include <QString>
#include <QUrl>

class QHostAddress;

// Which addresses the program refuses to fetch, so that a page (or the names it leads
// to) cannot make the program read from this machine or a private network: any scheme
// but http and https, and hosts that are such a place.
//
// The rule is applied twice. Before a request or a redirect hop is sent, its address is
// looked at as written (IsRefusedAddress): names other than "localhost" (and names
// under ".localhost") pass there. Then every connection made without a proxy is looked
// at once the name is resolved, on the address it actually connects to
// (IsRefusedConnection). The proxy the program is set to use is chosen by the user, not
// by a page, and is not checked; through it, only the names are.
namespace AddressCheck {

// Whether the address is refused: a scheme other than http or https (none at all
// included), no host, or a refused host (IsRefusedHost).
bool isRefusedAddress(const QUrl &address);

// Whether requests are made with the scheme: http and https, letter case aside.
bool isFetchedScheme(const QString &scheme);

// Whether the host is refused: localhost and names ending in ".localhost", or a number
// that IsRefusedConnection refuses. Numbers are read in every form the system's resolver
// reads ("127.1", "2130706433", "0x7f.0.0.1"); brackets around an IPv6 address, trailing
// dots and letter case make no difference. An empty host is refused.
bool isRefusedHost(const QString &host);

// Whether a connection to the address is refused: loopback (127.0.0.0/8, ::1),
// unspecified (0.0.0.0/8, ::), private (10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16),
// shared by a carrier's NAT (100.64.0.0/10), link-local (169.254.0.0/16, fe80::/10),
// unique or site local (fc00::/7, fec0::/10), multicast (224.0.0.0/4, ff00::/8) or
// reserved (240.0.0.0/4, the broadcast address included). An IPv6 address that carries
// an IPv4 one (mapped ::ffff:a.b.c.d, compatible ::a.b.c.d, or translated
// 64:ff9b::a.b.c.d) is judged as that IPv4 address.
bool isRefusedConnection(const QHostAddress &address);

} // namespace AddressCheck
