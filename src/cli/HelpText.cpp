#include "HelpText.h"

#include "Console.h"
#include "OptionTable.h"

#include "settings/ProgramFile.h"

namespace HelpText {

namespace {

// Where the descriptions of the options begin.
constexpr int DescriptionColumn = 28;

const char ToolUsage[] = R"(用法：pixhaven-cli 指令 [引數] [選項]

不開視窗，把相簿網站上一個帳號的相簿複製到本機的資料夾。

指令：
  albums 帳號             列出帳號的相簿：編號、需密碼的記號、標題
  friends 帳號            列出帳號的好友：帳號與顯示的名稱
  copy 帳號 [相簿 ...]    抓取相簿（以編號或完整標題指定，不指定就抓全部）
  verify [帳號 ...]       檢查下載紀錄中的每個檔案，--repair 修復

「pixhaven-cli 指令 --help」顯示該指令的說明與選項。
)";

const char ToolEnd[] = R"(
結束狀態：
  0    每張相片都已存好或已在下載紀錄中（沒有密碼的需密碼相簿略過不算；
       verify：每個檔案都完好）
  1    有相片下載失敗、有相簿無法讀取，或指名或給了密碼的需密碼相簿打不開
       （verify：有檔案缺少或損壞）
  2    引數有誤，或設定檔、輸入檔、密碼檔無法讀取、有誤或超過上限
       （verify：下載紀錄無法讀取）
  3    無法列出帳號：網站連不上、帳號不存在、沒有相簿或好友名單，或登入失敗；
       抓取中連續 10 個請求都連不上網站（已存的相片都已記錄，
       再執行一次即可接續）；verify：下載紀錄中沒有所列帳號的相片
  4    下載資料夾、檔案或下載紀錄無法寫入，或加了 --no-wait 而另一個抓取作業
       正在寫入同一個帳號資料夾
  129  收到 SIGHUP 而停止（同 Ctrl+C）
  130  以 Ctrl+C 中斷
  143  收到 SIGTERM 而停止（同 Ctrl+C）

連線經由 --proxy 或 http_proxy 環境變數所指的代理伺服器。
設定檔：$XDG_CONFIG_HOME/pixhaven/pixhaven-cli.conf（每行「選項 = 值」）。
帳號名稱至少 2 個字元、最多 256 位元組，不能含控制字元。
)";

const char AlbumsUsage[] = R"(用法：pixhaven-cli albums 帳號 [選項]

列出帳號的相簿，一行一本：編號（第一本為 1）、需密碼的記號、標題。
copy 指令以這個編號或完整標題指定相簿。--json 時每本相簿一個物件：
number、title（不含記號）、locked、address、cover。
)";

const char FriendsUsage[] = R"(用法：pixhaven-cli friends 帳號 [選項]

列出帳號的好友，一行一位：好友的帳號與顯示的名稱（--json：account、name）。
)";

const char CopyUsage[] = R"(用法：pixhaven-cli copy 帳號 [相簿 ...] [選項]
      pixhaven-cli copy --input-file 檔案 [選項]

把帳號的相簿抓到 輸出資料夾/帳號/相簿/，檔名、編號、下載紀錄與重試都與視窗版相同。
相簿以編號（見 albums 指令）或完整標題指定；不指定就抓全部相簿。
進度與訊息寫到標準錯誤；標準輸出只有 --dry-run 的清單與 --json 的事件。
)";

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

const char VerifyUsage[] = R"(用法：pixhaven-cli verify [帳號 ...] [選項]

檢查下載紀錄的每一筆（或所列帳號的）：檔案在、大小不是零、內容以圖片或影音檔開頭，
紀錄有雜湊時內容也與存下時相同（不同的是「已變更」）。列出缺少、損壞與已變更的檔案
並總結；全部完好時結束狀態為 0，否則為 1。舊版存的、沒有雜湊的紀錄照舊檢查，並計為
「沒有雜湊」；--rehash 為其中完好的記下現在的雜湊。

範例：
  pixhaven-cli verify Kestrel --rehash
  pixhaven-cli verify --repair; pixhaven-cli copy Kestrel -o ~/Pictures
)";

int Width(const QString &text)
{
    int columns = 0;
    for (QChar character : text)
        columns += Console::CharColumns(character);
    return columns;
}

QString OptionLines(CliOptions::Command command)
{
    QString lines = QStringLiteral("\n選項：\n");
    for (const OptionTable::Option &option : OptionTable::Of(command)) {
        QString left = QStringLiteral("  ") + OptionTable::Spelling(option);
        if (!option.valueName.isEmpty())
            left += u' ' + option.valueName;
        const QString indent(DescriptionColumn, u' ');
        if (Width(left) + 2 > DescriptionColumn)
            left += u'\n' + indent;
        else
            left += QString(DescriptionColumn - Width(left), u' ');
        lines += left + QString(option.description).replace(u'\n', u'\n' + indent) + u'\n';
    }
    return lines;
}

} // namespace

QString For(CliOptions::Command command)
{
    QString head;
    QString tail;
    switch (command) {
    case CliOptions::Command::None:
        head = QString::fromUtf8(ToolUsage);
        tail = QString::fromUtf8(ToolEnd);
        break;
    case CliOptions::Command::Albums:
        head = QString::fromUtf8(AlbumsUsage);
        break;
    case CliOptions::Command::Friends:
        head = QString::fromUtf8(FriendsUsage);
        break;
    case CliOptions::Command::Copy:
        head = QString::fromUtf8(CopyUsage);
        tail = QString::fromUtf8(CopyEnd);
        break;
    case CliOptions::Command::Verify:
        head = QString::fromUtf8(VerifyUsage);
        break;
    }
    return head + OptionLines(command) + tail;
}

QString Version()
{
    const QString identity = ProgramFile::ReadIdentity(ProgramFile::ProgramPath());
    return QStringLiteral("pixhaven-cli " PIXHAVEN_VERSION "\n組建識別碼：") +
           (identity.isEmpty() ? QStringLiteral("（無法讀取）") : identity);
}

} // namespace HelpText
