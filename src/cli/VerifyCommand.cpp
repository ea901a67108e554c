/*
 * Implements the verify command synchronously. It reads the history rows, limited to the named
 * accounts when any are given, and checks each row's file on disk. It tallies what it finds and
 * reports each problem row as it goes. Under --repair it collects rows to forget and moves files
 * aside; under --rehash it collects fresh digests. Both kinds of history change are written after
 * the loop, and a summary and the exit status follow.
 */
#include "VerifyCommand.h"

#include "Console.h"
#include "ExitStatus.h"

#include "base/ContentHash.h"
#include "db/DBFun.h"
#include "db/HistoryAudit.h"
#include "settings/ProgramFile.h"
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

namespace {

const char VerifyUsage[] = R"(用法：pixhaven-cli verify [帳號 ...] [選項]

檢查下載紀錄的每一筆（或所列帳號的）：檔案在、大小不是零、內容以圖片或影音檔開頭，
紀錄有雜湊時內容也與存下時相同（不同的是「已變更」）。列出缺少、損壞與已變更的檔案
並總結；全部完好時結束狀態為 0，否則為 1。舊版存的、沒有雜湊的紀錄照舊檢查，並計為
「沒有雜湊」；--rehash 為其中完好的記下現在的雜湊。

範例：
  pixhaven-cli verify Kestrel --rehash
  pixhaven-cli verify --repair; pixhaven-cli copy Kestrel -o ~/Pictures
)";

// Outside marks a row whose path lies outside its account's folder; that file is never opened.
enum class Fault { None, Missing, Empty, Damaged, Changed, Outside };

const QString DamagedFolder = u".damaged"_s;

// A row whose file lies outside its account's folder is left alone: a history may come
// from elsewhere, and its paths must not lead verify to files that are not the program's.
// A file whose content was recorded is read whole and must still hold exactly that; with
// `rehash`, a whole file without a recorded content has it taken into *taken.
Fault check(const HistoryAudit::Row &row, bool rehash, std::optional<ContentDigest> *taken)
{
    const QString &path = row.fileName;
    if (!PhotoNaming::isRecordedInAccountFolder(row.account, path))
        return Fault::Outside;
    QFile file(path);
    // isFile is false for a directory too, so a path naming a folder counts as missing.
    if (!QFileInfo(path).isFile())
        return Fault::Missing;
    if (file.size() == 0)
        return Fault::Empty;
    if (!file.open(QIODevice::ReadOnly))
        return Fault::Damaged;
    // Only the head is read for the type test; a file shorter than FirstBytesRead gives a shorter
    // head.
    const QByteArray head = file.read(ImageCheck::FirstBytesRead);
    if (!ImageCheck::isPictureOrMedia(head))
        return Fault::Damaged;
    // A row without a recorded content passes on the head test alone. The digest for --rehash is
    // taken only after the file has passed. If ofFile gives nullopt, taken stays empty and the row
    // is not rehashed.
    if (!row.content.isValid()) {
        if (rehash)
            *taken = ContentHash::ofFile(path);
        return Fault::None;
    }
    // A different size cannot match the digest, so the whole file is hashed only when the sizes
    // agree.
    if (file.size() != row.content.size)
        return Fault::Changed;
    const std::optional<ContentDigest> content = ContentHash::ofFile(path);
    // A file that opened and passed the head test but cannot be hashed whole counts as damaged,
    // not changed.
    if (!content)
        return Fault::Damaged;
    return *content == row.content ? Fault::None : Fault::Changed;
}

// These names are the JSON event values; faultText gives the words of the text output.
QString faultName(Fault fault)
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

