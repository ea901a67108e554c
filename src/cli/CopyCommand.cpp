/*
 * Defines the copy command: its help texts, its option table and how its positional arguments fill
 * CliOptions. run hands the options to a CopyBatch, which the command owns and keeps alive while
 * the copy runs.
 */
#include "CopyCommand.h"

#include "CopyBatch.h"

using namespace Qt::StringLiterals;

namespace {

// The raw UTF-8 text is converted in usage(); help() places the option lines between it and
// CopyEnd.
const char CopyUsage[] = R"(用法：pixhaven-cli copy 帳號 [相簿 ...] [選項]
      pixhaven-cli copy --input-file 檔案 [選項]

把帳號的相簿抓到 輸出資料夾/帳號/相簿/，檔名、編號、下載紀錄與重試都與視窗版相同。
相簿以編號（見 albums 指令）或完整標題指定；不指定就抓全部相簿。
進度與訊息寫到標準錯誤；標準輸出只有 --dry-run 的清單與 --json 的事件。
)";

// It starts with a blank line so that it stands apart from the option list help() puts before it.
const char CopyEnd[] = R"(
需密碼的相簿沒有給密碼時會略過，並說明要加上的 -p 編號=密碼。按一次 Ctrl+C
（或送 SIGTERM、SIGHUP）停止新的下載、取消進行中的下載並記下已存的相片；
再按一次立刻結束。

中斷的下載會從斷掉的地方接著抓，不必加選項：重試時只要求其餘的部分
（Range，並以第一次回應的 ETag 或 Last-Modified 為 If-Range），相片已改變
就從頭抓。有下載紀錄時，停止或放棄的相片已收到的部分留在「檔名.pxkeep」，
下次抓同一本相簿時接著抓。

--write-xmp 在每張相片旁寫一個 XMP 檔（相片 Temple gate.jpg 的是
Temple gate.jpg.xmp），相片管理程式可從中讀到完整的註解（dc:title；
檔名放不下或去掉了字元時，dc:description 也是註解）、相片頁的網址
（dc:source）、相簿的網址（dc:relation）、相簿標題與帳號（pixhaven:Album、
pixhaven:Account）和寫入的時間（xmp:MetadataDate）。相片本身一個位元組也不改；
已有的 XMP 檔不會被取代。

有下載紀錄時，每張相片寫入時就算好它的雜湊（BLAKE2b-256）與大小，記在紀錄中，
verify 據此發現內容被改過的檔案。--link-duplicates 讓內容與帳號資料夾中已存
相片相同的相片成為那個檔案的硬連結（同一張圖在幾本相簿裡只占一份空間；不支援
硬連結的檔案系統照常另存一份）。連結的檔案是同一個檔案：改了一個，其他的也變。

範例：
  pixhaven-cli copy Kestrel "Trip to Kyoto" -o ~/Pictures --write-xmp
  pixhaven-cli copy Kestrel -o ~/Pictures --link-duplicates
  pixhaven-cli copy Kestrel 2 -o ~/Pictures   # 以 Ctrl+C 停止後再執行一次：
                                              # 只抓斷掉的檔案其餘的部分
)";

} // namespace

CopyCommand::CopyCommand()
    : Command(u"copy"_s, u"帳號 [相簿 ...]"_s,
              u"抓取相簿（以編號或完整標題指定，不指定就抓全部）"_s)
{
}

// Defined here, where CopyBatch is a complete type, so that the unique_ptr can delete it.
CopyCommand::~CopyCommand() = default;

