#include "SiteLogin.h"

#include "SecretPrompt.h"

#include "http/HttpFun.h"

#include <optional>

namespace SiteLogin {

Result LogIn(const QString &user)
{
    std::optional<QString> password;
    if (qEnvironmentVariableIsSet(PasswordVariable))
        password = qEnvironmentVariable(PasswordVariable);
    else
        password = SecretPrompt::Ask(QStringLiteral("%1 的登入密碼：").arg(user));
    if (!password)
        return Result::NoPassword;
    const QString reply = HttpFun::HttpLogin(user, *password);
    return HttpFun::LoginSucceeded(reply, user) ? Result::LoggedIn : Result::Refused;
}

} // namespace SiteLogin
