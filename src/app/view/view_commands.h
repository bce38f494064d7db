#pragma once
// The view's menu and toggle commands, registered under the names the main
// menu and the bottom toggles use.

void RegisterViewCommands();
