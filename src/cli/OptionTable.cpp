/*
 * Declares options as plain Option values whose help text is UTF-8, so it can hold Chinese. help()
 * and version() are made in one place and shared by toolOptions() and commonOptions().
 */
#include "OptionTable.h"

using namespace Qt::StringLiterals;

namespace OptionTable {

namespace {

Option help()
{
    return declare({u"h"_s, u"help"_s}, "", "顯示說明");
}

Option version()
{
    return declare({u"V"_s, u"version"_s}, "", "顯示版本與組建識別碼");
}

} // namespace

Option declare(QStringList names, const char *valueName, const char *description)
{
    // Both texts are decoded as UTF-8; an empty valueName leaves the option a flag that takes no
    // value.
    return Option{std::move(names), QString::fromUtf8(valueName), QString::fromUtf8(description)};
}

QList<Option> toolOptions()
{
    return {help(), version()};
}

Option login()
{
    return declare(
        {u"login"_s}, "使用者",
        "先以這個使用者登入相簿網站；密碼取自 PIXHAVEN_PASSWORD\n環境變數，沒有時在終端機"
        "上詢問（不顯示輸入）");
}

Option timeout()
{
    return declare({u"timeout"_s}, "秒", "收不到資料多久就算失敗，1 到 3600（預設 60）");
}

Option proxy()
{
    return declare(
        {u"proxy"_s}, "網址",
        "經由這個代理伺服器連線：http://主機[:埠] 或 主機:埠\n（預設：http_proxy 環境變數）");
}

Option quiet()
{
    return declare({u"q"_s, u"quiet"_s}, "", "只顯示錯誤");
}

QList<Option> commonOptions()
{
    return {
        declare({u"json"_s}, "", "每筆結果或事件輸出一個 JSON 物件（標準輸出）"),
        declare({u"config"_s}, "檔案",
                "讀這個設定檔（預設：$XDG_CONFIG_HOME/pixhaven/pixhaven-cli.conf；\n最多 1 "
                "MB，每行最多 16 KB）"),
        declare({u"no-config"_s}, "", "不讀設定檔"),
        help(),
        version(),
    };
}

QString longName(const Option &option)
{
    // The last name is the long one because callers list the one-letter name first; an option with
    // only a long name returns that name.
    return option.names.last();
}

QString spelling(const Option &option)
{
    QStringList spelled;
    for (const QString &name : option.names)
        spelled.append((name.size() == 1 ? u"-"_s : u"--"_s) + name);
    return spelled.join(u", ");
}

} // namespace OptionTable
