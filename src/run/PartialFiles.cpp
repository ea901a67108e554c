#include "PartialFiles.h"

#include "CopyEntry.h"

#include "base/SinkFile.h"
#include "db/RunHistory.h"
#include "site/PhotoNaming.h"

#include <QFile>
#include <QFileInfo>

namespace {

QString keptName(const QString &temporary)
{
    return temporary.chopped(PhotoNaming::TemporarySuffix.size()) + PhotoNaming::KeptSuffix;
}

// Whether the kept file a journal names may be this program's own, for the photo whose
// temporary file is `temporary`: an ordinary file under the kept suffix in its folder.
bool isKeptBeside(const QString &kept, const QString &temporary)
{
    const QFileInfo file(kept);
    return kept.endsWith(PhotoNaming::KeptSuffix) &&
           file.absolutePath() == QFileInfo(temporary).absolutePath() && !file.isSymLink() &&
           file.isFile();
}

QByteArray headOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(Transfer::HeadBytes) : QByteArray();
}

} // namespace

PartialFiles::PartialFiles() = default;
PartialFiles::~PartialFiles() = default;

std::unique_ptr<SinkFile> PartialFiles::reopen(const QString &temporary, const QString &address,
                                               RunHistory *history)
{
    if (!m_parts.contains(temporary) && !adopt(temporary, address, history))
        return nullptr;
    auto file = std::make_unique<SinkFile>(temporary);
    // A link put at the name meanwhile is not written through.
    if (!QFileInfo(temporary).isSymLink() && file->open(QIODevice::WriteOnly | QIODevice::Append) &&
        file->size() == m_parts[temporary].rest.from)
        return file;
    // Out of the way of a new temporary file.
    m_parts.remove(temporary);
    file->close();
    QFile::remove(temporary);
    return nullptr;
}

// The part an earlier run kept for the address, moved to the temporary file.
bool PartialFiles::adopt(const QString &temporary, const QString &address, RunHistory *history)
{
    const std::optional<PendingJournal::Note> note =
        history && history->journal() ? history->journal()->takePart(address) : std::nullopt;
    if (!note || !isKeptBeside(note->tempName, temporary))
        return false;
    const QString &kept = note->tempName;
    if (QFileInfo(kept).size() != note->part->bytes || !QFile::rename(kept, temporary)) {
        QFile::remove(kept);
        return false;
    }
    m_parts.insert(temporary, {address,
                               note->albumKey,
                               {note->part->bytes, note->part->validator, note->part->total,
                                headOf(temporary)}});
    return true;
}

Transfer *PartialFiles::request(const QString &address, SinkFile &file) const
{
    const auto part = m_parts.constFind(file.fileName());
    if (part == m_parts.cend())
        return Transfer::get(address, Transfer::Kind::File, &file);
    return Transfer::getRest(address, &file, part->rest);
}

void PartialFiles::keepOrRemove(const CopyEntry &entry, SinkFile &file,
                                const Transfer::Result &result)
{
    const bool written = (!file.isOpen() || file.finish()) && file.systemError() == 0;
    const bool cut = !result.complete && result.bytes > 0 && !result.validator.isEmpty() &&
                     (result.length < 0 || result.bytes < result.length);
    if (written && cut && QFileInfo(file.fileName()).size() == result.bytes) {
        m_parts.insert(file.fileName(),
                       {entry.address,
                        entry.albumKey,
                        {result.bytes, result.validator, result.length, result.head}});
        return;
    }
    m_parts.remove(file.fileName());
    file.remove();
}

void PartialFiles::keepForLater(const QString &temporary, RunHistory *history)
{
    const auto found = m_parts.constFind(temporary);
    if (found == m_parts.cend())
        return;
    const Part part = *found;
    m_parts.erase(found);
    const QString kept = keptName(temporary);
    const QFileInfo there(kept);
    // A photo saved meanwhile (under another entry of the same address) needs no part.
    if (!history || part.albumKey.isEmpty() || history->isKnown(part.address).value_or(true) ||
        there.exists() || there.isSymLink() || !QFile::rename(temporary, kept)) {
        QFile::remove(temporary);
        return;
    }
    // No run would know a part the journal did not take.
    const PendingJournal::Part noted{part.rest.validator, part.rest.from, part.rest.total};
    if (!history->journal() || !history->journal()->add({part.address, part.albumKey, QString(),
                                                         kept, ContentDigest(), noted}))
        QFile::remove(kept);
}

void PartialFiles::keepAllForLater(RunHistory *history)
{
    for (const QString &temporary : m_parts.keys())
        keepForLater(temporary, history);
}
