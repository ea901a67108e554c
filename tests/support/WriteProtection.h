#pragma once

#include <QFileDevice>
#include <QString>

// Takes away this process's right to write a file or folder while the object lives: by
// its permission bits, or for root, whom permission bits do not stop, by the file
// system's immutable attribute. isActive() says whether that worked.
class WriteProtection {
public:
    explicit WriteProtection(const QString &path);
    ~WriteProtection();

    WriteProtection(const WriteProtection &) = delete;
    WriteProtection &operator=(const WriteProtection &) = delete;

    bool isActive() const { return m_active; }

private:
    QString m_path;
    QFileDevice::Permissions m_permissions;
    bool m_immutable = false;
    bool m_active = false;
};
