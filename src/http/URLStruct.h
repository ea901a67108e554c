#pragma once

#include <QString>

// One web address split into the pieces a request needs. A leading "scheme://" names
// the scheme (letter case aside); an address without one is taken as http. Everything
// after the host is one piece of text, with no decoding.
//
// SetURL assigns only the fields that its steps reach, so a second address without a
// scheme or port keeps those of the first, and one without any '/' keeps the earlier
// Referer, File, Script and Path. An address that names its scheme starts from that
// scheme's own port (80 for http, 443 for https).
class URLStruct {
public:
    void SetURL(const QString &address);

    // The address exactly as passed to SetURL.
    QString URL() const { return m_url; }
    // The scheme in small letters, without "://"; "http" on a new record.
    QString Scheme() const { return m_scheme; }
    // Host (with ":port" when named) and folder, without scheme or trailing '/'.
    QString Referer() const { return m_referer; }
    // The host name without port.
    QString Host() const { return m_host; }
    // The object path from the first '/' after the host, query included.
    QString Script() const { return m_script; }
    // The port; 80 on a new record.
    int PortNumber() const { return m_port; }
    // The text after the last '/', query included.
    QString File() const { return m_file; }
    // Script less its trailing File: the folder part, ending in '/'.
    QString Path() const { return m_path; }

    // The port a scheme's requests go to when the address names none; 0 for a scheme
    // that no request is made with.
    static int DefaultPort(const QString &scheme);

private:
    QString takeScheme(const QString &address);

    QString m_url;
    QString m_scheme = QStringLiteral("http");
    QString m_referer;
    QString m_host;
    QString m_script;
    int m_port = 80;
    QString m_file;
    QString m_path;
};
