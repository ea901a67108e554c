#pragma once

#include <functional>

class AccountBox;
class QPushButton;

// Lists the friends of the typed account and lets the user pick one (the "好友" button).
// While it reads the friends and the window is open, the steps that would conflict
// with it cannot start; controls that another step holds stay that step's.
namespace FriendsList {

// What the friends list works on.
struct Controls {
    AccountBox *account;     // takes the friend picked; held meanwhile
    QPushButton *listButton; // "確定", held meanwhile
    QPushButton *start;      // "開始抓取", held meanwhile
    // Called once the friends' window (or the message) has closed.
    std::function<void()> closed;
};

void Run(const Controls &controls);

} // namespace FriendsList
