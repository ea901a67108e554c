/*
 * Rules for following redirects, one hop at a time: which statuses count, why a hop is refused,
 * and which statuses turn a post into a GET.
 */
#include "RedirectRule.h"

#include <QList>

namespace RedirectRule {

bool isFollowedStatus(int status)
{
    static const QList<int> Followed = {301, 302, 303, 305, 307, 308};
    return Followed.contains(status);
}

QString refusal(const QUrl &from, const QUrl &to, int hops, bool carriesSecret)
{
    if (hops >= MaxHops)
        return QStringLiteral("重新導向超過 %1 次").arg(MaxHops);
    // Only https to http counts, letter case aside; every other pair of schemes passes.
    const bool downgrade = from.scheme().compare(u"https", Qt::CaseInsensitive) == 0 &&
                           to.scheme().compare(u"http", Qt::CaseInsensitive) == 0;
    if (downgrade && carriesSecret)
        return QStringLiteral("拒絕從加密連線轉往未加密的網址：") + to.toString();
    return QString();
}

bool dropsForm(int status)
{
    return status == 301 || status == 302 || status == 303;
}

} // namespace RedirectRule
