/*
 * Picks the first reason that applies: a refused address, a non-2xx status (0 meaning none), the
 * network error, a cut-off body, and otherwise a complete 2xx reply that was not kept.
 */
#include "FetchFailure.h"

namespace FetchFailure {

QString describe(const Transfer::Result &result)
{
    if (!result.refused.isEmpty())
        return QStringLiteral("拒絕的位址 ") + result.refused;
    if (result.status != 0 && (result.status < 200 || result.status >= 300))
        return QStringLiteral("HTTP %1").arg(result.status);
    if (!result.error.isEmpty())
        return result.error;
    if (!result.complete)
        return result.status ? QStringLiteral("HTTP %1，傳輸中斷").arg(result.status)
                             : QStringLiteral("沒有回應");
    return QStringLiteral("HTTP %1，不是圖片或影音檔").arg(result.status);
}

} // namespace FetchFailure
