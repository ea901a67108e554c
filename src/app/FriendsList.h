#pragma once

class Form1;

// Lists the friends of the typed account and lets the user pick one (the "好友" button).
// While it reads the friends and the window is open, the steps that would conflict
// with it cannot start; controls that another step holds stay that step's.
namespace FriendsList {
void Run(Form1 &form);
} // namespace FriendsList
