/*
 * Gets the password from the environment or a silent terminal prompt, posts the site's login form,
 * and reports through done, once the reply arrives, whether it shows the user logged in.
 */
#include "SiteLogin.h"

#include "SecretPrompt.h"
#include "SiteChoice.h"

#include "base/AlbumFun.h"
#include "http/Transfer.h"

#include <optional>

namespace SiteLogin {

void logIn(const QString &user, int stallMs, const std::function<void(Result)> &done)
{
    std::optional<QString> password;
    // A set variable wins over the prompt, even when it is empty.
    if (qEnvironmentVariableIsSet(PasswordVariable))
        password = qEnvironmentVariable(PasswordVariable);
    else
        password = SecretPrompt::ask(QStringLiteral("%1 的登入密碼：").arg(user));
    if (!password) {
        done(Result::NoPassword);
        return;
    }
    const std::shared_ptr<const AlbumSite> site = SiteChoice::site();
    const AlbumSite::Form form = site->loginForm(user, *password);
    Transfer *login = Transfer::post(form.address, form.referer, form.body);
    login->setStallTimeout(stallMs);
    // The lambda holds the site pointer so that it lives until the reply; deleteLater keeps
    // login's result readable inside the handler.
    QObject::connect(login, &Transfer::finished, login, [login, user, site, done] {
        login->deleteLater();
        const QString reply = AlbumFun::Utf8ToText(login->result().body);
        done(site->loggedIn(reply, user) ? Result::LoggedIn : Result::Refused);
    });
}

} // namespace SiteLogin
