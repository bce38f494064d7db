/*
 * Keeps the view's hooks record and three named callback lists (display steps, idle steps, frame
 * sources) in one registry built on first use. Registering under a name already present replaces
 * that entry's slot and callback in place, and removing drops every entry of that name. The run
 * functions walk a list and call only the entries of the requested slot, skipping empty callbacks.
 */
#include "app/view/view_hooks.h"

#include <algorithm>
#include <vector>

namespace {

template <class Fn>
struct Named {
  std::string name;
  int slot;
  Fn step;
};

struct Registry {
  ViewHooksRecord hooks;
  std::vector<Named<std::function<void()>>> display;
  std::vector<Named<std::function<bool(float)>>> idle;
  std::vector<Named<std::function<bool()>>> frames;
};

// Built on the first call, whatever the order of static initialisation across files.
Registry& R() {
  static Registry r;
  return r;
}

// A replaced entry keeps its place in the list, so its run order among steps of the same slot does
// not change; a new name goes to the end.
template <class List, class Fn>
void Upsert(List& list, int slot, const std::string& name, Fn step) {
  for (auto& e : list)
    if (e.name == name) {
      e.slot = slot;
      e.step = std::move(step);
      return;
    }
  list.push_back({name, slot, std::move(step)});
}

template <class List>
void Remove(List& list, const std::string& name) {
  list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& e) { return e.name == name; }),
             list.end());
}

}  // namespace

ViewHooksRecord& ViewHooks() { return R().hooks; }

void RegisterDisplayStep(DisplaySlot slot, const std::string& name, std::function<void()> step) {
  Upsert(R().display, int(slot), name, std::move(step));
}
void RemoveDisplayStep(const std::string& name) { Remove(R().display, name); }
void RunDisplaySteps(DisplaySlot slot) {
  // Copy: a step may register or remove steps.
  auto steps = R().display;
  for (auto& e : steps)
    if (e.slot == int(slot) && e.step) e.step();
}

void RegisterIdleStep(IdleSlot slot, const std::string& name, std::function<bool(float)> step) {
  Upsert(R().idle, int(slot), name, std::move(step));
}
void RemoveIdleStep(const std::string& name) { Remove(R().idle, name); }
bool RunIdleSteps(IdleSlot slot, float dt_ms) {
  auto steps = R().idle;
  bool moved = false;
  for (auto& e : steps)
    if (e.slot == int(slot) && e.step && e.step(dt_ms)) moved = true;
  return moved;
}

void RegisterFrameSource(const std::string& name, std::function<bool()> bringing) {
  Upsert(R().frames, 0, name, std::move(bringing));
}
void RemoveFrameSource(const std::string& name) { Remove(R().frames, name); }
// Stops at the first source that says it brings frames, so the later ones are not asked.
bool AnyFrameSource() {
  for (const auto& e : R().frames)
    if (e.step && e.step()) return true;
  return false;
}

void RequestViewRedraw() {
  if (R().hooks.redraw) R().hooks.redraw();
}
