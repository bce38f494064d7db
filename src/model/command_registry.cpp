/*
 * Keeps three name-keyed maps of callbacks (plain, number-taking and path-taking), each a
 * function-local static so it exists before the first registration. Every stored callback is
 * wrapped so that a redraw request follows each run. Registering a name again replaces its entry.
 * Lookups return a pointer into the map, or null when the name is absent or its callback is empty,
 * and the Run helpers go through those lookups.
 */
#include "model/command_registry.h"

#include <map>
#include <type_traits>

#include "model/model_hooks.h"

namespace {

// The command followed by the view's frame request (an empty one stays empty).
template <class R, class... Args>
std::function<R(Args...)> ThenRedraw(std::function<R(Args...)> command) {
  // An empty callback is stored unwrapped, so the lookups still see it as empty and report null.
  if (!command) return command;
  return [command = std::move(command)](Args... args) -> R {
    if constexpr (std::is_void_v<R>) {
      command(args...);
      HookRedraw();
    } else {
      // The result is held so the redraw runs after the command and the caller still receives the
      // value.
      R result = command(args...);
      HookRedraw();
      return result;
    }
  };
}

std::map<std::string, Command>& Commands() {
  static std::map<std::string, Command> commands;
  return commands;
}
}  // namespace

void RegisterCommand(const std::string& name, Command command) {
  Commands()[name] = ThenRedraw(std::move(command));
}

const Command* FindCommand(const std::string& name) {
  auto it = Commands().find(name);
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
  // std::map keeps its keys sorted, so names come back in ascending order, including names
  // registered with an empty callback.
  for (auto& [name, command] : Commands()) names.push_back(name);
  return names;
}

namespace {
std::map<std::string, ValueCommand>& ValueCommands() {
  static std::map<std::string, ValueCommand> commands;
  return commands;
}
std::map<std::string, PathCommand>& PathCommands() {
  static std::map<std::string, PathCommand> commands;
  return commands;
}
}  // namespace

void RegisterValueCommand(const std::string& name, ValueCommand command) {
  ValueCommands()[name] = ThenRedraw(std::move(command));
}

const ValueCommand* FindValueCommand(const std::string& name) {
  auto it = ValueCommands().find(name);
  return it == ValueCommands().end() || !it->second ? nullptr : &it->second;
}

bool RunValueCommand(const std::string& name, int value) {
  const ValueCommand* c = FindValueCommand(name);
  if (!c) return false;
  (*c)(value);
  return true;
}

void RegisterPathCommand(const std::string& name, PathCommand command) {
  PathCommands()[name] = ThenRedraw(std::move(command));
}

const PathCommand* FindPathCommand(const std::string& name) {
  auto it = PathCommands().find(name);
  return it == PathCommands().end() || !it->second ? nullptr : &it->second;
}

bool CommandExists(const std::string& name) {
  return FindCommand(name) || FindValueCommand(name) || FindPathCommand(name);
}
