#include "PendingJournal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

#include <algorithm>
#include <optional>

namespace {

const QString JournalInfix = QStringLiteral("-pending-");

// "<journal>.lock"
QString lockPath(const QString &journal)
{
    return journal + QStringLiteral(".lock");
}

// A name no other history opens its journal under: the process, then a random number
// (a killed process's number may come back for another process).
QString journalPath(const QString &databasePath)
{
    return databasePath + JournalInfix + QString::number(QCoreApplication::applicationPid()) +
           QLatin1Char('-') + QString::number(QRandomGenerator::global()->generate(), 16);
}

QByteArray noteLine(const PendingJournal::Note &note)
{
    QJsonObject object{
        {QStringLiteral("address"), note.address},
        {QStringLiteral("key"), note.albumKey},
        {QStringLiteral("file"), note.fileName},
        {QStringLiteral("temp"), note.tempName},
    };
    if (note.content.isValid()) {
        object.insert(QStringLiteral("hash"), QString::fromLatin1(note.content.hash.toHex()));
        object.insert(QStringLiteral("size"), note.content.size);
    }
    if (note.part) {
        object.insert(QStringLiteral("validator"), QString::fromLatin1(note.part->validator));
        object.insert(QStringLiteral("bytes"), note.part->bytes);
        object.insert(QStringLiteral("total"), note.part->total);
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

// A kept part's validator and lengths; nullopt when the line names none, or names one
// that cannot be continued.
std::optional<PendingJournal::Part> parsePart(const QJsonObject &object)
{
    const QJsonValue validator = object.value(QLatin1String("validator"));
    const QJsonValue bytes = object.value(QLatin1String("bytes"));
    const QJsonValue total = object.value(QLatin1String("total"));
    if (!validator.isString() || validator.toString().isEmpty() || !bytes.isDouble() ||
        !total.isDouble())
        return std::nullopt;
    const PendingJournal::Part part{validator.toString().toLatin1(), bytes.toInteger(),
                                    total.toInteger(-1)};
    if (part.bytes <= 0 || (part.total >= 0 && part.total <= part.bytes))
        return std::nullopt;
    return part;
}

// The note of a whole line; nullopt for a line cut short or otherwise unreadable.
std::optional<PendingJournal::Note> parseLine(const QByteArray &line)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const auto text = [&](const char *key) { return object.value(QLatin1String(key)); };
    for (const char *key : {"address", "key", "file", "temp"}) {
        if (!text(key).isString())
            return std::nullopt;
    }
    PendingJournal::Note note{text("address").toString(),
                              text("key").toString(),
                              text("file").toString(),
                              text("temp").toString(),
                              {},
                              parsePart(object)};
    if (note.address.isEmpty() || (note.part ? note.tempName : note.fileName).isEmpty())
        return std::nullopt;
    // Notes written before contents were hashed have none.
    const QByteArray hash = QByteArray::fromHex(text("hash").toString().toLatin1());
    if (hash.size() == ContentHash::Bytes && text("size").isDouble())
        note.content = {hash, qint64(text("size").toDouble())};
    return note;
}

QList<PendingJournal::Note> readNotes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<PendingJournal::Note> notes;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (const std::optional<PendingJournal::Note> note = parseLine(line))
            notes.append(*note);
    }
    return notes;
}

} // namespace

PendingJournal::PendingJournal(const QString &databasePath)
    : m_path(journalPath(databasePath)), m_lock(lockPath(m_path)), m_file(m_path)
{
    // Held for as long as the history is open, however long that is.
    m_lock.setStaleLockTime(0);
}

PendingJournal::~PendingJournal()
{
    if (!m_file.isOpen())
        return;
    m_file.close();
    if (m_notes.isEmpty())
        m_file.remove();
    m_lock.unlock();
}

bool PendingJournal::add(const Note &note)
{
    if (!m_file.isOpen() && !start())
        return false;
    const QByteArray line = noteLine(note);
    if (m_file.write(line) != line.size() || !m_file.flush())
        return false;
    m_notes.append(note);
    return true;
}

void PendingJournal::remove(const QStringList &addresses)
{
    const QSet<QString> gone(addresses.cbegin(), addresses.cend());
    const qsizetype removed =
        m_notes.removeIf([&](const Note &note) { return gone.contains(note.address); });
    if (removed == 0)
        return;
    if (m_notes.isEmpty())
        m_file.resize(0);
    else
        rewrite();
}

std::optional<PendingJournal::Note> PendingJournal::takePart(const QString &address)
{
    const auto part = std::find_if(m_notes.cbegin(), m_notes.cend(), [&](const Note &note) {
        return note.part && note.address == address;
    });
    if (part == m_notes.cend())
        return std::nullopt;
    const Note taken = *part;
    remove({address});
    return taken;
}

bool PendingJournal::holdsParts() const
{
    return std::any_of(m_notes.cbegin(), m_notes.cend(),
                       [](const Note &note) { return note.part.has_value(); });
}

void PendingJournal::settleAbandoned(const QString &databasePath, PendingJournal &keeper,
                                     const std::function<bool(const QList<Note> &)> &settle)
{
    const QFileInfo database(databasePath);
    const QRegularExpression journalName(
        QStringLiteral("^%1%2\\d+-[0-9a-f]+$")
            .arg(QRegularExpression::escape(database.fileName()), JournalInfix));
    const QDir folder = database.absoluteDir();
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden)) {
        if (!journalName.match(name).hasMatch())
            continue;
        const QString journal = folder.filePath(name);
        QLockFile lock(lockPath(journal));
        lock.setStaleLockTime(0);
        // A lock held by a live process: that history is still open.
        if (!lock.tryLock(0))
            continue;
        QList<Note> notes = readNotes(journal);
        bool partsMoved = true;
        notes.removeIf([&](const Note &note) {
            if (note.part)
                partsMoved = keeper.add(note) && partsMoved;
            return note.part.has_value();
        });
        if (settle(notes) && partsMoved)
            QFile::remove(journal);
    }
}

// Takes the lock first, so that no other process ever sees the journal unlocked while
// this history is open.
bool PendingJournal::start()
{
    return (m_lock.isLocked() || m_lock.tryLock(0)) &&
           m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
}

// Replaces the journal by one holding the notes still needed, in one rename, so that a
// kill at any moment leaves either the old lines or the new ones. When that fails the
// old lines stay, which is harmless: settling a line again adds no second row, and a
// dropped photo's file was never renamed into place.
void PendingJournal::rewrite()
{
    QSaveFile replacement(m_path);
    if (!replacement.open(QIODevice::WriteOnly))
        return;
    for (const Note &note : std::as_const(m_notes))
        replacement.write(noteLine(note));
    if (!replacement.commit())
        return;
    m_file.close();
    m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
}
