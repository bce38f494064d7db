/*
 * Holds a fixed table of menu presets, looked up by menu number or by label, and hands each record
 * out as a pointer into that static table, which callers never own and which lives as long as the
 * program. Each lookup scans the table in menu order and returns the first match, or null on a
 * miss. NameOf strips the leading number and blanks from a label, so a caller can pass either "1.
 * Diffused" or "Diffused". DiffusedMaterial is the number lookup for 1, so it depends on that
 * entry staying in the table.
 */
#include "app/view/material_presets.h"

namespace {

// clang-format off
const MaterialPreset kPresets[] = {
    {0, "0.   My Mat", {{0.19225f, 0.19225f, 0.19225f, 1}, {0.01f, 0.51f, 0.61f, 1}, {0.55f, 0.55f, 0.55f, 1}, 32}},
    {1, "1.   Diffused", {{0, 0, 0, 1}, {0.6f, 0.6f, 0.6f, 1}, {0.4f, 0.4f, 0.4f, 1}, 82}},
    {2, "2.   Aluminium", {{0.25f, 0.25f, 0.25f, 1}, {0.4f, 0.4f, 0.4f, 1}, {0.5774597f, 0.5774597f, 0.5774597f, 1}, 25.800003f}},
    {3, "3.   Brass", {{0.329412f, 0.223529f, 0.027451f, 1}, {0.780392f, 0.568627f, 0.113725f, 1}, {0.992157f, 0.941176f, 0.807843f, 1}, 27.8974f}},
    {4, "4.   Bronze", {{0.2125f, 0.1275f, 0.054f, 1}, {0.714f, 0.4284f, 0.18144f, 1}, {0.393548f, 0.271906f, 0.166721f, 1}, 25.6f}},
    {5, "5.   Polished Bronze", {{0.25f, 0.148f, 0.06475f, 1}, {0.4f, 0.2368f, 0.1036f, 1}, {0.774597f, 0.458561f, 0.200621f, 1}, 76.8f}},
    {6, "6.   Chrome", {{0.25f, 0.25f, 0.25f, 1}, {0.4f, 0.4f, 0.4f, 1}, {0.774597f, 0.774597f, 0.774597f, 1}, 76.8f}},
    {7, "7.   Copper", {{0.19125f, 0.0735f, 0.0225f, 1}, {0.7038f, 0.27048f, 0.0828f, 1}, {0.256777f, 0.137622f, 0.086014f, 1}, 12.8f}},
    {8, "8.   Polished Copper", {{0.2295f, 0.08825f, 0.0275f, 1}, {0.5508f, 0.2118f, 0.066f, 1}, {0.580594f, 0.223257f, 0.06957f, 1}, 51.2f}},
    {9, "9.   Gold", {{0.24725f, 0.1995f, 0.0745f, 1}, {0.75164f, 0.60648f, 0.22648f, 1}, {0.628281f, 0.555802f, 0.366065f, 1}, 51.2f}},
    {10, "10.  Polished Gold", {{0.24725f, 0.2245f, 0.0645f, 1}, {0.34615f, 0.3143f, 0.0903f, 1}, {0.797357f, 0.723991f, 0.208006f, 1}, 83.2f}},
    {11, "11.  Pewter", {{0.105882f, 0.058824f, 0.113725f, 1}, {0.427451f, 0.470588f, 0.541176f, 1}, {0.333333f, 0.333333f, 0.521569f, 1}, 9.84615f}},
    {12, "12.  Silver", {{0.19225f, 0.19225f, 0.19225f, 1}, {0.50754f, 0.50754f, 0.50754f, 1}, {0.508273f, 0.508273f, 0.508273f, 1}, 51.2f}},
    {13, "13.  Polished Silver", {{0.23125f, 0.23125f, 0.23125f, 1}, {0.2775f, 0.2775f, 0.2775f, 1}, {0.773911f, 0.773911f, 0.773911f, 1}, 89.6f}},
    {14, "14.  Emerald", {{0.0215f, 0.1745f, 0.0215f, 0.55f}, {0.07568f, 0.61424f, 0.07568f, 0.55f}, {0.633f, 0.727811f, 0.633f, 0.55f}, 76.8f}},
    {15, "15.  Jade", {{0.135f, 0.2225f, 0.1575f, 0.95f}, {0.54f, 0.89f, 0.63f, 0.95f}, {0.316228f, 0.316228f, 0.316228f, 0.95f}, 12.8f}},
    {16, "16.  Pearl", {{0.25f, 0.20725f, 0.20725f, 0.922f}, {1, 0.829f, 0.829f, 0.922f}, {0.296648f, 0.296648f, 0.296648f, 0.922f}, 11.264f}},
    {17, "17.  Ruby", {{0.1745f, 0.01175f, 0.01175f, 0.55f}, {0.61424f, 0.04136f, 0.04136f, 0.55f}, {0.727811f, 0.626959f, 0.626959f, 0.55f}, 76.8f}},
    {18, "18.  Turquoise", {{0.1f, 0.18725f, 0.1745f, 0.8f}, {0.396f, 0.74151f, 0.69102f, 0.8f}, {0.297254f, 0.30829f, 0.306678f, 0.8f}, 12.8f}},
    {19, "19.  Black_Plastic", {{0, 0, 0, 1}, {0.01f, 0.01f, 0.01f, 1}, {0.5f, 0.5f, 0.5f, 1}, 32}},
    {20, "20.  Black_Rubber", {{0.02f, 0.02f, 0.02f, 1}, {0.01f, 0.01f, 0.01f, 1}, {0.4f, 0.4f, 0.4f, 1}, 10}},
    {22, "22.  NoNe", {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0}},
};
// clang-format on

constexpr int kPresetCount = sizeof kPresets / sizeof kPresets[0];

// The label without its number and the blanks after it ("Diffused").
std::string NameOf(const char* label) {
  // Example: for "10.  Polished Gold" the dot is at index 2, the first non-blank after it is at
  // index 5, and the result is "Polished Gold".
  const std::string s(label);
  // Without a dot, find gives npos, and npos + 1 wraps to 0, so the search starts at the beginning
  // of the label.
  const size_t dot = s.find('.');
  const size_t start = s.find_first_not_of(' ', dot + 1);
  return start == std::string::npos ? std::string() : s.substr(start);
}

}  // namespace

// Always writes *count (22 for this table), so count must not be null.
const MaterialPreset* MaterialPresets(int* count) {
  *count = kPresetCount;
  return kPresets;
}

// The numbers in the table are distinct, so the first match is the only one; 21 and any number
// outside the table fall through to null.
const MaterialRecord* MaterialPresetRecord(int number) {
  for (const MaterialPreset& p : kPresets)
    if (p.number == number) return &p.record;
  return nullptr;
}

// Both comparisons are exact, with case and blanks counted: "diffused", or "1. Diffused" with a
// single blank, matches nothing. NameOf builds a new string for every entry it checks.
const MaterialRecord* FindMaterialPreset(const std::string& label_or_name) {
  for (const MaterialPreset& p : kPresets)
    if (label_or_name == p.label || label_or_name == NameOf(p.label)) return &p.record;
  return nullptr;
}

// Dereferenced without a check; this holds only because number 1 is in kPresets.
const MaterialRecord& DiffusedMaterial() { return *MaterialPresetRecord(1); }
