#include "VerifyCommand.h"

#include "Console.h"
#include "ExitStatus.h"

#include "base/ContentHash.h"
#include "db/DBFun.h"
#include "db/HistoryAudit.h"
#include "settings/ProgramHome.h"
#include "site/ImageCheck.h"
#include "site/PhotoNaming.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonObject>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace VerifyCommand {

namespace {

enum class Fault { None, Missing, Empty, Damaged, Changed, Outside };

const QString DamagedFolder = u".damaged"_s;

// A row whose file lies outside its account's folder is left alone: a history may come
// from elsewhere, and its paths must not lead verify to files that are not the program's.
// A file whose content was recorded is read whole and must still hold exactly that; with
// `rehash`, a whole file without a recorded content has it taken into *taken.
Fault Check(const HistoryAudit::Row &row, bool rehash, std::optional<ContentDigest> *taken)
{
    const QString &path = row.fileName;
    if (!PhotoNaming::IsRecordedInAccountFolder(row.account, path))
        return Fault::Outside;
    QFile file(path);
    if (!QFileInfo(path).isFile())
        return Fault::Missing;
    if (file.size() == 0)
        return Fault::Empty;
    if (!file.open(QIODevice::ReadOnly))
        return Fault::Damaged;
    const QByteArray head = file.read(ImageCheck::FirstBytesRead);
    if (!ImageCheck::IsPictureOrMedia(head))
        return Fault::Damaged;
    if (!row.content.isValid()) {
        if (rehash)
            *taken = ContentHash::OfFile(path);
        return Fault::None;
    }
    if (file.size() != row.content.size)
        return Fault::Changed;
    const std::optional<ContentDigest> content = ContentHash::OfFile(path);
    if (!content)
        return Fault::Damaged;
    return *content == row.content ? Fault::None : Fault::Changed;
}

QString FaultName(Fault fault)
{
    switch (fault) {
    case Fault::None:
        break;
    case Fault::Missing:
        return u"missing"_s;
    case Fault::Empty:
        return u"empty"_s;
    case Fault::Damaged:
        return u"damaged"_s;
    case Fault::Changed:
        return u"changed"_s;
    case Fault::Outside:
        return u"outside"_s;
    }
    return u"ok"_s;
}

QString FaultText(Fault fault)
{
    switch (fault) {
    case Fault::None:
        break;
    case Fault::Missing:
        return u"缺少"_s;
    case Fault::Empty:
        return u"空檔"_s;
    case Fault::Damaged:
        return u"損壞"_s;
    case Fault::Changed:
        return u"已變更"_s;
    case Fault::Outside:
        return u"帳號資料夾外"_s;
    }
    return u"完好"_s;
}

// Moves the file into the ".damaged" folder beside it; the new path, empty on failure.
QString MoveAside(const QString &path)
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath() + u'/' + DamagedFolder;
    QString target = folder + u'/' + info.fileName();
    for (int n = 1; QFileInfo::exists(target); ++n)
        target = folder + u'/' + info.completeBaseName() + u'_' + QString::number(n) +
                 (info.suffix().isEmpty() ? QString() : u'.' + info.suffix());
    if (!QDir().mkpath(folder) || !QFile::rename(path, target))
        return QString();
    return target;
}

QString HistoryPath(const CliOptions &options)
{
    if (!options.history.isEmpty())
        return QFileInfo(options.history).absoluteFilePath();
    return ProgramHome::DatabasePath();
}

void Report(const CliOptions &options, const HistoryAudit::Row &row, Fault fault,
            const QString &movedTo)
{
    if (options.json) {
        QJsonObject object{{u"event"_s, FaultName(fault)},
                           {u"account"_s, row.account},
                           {u"address"_s, row.address},
                           {u"path"_s, row.fileName}};
        if (!movedTo.isEmpty())
            object.insert(u"movedTo"_s, movedTo);
        Console::OutJson(object);
        return;
    }
    QString line = FaultText(fault) + u'\t' + row.fileName;
    if (!movedTo.isEmpty())
        line += QStringLiteral("\t已移到 %1").arg(movedTo);
    Console::Out(line);
}

// The accounts named that have no photo in the history: likely misspelt.
QStringList Unknown(const QStringList &accounts, const QList<HistoryAudit::Row> &rows)
{
    QStringList unknown;
    for (const QString &account : accounts) {
        const bool found = std::any_of(rows.cbegin(), rows.cend(), [&account](const auto &row) {
            return row.account.compare(account, Qt::CaseInsensitive) == 0;
        });
        if (!found)
            unknown.append(account);
    }
    return unknown;
}

// What the rows came to.
struct Tally {
    int missing = 0;
    int damaged = 0; // empty files included
    int changed = 0;
    int outside = 0;
    int unhashed = 0; // rows without a recorded content, checked as before
    QStringList forget;
    QHash<QString, ContentDigest> rehashed; // address -> the content taken now

