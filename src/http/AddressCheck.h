#pragma once

#include <QString>
#include <QUrl>

// Which addresses the program refuses to fetch when a page or a redirect names them: any
// scheme but http and https, and hosts that are this machine or a private network, so
// that a page cannot make the program read from local services. Host names are not
// resolved here; names other than "localhost" (and names under ".localhost") pass. The
// proxy the program is set to use is no address from a page and is not checked.
namespace AddressCheck {

// Whether the address is refused: a scheme other than http or https (none at all
// included), no host, or a refused host (IsRefusedHost).
bool IsRefusedAddress(const QUrl &address);

// Whether requests are made with the scheme: http and https, letter case aside.
bool IsFetchedScheme(const QString &scheme);

// Whether the host is refused: loopback (127.0.0.0/8, ::1, "localhost", names ending in
// ".localhost"), link-local (169.254.0.0/16, fe80::/10), private (10.0.0.0/8,
// 172.16.0.0/12, 192.168.0.0/16, fc00::/7) or unspecified (0.0.0.0/8, ::); an IPv6 form
// of an IPv4 address is judged as that address. Numbers are read in every form the
// system's resolver reads ("127.1", "2130706433", "0x7f.0.0.1"); brackets around an IPv6
// address, trailing dots and letter case make no difference. An empty host is refused.
bool IsRefusedHost(const QString &host);

} // namespace AddressCheck
