#include "HelpText.h"

#include "settings/ProgramFile.h"

namespace HelpText {

namespace {

const char ToolHelp[] = R"(用法：pixhaven-cli 指令 帳號 [引數] [選項]

不開視窗，把相簿網站上一個帳號的相簿複製到本機的資料夾。

指令：
  albums 帳號             列出帳號的相簿：編號、需密碼的記號、標題
  friends 帳號            列出帳號的好友：帳號與顯示的名稱
  copy 帳號 [相簿 ...]    抓取相簿（以編號或完整標題指定，不指定就抓全部）

選項：
  --help                  顯示說明；寫在指令之後顯示該指令的說明
  --version               顯示版本與組建識別碼

結束狀態：
  0    每張相片都已存好或已在下載紀錄中
  1    有相片下載失敗，或相簿的密碼錯誤
  2    引數或輸入有誤
  3    無法列出帳號的相簿（網站連不上、沒有相簿），或登入失敗
  4    資料夾或檔案無法寫入
  130  以 Ctrl+C 中斷

連線依 http_proxy 環境變數使用代理伺服器，與視窗版相同。
)";

const char AlbumsHelp[] = R"(用法：pixhaven-cli albums 帳號 [選項]

列出帳號的相簿，一行一本：編號（第一本為 1）、需密碼的記號、標題。
copy 指令以這個編號或完整標題指定相簿。

選項：
  --json                  每本相簿輸出一個 JSON 物件：number、title（不含記號）、
                          locked、address、cover
  --login 使用者          先以這個使用者登入相簿網站（密碼見 copy --help）
  --help                  顯示這段說明
)";

const char FriendsHelp[] = R"(用法：pixhaven-cli friends 帳號 [選項]

列出帳號的好友，一行一位：好友的帳號與顯示的名稱。

選項：
  --json                  每位好友輸出一個 JSON 物件：account、name
  --login 使用者          先以這個使用者登入相簿網站（密碼見 copy --help）
  --help                  顯示這段說明
)";

const char CopyHelp[] = R"(用法：pixhaven-cli copy 帳號 [相簿 ...] [選項]

把帳號的相簿抓到 輸出資料夾/帳號/相簿/，檔名、編號、下載紀錄與重試都與視窗版相同。
相簿以編號（見 albums 指令）或完整標題指定；不指定就抓全部相簿。

選項：
  -o, --output 資料夾     下載資料夾（預設：目前的資料夾）
  -p, --password 相簿=密碼
                          需密碼相簿的密碼（可重複；在第一個「=」處分開，
                          標題含「=」的相簿請用編號）
  --password-file 檔案    每行一組「相簿=密碼」
  -j, --jobs N            同時進行的下載數，1 到 16（預設 4）
  --originals             嘗試找尋原始圖檔
  --no-captions           檔名不使用圖片註解
  --history 檔案          下載紀錄資料庫（預設：與視窗程式相同的 UserDB.dat；
                          檔案不存在時不建立，也不記錄）
  --no-history            不查詢也不記錄下載紀錄
  --login 使用者          先以這個使用者登入相簿網站；密碼取自 PIXHAVEN_PASSWORD
                          環境變數，沒有時在終端機上詢問（不顯示輸入）
  --dry-run               讀完每一頁，列出會存的檔案與網址，不抓相片、不動下載紀錄
  --write-index           另在每個相簿資料夾寫 album.json 與 index.html
  -q                      不顯示進度列，只輸出一般的文字行
  --json                  每個事件輸出一個 JSON 物件
  --help                  顯示這段說明

需密碼的相簿沒有給密碼時會略過並說明。按一次 Ctrl+C 停止新的下載、取消進行中的
下載並記下已存的相片；再按一次立刻結束。
)";

} // namespace

QString For(CliOptions::Command command)
{
    switch (command) {
    case CliOptions::Command::None:
        break;
    case CliOptions::Command::Albums:
        return QString::fromUtf8(AlbumsHelp);
    case CliOptions::Command::Friends:
        return QString::fromUtf8(FriendsHelp);
    case CliOptions::Command::Copy:
        return QString::fromUtf8(CopyHelp);
    }
    return QString::fromUtf8(ToolHelp);
}

QString Version()
{
    const QString identity = ProgramFile::ReadIdentity(ProgramFile::ProgramPath());
    return QStringLiteral("pixhaven-cli " PIXHAVEN_VERSION "\n組建識別碼：") +
           (identity.isEmpty() ? QStringLiteral("（無法讀取）") : identity);
}

} // namespace HelpText
