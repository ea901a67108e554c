#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

class WriteProtection;

#include <memory>
#include <optional>
#include <utility>
#include <vector>

// A home folder of the test's own: HOME points at a new temporary folder and the XDG
// variables that could lead elsewhere are cleared, until the object goes. The user's
// data folder (~/.local/share) and pictures folder (~/Pictures) are then inside it.
class TestHome {
public:
    TestHome();
    ~TestHome();
    TestHome(const TestHome &) = delete;
    TestHome &operator=(const TestHome &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &relative) const { return m_dir.filePath(relative); }

    // Sets an environment variable until the object goes (an empty value clears it).
    void set(const char *name, const QByteArray &value);

private:
    QTemporaryDir m_dir;
    std::vector<std::pair<const char *, std::optional<QByteArray>>> m_saved;
};

// A folder that this process may not write into, as an installed program's folder is:
// made with the files given, then write-protected (WriteProtection) while the object
// lives.
class ReadOnlyFolder {
public:
    ReadOnlyFolder(const QString &path, const QMap<QString, QByteArray> &files);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder &) = delete;
    ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;

    // Whether the folder and its files were made.
    bool isMade() const { return m_made; }
    // Whether this process can no longer write into it (some file systems let root write
    // whatever it protects).
    bool isProtected() const;

    QString path() const { return m_path; }
    QString filePath(const QString &name) const { return m_path + u'/' + name; }

    // Every file below the folder (relative name → bytes), to show that nothing changed.
    QMap<QString, QByteArray> contents() const;

private:
    QString m_path;
    bool m_made = false;
    std::unique_ptr<WriteProtection> m_protection;
};
