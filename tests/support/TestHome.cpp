/*
 * TestHome points HOME at a temporary folder and clears the XDG variables. It records each
 * variable's earlier state so the destructor can restore it. ReadOnlyFolder writes the given
 * files, then write-protects the folder.
 */
#include "TestHome.h"

#include "TestFiles.h"
#include "WriteProtection.h"

#include <QDir>

TestHome::TestHome()
{
    set("HOME", m_dir.path().toLocal8Bit());
    for (const char *name :
         {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        set(name, QByteArray());
}

TestHome::~TestHome()
{
    // Back in the opposite order, so a variable set twice ends as it was at the start.
    for (auto saved = m_saved.rbegin(); saved != m_saved.rend(); ++saved) {
        if (saved->second)
            qputenv(saved->first, *saved->second);
        else
            qunsetenv(saved->first);
    }
}

void TestHome::set(const char *name, const QByteArray &value)
{
    // The value is saved before it changes, or nullopt when the variable is unset, so restoring
    // can tell an unset variable from an empty one.
    m_saved.emplace_back(name, qEnvironmentVariableIsSet(name)
                                   ? std::optional<QByteArray>(qgetenv(name))
                                   : std::nullopt);
    if (value.isEmpty())
        qunsetenv(name);
    else
        qputenv(name, value);
}

ReadOnlyFolder::ReadOnlyFolder(const QString &path, const QMap<QString, QByteArray> &files)
    : m_path(path)
{
    if (!QDir().mkpath(path))
        return;
    for (auto file = files.begin(); file != files.end(); ++file) {
        // After any failed write the folder stays unprotected and isMade() stays false.
        if (!writeFile(filePath(file.key()), file.value()))
            return;
    }
    m_made = true;
    // Protection comes only after every file is written, since new files could not be created in a
    // protected folder.
    m_protection = std::make_unique<WriteProtection>(path);
}

ReadOnlyFolder::~ReadOnlyFolder() = default;

bool ReadOnlyFolder::isProtected() const
{
    return m_protection && m_protection->isActive();
}

QMap<QString, QByteArray> ReadOnlyFolder::contents() const
{
    return filesBelow(m_path);
}
