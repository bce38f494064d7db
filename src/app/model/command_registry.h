#pragma once
// Commands by name. Each subsystem registers the commands it has built under
// the names the menus use (`RemoveDuplicateVertices`, `ShowModelPropertiesWindow`,
// ...); the menu table looks each item's command up here, so an item whose
// command does not exist yet is shown greyed out instead of pretending to work.
#include <functional>
#include <string>
#include <vector>

using Command = std::function<void()>;

// Registers or replaces a command.
void RegisterCommand(const std::string& name, Command command);
// Null when no command of that name is registered.
const Command* FindCommand(const std::string& name);
// Runs the command; false when it does not exist.
bool RunCommand(const std::string& name);
std::vector<std::string> RegisteredCommandNames();