    int faults() const { return missing + damaged + changed + outside; }
};

void Count(Tally &tally, Fault fault)
{
    switch (fault) {
    case Fault::None:
        break;
    case Fault::Missing:
        ++tally.missing;
        break;
    case Fault::Empty:
    case Fault::Damaged:
        ++tally.damaged;
        break;
    case Fault::Changed:
        ++tally.changed;
        break;
    case Fault::Outside:
        ++tally.outside;
        break;
    }
}

void CheckRow(const CliOptions &options, const HistoryAudit::Row &row, Tally &tally)
{
    std::optional<ContentDigest> taken;
    const Fault fault = Check(row, options.rehash, &taken);
    if (!row.content.isValid() && fault != Fault::Outside)
        ++tally.unhashed;
    if (taken)
        tally.rehashed.insert(row.address, *taken);
    Count(tally, fault);
    if (fault == Fault::None) {
        if (options.verbose)
            Report(options, row, fault, QString());
        return;
    }
    QString movedTo;
    if (options.repair && fault != Fault::Outside) {
        tally.forget.append(row.address);
        if (fault != Fault::Missing)
            movedTo = MoveAside(row.fileName);
    }
    Report(options, row, fault, movedTo);
}

void Summarize(const CliOptions &options, qsizetype checked, const Tally &tally, int status)
{
    if (options.json) {
        Console::OutJson({{u"event"_s, u"end"_s},
                          {u"checked"_s, checked},
                          {u"missing"_s, tally.missing},
                          {u"damaged"_s, tally.damaged},
                          {u"changed"_s, tally.changed},
                          {u"outside"_s, tally.outside},
                          {u"unhashed"_s, tally.unhashed},
                          {u"rehashed"_s, tally.rehashed.size()},
                          {u"forgotten"_s, tally.forget.size()},
                          {u"status"_s, status}});
        return;
    }
    if (options.quiet)
        return;
    QString summary = QStringLiteral("檢查 %1 筆下載紀錄：缺少 %2 個檔案，損壞 %3 個，已變更 %4 個")
                          .arg(checked)
                          .arg(tally.missing)
                          .arg(tally.damaged)
                          .arg(tally.changed);
    if (tally.outside > 0)
        summary +=
            QStringLiteral("，%1 筆的檔案在帳號資料夾外（不檢查也不移動）").arg(tally.outside);
    if (tally.unhashed > 0)
        summary += options.rehash
                       ? QStringLiteral("；%1 筆沒有雜湊，已為其中 %2 個完好的檔案記下雜湊")
                             .arg(tally.unhashed)
                             .arg(tally.rehashed.size())
                       : QStringLiteral("；%1 筆沒有雜湊（用 --rehash 記下）").arg(tally.unhashed);
    if (options.repair)
        summary += QStringLiteral("；已忘掉 %1 筆紀錄（損壞或變更的檔案移到旁邊的 %2 資料夾），"
                                  "下次 copy 會重新抓取")
                       .arg(tally.forget.size())
                       .arg(DamagedFolder);
    else if (status != ExitStatus::Done)
        summary += QStringLiteral("；用 --repair 忘掉這些紀錄，下次 copy 會重新抓取");
    Console::Note(summary);
}

} // namespace

int Run(const CliOptions &options)
{
    const QString path = HistoryPath(options);
    const std::optional<QList<HistoryAudit::Row>> rows =
        HistoryAudit::ReadRows(path, options.accounts);
    if (!rows) {
        Console::Error(QStringLiteral("無法讀取下載紀錄 %1（用 --history 指定檔案）").arg(path));
        return ExitStatus::Usage;
    }
    if (const QStringList unknown = Unknown(options.accounts, *rows); !unknown.isEmpty()) {
        Console::Error(QStringLiteral("下載紀錄 %1 中沒有這些帳號的相片：%2（請檢查拼法）")
                           .arg(path, unknown.join(QStringLiteral("、"))));
        return ExitStatus::NotListed;
    }
    Tally tally;
    for (const HistoryAudit::Row &row : *rows)
        CheckRow(options, row, tally);
    const bool written =
        (tally.forget.isEmpty() || HistoryAudit::Forget(path, tally.forget)) &&
        (tally.rehashed.isEmpty() || HistoryAudit::RecordContents(path, tally.rehashed));
    if (!written) {
        Console::Error(QStringLiteral("無法修改下載紀錄 %1，紀錄沒有變更").arg(path));
        return ExitStatus::CannotWrite;
    }
    const int status = tally.faults() > 0 ? ExitStatus::NotAllSaved : ExitStatus::Done;
    Summarize(options, rows->size(), tally, status);
    return status;
}

} // namespace VerifyCommand
