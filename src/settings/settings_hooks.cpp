/*
 * One shared SettingsHooks, returned by reference so callers set fields in place.
 */
#include "settings/settings_hooks.h"

namespace {
SettingsHooks hooks;
}

SettingsHooks& GetSettingsHooks() { return hooks; }