QString faultText(Fault fault)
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
QString moveAside(const QString &path)
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath() + u'/' + DamagedFolder;
    QString target = folder + u'/' + info.fileName();
    // On a name clash it tries "a_1.jpg", "a_2.jpg" and so on. completeBaseName keeps everything
    // before the last dot, so "x.tar.gz" becomes "x.tar_1.gz"; a name without a suffix gets no
    // trailing dot.
    for (int n = 1; QFileInfo::exists(target); ++n)
        target = folder + u'/' + info.completeBaseName() + u'_' + QString::number(n) +
                 (info.suffix().isEmpty() ? QString() : u'.' + info.suffix());
    // On failure of either step the caller gets no path and reports the row without "movedTo".
    if (!QDir().mkpath(folder) || !QFile::rename(path, target))
        return QString();
    return target;
}

QString historyPath(const CliOptions &options)
{
    // The given file is made absolute so messages name it in full; otherwise the path is the
    // database path ProgramHome derives from the program's own path.
    if (!options.history.isEmpty())
        return QFileInfo(options.history).absoluteFilePath();
    return ProgramHome::databasePath(ProgramFile::programPath());
}

void report(const CliOptions &options, const HistoryAudit::Row &row, Fault fault,
            const QString &movedTo)
{
    // One JSON object per row; movedTo appears only when a file was actually moved.
    if (options.json) {
        QJsonObject object{{u"event"_s, faultName(fault)},
                           {u"account"_s, row.account},
                           {u"address"_s, row.address},
                           {u"path"_s, row.fileName}};
        if (!movedTo.isEmpty())
            object.insert(u"movedTo"_s, movedTo);
        Console::outJson(object);
        return;
    }
    QString line = faultText(fault) + u'\t' + row.fileName;
    if (!movedTo.isEmpty())
        line += QStringLiteral("\t已移到 %1").arg(movedTo);
    Console::out(line);
}

