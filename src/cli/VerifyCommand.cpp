#include "VerifyCommand.h"

#include "Console.h"
#include "ExitStatus.h"

#include "db/DBFun.h"
#include "db/HistoryAudit.h"
#include "settings/ProgramFile.h"
#include "settings/ProgramHome.h"
#include "site/ImageCheck.h"
#include "site/PhotoNaming.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const char VerifyUsage[] = R"(用法：pixhaven-cli verify [帳號 ...] [選項]

檢查下載紀錄的每一筆（或所列帳號的）：檔案在、大小不是零、內容以圖片或影音檔開頭。
列出缺少與損壞的檔案並總結；全部完好時結束狀態為 0，否則為 1。
)";

enum class Fault { None, Missing, Empty, Damaged, Outside };

const QString DamagedFolder = u".damaged"_s;

// A row whose file lies outside its account's folder is left alone: a history may come
// from elsewhere, and its paths must not lead verify to files that are not the program's.
Fault Check(const HistoryAudit::Row &row)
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
    return ImageCheck::IsPictureOrMedia(head) ? Fault::None : Fault::Damaged;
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
    return ProgramHome::DatabasePath(ProgramFile::ProgramPath());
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

int Verify(const CliOptions &options)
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
    QStringList forget;
    int missing = 0;
    int damaged = 0;
    int outside = 0;
    for (const HistoryAudit::Row &row : *rows) {
        const Fault fault = Check(row);
        if (fault == Fault::None) {
            if (options.verbose)
                Report(options, row, fault, QString());
            continue;
        }
        if (fault == Fault::Outside) {
            ++outside;
            Report(options, row, fault, QString());
            continue;
        }
        ++(fault == Fault::Missing ? missing : damaged);
        QString movedTo;
        if (options.repair) {
            forget.append(row.address);
            if (fault != Fault::Missing)
                movedTo = MoveAside(row.fileName);
        }
        Report(options, row, fault, movedTo);
    }
    if (options.repair && !forget.isEmpty() && !HistoryAudit::Forget(path, forget)) {
        Console::Error(QStringLiteral("無法修改下載紀錄 %1，紀錄沒有變更").arg(path));
        return ExitStatus::CannotWrite;
    }
    const int status = missing + damaged + outside > 0 ? ExitStatus::NotAllSaved : ExitStatus::Done;
    if (options.json) {
        Console::OutJson({{u"event"_s, u"end"_s},
                          {u"checked"_s, rows->size()},
                          {u"missing"_s, missing},
                          {u"damaged"_s, damaged},
                          {u"outside"_s, outside},
                          {u"forgotten"_s, forget.size()},
                          {u"status"_s, status}});
    } else if (!options.quiet) {
        QString summary = QStringLiteral("檢查 %1 筆下載紀錄：缺少 %2 個檔案，損壞 %3 個")
                              .arg(rows->size())
                              .arg(missing)
                              .arg(damaged);
        if (outside > 0)
            summary += QStringLiteral("，%1 筆的檔案在帳號資料夾外（不檢查也不移動）").arg(outside);
        if (options.repair)
            summary += QStringLiteral("；已忘掉 %1 筆紀錄（損壞的檔案移到旁邊的 %2 資料夾），"
                                      "下次 copy 會重新抓取")
                           .arg(forget.size())
                           .arg(DamagedFolder);
        else if (status != ExitStatus::Done)
            summary += QStringLiteral("；用 --repair 忘掉這些紀錄，下次 copy 會重新抓取");
        Console::Note(summary);
    }
    return status;
}

} // namespace

QString VerifyCommand::name() const
{
    return u"verify"_s;
}

QString VerifyCommand::arguments() const
{
    return u"[帳號 ...]"_s;
}

QString VerifyCommand::summary() const
{
    return u"檢查下載紀錄中的每個檔案，--repair 修復"_s;
}

QList<OptionTable::Option> VerifyCommand::options() const
{
    using OptionTable::Declare;
    return QList<OptionTable::Option>{
               Declare({u"history"_s}, "檔案",
                       "要檢查的下載紀錄資料庫（預設：與視窗程式相同的 UserDB.dat）"),
               Declare({u"repair"_s}, "",
                       "忘掉缺少或損壞的相片的紀錄，下次 copy 會重新抓取；\n損壞的檔案移到同資"
                       "料夾的 .damaged 資料夾"),
               OptionTable::Quiet(),
               Declare({u"v"_s, u"verbose"_s}, "", "另外列出每個完好的檔案"),
           } +
           OptionTable::CommonOptions();
}

QString VerifyCommand::usage() const
{
    return QString::fromUtf8(VerifyUsage);
}

bool VerifyCommand::takeArguments(const QStringList &arguments, CliOptions &options,
                                  QString *error) const
{
    options.accounts = arguments;
    for (const QString &account : arguments) {
        *error = CliArguments::AccountProblem(account);
        if (!error->isEmpty())
            return false;
    }
    return true;
}

void VerifyCommand::run(const CliOptions &options, const ExitStatus::Finish &finish)
{
    finish(Verify(options));
}
