#pragma once
// Commands by name. Each subsystem registers the commands it has built under
// the names the menus use (`RemoveDuplicateVertices`, `ShowModelPropertiesWindow`,
// ...); the menu table looks each item's command up here, so an item whose
// command does not exist yet is shown greyed out instead of pretending to work.
// Every run of a registered command, however it is reached, ends by asking
// the view for a frame (the redraw model hook): a command may have changed
// what is drawn, and the view draws only when asked.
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

// Commands that take a number: one member of a family of menu items (a
// recent-file slot, a material row), a switch state or a preset index.
using ValueCommand = std::function<void(int value)>;
void RegisterValueCommand(const std::string& name, ValueCommand command);
const ValueCommand* FindValueCommand(const std::string& name);
bool RunValueCommand(const std::string& name, int value);

// Commands that take a path and a flag and report a result (ImportFile with
// its centring flag, AppendFile, PushRecentFile): what the shell's open paths
// (command line, drop, hand-over) call.
using PathCommand = std::function<int(const std::string& path, int flag)>;
void RegisterPathCommand(const std::string& name, PathCommand command);
const PathCommand* FindPathCommand(const std::string& name);

// True when a command of that name exists in any of the three kinds.
bool CommandExists(const std::string& name);