// The accounts named that have no photo in the history: likely misspelt.
QStringList unknownAccounts(const QStringList &accounts, const QList<HistoryAudit::Row> &rows)
{
    QStringList unknown;
    for (const QString &account : accounts) {
        // Case-insensitive, so "kestrel" matches rows of "Kestrel". With no accounts named, the
        // list is empty.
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
    // Addresses of the rows --repair drops from the history.
    QStringList forget;
    QHash<QString, ContentDigest> rehashed; // address -> the content taken now

    // Unhashed rows are not counted, so a whole file without a digest leaves the status at 0.
    int faults() const { return missing + damaged + changed + outside; }
};

void count(Tally &tally, Fault fault)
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

void checkRow(const CliOptions &options, const HistoryAudit::Row &row, Tally &tally)
{
    std::optional<ContentDigest> taken;
    const Fault fault = check(row, options.rehash, &taken);
    // Every row without a recorded content counts as unhashed, whatever its outcome, except
    // Outside rows, whose files are never examined.
    if (!row.content.isValid() && fault != Fault::Outside)
        ++tally.unhashed;
    // taken is set only for whole files under --rehash. Rows sharing an address keep the last
    // digest.
    if (taken)
        tally.rehashed.insert(row.address, *taken);
    count(tally, fault);
    if (fault == Fault::None) {
        if (options.verbose)
            report(options, row, fault, QString());
        return;
    }
    QString movedTo;
    // Outside rows are never forgotten or moved, even with --repair. A missing file is forgotten
    // with nothing to move. A failed move still forgets the row.
    if (options.repair && fault != Fault::Outside) {
        tally.forget.append(row.address);
        if (fault != Fault::Missing)
            movedTo = moveAside(row.fileName);
    }
    report(options, row, fault, movedTo);
}

void summarize(const CliOptions &options, qsizetype checked, const Tally &tally, int status)
{
    if (options.json) {
        Console::outJson({{u"event"_s, u"end"_s},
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
    // --quiet drops only the text summary; the JSON end event is always written, and problem rows
    // are still listed.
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
    // Outside rows count toward status 1 although --repair leaves them alone.
    if (options.repair)
        summary += QStringLiteral("；已忘掉 %1 筆紀錄（損壞或變更的檔案移到旁邊的 %2 資料夾），"
                                  "下次 copy 會重新抓取")
                       .arg(tally.forget.size())
                       .arg(DamagedFolder);
    else if (status != ExitStatus::Done)
        summary += QStringLiteral("；用 --repair 忘掉這些紀錄，下次 copy 會重新抓取");
    Console::note(summary);
}

int verify(const CliOptions &options)
{
    const QString path = historyPath(options);
    const std::optional<QList<HistoryAudit::Row>> rows =
        HistoryAudit::readRows(path, options.accounts);
    // An unreadable history ends with the usage status before any file is checked.
    if (!rows) {
        Console::error(QStringLiteral("無法讀取下載紀錄 %1（用 --history 指定檔案）").arg(path));
        return ExitStatus::Usage;
    }
    // Any named account with no row at all stops the command before any file is checked.
    if (const QStringList unknown = unknownAccounts(options.accounts, *rows); !unknown.isEmpty()) {
        Console::error(QStringLiteral("下載紀錄 %1 中沒有這些帳號的相片：%2（請檢查拼法）")
                           .arg(path, unknown.join(QStringLiteral("、"))));
        return ExitStatus::NotListed;
    }
    Tally tally;
    // Rows are checked and reported in readRows' order. Files are moved aside inside this loop,
    // before the history is written below.
    for (const HistoryAudit::Row &row : *rows)
        checkRow(options, row, tally);
    // Each write is skipped when it has nothing to do. recordContents runs only after forget has
    // succeeded or was skipped.
    const bool written =
        (tally.forget.isEmpty() || HistoryAudit::forget(path, tally.forget)) &&
        (tally.rehashed.isEmpty() || HistoryAudit::recordContents(path, tally.rehashed));
    if (!written) {
        Console::error(QStringLiteral("無法修改下載紀錄 %1，紀錄沒有變更").arg(path));
        return ExitStatus::CannotWrite;
    }
    // Status 1 follows from any missing, damaged, changed or outside row, even after --repair has
    // handled them.
    const int status = tally.faults() > 0 ? ExitStatus::NotAllSaved : ExitStatus::Done;
    summarize(options, rows->size(), tally, status);
    return status;
}

} // namespace

VerifyCommand::VerifyCommand()
    : Command(u"verify"_s, u"[帳號 ...]"_s, u"檢查下載紀錄中的每個檔案，--repair 修復"_s)
{
}

QList<OptionTable::Option> VerifyCommand::options() const
{
    using OptionTable::declare;
    return QList<OptionTable::Option>{
               declare({u"history"_s}, "檔案",
                       "要檢查的下載紀錄資料庫（預設：與視窗程式相同的 UserDB.dat）"),
               declare({u"repair"_s}, "",
                       "忘掉缺少、損壞或內容已變更的相片的紀錄，下次 copy 會\n"
                       "重新抓取；損壞或變更的檔案移到同資料夾的 .damaged 資料夾"),
               declare({u"rehash"_s}, "",
                       "沒有記錄雜湊的相片（舊版存的），檔案檢查完好時\n記下它現在的雜湊與大小"),
               OptionTable::quiet(),
               declare({u"v"_s, u"verbose"_s}, "", "另外列出每個完好的檔案"),
           } +
           OptionTable::commonOptions();
}

QString VerifyCommand::usage() const
{
    return QString::fromUtf8(VerifyUsage);
}

// Every argument is taken as an account name and stored before it is checked. The first name with
// a non-empty problem text stops the parse with that text in *error.
bool VerifyCommand::takeArguments(const QStringList &arguments, CliOptions &options,
                                  QString *error) const
{
    options.accounts = arguments;
    for (const QString &account : arguments) {
        *error = CliArguments::accountProblem(account);
        if (!error->isEmpty())
            return false;
    }
    return true;
}

void VerifyCommand::run(const CliOptions &options, const ExitStatus::Finish &finish)
{
    // verify does all its work before returning, so finish is called synchronously.
    finish(verify(options));
}
