#pragma once

#include <QString>

// One web address split into the pieces a request needs. Only "http://" is known;
// everything after the host is one piece of text, with no decoding.
//
// SetURL assigns only the fields that its steps reach, so a second address without a
// port keeps the port of the first, and one without any '/' keeps the earlier Referer,
// File, Script and Path.
class URLStruct {
public:
    void SetURL(const QString &address);

    // The address exactly as passed to SetURL.
    QString URL() const { return m_url; }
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

private:
    QString m_url;
    QString m_referer;
    QString m_host;
    QString m_script;
    int m_port = 80;
    QString m_file;
    QString m_path;
};
