#pragma once

#include <QString>
#include <QUrl>

// When a redirect is followed, the same for every request: a 301, 302, 303, 305, 307 or
// 308 response with a Location, up to MaxHops of them in one request. The address each
// hop leads to is also put to the address rule (AddressCheck) before anything is sent
// there.
namespace RedirectRule {

inline constexpr int MaxHops = 50;

// Whether a response of this status is a redirect that is followed (given a Location).
bool isFollowedStatus(int status);

// Why the hop from `from` to `to` is not taken, after `hops` already taken; empty when
// it may be. Past MaxHops the request fails. A request that carries a secret (a
// password in its form, or cookies) is not sent on from https to plain http, where
// anyone on the way could read it.
QString refusal(const QUrl &from, const QUrl &to, int hops, bool carriesSecret);

// Whether the redirect turns a form post into a GET without its form: 301, 302 and 303
// do, as browsers do; 307 and 308 send the form again.
bool dropsForm(int status);

} // namespace RedirectRule
