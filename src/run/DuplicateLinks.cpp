/*
 * Links a new photo name to an existing file with the same content instead of writing a second
 * copy. Candidates come from files this run saved, recorded through saved, and from files the
 * history lists. Each candidate is checked before it is linked to.
 */
#include "DuplicateLinks.h"

#include "base/AlbumFun.h"
#include "db/RunHistory.h"
#include "site/PhotoNaming.h"

#include <QFileInfo>
#include <QStringList>

DuplicateLinks::DuplicateLinks(const QString &targetFolder, const QString &account)
    : m_targetFolder(targetFolder), m_account(account)
{
}

bool DuplicateLinks::link(const ContentDigest &content, const QString &name, RunHistory *history)
{
    if (!content.isValid())
        return false;
    // This run's own files are tried before the history's.
    QStringList candidates = m_saved.values(content.hash);
    if (history)
        candidates += history->filesWithContent(content);
    for (const QString &file : std::as_const(candidates)) {
        // A name is never linked to itself, and a failed link moves on to the next candidate.
        if (file != name && holds(file, content) && AlbumFun::LinkToFreeName(file, name))
            return true;
    }
    return false;
}

void DuplicateLinks::saved(const ContentDigest &content, const QString &file)
{
    if (content.isValid())
        m_saved.insert(content.hash, file);
}

// A history's rows are outside input: only a plain file inside the account folder, no
// link that leads elsewhere, is ever linked to.
bool DuplicateLinks::holds(const QString &file, const ContentDigest &content) const
{
    const QFileInfo info(file);
    // The cheap checks of place, kind and size come before the rehash, which reads the whole file.
    if (!PhotoNaming::isInsideAccountFolder(m_targetFolder, m_account, file) ||
        !PhotoNaming::isRecordedInAccountFolder(m_account, file) || info.isSymLink() ||
        !info.isFile() || info.size() != content.size)
        return false;
    return ContentHash::ofFile(file) == content;
}