QList<OptionTable::Option> CopyCommand::options() const
{
    using OptionTable::declare;
    // Options are listed in help order, with the shared OptionTable entries placed among them and
    // the common options last. An empty value name makes a switch whose spelling is printed alone,
    // and a "\n" in a description continues it indented under the description column.
    return QList<OptionTable::Option>{
               declare({u"o"_s, u"output"_s}, "資料夾", "下載資料夾（預設：目前的資料夾）"),
               declare(
                   {u"p"_s, u"password"_s}, "相簿=密碼",
                   "需密碼相簿的密碼（可重複；在第一個「=」處分開，\n標題含「=」的相簿請用編號）"),
               declare({u"password-file"_s}, "檔案",
                       "每行一組「相簿=密碼」（最多 1 MB，每行最多 16 KB）"),
               declare({u"j"_s, u"jobs"_s}, "N|auto",
                       "同時送給網站的請求數（相簿頁面與相片合計），1 到 "
                       "16；\nauto（預設）依網站的回應速度自動調整"),
               declare({u"max-jobs"_s}, "N", "auto 時同時請求數的上限，1 到 32（預設 16）"),
               declare({u"originals"_s}, "", "嘗試找尋原始圖檔"),
               declare({u"no-captions"_s}, "", "檔名不使用圖片註解"),
               declare({u"history"_s}, "檔案",
                       "下載紀錄資料庫（預設：與視窗程式相同的 UserDB.dat）；\n檔案不存在時建立它"),
               declare({u"no-history"_s}, "", "不查詢也不記錄下載紀錄"),
               declare({u"skip-existing"_s}, "",
                       "略過檔名已存在、大小與網站所報相同的相片\n（有下載紀錄時記錄為已存）"),
               declare({u"no-wait"_s}, "",
                       "另一個抓取作業正在寫入同一個帳號資料夾時，不等待，\n直接結束（結束碼 4）"),
               declare({u"refetch-missing"_s}, "",
                       "下載紀錄中有、檔案卻已不見的相片，重新抓到原本的檔名"),
               declare({u"input-file"_s}, "檔案",
                       "一次抓多個帳號：每行「帳號 [相簿 ...]」，# 起頭為註解；\n含空白的標題加引號"
                       "（最多 16 MB，每行最多 16 KB）"),
               OptionTable::login(),
               declare({u"dry-run"_s}, "",
                       "讀完每一頁，列出會存的檔案與網址，不抓相片、不動下載紀錄"),
               declare({u"write-index"_s}, "", "另在每個相簿資料夾寫 album.json 與 index.html"),
               declare({u"write-xmp"_s}, "",
                       "每張相片旁另寫 XMP 檔（檔名.xmp）：完整的註解、\n相片頁網址、相簿與帳號；"
                       "已在下載紀錄中的相片缺少時補寫"),
               declare({u"link-duplicates"_s}, "",
                       "與帳號資料夾中已存相片內容相同（雜湊與大小）的相片，\n存成那個檔案的硬連結"
                       "，不另占空間"),
               declare({u"limit-rate"_s}, "速率",
                       "整次下載每秒最多收的位元組數（可加 k、M：500k、1M）"),
               declare({u"sleep"_s}, "秒", "每個請求送出前先等待的秒數（可有小數）"),
               declare({u"retries"_s}, "N", "一張相片失敗後重試的次數，0 到 20（預設 4）"),
               OptionTable::timeout(),
               OptionTable::proxy(),
               OptionTable::quiet(),
               declare({u"v"_s, u"verbose"_s}, "",
                       "另外列出每本讀完的相簿、每次重試（原因與等待的秒數）、\n每個存好的檔案，"
                       "以及連線錯誤的原文"),
           } +
           OptionTable::commonOptions();
}

QString CopyCommand::usage() const
{
    return QString::fromUtf8(CopyUsage);
}

QString CopyCommand::usageEnd() const
{
    return QString::fromUtf8(CopyEnd);
}

// The accounts come from --input-file, or the first argument names the account and
// the others its albums.
bool CopyCommand::takeArguments(const QStringList &arguments, CliOptions &options,
                                QString *error) const
{
    // With --input-file the accounts come from the file, so any positional argument is refused
    // rather than merged.
    if (!options.inputFile.isEmpty()) {
        if (arguments.isEmpty())
            return true;
        *error = QStringLiteral("--input-file 與命令列上的帳號不能同時使用");
        return false;
    }
    if (arguments.isEmpty()) {
        *error = QStringLiteral("請指定帳號");
        return false;
    }
    // For example, "copy acct 2 'Trip to Kyoto'" gives account acct and albums ["2", "Trip to
    // Kyoto"]; giving no albums leaves the list empty.
    options.account = arguments.first();
    options.albums = arguments.mid(1);
    *error = CliArguments::accountProblem(options.account);
    return error->isEmpty();
}

void CopyCommand::run(const CliOptions &options, const ExitStatus::Finish &finish)
{
    // A second run replaces the earlier batch. The new batch keeps a reference to options, which
    // must outlive it.
    m_batch = std::make_unique<CopyBatch>(options);
    m_batch->start(finish);
}
