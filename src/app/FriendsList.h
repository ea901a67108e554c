#pragma once

#include <functional>
#include <memory>

class AccountBox;
class AlbumSite;
class QPushButton;

// Lists the friends of the typed account and lets the user pick one (the "好友" button).
// While it reads the friends and the window is open, the account box and "確定" are held,
// so no listing starts meanwhile; controls that another step holds stay that step's. The
// window (or the message) opens without a loop of its own: the step ends when it closes.
namespace FriendsList {

// What the friends list works on.
struct Controls {
    std::shared_ptr<const AlbumSite> site;
    AccountBox *account;     // takes the friend picked; held meanwhile
    QPushButton *listButton; // "確定", held meanwhile
    // Called once the friends' window (or the message) has closed.
    std::function<void()> closed;
};

void run(const Controls &controls);

} // namespace FriendsList
