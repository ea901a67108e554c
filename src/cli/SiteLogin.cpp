#include "SiteLogin.h"

#include "SecretPrompt.h"

#include "base/AlbumFun.h"
#include "http/HttpFun.h"
#include "http/Transfer.h"

#include <optional>

namespace SiteLogin {

void LogIn(const QString &user, int stallMs, const std::function<void(Result)> &done)
{
    std::optional<QString> password;
    if (qEnvironmentVariableIsSet(PasswordVariable))
        password = qEnvironmentVariable(PasswordVariable);
    else
        password = SecretPrompt::Ask(QStringLiteral("%1 的登入密碼：").arg(user));
    if (!password) {
        done(Result::NoPassword);
        return;
    }
    Transfer *login = Transfer::PostLogin(user, *password);
    login->setStallTimeout(stallMs);
    QObject::connect(login, &Transfer::finished, login, [login, user, done] {
        login->deleteLater();
        const QString reply = AlbumFun::Utf8ToText(login->result().body);
        done(HttpFun::LoginSucceeded(reply, user) ? Result::LoggedIn : Result::Refused);
    });
}

} // namespace SiteLogin
