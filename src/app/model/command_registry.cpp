/*
 * Keeps one command per name in a function-local static map. The map is built on first use, so
 * registrations made during start-up always find it constructed. Because it is a std::map,
 * RegisteredCommandNames returns the names in sorted order.
 */
#include "app/model/command_registry.h"

#include <map>

namespace {
std::map<std::string, Command>& Commands() {
  static std::map<std::string, Command> commands;
  return commands;
}
}  // namespace

void RegisterCommand(const std::string& name, Command command) {
  Commands()[name] = std::move(command);
}

const Command* FindCommand(const std::string& name) {
  auto it = Commands().find(name);
  // An empty std::function counts as not registered.
  return it == Commands().end() || !it->second ? nullptr : &it->second;
}

bool RunCommand(const std::string& name) {
  const Command* c = FindCommand(name);
  if (!c) return false;
  (*c)();
  return true;
}

std::vector<std::string> RegisteredCommandNames() {
  std::vector<std::string> names;
  for (auto& [name, command] : Commands()) names.push_back(name);
  return names;
}
