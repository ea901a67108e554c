/*
 * A test fixture around DemoSite. start creates the site once per test program. beginCase resets
 * it and makes a new temporary folder for each test, and endCase resets it again. folder and path
 * need beginCase to have run, since the folder does not exist before that.
 */
#include "DemoCopy.h"

#include "db/DBFun.h"
#include "site/DefaultSite.h"

using namespace Qt::StringLiterals;

bool DemoCopy::start(const QStringList &arguments)
{
    m_site = std::make_unique<DemoSite>(arguments);
    return m_site->isRunning();
}

bool DemoCopy::beginCase()
{
    // Replacing the pointer destroys the previous case's QTemporaryDir, which removes its folder.
    m_dir = std::make_unique<QTemporaryDir>();
    // && stops early, so validity is not checked when the reset fails.
    return m_site->reset() && m_dir->isValid();
}

void DemoCopy::endCase()
{
    m_site->reset();
}

QString DemoCopy::folder() const
{
    return m_dir->path();
}

QString DemoCopy::path(const QString &relative) const
{
    return m_dir->filePath(relative);
}

CopyOptions DemoCopy::options(const QList<CopyAlbum> &albums, const QString &folder, int jobs) const
{
    CopyOptions options;
    options.site = std::make_shared<DefaultSite>();
    options.account = u"Kestrel"_s;
    options.targetFolder = path(folder);
    options.albums = albums;
    options.jobs = jobs;
    options.retryDelayUnit = 10;
    return options;
}

bool DemoCopy::useFreshHistory(CopyOptions &options, const QString &historyPath)
{
    options.historyPath = historyPath;
    if (DBFun::CreateSchema(historyPath))
        return true;
    // On failure the path is cleared so the run copies without a history.
    options.historyPath.clear();
    return false;
}
