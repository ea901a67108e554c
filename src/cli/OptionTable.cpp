#include "OptionTable.h"

using namespace Qt::StringLiterals;

namespace OptionTable {

namespace {

QList<Option> Declare()
{
    const auto o = [](QStringList names, const char *valueName, const char *description,
                      unsigned commands) {
        return Option{std::move(names), QString::fromUtf8(valueName),
                      QString::fromUtf8(description), commands};
    };
    return {
        o({u"o"_s, u"output"_s}, "資料夾", "下載資料夾（預設：目前的資料夾）", Copy),
        o({u"p"_s, u"password"_s}, "相簿=密碼",
          "需密碼相簿的密碼（可重複；在第一個「=」處分開，\n標題含「=」的相簿請用編號）", Copy),
        o({u"password-file"_s}, "檔案", "每行一組「相簿=密碼」（最多 1 MB，每行最多 16 KB）", Copy),
        o({u"j"_s, u"jobs"_s}, "N|auto",
          "同時送給網站的請求數（相簿頁面與相片合計），1 到 "
          "16；\nauto（預設）依網站的回應速度自動調整",
          Copy),
        o({u"max-jobs"_s}, "N", "auto 時同時請求數的上限，1 到 32（預設 16）", Copy),
        o({u"originals"_s}, "", "嘗試找尋原始圖檔", Copy),
        o({u"no-captions"_s}, "", "檔名不使用圖片註解", Copy),
        o({u"history"_s}, "檔案",
          "下載紀錄資料庫（預設：與視窗程式相同的 UserDB.dat）；\n檔案不存在時建立它", Copy),
        o({u"history"_s}, "檔案", "要檢查的下載紀錄資料庫（預設：與視窗程式相同的 UserDB.dat）",
          Verify),
        o({u"no-history"_s}, "", "不查詢也不記錄下載紀錄", Copy),
        o({u"skip-existing"_s}, "",
          "略過檔名已存在、大小與網站所報相同的相片\n（有下載紀錄時記錄為已存）", Copy),
        o({u"no-wait"_s}, "",
          "另一個抓取作業正在寫入同一個帳號資料夾時，不等待，\n直接結束（結束碼 4）", Copy),
        o({u"refetch-missing"_s}, "", "下載紀錄中有、檔案卻已不見的相片，重新抓到原本的檔名", Copy),
        o({u"input-file"_s}, "檔案",
          "一次抓多個帳號：每行「帳號 [相簿 ...]」，# 起頭為註解；\n含空白的標題加引號"
          "（最多 16 MB，每行最多 16 KB）",
          Copy),
        o({u"login"_s}, "使用者",
          "先以這個使用者登入相簿網站；密碼取自 PIXHAVEN_PASSWORD\n環境變數，沒有時在終端機上詢問"
          "（不顯示輸入）",
          Listings | Copy),
        o({u"dry-run"_s}, "", "讀完每一頁，列出會存的檔案與網址，不抓相片、不動下載紀錄", Copy),
        o({u"write-index"_s}, "", "另在每個相簿資料夾寫 album.json 與 index.html", Copy),
        o({u"write-xmp"_s}, "",
          "每張相片旁另寫 XMP 檔（檔名.xmp）：完整的註解、\n相片頁網址、相簿與帳號；"
          "已在下載紀錄中的相片缺少時補寫",
          Copy),
        o({u"link-duplicates"_s}, "",
          "與帳號資料夾中已存相片內容相同（雜湊與大小）的相片，\n存成那個檔案的硬連結，不另占空間",
          Copy),
        o({u"limit-rate"_s}, "速率", "整次下載每秒最多收的位元組數（可加 k、M：500k、1M）", Copy),
        o({u"sleep"_s}, "秒", "每個請求送出前先等待的秒數（可有小數）", Copy),
        o({u"retries"_s}, "N", "一張相片失敗後重試的次數，0 到 20（預設 4）", Copy),
        o({u"timeout"_s}, "秒", "收不到資料多久就算失敗，1 到 3600（預設 60）", Listings | Copy),
        o({u"proxy"_s}, "網址",
          "經由這個代理伺服器連線：http://主機[:埠] 或 主機:埠\n（預設：http_proxy 環境變數）",
          Listings | Copy),
        o({u"repair"_s}, "",
          "忘掉缺少、損壞或內容已變更的相片的紀錄，下次 copy 會\n"
          "重新抓取；損壞或變更的檔案移到同資料夾的 .damaged 資料夾",
          Verify),
        o({u"rehash"_s}, "",
          "沒有記錄雜湊的相片（舊版存的），檔案檢查完好時\n記下它現在的雜湊與大小", Verify),
        o({u"q"_s, u"quiet"_s}, "", "只顯示錯誤", Copy | Verify),
        o({u"v"_s, u"verbose"_s}, "",
          "另外列出每本讀完的相簿、每次重試（原因與等待的秒數）、\n每個存好的檔案，以及連線錯誤的原"
          "文",
          Copy),
        o({u"v"_s, u"verbose"_s}, "", "另外列出每個完好的檔案", Verify),
        o({u"json"_s}, "", "每筆結果或事件輸出一個 JSON 物件（標準輸出）", Commands_),
        o({u"config"_s}, "檔案",
          "讀這個設定檔（預設：$XDG_CONFIG_HOME/pixhaven/pixhaven-cli.conf；\n最多 1 MB，每行最多 "
          "16 KB）",
          Commands_),
        o({u"no-config"_s}, "", "不讀設定檔", Commands_),
        o({u"h"_s, u"help"_s}, "", "顯示說明", Everywhere),
        o({u"V"_s, u"version"_s}, "", "顯示版本與組建識別碼", Everywhere),
    };
}

} // namespace

const QList<Option> &All()
{
    static const QList<Option> options = Declare();
    return options;
}

unsigned CommandBit(CliOptions::Command command)
{
    switch (command) {
    case CliOptions::Command::None:
        break;
    case CliOptions::Command::Albums:
        return Albums;
    case CliOptions::Command::Friends:
        return Friends;
    case CliOptions::Command::Copy:
        return Copy;
    case CliOptions::Command::Verify:
        return Verify;
    }
    return NoCommand;
}

QList<Option> Of(CliOptions::Command command)
{
    QList<Option> options;
    for (const Option &option : All()) {
        if (option.commands & CommandBit(command))
            options.append(option);
    }
    return options;
}

QString Spelling(const Option &option)
{
    QStringList spelled;
    for (const QString &name : option.names)
        spelled.append((name.size() == 1 ? u"-"_s : u"--"_s) + name);
    return spelled.join(u", ");
}

} // namespace OptionTable
