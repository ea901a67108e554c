/*
 * Builds the tool's help, each command's option list and the version text. Left parts are measured
 * in terminal columns with Console::charColumns, so each Chinese character counts as two. A left
 * part too wide for its column pushes the description onto the next line, indented to that column.
 */
#include "HelpText.h"

#include "Command.h"
#include "Console.h"

#include "settings/ProgramFile.h"

namespace HelpText {

namespace {

// Where the descriptions of the options begin.
constexpr int DescriptionColumn = 28;

// Where the summaries of the commands begin.
constexpr int SummaryColumn = 26;

const char ToolUsage[] = R"(用法：pixhaven-cli 指令 [引數] [選項]

不開視窗，把相簿網站上一個帳號的相簿複製到本機的資料夾。

指令：
)";

const char ToolCommandHelp[] = R"(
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

// Sums the columns of each character: "帳號" is 4 and "-o" is 2.
int width(const QString &text)
{
    int columns = 0;
    for (QChar character : text)
        columns += Console::charColumns(character);
    return columns;
}

// Spaces that take the text to the column, or a line break and the column's indent
// when the text reaches it.
QString toColumn(const QString &text, int column)
{
    // At least two spaces must remain before the column. With column 28, a 27-column left part
    // breaks the line, a 26-column one gets 2 spaces, and a 20-column one gets 8.
    if (width(text) + 2 > column)
        return u'\n' + QString(column, u' ');
    return QString(column - width(text), u' ');
}

} // namespace

QString optionLines(const QList<OptionTable::Option> &options)
{
    QString lines = QStringLiteral("\n選項：\n");
    const QString indent(DescriptionColumn, u' ');
    for (const OptionTable::Option &option : options) {
        QString left = QStringLiteral("  ") + OptionTable::spelling(option);
        // An option without a value name shows only its spelling.
        if (!option.valueName.isEmpty())
            left += u' ' + option.valueName;
        left += toColumn(left, DescriptionColumn);
        // Each line break in a description is followed by the 28-space indent, so its later lines
        // stay in the description column.
        lines += left + QString(option.description).replace(u'\n', u'\n' + indent) + u'\n';
    }
    return lines;
}

QString tool(const CommandList &commands)
{
    QString help = QString::fromUtf8(ToolUsage);
    for (const std::unique_ptr<Command> &command : commands) {
        // For example, "  copy 帳號 [相簿 ...]" measures 22 columns; 22 + 2 fits within SummaryColumn
        // 26, so 4 spaces come before the summary.
        const QString left = QStringLiteral("  ") + command->name() + u' ' + command->arguments();
        help += left + toColumn(left, SummaryColumn) + command->summary() + u'\n';
    }
    return help + QString::fromUtf8(ToolCommandHelp) + optionLines(OptionTable::toolOptions()) +
           QString::fromUtf8(ToolEnd);
}

QString version()
{
    const QString identity = ProgramFile::readIdentity(ProgramFile::programPath());
    // PIXHAVEN_VERSION is joined to the literals around it at compile time; an identity that
    // cannot be read prints a placeholder instead.
    return QStringLiteral("pixhaven-cli " PIXHAVEN_VERSION "\n組建識別碼：") +
           (identity.isEmpty() ? QStringLiteral("（無法讀取）") : identity);
}

} // namespace HelpText
